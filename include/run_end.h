// picduet: the end of a conversion run, reachable from every stage.
// Ending a run calls nothing else of the converter: whoever catches RUN_END finishes it.
#pragma once

// Thrown to end the run. The code that catches it (the run itself, or a harness) calls
// keep_listing() to hand a listing cut short its last lines, and then uses the status.
struct RUN_END {
    int status;
};

// Ends the run with the given status.
[[noreturn]] void end_run(int status);
// Prints one message line on standard output and ends the run with status 1.
[[noreturn]] void fail(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
