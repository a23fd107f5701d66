// The private folders of picduet-player's runs of gpsim: made for the run alone and private
// from the start (mkdtemp), listed with the cleanup with every file they may hold, removed
// again whatever happens, a signal included, and cleared by a later run when SIGKILL left one.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "cleanup.h"
#include "output.h"
#include "player.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace player {

namespace {

// A private folder is named picduet-player-PID-XXXXXX: the process id of the run it belongs
// to, and six characters that make it new.
const char PREFIX[] = "picduet-player-";

#ifndef _WIN32
// The process id of a folder name of the pattern, or 0 for any other name.
long owner_of(const std::string &name)
{
    const std::size_t prefix = sizeof PREFIX - 1;
    if (name.compare(0, prefix, PREFIX) != 0)
        return 0;
    std::size_t i = prefix;
    long pid = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000)
        pid = pid * 10 + (name[i++] - '0');
    if (i == prefix || i >= name.size() || name[i] != '-' || name.size() != i + 7)
        return 0;
    for (std::size_t k = i + 1; k < name.size(); k++) {
        char c = name[k];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return 0;
    }
    return pid;
}

// Removes the private folders that runs of picduet-player left behind when nothing could clean
// up after them (SIGKILL, a power cut): only folders of the pattern, real folders and not links,
// owned by this user, whose process is gone. A folder of a process that still runs, or of a
// process id taken since by another program, is left alone.
void clear_stale(const fs::path &base)
{
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        long pid = owner_of(it->path().filename().string());
        struct stat st;
        if (pid <= 0 || pid == static_cast<long>(getpid()) || lstat(it->path().c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != getuid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            stale.push_back(it->path());
    }
    for (const fs::path &dir : stale)
        fs::remove_all(dir, ec);
}
#endif

// A new folder of this run's own, readable and writable by its owner only from the moment it
// exists.
bool make_private_folder(fs::path &dir, std::string &error)
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        error = "can't find the temporary folder: " + ec.message();
        return false;
    }
#ifdef _WIN32
    // The temporary folder of a Windows user is that user's own.
    for (int attempt = 0; attempt < 100; attempt++) {
        dir = base / (PREFIX + std::to_string(GetCurrentProcessId()) + "-" + output::random_hex(6));
        if (fs::create_directory(dir, ec))
            return true;
        if (ec) {
            error = "can't create a temporary folder in " + base.string() + ": " + ec.message();
            return false;
        }
    }
    error = "can't create a temporary folder in " + base.string();
    return false;
#else
    clear_stale(base);
    std::string pattern = (base / (PREFIX + std::to_string(getpid()) + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        error = "can't create a temporary folder in " + base.string() + ": " + output::reason(errno);
        return false;
    }
    dir = name.data();
    return true;
#endif
}

}  // namespace

bool write_file(const fs::path &path, const char *data, std::size_t size)
{
    // A new file only: never one that is there already, nor through a link.
#ifdef _WIN32
    int fd = _open(path.string().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && size > 0) {
        unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
#ifdef _WIN32
        int n = _write(fd, data, chunk);
#else
        ssize_t n = write(fd, data, chunk);
        if (n < 0 && errno == EINTR)
            continue;
#endif
        ok = n > 0;
        if (ok) {
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
#ifdef _WIN32
    return _close(fd) == 0 && ok;
#else
    return close(fd) == 0 && ok;
#endif
}

bool open_private(const std::vector<std::string> &files, PRIVATE &folder, std::string &error)
{
    // The folder goes after its files, and is listed as it is made.
    cleanup::install();
    cleanup::hold();
    bool made = make_private_folder(folder.dir, error);
    folder.entries = {made ? cleanup::add_folder(folder.dir.string()) : -1};
    cleanup::release();
    if (!made)
        return false;
    for (const std::string &name : files)
        folder.entries.push_back(cleanup::add_file((folder.dir / name).string()));
    return true;
}

void close_private(PRIVATE &folder)
{
    std::error_code ec;
    fs::remove_all(folder.dir, ec);
    for (int entry : folder.entries)
        cleanup::forget(entry);
    folder.entries.clear();
}

}  // namespace player
