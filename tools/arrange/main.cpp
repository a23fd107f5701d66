// picduet-arrange: see what a MIDI file holds, and fit it to picduet's two PIC voices before
// converting. The command line itself lives in cli.cpp.
#include "arrange.h"

int main(int argc, char **argv)
{
    return arrange_main(argc, argv);
}
