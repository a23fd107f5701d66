// The WAV writer of picduet's companions: the renderer's samples as a 16-bit mono WAV file,
// through libsndfile. Built only where libsndfile is; the renderer itself needs nothing.
#pragma once

#include <string>

#include "render.h"

namespace render {

// Writes the window of the table to path. Returns false and sets error on failure; the
// file may then be incomplete.
bool write_wav(const table::TABLE &table, const WINDOW &window, const std::string &path, int rate,
               std::string &error);

}  // namespace render
