// File names and whole-file reads for picduet's companions: the same default-extension rule
// as the converter, the check that an output is not the input, and reading a file whole.
// Outputs are written through output.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace files {

// picduet's rule: a name whose last part (behind its last / or \) has no full stop gets the
// extension, which includes its full stop. An empty name stays empty, and so does the name of
// a device or a pipe that is there (/dev/null).
std::string with_default_extension(const std::string &name, const char *extension);

// The name with its extension replaced, or the extension appended when it has none:
// song.asm gives song.hex, tunes.d/song gives tunes.d/song.hex.
std::string replace_extension(const std::string &name, const char *extension);

// The name, without an extension, of the files built from a song (the arranged file, the
// listing, the .hex): STEM-duet beside the song, STEM being the song's name without its
// extension with every run of characters other than letters, digits, _ and - made one _, no -
// first, at most 60 characters ("tune" when nothing is left), so that the names work in a
// shell as they stand and stay far within picduet's 255 characters. songs/My Song.mid gives
// songs/My_Song-duet.
std::string duet_name(const std::string &song);

// True when both names name one file, however spelled: another path, a link. Names of files
// that do not exist yet are compared by their full paths.

// The name with its symbolic links followed, up to the file they lead to, which need not exist
// yet (a link to a name not yet taken leads there). A chain of more than 40 links is taken
// where it stands.
std::string follow_links(const std::string &name);

// True when both names end at one file, however spelled: another path, a link, a link to a
// file not yet there. Names that lead to no file yet are compared by their full paths, with
// every link on the way followed.
bool same_file(const std::string &a, const std::string &b);

// How reading a whole file went.
enum READING { READ, NOT_OPENED, NOT_READ, TOO_LARGE };

// Reads the whole file at path into bytes, untranslated; more than limit bytes is TOO_LARGE.
READING read_whole(const std::string &path, std::string &bytes, std::size_t limit = SIZE_MAX);

}  // namespace files
