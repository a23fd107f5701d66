// picduet-player --verify --wav: what the simulated chip's pins played, as a WAV. Both channels
// are mixed as picduet-preview mixes them: a sounding pin is a square wave of 40 % of full
// scale, high or low, and a silent one adds nothing, so the file sounds as the preview's,
// but with every edge where the chip made it.
#include <algorithm>
#include <string>
#include <vector>

#include "player.h"
#include "render.h"
#include "wav_header.h"

namespace player {

namespace {

// One pin through the samples: its level at a cycle, and whether it sounds. A pin held low
// for longer than the longest half period of any note the table holds (C3's, 7.6 ms) is
// silent from the edge that brought it low: the chip plays a rest by holding its pin low.
struct PIN {
    const std::vector<EDGE> *edges;
    std::size_t next = 0;     // the first edge after the cycle reached
    int level = 0;
    bool sounding = false;
};

void move_to(PIN &p, double cycle, double longest_low)
{
    const std::vector<EDGE> &edges = *p.edges;
    while (p.next < edges.size() && static_cast<double>(edges[p.next].cycle) <= cycle) {
        p.level = edges[p.next].level;
        p.next++;
        // A low level sounds when the next edge comes within the longest half period.
        double until = p.next < edges.size() ? static_cast<double>(edges[p.next].cycle) : -1;
        p.sounding = p.level == 1 || (until >= 0 && until - static_cast<double>(edges[p.next - 1].cycle) <= longest_low);
    }
}

}  // namespace

bool write_pins_wav(const chips::CHIP &chip, const PINS &pins, const table::TABLE &table, output::OUTPUT &out,
                    std::string &error)
{
    const int rate = 44100;
    const double cycles_per_second = chip.clock_mhz * 1e6 / 4;
    // C3's half period and a tenth more, for the interrupt's latency at a change.
    const double longest_low = 1.1 * cycles_per_second / (2 * table::note_frequency(LOW_NOTE));
    const std::uint64_t samples = static_cast<std::uint64_t>(render::sample_at(table.duration, rate));
    if (samples > wav::MAX_SAMPLES) {
        error = "can't write " + out.name + ": the tune is too long for a WAV file";
        return false;
    }
    std::string bytes = wav::header(samples, rate);
    if (!output::write(out, bytes.data(), bytes.size(), error))
        return false;
    const double amplitude = 0.4 * 32767.0;
    PIN pin[2];
    for (int c = 0; c < 2; c++)
        pin[c].edges = &pins.edges[c];
    std::vector<short> block(4096);
    for (std::uint64_t done = 0; done < samples;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), samples - done));
        for (std::size_t i = 0; i < n; i++) {
            double cycle = static_cast<double>(done + i) * cycles_per_second / rate, v = 0;
            for (PIN &p : pin) {
                move_to(p, cycle, longest_low);
                if (p.sounding)
                    v += p.level ? amplitude : -amplitude;
            }
            block[i] = static_cast<short>(v);
        }
        bytes.clear();
        wav::append_samples(bytes, block.data(), n);
        if (!output::write(out, bytes.data(), bytes.size(), error))
            return false;
        done += n;
    }
    return true;
}

}  // namespace player
