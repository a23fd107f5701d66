// The private folders of picduet-player's runs of gpsim: made for the run alone, listed with
// the cleanup with every file they may hold, and removed again whatever happens, a signal
// included.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "cleanup.h"
#include "output.h"
#include "player.h"

namespace fs = std::filesystem;

namespace player {

namespace {

// A new folder of this run's own, readable and writable by its owner only.
bool make_private_folder(fs::path &dir, std::string &error)
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        error = "can't find the temporary folder: " + ec.message();
        return false;
    }
    for (int attempt = 0; attempt < 100; attempt++) {
        dir = base / ("picduet-player-" + output::random_hex(16));
        if (fs::create_directory(dir, ec)) {
            fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
            return true;
        }
        if (ec) {
            error = "can't create a temporary folder in " + base.string() + ": " + ec.message();
            return false;
        }
    }
    error = "can't create a temporary folder in " + base.string();
    return false;
}

}  // namespace

bool write_file(const fs::path &path, const char *data, std::size_t size)
{
    std::FILE *f = std::fopen(path.string().c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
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
