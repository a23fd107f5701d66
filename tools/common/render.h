// The renderer of picduet's companions: a listing's table as the chip plays it, two square
// waves one note at a time per channel, as 16-bit samples. No file format here: the WAV
// writer (wav.h) and any other output take the samples block by block.
#pragma once

#include <cstddef>

#include "table.h"

namespace render {

// The stretch of the tune to render, in seconds from its start; from < to <= the duration.
struct WINDOW {
    double from;
    double to;
};

// Where rendering stands: the whole tune is rendered from its start, so a window begins in
// the very phase the whole tune has there; only the window's samples are handed out.
struct RENDERER {
    const table::TABLE *table = nullptr;
    int rate = 44100;
    long long first = 0, last = 0;  // the window's samples, from the tune's start
    long long done = 0;             // samples rendered so far, the window's and those before it
    std::size_t next = 0;           // the next event of the table
    long long next_at = 0;          // its sample
    double step[2] = {0, 0};        // phase increment per sample of each channel, 0 when silent
    double phase[2] = {0, 0};
};

// Starts rendering a window of the table at the given rate; the table must outlive r.
void start_render(RENDERER &r, const table::TABLE &table, const WINDOW &window, int rate);

// Renders up to count samples of the window into out; returns how many, 0 at its end.
std::size_t render_samples(RENDERER &r, short *out, std::size_t count);

// The longest WAV a companion writes without being asked: an hour of sound (318 MB at 44100 Hz).
// A table of a few hundred lines can hold many hours of long delays, so a longer WAV is written
// only when asked for with --long.
const long long LONG_WAV_SECONDS = 3600;

// True when samples at rate last longer than LONG_WAV_SECONDS.
inline bool long_wav(long long samples, int rate)
{
    return samples > LONG_WAV_SECONDS * rate;
}

// The samples a window of the table renders into.
long long window_samples(const table::TABLE &table, const WINDOW &window, int rate);

// The sample at which a time of the given 8 ms steps starts: the nearest one.
long long sample_at(unsigned long steps, int rate);

// The sample nearest a time in seconds.
long long sample_at_seconds(double seconds, int rate);

}  // namespace render
