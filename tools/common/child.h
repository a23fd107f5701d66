// Starting a program as a child process without a shell, waiting for it with or without a time
// limit, and ending it: fork and exec on POSIX systems, CreateProcess on Windows. The one way
// the companions run an outside tool (gpsim) and the tests run the project's programs.
#pragma once

#include <string>
#include <vector>

namespace child {

// What to start, and how.
struct START {
    // argv[0] is a path, or a name looked up along PATH only (never in the current folder first).
    std::vector<std::string> argv;
    std::string dir;  // the folder the child runs in; empty: this process's own
    // The child's standard input, output and error: descriptors on POSIX systems, inheritable
    // handles on Windows; -1 leaves that stream closed in the child. The caller keeps them and
    // closes them once the child has started.
    long long in = -1, out = -1, err = -1;
    // Ended with this process, however it ends, SIGKILL included: on Linux the kernel sends the
    // child SIGKILL when its parent dies (and a child whose parent died before it was set up
    // ends at once), on Windows the child runs in a job that ends with this process's last
    // handle to it. Elsewhere only the cleanup on a signal ends it.
    bool die_with_parent = false;
    // Listed with the cleanup from the moment it exists until it has ended, so that a signal that
    // ends this program ends the child first.
    bool listed = false;
};

// A started child.
struct CHILD {
    long long id = -1;  // a process id on POSIX systems, a process handle on Windows; -1: none
    bool listed = false;
};

// The status of a child that could not be waited for.
const int NO_STATUS = -1000;

// Starts the child. False with error set when it could not be started: "not found" for a program
// that is not there, or why.
bool start(const START &how, CHILD &child, std::string &error);

// Waits for the child, up to ms milliseconds (a negative ms: as long as it takes). True when it
// has ended, with status its exit status, or minus the number of the signal that ended it
// (POSIX); false while it still runs at the limit.
bool wait(CHILD &child, long long ms, int &status);

// Ends the child at once and waits until it has gone.
void stop(CHILD &child);

}  // namespace child
