// picduet-preview: the two pictures of a table: a WAV of both channels as square waves,
// and an SVG piano roll.
#pragma once

#include <cstddef>
#include <functional>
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

// The samples of a window, handed over a block at a time; false stops the rendering.
using SINK = std::function<bool(const short *samples, std::size_t count)>;

// Renders both channels as square waves: every event starts at the sample nearest its time,
// and the end marker ends the sound. The samples of a window are exactly that stretch of the
// whole tune's samples. False when the sink stopped it.
bool render_samples(const TABLE &table, const WINDOW &window, int rate, const SINK &sink);

// How many samples render_samples hands over for the window.
long long window_samples(const TABLE &table, const WINDOW &window, int rate);

// Each writes into an open output and returns false with error set on failure; the output is
// then to be discarded. The WAV of a window is exactly that stretch of the whole tune's WAV,
// sample for sample.
bool write_wav(const TABLE &table, const WINDOW &window, output::OUTPUT &out, int rate, std::string &error);
bool write_svg(const TABLE &table, const WINDOW &window, const std::string &title, output::OUTPUT &out,
               std::string &error);

// Where the piano roll puts a time, in seconds, along its width (in the SVG's own units).
double roll_x(const WINDOW &window, double seconds);

// The sample at which a time of the given 8 ms steps starts: the nearest one.
long long sample_at(unsigned long steps, int rate);

// The sample nearest a time in seconds.
long long sample_at_seconds(double seconds, int rate);

}  // namespace preview

// The whole command, as main runs it (cli.cpp); each call starts afresh.
int preview_main(int argc, char **argv);
