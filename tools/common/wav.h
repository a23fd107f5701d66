// The WAV writer of picduet's companions: the renderer's samples as a 16-bit mono WAV file,
// through libsndfile, into an output opened the companions' one way (output.h). Built only
// where libsndfile is; the renderer itself needs nothing.
#pragma once

#include <string>

#include "output.h"
#include "render.h"

namespace render {

// Writes the window of the table into an open output. Returns false with error set on
// failure; the output is then to be discarded.
bool write_wav(const table::TABLE &table, const WINDOW &window, output::OUTPUT &out, int rate, std::string &error);

}  // namespace render
