// picduet-preview: the samples of a table, or of a window of it: both PIC channels as square
// waves at 40 % of full scale each, so that they never clip. Every event starts at the sample
// nearest its time, so timing never drifts, and the end marker ends the sound.
#include <algorithm>
#include <cmath>
#include <vector>

#include "render.h"

namespace preview {

long long sample_at(unsigned long steps, int rate)
{
    // steps * 8 ms * rate, rounded to the nearest sample: steps * rate / 125.
    return (static_cast<long long>(steps) * rate * 2 + STEPS_PER_SECOND) / (2 * STEPS_PER_SECOND);
}

long long sample_at_seconds(double seconds, int rate)
{
    return std::llround(seconds * rate);
}

namespace {

// The samples of the window lie from first to last of the whole tune's.
long long first_sample(const WINDOW &window, int rate)
{
    return sample_at_seconds(window.from, rate);
}

long long last_sample(const TABLE &table, const WINDOW &window, int rate)
{
    return std::min(sample_at_seconds(window.to, rate), sample_at(table.duration, rate));
}

}  // namespace

long long window_samples(const TABLE &table, const WINDOW &window, int rate)
{
    return std::max(0LL, last_sample(table, window, rate) - first_sample(window, rate));
}

bool render_samples(const TABLE &table, const WINDOW &window, int rate, const SINK &sink)
{
    const double amplitude = 0.4 * 32767.0;
    double step[2] = {0, 0};   // phase increment per sample, 0 when silent
    double phase[2] = {0, 0};
    std::vector<short> block;
    long long done = 0;
    bool ok = true;
    // The whole tune is rendered from its start, so a window begins in the very phase the
    // whole tune has there; only the window's samples are handed over.
    const long long first = first_sample(window, rate);
    const long long last = last_sample(table, window, rate);

    auto render_to = [&](long long end) {
        end = std::min(end, last);
        while (ok && done < end) {
            long long n = end - done < 4096 ? end - done : 4096;
            block.resize(static_cast<std::size_t>(n));
            for (long long i = 0; i < n; i++) {
                double v = 0;
                for (int c = 0; c < 2; c++) {
                    if (step[c] == 0)
                        continue;
                    v += phase[c] < 0.5 ? amplitude : -amplitude;
                    phase[c] += step[c];
                    if (phase[c] >= 1.0)
                        phase[c] -= 1.0;
                }
                block[static_cast<std::size_t>(i)] = static_cast<short>(v);
            }
            long long skip = std::max(0LL, std::min(n, first - done));
            if (n > skip)
                ok = sink(block.data() + skip, static_cast<std::size_t>(n - skip));
            done += n;
        }
    };

    for (const EVENT &e : table.events) {
        render_to(sample_at(e.time, rate));
        double inc = e.note < 0 ? 0 : note_frequency(e.note) / rate;
        if (e.channel == 0) {
            step[0] = step[1] = 0;
        } else {
            step[e.channel - 1] = inc;
        }
    }
    render_to(sample_at(table.duration, rate));
    return ok;
}

}  // namespace preview
