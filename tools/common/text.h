// Small text formatters of picduet's companions: printf into a string, and exact times in
// seconds. Each companion's numbers in messages, reports and pictures are written by these.
#pragma once

#include <cstdint>
#include <string>

namespace text {

// printf's formatting into a string of whatever length it takes.
std::string format(const char *f, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Whole microseconds as seconds with the given decimals (0 to 6), the last rounded half up:
// seconds(61250000, 1) is "61.3", seconds(131064000, 3) is "131.064".
std::string seconds(std::uint64_t us, int decimals);

// A word as a POSIX shell reads it back: as it stands when it holds only letters, digits and
// _ . / : , = + -, else in single quotes (a ' within as '\''). The commands the companions
// print are made of these.
std::string shell_word(const std::string &word);

}  // namespace text
