// File names and whole-file writes for picduet's companions: the same default-extension rule
// as the converter, the check that an output is not the input, and writes that leave either
// the whole file or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace files {

// picduet's rule: a name whose last part (behind its last / or \) has no full stop gets the
// extension, which includes its full stop. An empty name stays empty.
std::string with_default_extension(const std::string &name, const char *extension);

// The name with its extension replaced, or the extension appended when it has none:
// song.asm gives song.hex, tunes.d/song gives tunes.d/song.hex.
std::string replace_extension(const std::string &name, const char *extension);

// True when both names name one file, however spelled: another path, a link. Names of files
// that do not exist yet are compared by their full paths.
bool same_file(const std::string &a, const std::string &b);

// How reading a whole file went.
enum READING { READ, NOT_OPENED, NOT_READ, TOO_LARGE };

// Reads the whole file at path into bytes, untranslated; more than limit bytes is TOO_LARGE.
READING read_whole(const std::string &path, std::string &bytes, std::size_t limit = SIZE_MAX);

// A temporary name in the same folder as path, for writing a file that is renamed into place
// only when it is whole.
std::string part_name(const std::string &path);

// Writes bytes to path through part_name(path) and a rename. On failure returns false, sets
// error to one line, and leaves neither file behind (an existing file at path is kept).
bool write_whole(const std::string &path, const std::string &bytes, std::string &error);

}  // namespace files
