// picduet: converts a Standard MIDI File into a two-voice PIC note table.
// The only entry point; the run itself lives in run.cpp.
#include "driver.h"

int main()
{
    return conversion_run();
}
