// Running an outside tool (gpsim) without a shell: fork and exec on POSIX systems,
// CreateProcess on Windows. The tool is found along PATH only, works in a private folder with
// its output in a file there, is stopped when it runs past its time limit, and is listed with
// the cleanup while it runs, so that a signal that ends picduet-player ends the tool too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cleanup.h"
#include "player.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace player {

unsigned tool_seconds(unsigned otherwise)
{
    const char *given = std::getenv("PICDUET_TOOL_SECONDS");
    char *end = nullptr;
    unsigned long seconds = given ? std::strtoul(given, &end, 10) : 0;
    return given && *given && !*end && seconds > 0 && seconds <= 86400 ? static_cast<unsigned>(seconds)
                                                                       : otherwise;
}

#ifdef _WIN32

// CreateProcess on its own would try the current folder and the program's own folder before
// PATH, where any gpsim.exe would do: the program is looked up along PATH only, as execvp does.
int run_tool(const char *const argv[], const std::string &dir, const char *output_name, unsigned seconds,
             std::string &error)
{
    const char *path = std::getenv("PATH");
    char program[MAX_PATH];
    if (!path || !SearchPathA(path, argv[0], ".exe", MAX_PATH, program, nullptr)) {
        error = "not found";
        return -1;
    }
    std::string command;
    for (int i = 0; argv[i]; i++)
        command += (command.empty() ? "" : " ") + std::string(argv[i]);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    std::string out_path = dir + "\\" + output_name;
    HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        error = "can't write in the temporary folder";
        return -1;
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = INVALID_HANDLE_VALUE;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    BOOL started = CreateProcessA(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
    ::DWORD why = GetLastError();
    CloseHandle(out);
    if (!started) {
        error = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ? "not found" : "can't be started";
        return -1;
    }
    cleanup::set_child(reinterpret_cast<long long>(pi.hProcess));
    bool finished = WaitForSingleObject(pi.hProcess, seconds * 1000u) == WAIT_OBJECT_0;
    if (!finished) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    cleanup::set_child(0);
    ::DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!finished) {
        error = "did not finish within " + std::to_string(seconds) + " s and was stopped";
        return -1;
    }
    return static_cast<int>(code);
}

#else

namespace {

// Waits for the child up to the limit; true with its status when it ended, false when it is
// still running at the limit.
bool wait_for(pid_t pid, unsigned seconds, int &status)
{
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long pause_ns = 1000000;  // 1 ms at first, up to 20 ms: a quick tool costs no wait
    while (true) {
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return true;
        if (got < 0 && errno != EINTR)
            return true;  // no such child any more: nothing to wait for
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long waited_ns = (now.tv_sec - start.tv_sec) * 1000000000ll + (now.tv_nsec - start.tv_nsec);
        if (waited_ns >= seconds * 1000000000ll)
            return false;
        struct timespec pause = {0, pause_ns};
        nanosleep(&pause, nullptr);
        pause_ns = pause_ns * 2 > 20000000 ? 20000000 : pause_ns * 2;
    }
}

}  // namespace

int run_tool(const char *const argv[], const std::string &dir, const char *output_name, unsigned seconds,
             std::string &error)
{
    std::string out_path = dir + "/" + output_name;
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        error = "can't write in the temporary folder";
        return -1;
    }
    // The child reports a failed exec through this pipe, which exec closes when it works.
    int report[2];
    if (pipe(report) != 0) {
        close(out);
        error = std::strerror(errno);
        return -1;
    }
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
    std::vector<char *> args;
    for (int i = 0; argv[i]; i++)
        args.push_back(const_cast<char *>(argv[i]));
    args.push_back(nullptr);
    // Started and listed in one step: a signal in between would leave the tool running.
    cleanup::hold();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        cleanup::in_child();
        int in = open("/dev/null", O_RDONLY);
        if (chdir(dir.c_str()) == 0 && in >= 0 && dup2(in, 0) >= 0 && dup2(out, 1) >= 0 && dup2(out, 2) >= 0)
            execvp(args[0], args.data());
        int why = errno;
        ssize_t ignored = write(report[1], &why, sizeof why);
        (void)ignored;
        _exit(127);
    }
    int fork_error = errno;
    if (pid > 0)
        cleanup::set_child(pid);
    cleanup::release();
    close(out);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        error = std::strerror(fork_error);
        return -1;
    }
    int why = 0;
    ssize_t n;
    while ((n = read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    bool finished = wait_for(pid, seconds, status);
    if (!finished) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    cleanup::set_child(0);
    if (n == static_cast<ssize_t>(sizeof why)) {
        error = why == ENOENT ? "not found" : std::strerror(why);
        return -1;
    }
    if (!finished) {
        error = "did not finish within " + std::to_string(seconds) + " s and was stopped";
        return -1;
    }
    if (!WIFEXITED(status)) {
        error = "stopped by a signal";
        return -1;
    }
    return WEXITSTATUS(status);
}

#endif

}  // namespace player
