// picduet: converts a Standard MIDI File into a two-voice PIC note table.
// The only entry point; the run itself lives in run.cpp.
#include <csignal>
#include <cstdio>

#include "driver.h"

#ifdef _WIN32
static const char NULL_DEVICE[] = "NUL";
#else
static const char NULL_DEVICE[] = "/dev/null";
#endif

// A program started with standard input, output or error closed would hand that descriptor
// to the first file it opens: the listing would take standard output, and a message would be
// written into it. Each file opened takes the lowest free descriptor, so three opens of the
// null device fill any of the three that are closed; they stay open for the whole run (where
// all three were open, they are three spare descriptors, and harmless).
static void fill_standard_descriptors()
{
    for (int i = 0; i < 3; i++)
        std::fopen(NULL_DEVICE, "r+");
}

int main()
{
    fill_standard_descriptors();
#ifdef SIGPIPE
    // A reader that goes away (picduet | head) must not end the run half-way: the console
    // text is lost, and the run ends with 0 or 1 as it would.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return conversion_run();
}
