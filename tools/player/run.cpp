// Starting gpasm and gpsim without a shell: fork and exec on POSIX systems, CreateProcess on
// Windows, each found along PATH only. The command lines are fixed and the tools run in the
// private folder, so no file name can change what a command does. Their output goes to a
// file there, and a tool that runs past its time limit is stopped.
#include "files.h"
#include "player.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace player {

namespace {

// The hex output named after the source; the output file gets gpasm's messages.
const char *const GPASM_ARGV[] = {"gpasm", "-o", "player.hex", "player.asm", nullptr};
const char GPASM_OUTPUT[] = "gpasm.out";
// gpsim without its window, on the script sim.stc.
const char *const GPSIM_ARGV[] = {"gpsim", "-i", "-c", "sim.stc", nullptr};
const char GPSIM_OUTPUT[] = "gpsim.out";

// What start reports besides an exit status.
const int NOT_STARTED = -1, TIMED_OUT = -2;

// The line of gpasm's output that says what went wrong: the first error, else the first line.
std::string first_error(const std::string &output)
{
    std::string first;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t eol = output.find('\n', pos);
        std::string line = output.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? output.size() : eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.find("Error") != std::string::npos)
            return line;
        if (first.empty())
            first = line;
    }
    return first.empty() ? "no message" : first;
}

#ifdef _WIN32

// Starts the tool in dir and waits, at most `seconds`; its exit status, or NOT_STARTED with
// error set, or TIMED_OUT. The tool is looked up along PATH only, as execvp does:
// CreateProcess on its own would try the current folder and the program's own folder first,
// where any gpasm.exe would do.
int start(const char *const argv[], const char *output, const std::string &dir, double seconds, std::string &error)
{
    const char *path = std::getenv("PATH");
    char program[MAX_PATH];
    if (!path || !SearchPathA(path, argv[0], ".exe", MAX_PATH, program, nullptr)) {
        error = "not found";
        return NOT_STARTED;
    }
    std::string command;
    for (const char *const *arg = argv; *arg; arg++)
        command += (command.empty() ? "" : " ") + std::string(*arg);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    std::string out_path = dir + "\\" + output;
    HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        error = "can't write in the temporary folder";
        return NOT_STARTED;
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
        return NOT_STARTED;
    }
    if (WaitForSingleObject(pi.hProcess, static_cast<::DWORD>(seconds * 1000)) == WAIT_TIMEOUT) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return TIMED_OUT;
    }
    ::DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

#else

int start(const char *const args[], const char *output, const std::string &dir, double seconds, std::string &error)
{
    std::string out_path = dir + "/" + output;
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) {
        error = "can't write in the temporary folder";
        return NOT_STARTED;
    }
    // The child reports a failed exec through this pipe, which exec closes when it works.
    int report[2];
    if (pipe(report) != 0) {
        close(out);
        error = std::strerror(errno);
        return NOT_STARTED;
    }
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
    std::vector<char *> argv;
    for (const char *const *arg = args; *arg; arg++)
        argv.push_back(const_cast<char *>(*arg));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        error = std::strerror(errno);
        close(out);
        close(report[0]);
        close(report[1]);
        return NOT_STARTED;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        close(report[0]);
        int in = open("/dev/null", O_RDONLY);
        if (chdir(dir.c_str()) == 0 && in >= 0 && dup2(in, 0) >= 0 && dup2(out, 1) >= 0 && dup2(out, 2) >= 0)
            execvp(argv[0], argv.data());
        int why = errno;
        ssize_t ignored = write(report[1], &why, sizeof why);
        (void)ignored;
        _exit(127);
    }
    close(out);
    close(report[1]);
    int why = 0;
    ssize_t n;
    while ((n = read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    // Waits for the tool, polling, so that one that runs past its time can be stopped.
    int status = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool stopped = false;
    while (true) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            error = std::strerror(errno);
            return NOT_STARTED;
        }
        if (!stopped && std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (n == static_cast<ssize_t>(sizeof why)) {
        error = why == ENOENT ? "not found" : std::strerror(why);
        return NOT_STARTED;
    }
    if (stopped)
        return TIMED_OUT;
    if (!WIFEXITED(status)) {
        error = "stopped by a signal";
        return -1;
    }
    return WEXITSTATUS(status);
}

#endif

}  // namespace

bool run_gpasm(const std::string &dir, std::string &output, std::string &error)
{
    std::string why;
    // gpasm takes a second for the largest store; a minute is a tool that hangs.
    int status = start(GPASM_ARGV, GPASM_OUTPUT, dir, 60, why);
    files::read_whole(dir + "/" + GPASM_OUTPUT, output);
    if (status == TIMED_OUT) {
        error = "gpasm ran for more than a minute and was stopped";
        return false;
    }
    if (status < 0) {
        error = "can't run gpasm (Debian package gputils): " + why;
        return false;
    }
    if (status != 0) {
        error = "gpasm failed: " + first_error(output);
        return false;
    }
    return true;
}

bool run_gpsim(const std::string &dir, double seconds, std::string &output, std::string &error)
{
    std::string why;
    int status = start(GPSIM_ARGV, GPSIM_OUTPUT, dir, seconds, why);
    files::read_whole(dir + "/" + GPSIM_OUTPUT, output);
    if (status == TIMED_OUT) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%.0f", seconds);
        error = std::string("gpsim ran for more than ") + limit + " s and was stopped";
        return false;
    }
    if (status < 0) {
        error = "can't run gpsim (Debian package gpsim): " + why;
        return false;
    }
    if (status != 0) {
        error = "gpsim failed: " + first_error(output);
        return false;
    }
    return true;
}

}  // namespace player
