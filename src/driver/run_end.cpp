// picduet: ending a conversion run, from wherever a stage finds that it must stop.
// Only the standard library is called here, so that every stage can end the run.
#include <cstdarg>
#include <cstdio>

#include "run_end.h"

void end_run(int status)
{
    throw RUN_END{status};
}

void fail(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    end_run(1);
}
