// File names and whole-file reads for picduet's companions.
// Folder separators are both / and \ on every platform, as in the converter.
#include "files.h"

#include <cstdio>
#include <filesystem>

namespace files {

namespace {

// Where the last part of a name begins: behind its last / or \.
std::size_t last_part(const std::string &name)
{
    std::size_t sep = name.find_last_of("/\\");
    return sep == std::string::npos ? 0 : sep + 1;
}

}  // namespace

std::string with_default_extension(const std::string &name, const char *extension)
{
    if (name.empty() || name.find('.', last_part(name)) != std::string::npos)
        return name;
    // /dev/null, a pipe: a device is named as it stands, and no file is made up beside it.
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(name, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) && !std::filesystem::is_directory(st))
        return name;
    return name + extension;
}

std::string replace_extension(const std::string &name, const char *extension)
{
    std::size_t start = last_part(name);
    std::size_t dot = name.find_last_of('.');
    // A full stop that opens the last part (.hidden) names a file, not an extension.
    if (dot != std::string::npos && dot > start)
        return name.substr(0, dot) + extension;
    return name + extension;
}

std::string duet_name(const std::string &song)
{
    std::size_t start = last_part(song);
    std::string base = replace_extension(song, "").substr(start), stem;
    bool in_run = false;  // within a run of other characters, which has given its _
    for (char c : base) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain || !in_run)
            stem += plain ? c : '_';
        in_run = !plain;
    }
    stem.erase(0, stem.find_first_not_of('-'));
    if (stem.size() > 60)
        stem.resize(60);
    return song.substr(0, start) + (stem.empty() ? "tune" : stem) + "-duet";
}

std::string follow_links(const std::string &name)
{
    std::filesystem::path p = name;
    std::error_code ec;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); hops++) {
        std::filesystem::path to = std::filesystem::read_symlink(p, ec);
        if (ec)
            break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.string();
}

bool same_file(const std::string &a, const std::string &b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec) && !ec)
        return true;
    // Where each name ends: its own links followed, then the links of its folders resolved
    // as far as they exist; what does not exist yet is compared by its full path.
    std::error_code ea, eb;
    std::filesystem::path pa = std::filesystem::absolute(follow_links(a), ea);
    std::filesystem::path pb = std::filesystem::absolute(follow_links(b), eb);
    if (!ea && !eb) {
        pa = std::filesystem::weakly_canonical(pa, ea);
        pb = std::filesystem::weakly_canonical(pb, eb);
    }
    return !ea && !eb && pa == pb;
}

READING read_whole(const std::string &path, std::string &bytes, std::size_t limit)
{
    bytes.clear();
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return NOT_OPENED;
    char buf[65536];
    std::size_t n;
    READING result = READ;
    while (result == READ && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
        if (bytes.size() > limit)
            result = TOO_LARGE;
    }
    // A read error, a folder among them, must not pass for the end of the file.
    if (result == READ && std::ferror(f))
        result = NOT_READ;
    std::fclose(f);
    return result;
}

}  // namespace files
