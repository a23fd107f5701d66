// Starting programs from the tests and giving each test a folder of its own, the same way
// on POSIX systems and on Windows.
#pragma once

#include <string>
#include <vector>

// A fresh, empty directory for one test, under the system's temporary folder.
std::string temp_dir();

// What a program run left: its exit status (-1 when it did not exit normally), its standard
// output and its standard error.
struct RESULT {
    int status;
    std::string out;
    std::string err;
};

// Where a program's standard output goes: into RESULT::out; nowhere, standard output and error
// being closed; or into a pipe whose reader has gone (POSIX systems only).
enum class STANDARD_OUTPUT { CAPTURED, CLOSED, BROKEN_PIPE };

// Starts a program in dir and waits for it. argv[0] is a path, or a name found on PATH.
// input is its whole standard input; nullptr starts it with standard input closed.
RESULT run_program(const std::vector<std::string> &argv, const std::string &dir, const char *input,
                   STANDARD_OUTPUT how = STANDARD_OUTPUT::CAPTURED);

#ifndef _WIN32
// Starts a program in dir without waiting for it, standard input from the null device and
// standard output and error into dir/.stdout and dir/.stderr; its process id, or -1.
long start_program(const std::vector<std::string> &argv, const std::string &dir);

// Waits for a program started so: its exit status, or minus the number of the signal that
// ended it.
int wait_program(long pid);

// As run_program with standard input from the null device, and the most memory the program held
// at once: its maximum resident set in KiB, as the system counts it for that one process.
RESULT run_measured(const std::vector<std::string> &argv, const std::string &dir, long &max_rss_kib);
#endif

// The command line start of one of the project's own programs: in a cross build it runs
// through the build's emulator.
std::vector<std::string> built(const std::string &path);

// True when a program of that name is on PATH.
bool have_tool(const std::string &name);
