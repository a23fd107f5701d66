// Assembling the player with a tune: the firmware's files and tune.inc go into a private
// temporary folder, gpasm runs there, and the folder is removed again whatever happens, a
// signal included.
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

bool write_file(const fs::path &path, const char *data, std::size_t size)
{
    std::FILE *f = std::fopen(path.string().c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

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
    fs::path dir;
    // Every file the folder can hold is listed with the cleanup, so that a signal leaves
    // nothing behind; the folder goes after its files, and is listed as it is made.
    cleanup::install();
    cleanup::hold();
    bool made = make_private_folder(dir, error);
    std::vector<int> entries = {made ? cleanup::add_folder(dir.string()) : -1};
    cleanup::release();
    if (!made)
        return false;
    for (int i = 0; i < SOURCE_COUNT; i++)
        entries.push_back(cleanup::add_file((dir / SOURCES[i].name).string()));
    for (const char *name : {"player.asm", "tune.inc", GPASM_OUTPUT})
        entries.push_back(cleanup::add_file((dir / name).string()));
    for (int i = 0; GPASM_FILES[i]; i++)
        entries.push_back(cleanup::add_file((dir / GPASM_FILES[i]).string()));
    bool ok = assemble_in(dir, chip, tune, hex, error);
    std::error_code ec;
    fs::remove_all(dir, ec);
    for (int entry : entries)
        cleanup::forget(entry);
    return ok;
}

}  // namespace player
