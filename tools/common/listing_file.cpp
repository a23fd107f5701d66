// Loading a listing file for the companions that read one: the file read whole, up to a limit
// far above any listing picduet writes, and told apart from the files that are mistaken for
// one (a MIDI file, the player's own .hex, a folder) before its table is read.
#include <filesystem>

#include "files.h"
#include "output.h"
#include "table.h"
#include "text.h"

namespace table {

bool load_listing(const std::string &name, TABLE &t, std::string &error)
{
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(name, ec);
    if (!std::filesystem::exists(st)) {
        error = "can't read " + name + ": no such file";
        return false;
    }
    if (std::filesystem::is_directory(st)) {
        error = name + " is a folder, not a listing";
        return false;
    }
    std::string text;
    switch (files::read_whole(name, text, MAX_LISTING)) {
    case files::READ:
        break;
    case files::TOO_LARGE:
        error = name + ": not a listing: it is larger than " + std::to_string(MAX_LISTING >> 20) +
                " MiB, and picduet writes listings below 1 MB";
        return false;
    default:
        error = "can't read " + name;
        return false;
    }
    if (output::MIDI_FILE.holds(text)) {
        error = name + " is a MIDI file, not a listing: convert it with picduet first";
        return false;
    }
    if (output::INTEL_HEX.holds(text)) {
        error = name + " is an Intel HEX file, not a listing: give the .asm listing that picduet wrote";
        return false;
    }
    if (!read_table(text, t, error)) {
        error = name + ": " + error;
        return false;
    }
    return true;
}

}  // namespace table
