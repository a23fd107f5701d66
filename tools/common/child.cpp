// Child processes without a shell: fork and exec on POSIX systems, with a pipe that reports a
// failed exec and the parent's death set to end the child; CreateProcess on Windows, in a job
// that ends with this process. Waiting polls, so that a time limit needs no signal of its own.
#include "child.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cleanup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#ifdef __FreeBSD__
#include <sys/procctl.h>
#endif
#endif

namespace child {

#ifdef _WIN32

namespace {

HANDLE handle_of(long long id)
{
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(id));
}

// One argument quoted so that the program's C runtime reads it back unchanged.
std::string quote(const std::string &arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

// A job whose last handle, closed when this process ends however it ends, ends every process
// in it; nullptr where jobs cannot be had.
HANDLE ending_job()
{
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

}  // namespace

bool start(const START &how, CHILD &c, std::string &error)
{
    c = CHILD();
    if (how.argv.empty()) {
        error = "not found";
        return false;
    }
    // CreateProcess given a bare name would try the current folder and the program's own folder
    // before PATH, where any program of that name would do: a name is looked up along PATH only,
    // as execvp does. A path is started as it stands.
    std::string program;
    const std::string &name = how.argv[0];
    if (name.find_first_of("/\\:") == std::string::npos) {
        const char *path = std::getenv("PATH");
        char found[MAX_PATH];
        if (!path || !SearchPathA(path, name.c_str(), ".exe", MAX_PATH, found, nullptr)) {
            error = "not found";
            return false;
        }
        program = found;
    }
    std::string command;
    for (const std::string &arg : how.argv)
        command += (command.empty() ? "" : " ") + quote(arg);
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = handle_of(how.in);
    si.hStdOutput = handle_of(how.out);
    si.hStdError = handle_of(how.err);
    HANDLE job = how.die_with_parent ? ending_job() : nullptr;
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessA(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                  job ? CREATE_SUSPENDED : 0, nullptr, how.dir.empty() ? nullptr : how.dir.c_str(),
                                  &si, &pi);
    ::DWORD why = GetLastError();
    if (!started) {
        if (job)
            CloseHandle(job);
        error = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ? "not found" : "can't be started";
        return false;
    }
    if (job) {
        // The job's handle stays open for as long as this process runs: its end closes it.
        if (!AssignProcessToJobObject(job, pi.hProcess))
            CloseHandle(job);
        ResumeThread(pi.hThread);
    }
    CloseHandle(pi.hThread);
    c.id = static_cast<long long>(reinterpret_cast<INT_PTR>(pi.hProcess));
    c.listed = how.listed;
    if (c.listed)
        cleanup::set_child(c.id);
    return true;
}

bool wait(CHILD &c, long long ms, int &status)
{
    status = NO_STATUS;
    if (c.id == -1)
        return true;
    HANDLE h = handle_of(c.id);
    ::DWORD waited = WaitForSingleObject(h, ms < 0 ? INFINITE : ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<::DWORD>(ms));
    if (waited == WAIT_TIMEOUT)
        return false;
    ::DWORD code = 0;
    if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code))
        status = static_cast<int>(code);
    if (c.listed)
        cleanup::set_child(0);
    CloseHandle(h);
    c.id = -1;
    return true;
}

void stop(CHILD &c)
{
    if (c.id == -1)
        return;
    HANDLE h = handle_of(c.id);
    TerminateProcess(h, 1);
    WaitForSingleObject(h, INFINITE);
    if (c.listed)
        cleanup::set_child(0);
    CloseHandle(h);
    c.id = -1;
}

#else

namespace {

int decoded(int st)
{
    return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : NO_STATUS;
}

// In the child, between fork and exec: only async-signal-safe calls. False with errno set.
bool set_up(const START &how, pid_t parent)
{
#if defined(__linux__)
    // SIGKILL as soon as the parent ends; a parent that ended before this call was made has
    // left the child to another process already, so then the child ends here.
    if (how.die_with_parent && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent))
        return false;
#elif defined(__FreeBSD__)
    int sig = SIGKILL;
    if (how.die_with_parent && (procctl(P_PID, 0, PROC_PDEATHSIG_CTL, &sig) != 0 || getppid() != parent))
        return false;
#else
    (void)parent;
#endif
    // The dispositions and mask the program started with, and SIGPIPE's default, whatever this
    // process does with them.
    cleanup::in_child();
    signal(SIGPIPE, SIG_DFL);
    // Each stream first moved above 2, so that setting one never closes the source of another.
    const long long given[3] = {how.in, how.out, how.err};
    int moved[3];
    for (int i = 0; i < 3; i++) {
        moved[i] = given[i] >= 0 ? fcntl(static_cast<int>(given[i]), F_DUPFD, 3) : -1;
        if (given[i] >= 0 && moved[i] < 0)
            return false;
    }
    for (int i = 0; i < 3; i++) {
        if (moved[i] < 0) {
            close(i);
            continue;
        }
        if (dup2(moved[i], i) < 0)
            return false;
        close(moved[i]);
    }
    return how.dir.empty() || chdir(how.dir.c_str()) == 0;
}

}  // namespace

bool start(const START &how, CHILD &c, std::string &error)
{
    c = CHILD();
    if (how.argv.empty()) {
        error = "not found";
        return false;
    }
    std::vector<char *> args;
    for (const std::string &arg : how.argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    // The child reports a failed set-up or exec through this pipe, which exec closes when it works.
    int report[2];
    if (pipe(report) != 0) {
        error = std::strerror(errno);
        return false;
    }
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
    pid_t parent = getpid();
    // Started and listed in one step: a signal in between would leave the child running.
    if (how.listed)
        cleanup::hold();
    pid_t pid = fork();
    if (pid == 0) {
        if (set_up(how, parent))
            execvp(args[0], args.data());
        int why = errno;
        ssize_t ignored = write(report[1], &why, sizeof why);
        (void)ignored;
        _exit(127);
    }
    int fork_error = errno;
    if (pid > 0 && how.listed)
        cleanup::set_child(pid);
    if (how.listed)
        cleanup::release();
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        error = std::strerror(fork_error);
        return false;
    }
    c.id = pid;
    c.listed = how.listed;
    int why = 0;
    ssize_t n;
    while ((n = read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof why)) {
        int status;
        wait(c, -1, status);
        error = why == ENOENT ? "not found" : std::strerror(why);
        return false;
    }
    return true;
}

bool wait(CHILD &c, long long ms, int &status)
{
    status = NO_STATUS;
    if (c.id < 0)
        return true;
    pid_t pid = static_cast<pid_t>(c.id);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long pause_ns = 1000000;  // 1 ms at first, up to 20 ms: a quick child costs no wait
    while (true) {
        // A listed child is forgotten by the cleanup in the step that reaps it, so that the
        // cleanup never signals a process id that another process may have taken since.
        if (c.listed)
            cleanup::hold();
        int st = 0;
        pid_t got = waitpid(pid, &st, ms < 0 && !c.listed ? 0 : WNOHANG);
        bool ended = got == pid || (got < 0 && errno != EINTR);
        if (ended && c.listed)
            cleanup::set_child(0);
        if (c.listed)
            cleanup::release();
        if (ended) {
            status = got == pid ? decoded(st) : NO_STATUS;
            c.id = -1;
            return true;
        }
        if (got < 0)
            continue;  // interrupted: ask again
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long waited_ms = (now.tv_sec - start.tv_sec) * 1000ll + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (ms >= 0 && waited_ms >= ms)
            return false;
        struct timespec pause = {0, pause_ns};
        nanosleep(&pause, nullptr);
        pause_ns = pause_ns * 2 > 20000000 ? 20000000 : pause_ns * 2;
    }
}

void stop(CHILD &c)
{
    if (c.id < 0)
        return;
    pid_t pid = static_cast<pid_t>(c.id);
    if (c.listed)
        cleanup::hold();
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (c.listed) {
        cleanup::set_child(0);
        cleanup::release();
    }
    c.id = -1;
}

#endif

}  // namespace child
