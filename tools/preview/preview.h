// picduet-preview: the piano roll of a table. The WAV comes from the companions' renderer
// (render.h, wav.h in tools/common).
#pragma once

#include <string>

#include "render.h"
#include "table.h"

namespace preview {

using render::WINDOW;
using table::EVENT;
using table::note_name;
using table::TABLE;

// Returns false and sets error on failure; the file may then be incomplete.
bool write_svg(const TABLE &table, const WINDOW &window, const std::string &title, const std::string &path,
               std::string &error);

}  // namespace preview

// The whole command, as main runs it (cli.cpp); each call starts afresh.
int preview_main(int argc, char **argv);
