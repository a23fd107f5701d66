// The companions' cleanup on SIGINT, SIGTERM and SIGHUP: the handler ends the child process,
// removes every listed file and folder, and ends the program with the signal's own status.
// It calls only what a signal handler may call (kill, waitpid, unlink, rmdir, sigaction,
// raise); the list is changed only while the signals are held, so it never sees half an entry.
#include "cleanup.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace cleanup {

namespace {

struct ENTRY {
    char *path;   // nullptr: a free entry
    bool folder;
};

const int ENTRIES = 64;  // a run lists a few temporary files and one private folder
ENTRY entries[ENTRIES];
volatile long long child = 0;
volatile std::sig_atomic_t work_done = 0;
bool installed = false;

#ifdef _WIN32
const int SIGNALS[] = {SIGINT, SIGTERM, SIGBREAK};
#else
const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
int holds = 0;
sigset_t held, before_hold;
#endif

void remove_all()
{
    for (int pass = 0; pass < 2; pass++)
        for (const ENTRY &e : entries) {
            if (!e.path || e.folder != (pass == 1))
                continue;
#ifdef _WIN32
            if (e.folder)
                _rmdir(e.path);
            else
                _unlink(e.path);
#else
            if (e.folder)
                rmdir(e.path);
            else
                unlink(e.path);
#endif
        }
}

extern "C" void on_signal(int sig)
{
    // Every output has landed: the run ends as it would have, saying what it wrote.
    if (work_done)
        return;
    long long c = child;
#ifdef _WIN32
    if (c) {
        TerminateProcess(reinterpret_cast<HANDLE>(c), 1);
        WaitForSingleObject(reinterpret_cast<HANDLE>(c), 5000);
    }
    remove_all();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
#else
    if (c > 0) {
        kill(static_cast<pid_t>(c), SIGKILL);
        while (waitpid(static_cast<pid_t>(c), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    remove_all();
    // The default action, once this handler returns and the signal is no longer blocked:
    // the program ends as the signal ends a program, with its usual status.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
#endif
}

int add(const std::string &path, bool folder)
{
    char *copy = static_cast<char *>(std::malloc(path.size() + 1));
    if (!copy)
        return -1;
    std::memcpy(copy, path.c_str(), path.size() + 1);
    hold();
    work_done = 0;
    int found = -1;
    for (int i = 0; i < ENTRIES && found < 0; i++)
        if (!entries[i].path) {
            entries[i].folder = folder;
            entries[i].path = copy;
            found = i;
        }
    release();
    if (found < 0)
        std::free(copy);
    return found;
}

}  // namespace

void install()
{
    work_done = 0;
    if (installed)
        return;
    installed = true;
#ifdef _WIN32
    for (int sig : SIGNALS)
        if (std::signal(sig, on_signal) == SIG_IGN)
            std::signal(sig, SIG_IGN);
#else
    sigemptyset(&held);
    for (int sig : SIGNALS)
        sigaddset(&held, sig);
    for (int sig : SIGNALS) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_handler = on_signal;
        act.sa_mask = held;  // one cleanup at a time
        sigaction(sig, &act, nullptr);
    }
#endif
}

void hold()
{
#ifndef _WIN32
    if (holds++ == 0)
        sigprocmask(SIG_BLOCK, &held, &before_hold);
#endif
}

void release()
{
#ifndef _WIN32
    if (holds > 0 && --holds == 0)
        sigprocmask(SIG_SETMASK, &before_hold, nullptr);
#endif
}

int add_file(const std::string &path)
{
    return add(path, false);
}

int add_folder(const std::string &path)
{
    return add(path, true);
}

void forget(int entry)
{
    if (entry < 0 || entry >= ENTRIES)
        return;
    hold();
    char *path = entries[entry].path;
    entries[entry].path = nullptr;
    release();
    std::free(path);
}

void done()
{
    work_done = 1;
}

void set_child(long long c)
{
    hold();
    child = c;
    if (c)
        work_done = 0;
    release();
}

#ifndef _WIN32
void in_child()
{
    // The child runs with the dispositions and the signal mask the program started with.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : SIGNALS) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == on_signal)
            sigaction(sig, &dfl, nullptr);
    }
    sigprocmask(SIG_SETMASK, holds > 0 ? &before_hold : nullptr, nullptr);
}
#endif

}  // namespace cleanup
