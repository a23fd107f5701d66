// The renderer: every event starts at the sample nearest its time, so timing never drifts,
// and the end marker ends the sound. Two square waves at 40 % of full scale each: no
// clipping.
#include "render.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// The event's sample, or never when the table holds no more.
void find_next(RENDERER &r)
{
    const std::vector<table::EVENT> &events = r.table->events;
    r.next_at = r.next < events.size() ? sample_at(events[r.next].time, r.rate) : r.last;
}

// Channel c goes on with the phase increment step (0: silent). As the chip plays it, a note
// after a rest starts with its high half, and a note that follows another keeps the wave
// whole: its next edge comes its own half period after the last edge of the one before, or
// at once where that has passed, so no half period at the change is cut to a sliver. The
// same note struck again goes on in its phase.
void change_note(RENDERER &r, int c, double step)
{
    double &phase = r.phase[c];
    if (step == 0 || r.step[c] == 0) {
        phase = 0;
    } else if (step != r.step[c]) {
        double half = phase < 0.5 ? 0 : 0.5;
        double since_edge = (phase - half) / r.step[c];  // samples
        double into = since_edge * step;
        phase = into < 0.5 ? half + into : 0.5 - half;
    }
    r.step[c] = step;
}

}  // namespace

long long sample_at(unsigned long steps, int rate)
{
    // steps * 8 ms * rate, rounded to the nearest sample: steps * rate / 125.
    return (static_cast<long long>(steps) * rate * 2 + STEPS_PER_SECOND) / (2 * STEPS_PER_SECOND);
}

long long sample_at_seconds(double seconds, int rate)
{
    return std::llround(seconds * rate);
}

long long window_samples(const table::TABLE &table, const WINDOW &window, int rate)
{
    long long last = std::min(sample_at_seconds(window.to, rate), sample_at(table.duration, rate));
    return std::max(0LL, last - sample_at_seconds(window.from, rate));
}

void start_render(RENDERER &r, const table::TABLE &table, const WINDOW &window, int rate)
{
    r = RENDERER();
    r.table = &table;
    r.rate = rate;
    r.first = sample_at_seconds(window.from, rate);
    r.last = std::min(sample_at_seconds(window.to, rate), sample_at(table.duration, rate));
    find_next(r);
}

std::size_t render_samples(RENDERER &r, short *out, std::size_t count)
{
    const double amplitude = 0.4 * 32767.0;
    const std::vector<table::EVENT> &events = r.table->events;
    std::size_t made = 0;
    while (made < count && r.done < r.last) {
        // The events of this sample act before it sounds, together, as on the chip: of those
        // on one channel the last decides what it plays from here.
        if (r.next < events.size() && r.next_at <= r.done) {
            double want[2] = {r.step[0], r.step[1]};
            while (r.next < events.size() && r.next_at <= r.done) {
                const table::EVENT &e = events[r.next++];
                double inc = e.note < 0 ? 0 : table::note_frequency(e.note) / r.rate;
                if (e.channel == 0)
                    want[0] = want[1] = 0;
                else
                    want[e.channel - 1] = inc;
                find_next(r);
            }
            for (int c = 0; c < 2; c++)
                change_note(r, c, want[c]);
        }
        double v = 0;
        for (int c = 0; c < 2; c++) {
            if (r.step[c] == 0)
                continue;
            v += r.phase[c] < 0.5 ? amplitude : -amplitude;
            r.phase[c] += r.step[c];
            if (r.phase[c] >= 1.0)
                r.phase[c] -= 1.0;
        }
        if (r.done >= r.first)
            out[made++] = static_cast<short>(v);
        r.done++;
    }
    return made;
}

}  // namespace render
