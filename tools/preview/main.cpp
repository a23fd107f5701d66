// picduet-preview: hear and see a picduet listing before it goes into the chip.
// The command line itself lives in cli.cpp.
#include "render.h"

int main(int argc, char **argv)
{
    return preview_main(argc, argv);
}
