// Starting programs from the tests, on POSIX systems and on Windows, through the companions'
// child processes (tools/common/child): standard input from a file, standard output and error
// into files, the exit status back; and temporary folders.
// No header of the converter here: its BYTE, WORD, DWORD and BOOL would clash with windows.h.
#include "process.h"

#include "child.h"

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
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

long long open_inheritable(const std::string &path, bool write)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : static_cast<long long>(reinterpret_cast<INT_PTR>(h));
}

void close_stream(long long s)
{
    if (s != -1)
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(s)));
}

}  // namespace

#else

namespace {

long long open_inheritable(const std::string &path, bool write)
{
    return write ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

void close_stream(long long s)
{
    if (s >= 0)
        close(static_cast<int>(s));
}

}  // namespace

#endif

namespace {

// One start of a program, waited for: its exit status, 127 when it could not be started (as a
// shell has it), or -1 when it did not end normally.
int start_once(const std::vector<std::string> &argv, const std::string &dir, bool with_input, STANDARD_OUTPUT how)
{
    child::START start;
    start.argv = argv;
    start.dir = dir;
    start.in = with_input ? open_inheritable(dir + "/.stdin", false) : -1;
    long long out = open_inheritable(dir + "/.stdout", true), err = open_inheritable(dir + "/.stderr", true);
    long long broken = -1;
#ifndef _WIN32
    // A pipe whose read end is closed before the program starts: its first write fails.
    int ends[2];
    if (how == STANDARD_OUTPUT::BROKEN_PIPE && pipe(ends) == 0) {
        close(ends[0]);
        fcntl(ends[1], F_SETFD, FD_CLOEXEC);
        broken = ends[1];
    }
#endif
    start.out = how == STANDARD_OUTPUT::CLOSED ? -1 : how == STANDARD_OUTPUT::BROKEN_PIPE ? broken : out;
    start.err = how == STANDARD_OUTPUT::CLOSED ? -1 : err;
    bool usable = (!with_input || start.in != -1) && out != -1 && err != -1 &&
                  (how != STANDARD_OUTPUT::BROKEN_PIPE || broken != -1);
    child::CHILD c;
    std::string error;
    bool started = usable && child::start(start, c, error);
    for (long long s : {start.in, out, err, broken})
        close_stream(s);
    if (!usable)
        return -1;
    if (!started)
        return 127;
    int status = 0;
    child::wait(c, -1, status);
#ifdef _WIN32
    // A program that crashed ends with the exception's status, 0xC0000005 and the like.
    return (static_cast<unsigned>(status) & 0xC0000000u) == 0xC0000000u ? -1 : status;
#else
    return status < 0 ? -1 : status;
#endif
}

}  // namespace

#ifndef _WIN32

long start_program(const std::vector<std::string> &argv, const std::string &dir)
{
    child::START start;
    start.argv = argv;
    start.dir = dir;
    start.in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    start.out = open_inheritable(dir + "/.stdout", true);
    start.err = open_inheritable(dir + "/.stderr", true);
    child::CHILD c;
    std::string error;
    bool started = start.in >= 0 && start.out >= 0 && start.err >= 0 && child::start(start, c, error);
    for (long long s : {start.in, start.out, start.err})
        close_stream(s);
    return started ? static_cast<long>(c.id) : -1;
}

RESULT run_measured(const std::vector<std::string> &argv, const std::string &dir, long &max_rss_kib)
{
    RESULT r{-1, "", ""};
    max_rss_kib = -1;
    long pid = start_program(argv, dir);
    if (pid > 0) {
        int status = 0;
        struct rusage usage;
        while (wait4(static_cast<pid_t>(pid), &status, 0, &usage) < 0)
            if (errno != EINTR)
                return r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        max_rss_kib = usage.ru_maxrss;  // KiB on Linux and the BSDs
    }
    r.out = read_all(dir + "/.stdout");
    r.err = read_all(dir + "/.stderr");
    return r;
}

int wait_program(long pid)
{
    child::CHILD c;
    c.id = pid;
    int status = child::NO_STATUS;
    child::wait(c, -1, status);
    return status;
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
