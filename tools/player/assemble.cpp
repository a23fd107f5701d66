// Assembling the player with a tune: the firmware's files and tune.inc go into a private
// temporary folder, gpasm runs there, and the folder is removed again whatever happens, a
// signal included. The private folders themselves, which gpsim's runs use too.
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "cleanup.h"
#include "files.h"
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
    std::random_device seed;
    std::mt19937_64 rng((static_cast<unsigned long long>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[40];
        std::snprintf(name, sizeof name, "picduet-player-%016llx", static_cast<unsigned long long>(rng()));
        dir = base / name;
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

namespace {

// The files and the run, in the folder; false with error set.
bool assemble_in(const fs::path &dir, const chips::CHIP &chip, const std::string &tune, std::string &hex,
                 std::string &error)
{
    const SOURCE *main_source = nullptr;
    for (int i = 0; i < SOURCE_COUNT; i++) {
        if (!write_file(dir / SOURCES[i].name, SOURCES[i].text, SOURCES[i].size)) {
            error = "can't write in the temporary folder " + dir.string();
            return false;
        }
        if (std::string(SOURCES[i].name) == chip.firmware)
            main_source = &SOURCES[i];
    }
    if (!main_source) {
        error = std::string("the firmware ") + chip.firmware + " is not built into this program";
        return false;
    }
    // gpasm runs on player.asm, the chip's player under a name the command line can fix.
    if (!write_file(dir / "player.asm", main_source->text, main_source->size) ||
        !write_file(dir / "tune.inc", tune.data(), tune.size())) {
        error = "can't write in the temporary folder " + dir.string();
        return false;
    }
    std::string output;
    if (!run_gpasm(dir.string(), output, error))
        return false;
    files::read_whole((dir / "player.hex").string(), hex);
    if (hex.empty()) {
        error = "gpasm wrote no hex file";
        return false;
    }
    return true;
}

}  // namespace

bool assemble(const chips::CHIP &chip, const std::string &tune, std::string &hex, std::string &error)
{
    // Every file the folder can hold is listed with the cleanup.
    std::vector<std::string> files;
    for (int i = 0; i < SOURCE_COUNT; i++)
        files.push_back(SOURCES[i].name);
    for (const char *name : {"player.asm", "tune.inc", GPASM_OUTPUT})
        files.push_back(name);
    for (int i = 0; GPASM_FILES[i]; i++)
        files.push_back(GPASM_FILES[i]);
    PRIVATE folder;
    if (!open_private(files, folder, error))
        return false;
    bool ok = assemble_in(folder.dir, chip, tune, hex, error);
    close_private(folder);
    return ok;
}

}  // namespace player
