// picduet-preview: the two pictures of a table: a WAV of both channels as square waves,
// and an SVG piano roll.
#pragma once

#include <string>

#include "table.h"

namespace preview {

using listing::EVENT;
using listing::note_frequency;
using listing::note_name;
using listing::TABLE;

// Each returns false and sets error on failure; the file may then be incomplete.
bool write_wav(const TABLE &table, const std::string &path, int rate, std::string &error);
bool write_svg(const TABLE &table, const std::string &title, const std::string &path, std::string &error);

// The sample at which a time of the given 8 ms steps starts: the nearest one.
long long sample_at(unsigned long steps, int rate);

}  // namespace preview
