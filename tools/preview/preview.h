// picduet-preview: the piano roll of a table. The WAV comes from the companions' renderer
// (render.h, wav.h in tools/common).
#pragma once

#include <string>

#include "output.h"
#include "render.h"
#include "table.h"

namespace preview {

using render::WINDOW;
using table::EVENT;
using table::note_name;
using table::TABLE;

// Writes into an open output and returns false with error set on failure; the output is
// then to be discarded.
bool write_svg(const TABLE &table, const WINDOW &window, const std::string &title, output::OUTPUT &out,
               std::string &error);

// Where the piano roll puts a time, in seconds, along its width (in the SVG's own units).
double roll_x(const WINDOW &window, double seconds);
// The roll's layout: its title and legend lie above ROLL_TOP, the note names left of ROLL_LEFT.
extern const double ROLL_TOP, ROLL_LEFT;

}  // namespace preview

// The whole command, as main runs it (cli.cpp); each call starts afresh.
int preview_main(int argc, char **argv);
