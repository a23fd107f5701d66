// Starting gpasm without a shell: fork and exec on POSIX systems, CreateProcess on Windows.
// The command line is fixed and gpasm runs in the private folder, so no file name can
// change what the command does. Its output goes to a file there.
#include "files.h"
#include "player.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace player {

namespace {

// The hex output named after the source; the output file gets gpasm's messages.
const char *const GPASM_ARGV[] = {"gpasm", "-o", "player.hex", "player.asm"};
const char OUTPUT[] = "gpasm.out";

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

// Starts gpasm in dir and waits; its exit status, or -1 with error set. gpasm is looked up
// along PATH only, as execvp does: CreateProcess on its own would try the current folder and
// the program's own folder first, where any gpasm.exe would do.
int start(const std::string &dir, std::string &error)
{
    const char *path = std::getenv("PATH");
    char program[MAX_PATH];
    if (!path || !SearchPathA(path, GPASM_ARGV[0], ".exe", MAX_PATH, program, nullptr)) {
        error = "not found";
        return -1;
    }
    std::string command;
    for (const char *arg : GPASM_ARGV)
        command += (command.empty() ? "" : " ") + std::string(arg);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    std::string out_path = dir + "\\" + OUTPUT;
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
    WaitForSingleObject(pi.hProcess, INFINITE);
    ::DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

#else

int start(const std::string &dir, std::string &error)
{
    std::string out_path = dir + "/" + OUTPUT;
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
    char *argv[sizeof GPASM_ARGV / sizeof GPASM_ARGV[0] + 1];
    for (std::size_t i = 0; i < sizeof GPASM_ARGV / sizeof GPASM_ARGV[0]; i++)
        argv[i] = const_cast<char *>(GPASM_ARGV[i]);
    argv[sizeof GPASM_ARGV / sizeof GPASM_ARGV[0]] = nullptr;
    pid_t pid = fork();
    if (pid < 0) {
        error = std::strerror(errno);
        close(out);
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        close(report[0]);
        int in = open("/dev/null", O_RDONLY);
        if (chdir(dir.c_str()) == 0 && in >= 0 && dup2(in, 0) >= 0 && dup2(out, 1) >= 0 && dup2(out, 2) >= 0)
            execvp(argv[0], argv);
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
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            error = std::strerror(errno);
            return -1;
        }
    if (n == static_cast<ssize_t>(sizeof why)) {
        error = why == ENOENT ? "not found" : std::strerror(why);
        return -1;
    }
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
    int status = start(dir, why);
    files::read_whole(dir + "/" + OUTPUT, output);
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

}  // namespace player
