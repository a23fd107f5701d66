// picduet-preview: the two pictures of a table: a WAV of both channels as square waves,
// and an SVG piano roll.
#pragma once

#include <string>

#include "output.h"
#include "table.h"

namespace preview {

using table::EVENT;
using table::note_frequency;
using table::note_name;
using table::TABLE;

// The stretch of the tune to render, in seconds from its start; from < to <= the duration.
struct WINDOW {
    double from;
    double to;
};

// Each writes into an open output and returns false with error set on failure; the output is
// then to be discarded. The WAV of a window is exactly that stretch of the whole tune's WAV,
// sample for sample.
bool write_wav(const TABLE &table, const WINDOW &window, output::OUTPUT &out, int rate, std::string &error);
bool write_svg(const TABLE &table, const WINDOW &window, const std::string &title, output::OUTPUT &out,
               std::string &error);

// The sample at which a time of the given 8 ms steps starts: the nearest one.
long long sample_at(unsigned long steps, int rate);

// The sample nearest a time in seconds.
long long sample_at_seconds(double seconds, int rate);

}  // namespace preview

// The whole command, as main runs it (cli.cpp); each call starts afresh.
int preview_main(int argc, char **argv);
