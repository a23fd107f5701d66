// picduet-preview: hear and see a picduet listing before it goes into the chip.
// The command itself is preview_main (cli.cpp), which a harness may call too.
#include "preview.h"

int main(int argc, char **argv)
{
    return preview_main(argc, argv);
}
