// Running an outside tool (gpsim) without a shell, through the companions' child processes
// (tools/common/child): found along PATH only, in a private folder with its output in a file
// there, stopped when it runs past its time limit, listed with the cleanup while it runs so that
// a signal that ends picduet-player ends the tool too, and ended with picduet-player however
// that ends, SIGKILL included (on Linux, FreeBSD and Windows).
#include <cstdlib>
#include <string>

#include "child.h"
#include "player.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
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

namespace {

// The tool's output file, created new (never a file or a link that is there already), and
// the null device for its input; -1 when it cannot be opened.
#ifdef _WIN32
long long open_output(const std::string &path)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : static_cast<long long>(reinterpret_cast<INT_PTR>(h));
}

void close_stream(long long s)
{
    if (s != -1)
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(s)));
}
#else
long long open_output(const std::string &path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void close_stream(long long s)
{
    if (s >= 0)
        close(static_cast<int>(s));
}
#endif

}  // namespace

int run_tool(const char *const argv[], const std::string &dir, const char *output_name, unsigned seconds,
             std::string &error)
{
    child::START how;
    for (int i = 0; argv[i]; i++)
        how.argv.push_back(argv[i]);
    how.dir = dir;
    how.die_with_parent = true;
    how.listed = true;
#ifdef _WIN32
    how.out = open_output(dir + "\\" + output_name);
#else
    how.in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    how.out = open_output(dir + "/" + output_name);
#endif
    how.err = how.out;
    if (how.out == -1) {
        close_stream(how.in);
        error = "can't write in the temporary folder";
        return -1;
    }
    child::CHILD tool;
    bool started = child::start(how, tool, error);
    close_stream(how.in);
    close_stream(how.out);
    if (!started)
        return -1;
    int status = 0;
    if (!child::wait(tool, 1000ll * seconds, status)) {
        child::stop(tool);
        error = "did not finish within " + std::to_string(seconds) + " s and was stopped";
        return -1;
    }
#ifndef _WIN32
    if (status < 0) {
        error = "stopped by a signal";
        return -1;
    }
#endif
    return status;
}

}  // namespace player
