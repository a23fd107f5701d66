// picduet-player's one command: picduet itself converts the arranged file, in this process, as
// `printf 'duet\n\n\nduet\n' | picduet` does (empty replies take MIDI channels 1 and 2), in a
// private folder; its dialogue goes into a file there, out of picduet-player's own output.
#include <cstdio>
#include <string>

#include "driver.h"
#include "files.h"
#include "player.h"
#include "values.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace player {

namespace {

// Standard output into the file at path until put back; false when it cannot be.
struct REDIRECT {
    int saved = -1;
};

bool redirect_stdout(REDIRECT &r, const std::string &path)
{
    std::fflush(stdout);
#ifdef _WIN32
    int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    r.saved = fd < 0 ? -1 : _dup(_fileno(stdout));
    bool ok = r.saved >= 0 && _dup2(fd, _fileno(stdout)) == 0;
#else
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    r.saved = fd < 0 ? -1 : dup(fileno(stdout));
    bool ok = r.saved >= 0 && dup2(fd, fileno(stdout)) >= 0;
#endif
    if (fd >= 0)
        close(fd);
    if (!ok && r.saved >= 0) {
        close(r.saved);
        r.saved = -1;
    }
    return ok;
}

void restore_stdout(REDIRECT &r)
{
    std::fflush(stdout);
    dup2(r.saved, fileno(stdout));
    close(r.saved);
    r.saved = -1;
}

// The line of picduet's dialogue that says why it stopped: its last.
std::string last_line(const std::string &text)
{
    std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return "it stopped without a message";
    std::size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace

bool convert_arranged(const std::string &midi, std::string &listing, std::string &error)
{
    PRIVATE folder;
    if (!open_private({"duet.mid", "duet.asm", "replies.txt", "console.txt"}, folder, error))
        return false;
    // The replies name the files by their whole paths, far within picduet's 255 characters.
    std::string duet = (folder.dir / "duet").string(), replies = duet + "\n\n\n" + duet + "\n";
    bool ok = write_file(folder.dir / "duet.mid", midi.data(), midi.size()) &&
              write_file(folder.dir / "replies.txt", replies.data(), replies.size());
    std::FILE *input = ok ? std::fopen((folder.dir / "replies.txt").string().c_str(), "rb") : nullptr;
    REDIRECT console;
    if (!input || !redirect_stdout(console, (folder.dir / "console.txt").string())) {
        if (input)
            std::fclose(input);
        error = "can't write in the temporary folder " + folder.dir.string();
        close_private(folder);
        return false;
    }
    std::FILE *replies_before = Replies;
    Replies = input;
    int status = conversion_run();
    Replies = replies_before;
    std::fclose(input);
    restore_stdout(console);

    std::string said;
    files::read_whole((folder.dir / "console.txt").string(), said);
    ok = status == 0 && files::read_whole(duet + ".asm", listing) == files::READ;
    if (!ok)
        error = "picduet stopped on the arranged file: " + last_line(said);
    close_private(folder);
    return ok;
}

}  // namespace player
