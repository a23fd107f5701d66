// Small text formatters of picduet's companions: printf into a string, exact times in seconds,
// and outside text made safe to print. Each companion's numbers in messages, reports and
// pictures are written by these, and every message line passes printable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace text {

// printf's formatting into a string of whatever length it takes. On Windows the formatting is
// MinGW's own C99 printf (the toolchain sets __USE_MINGW_ANSI_STDIO), so %zu and %llu mean
// what they mean everywhere else, and the compiler checks the formats against it.
std::string format(const char *f, ...)
#if defined(__MINGW32__) && defined(__MINGW_PRINTF_FORMAT)
    __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Text from outside (a file name, a name or an operand from a file) as a message shows it:
// printable ASCII and well-formed UTF-8 characters that print as they stand, every other byte
// a '?', so that no control byte (C0 or C1), escape sequence or character that turns the
// text's direction reaches the terminal, while "Für Elise.mid" stays readable.
std::string printable(const std::string &s);

// The same, cut to at most width characters (at least 2): a longer text keeps its first
// width - 1 and ends in '~'.
std::string printable(const std::string &s, std::size_t width);

// The characters of a UTF-8 text, as a terminal's columns count them for the texts above.
std::size_t characters(const std::string &s);

// A printable text with spaces behind it up to width characters, for a column of a table.
std::string padded(const std::string &s, std::size_t width);

// Whole microseconds as seconds with the given decimals (0 to 6), the last rounded half up:
// seconds(61250000, 1) is "61.3", seconds(131064000, 3) is "131.064".
std::string seconds(std::uint64_t us, int decimals);

// A word as a POSIX shell reads it back: as it stands when it holds only letters, digits and
// _ . / : , = + -, else in single quotes (a ' within as '\''). The commands the companions
// print are made of these.
std::string shell_word(const std::string &word);

}  // namespace text
