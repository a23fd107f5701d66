// picduet-arrange: see what a MIDI file holds, and fit it to picduet's two PIC voices.
// The command itself is arrange_main (cli.cpp), which a harness may call too.
#include "arrange.h"

int main(int argc, char **argv)
{
    return arrange_main(argc, argv);
}
