// Starting programs from the tests, on POSIX systems and on Windows: standard input from a
// file, standard output and error into files, the exit status back; and temporary folders.
// No header of the converter here: its BYTE, WORD, DWORD and BOOL would clash with windows.h.
#include "process.h"

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string read_all(const std::string &path)
{
    std::string text;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

std::string temp_dir()
{
    static std::mt19937_64 rng(std::random_device{}());
    for (;;) {
        std::ostringstream name;
        name << "picduet-test-" << std::hex << rng();
        fs::path dir = fs::temp_directory_path() / name.str();
        std::error_code ec;
        if (fs::create_directory(dir, ec))
            return dir.generic_string();
        if (ec)
            return fs::temp_directory_path().generic_string();
    }
}

std::vector<std::string> built(const std::string &path)
{
    std::vector<std::string> argv;
#ifdef PICDUET_EMULATOR
    // A ;-list, as CMake gives CMAKE_CROSSCOMPILING_EMULATOR.
    std::stringstream emulator(PICDUET_EMULATOR);
    for (std::string part; std::getline(emulator, part, ';');)
        if (!part.empty())
            argv.push_back(part);
#endif
    argv.push_back(path);
    return argv;
}

bool have_tool(const std::string &name)
{
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
#ifdef _WIN32
    const char separator = ';';
    // What CreateProcess starts by name: a program, and it adds .exe itself.
    const char *const suffixes[] = {".exe", ".com"};
#else
    const char separator = ':';
    const char *const suffixes[] = {""};
#endif
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, separator);) {
        for (const char *suffix : suffixes) {
            std::error_code ec;
            fs::path candidate = fs::path(dir.empty() ? "." : dir) / (name + suffix);
            if (fs::is_regular_file(candidate, ec)) {
#ifdef _WIN32
                return true;
#else
                if (access(candidate.c_str(), X_OK) == 0)
                    return true;
#endif
            }
        }
    }
    return false;
}

#ifdef _WIN32

namespace {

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

HANDLE open_inheritable(const std::string &path, bool write)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &sa, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int start_once(const std::vector<std::string> &argv, const std::string &dir, bool with_input, STANDARD_OUTPUT)
{
    std::string command;
    for (const std::string &arg : argv)
        command += (command.empty() ? "" : " ") + quote(arg);
    HANDLE in = with_input ? open_inheritable(dir + "/.stdin", false) : INVALID_HANDLE_VALUE;
    HANDLE out = open_inheritable(dir + "/.stdout", true);
    HANDLE err = open_inheritable(dir + "/.stderr", true);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started)
        return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    ::DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // A program that crashed ends with the exception's status, 0xC0000005 and the like.
    return (code & 0xC0000000) == 0xC0000000 ? -1 : static_cast<int>(code);
}

}  // namespace

#else

namespace {

int start_once(const std::vector<std::string> &argv, const std::string &dir, bool with_input, STANDARD_OUTPUT how)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::string in = dir + "/.stdin", out = dir + "/.stdout", err = dir + "/.stderr";
    // A pipe whose read end is closed before the program starts: its first write fails.
    int broken[2] = {-1, -1};
    if (how == STANDARD_OUTPUT::BROKEN_PIPE && pipe(broken) != 0)
        return -1;
    if (broken[0] >= 0)
        close(broken[0]);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        if (with_input) {
            int fd = open(in.c_str(), O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0)
                _exit(126);
            close(fd);
        } else {
            close(0);
        }
        int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fo < 0 || fe < 0 || dup2(how == STANDARD_OUTPUT::BROKEN_PIPE ? broken[1] : fo, 1) < 0 || dup2(fe, 2) < 0)
            _exit(126);
        close(fo);
        close(fe);
        if (broken[1] >= 0)
            close(broken[1]);
        if (how == STANDARD_OUTPUT::CLOSED) {
            close(1);
            close(2);
        }
        // The program gets SIGPIPE's own disposition, whatever this process does with it.
        signal(SIGPIPE, SIG_DFL);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (broken[1] >= 0)
        close(broken[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

#endif

#ifndef _WIN32

long start_program(const std::vector<std::string> &argv, const std::string &dir)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::string out = dir + "/.stdout", err = dir + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(dir.c_str()) != 0 || in < 0 || fo < 0 || fe < 0 || dup2(in, 0) < 0 || dup2(fo, 1) < 0 ||
            dup2(fe, 2) < 0)
            _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int wait_program(long pid)
{
    int status = 0;
    while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0)
        if (errno != EINTR)
            return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

#endif

RESULT run_program(const std::vector<std::string> &argv, const std::string &dir, const char *input,
                   STANDARD_OUTPUT how)
{
    if (input) {
        std::FILE *f = std::fopen((dir + "/.stdin").c_str(), "wb");
        std::string text(input);
        if (f) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    RESULT r;
    // Under wine a start now and then prints nothing at all and is fine when run again, so on
    // Windows a start that printed nothing is tried once more: picduet always prints its
    // banner, and a program that prints nothing when it works (a generator) is run twice.
    for (int attempt = 0; attempt < 2; attempt++) {
        // No output of an earlier run may pass for this one's, should this start fail.
        std::remove((dir + "/.stdout").c_str());
        std::remove((dir + "/.stderr").c_str());
        r.status = start_once(argv, dir, input != nullptr, how);
        r.out = read_all(dir + "/.stdout");
        r.err = read_all(dir + "/.stderr");
#ifdef _WIN32
        if (!r.out.empty() || !r.err.empty())
            break;
#else
        break;
#endif
    }
    return r;
}
