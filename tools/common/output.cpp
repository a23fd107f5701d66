// The companions' one way to write an output file: through a unique temporary file beside
// the target, renamed over it only when whole, or in place for a device or a pipe; an existing
// file of another kind kept; every output of a run landing together or not at all.
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "cleanup.h"
#include "files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace output {

namespace {

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text from its first character that is not white space (a UTF-8 byte order mark too).
std::size_t text_start(const std::string &s)
{
    std::size_t i = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        i++;
    return i;
}

bool holds_midi(const std::string &s)
{
    return s.compare(0, 4, "MThd") == 0;
}

// A record ":LLAAAATT...": a colon and at least the byte count, address and type in hex.
bool holds_intel_hex(const std::string &s)
{
    std::size_t i = text_start(s);
    if (i >= s.size() || s[i] != ':')
        return false;
    std::size_t digits = 0;
    while (i + 1 + digits < s.size() && digits < 8 && is_hex_digit(s[i + 1 + digits]))
        digits++;
    return digits == 8 || i + 1 + digits == s.size();
}

bool holds_wav(const std::string &s)
{
    return s.size() >= 12 && (s.compare(0, 4, "RIFF") == 0 || s.compare(0, 4, "RF64") == 0) &&
           s.compare(8, 4, "WAVE") == 0;
}

bool holds_svg(const std::string &s)
{
    std::size_t i = text_start(s);
    return i < s.size() && s[i] == '<' && s.find("<svg", i) != std::string::npos;
}

}  // namespace

std::string reason(int err)
{
    switch (err) {
    case ENOENT:
        return "no such folder";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOSPC:
        return "the disk is full";
    case EROFS:
        return "the file system is read-only";
    case EISDIR:
        return "it is a folder";
    case ENAMETOOLONG:
        return "the name is too long";
    default:
        break;
    }
    std::string why = std::strerror(err);
    if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z')
        why[0] = static_cast<char>(why[0] - 'A' + 'a');
    return why;
}

std::string random_hex(int digits)
{
    // One generator for the run, seeded once from the system's entropy: names made a moment
    // apart never repeat its state.
    static std::mt19937_64 rng([] {
        std::random_device seed;
        return (static_cast<unsigned long long>(seed()) << 32) ^ seed();
    }());
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(rng()));
    return std::string(text + 16 - std::min(std::max(digits, 1), 16));
}

namespace {

// The first bytes of a regular file, up to 4096.
std::string first_bytes(const fs::path &p)
{
    std::string start;
    if (std::FILE *f = std::fopen(p.string().c_str(), "rb")) {
        char buf[4096];
        start.assign(buf, std::fread(buf, 1, sizeof buf, f));
        std::fclose(f);
    }
    return start;
}

int open_new(const std::string &path)
{
#ifdef _WIN32
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

int open_in_place(const std::string &path)
{
#ifdef _WIN32
    return _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
#else
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
#endif
}

// Makes what was written durable before the rename shows it, then closes.
bool finish(int fd, bool durable)
{
#ifdef _WIN32
    bool ok = !durable || _commit(fd) == 0;
    return _close(fd) == 0 && ok;
#else
    bool ok = !durable || fsync(fd) == 0 || errno == EINVAL;
    return ::close(fd) == 0 && ok;
#endif
}

// Creates the temporary file beside the target; false with errno set.
bool create_temporary(OUTPUT &out, const std::vector<std::string> &avoid)
{
    fs::path target = out.target;
    fs::path folder = target.parent_path();
    std::string base = target.filename().string();
    if (base.size() > 200)  // room for the suffix within a file name's 255 bytes
        base.resize(200);
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path candidate = folder / (base + "." + random_hex(8) + ".part");
        bool clash = false;
        for (const std::string &other : avoid)
            clash = clash || files::same_file(other, candidate.string());
        if (clash)
            continue;
        // Created and listed in one step, so that a signal finds it listed, and never lists a
        // file of someone else's that happened to have the name.
        cleanup::hold();
        out.fd = open_new(candidate.string());
        int err = errno;
        if (out.fd >= 0) {
            out.temporary = candidate.string();
            out.entry = cleanup::add_file(out.temporary);
        }
        cleanup::release();
        if (out.fd >= 0)
            return true;
        if (err != EEXIST) {
            errno = err;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

}  // namespace

const KIND MIDI_FILE = {"a MIDI file", "-o", holds_midi};
const KIND INTEL_HEX = {"an Intel HEX file", "-o", holds_intel_hex};
const KIND WAV_FILE = {"a WAV file", "--wav", holds_wav};
const KIND SVG_FILE = {"an SVG file", "--svg", holds_svg};

bool open(OUTPUT &out, const std::string &name, const KIND &kind, const std::vector<std::string> &avoid,
          std::string &error, NAMED named)
{
    cleanup::install();
    out = OUTPUT();
    out.name = name;
    std::error_code ec;
    if (named == MADE_UP) {
        // A name found in the folder may have been put there to lead elsewhere: it is written
        // only as a file of its own.
        // Where no option names the output, the way out is to move the other thing away.
        fs::file_status own = fs::symlink_status(name, ec);
        std::string way = kind.option ? ": give " + std::string(kind.option) + " " + name : ": move it away first";
        if (fs::is_symlink(own)) {
            error = name + " is a symbolic link" + way + (kind.option ? " to write through it, or another name" : "");
            return false;
        }
        if (fs::exists(own) && !fs::is_regular_file(own) && !fs::is_directory(own)) {
            error = name + " is not a file but a device or a pipe" + way +
                    (kind.option ? " to write into it, or another name" : "");
            return false;
        }
    }
    out.target = named == MADE_UP ? name : files::follow_links(name);
    fs::file_status st = fs::status(out.target, ec);
    if (fs::is_directory(st)) {
        error = name + " is a folder: " + (kind.option ? "give " + std::string(kind.option) + " a file name" : "move it away first");
        return false;
    }
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        // A device, a pipe: written as it is, never replaced by a file.
        out.fd = open_in_place(out.target);
        if (out.fd < 0) {
            error = "can't write " + name + ": " + reason(errno);
            return false;
        }
        return true;
    }
    if (fs::is_regular_file(st)) {
        std::string start = first_bytes(out.target);
        if (!start.empty() && !kind.holds(start)) {
            error = name + " is not " + kind.what + ", so it is kept: " +
                    (kind.option ? "give " + std::string(kind.option) + " another name" : "move it away first");
            return false;
        }
        out.existed = true;
    }
    if (!create_temporary(out, avoid)) {
        error = "can't write " + name + ": " + reason(errno);
        return false;
    }
#ifndef _WIN32
    // The new file keeps the permissions of the one it replaces.
    struct stat old;
    if (out.existed && ::stat(out.target.c_str(), &old) == 0)
        fchmod(out.fd, old.st_mode & 07777);
#endif
    return true;
}

bool write(OUTPUT &out, const char *data, std::size_t size, std::string &error)
{
    while (size > 0) {
        unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
#ifdef _WIN32
        int n = _write(out.fd, data, chunk);
#else
        ssize_t n = ::write(out.fd, data, chunk);
        if (n < 0 && errno == EINTR)
            continue;
#endif
        if (n <= 0) {
            error = "can't write " + out.name + ": " + reason(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void discard(OUTPUT &out)
{
    if (out.fd >= 0)
        finish(out.fd, false);
    out.fd = -1;
    if (!out.temporary.empty())
        std::remove(out.temporary.c_str());
    cleanup::forget(out.entry);
    out.entry = -1;
    out.temporary.clear();
}

bool land(const std::vector<OUTPUT *> &outs, std::string &error)
{
    // No signal may stop the landing half-way: then some outputs would have landed and
    // others not.
    cleanup::hold();
    bool ok = true;
    for (OUTPUT *o : outs) {
        bool closed = finish(o->fd, !o->temporary.empty());
        o->fd = -1;
        if (!closed && ok) {
            error = "can't write " + o->name + ": " + reason(errno);
            ok = false;
        }
    }
    // A file to be replaced keeps a second name until every output has landed, so that it
    // can be put back.
    std::vector<std::string> kept(outs.size());
    std::size_t landed = 0;
    for (; ok && landed < outs.size(); landed++) {
        OUTPUT &o = *outs[landed];
        if (o.temporary.empty())
            continue;
        std::error_code ec;
        if (o.existed && outs.size() > 1) {
            for (int attempt = 0; attempt < 10 && kept[landed].empty(); attempt++) {
                std::string name = o.temporary + "." + random_hex(8) + ".old";
                fs::create_hard_link(o.target, name, ec);
                if (!ec)
                    kept[landed] = name;
                else if (ec != std::errc::file_exists)
                    break;  // no second name on this file system: the file cannot be put back
            }
        }
        fs::rename(o.temporary, o.target, ec);
        if (ec) {
            error = "can't write " + o.name + ": " + reason(ec.value());
            ok = false;
            if (!kept[landed].empty())
                std::remove(kept[landed].c_str());
            kept[landed].clear();
            break;
        }
    }
    if (!ok) {
        // Put back what had landed: the old file under its name again, a new one removed.
        for (std::size_t i = 0; i < landed && i < outs.size(); i++) {
            OUTPUT &o = *outs[i];
            if (o.temporary.empty())
                continue;
            std::error_code ec;
            if (!kept[i].empty())
                fs::rename(kept[i], o.target, ec);
            else if (!o.existed)
                std::remove(o.target.c_str());
            o.temporary.clear();
        }
    }
    for (std::size_t i = 0; i < outs.size(); i++) {
        if (!kept[i].empty())
            std::remove(kept[i].c_str());
        OUTPUT &o = *outs[i];
        if (!ok && i >= landed && !o.temporary.empty())
            std::remove(o.temporary.c_str());
        cleanup::forget(o.entry);
        o.entry = -1;
        o.temporary.clear();
    }
    // Every output has landed: a signal that came while they did, held until here, no longer
    // stops the run, which goes on to say what it wrote.
    if (ok)
        cleanup::done();
    cleanup::release();
    return ok;
}

bool write_whole(const std::string &name, const std::string &bytes, const KIND &kind,
                 const std::vector<std::string> &avoid, std::string &error)
{
    OUTPUT out;
    if (!open(out, name, kind, avoid, error))
        return false;
    if (!write(out, bytes.data(), bytes.size(), error)) {
        discard(out);
        return false;
    }
    return land({&out}, error);
}

}  // namespace output
