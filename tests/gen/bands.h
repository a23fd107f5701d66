// Multi-part tunes for picduet-arrange's tests: parts of notes on channels of tracks, a tempo
// map, programs, drums, chords and strums, built with the byte builder. Each tune keeps the
// notes it was made of, so a test knows what the arrangement must hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "smf.h"

namespace bands {

using smf::Bytes;

struct PLAYED {
    std::uint32_t tick, length;
    int pitch;
};

struct PART {
    int channel;   // 1 to 16
    int program;   // -1: no program change
    std::vector<PLAYED> notes;
};

struct TEMPO {
    std::uint32_t tick, tempo;
};

// A meta event of text or data: a lyric (type 0x05) or a text event (0x01), as karaoke files
// hold lyrics, or a time signature (0x58, its four bytes).
struct TEXT {
    std::uint32_t tick;
    int type;
    std::string text;
};

// One track of the given parts: program changes first, then the notes; at a shared tick
// stops come before starts, and a text comes before the note it belongs to.
inline Bytes track_of(const std::string &name, const std::vector<PART> &parts,
                      const std::vector<TEMPO> &tempos = {}, const std::vector<TEXT> &texts = {})
{
    std::vector<std::tuple<std::uint32_t, int, Bytes>> events;  // tick, order at the tick, bytes
    for (const TEXT &t : texts) {
        Bytes b;
        smf::meta(b, 0, t.type, Bytes(t.text.begin(), t.text.end()));
        events.push_back({t.tick, 2, Bytes(b.begin() + 1, b.end())});  // without its delta
    }
    for (const TEMPO &t : tempos)
        events.push_back({t.tick, 0, {0xFF, 0x51, 0x03, std::uint8_t(t.tempo >> 16), std::uint8_t(t.tempo >> 8),
                                      std::uint8_t(t.tempo)}});
    for (const PART &p : parts) {
        std::uint8_t ch = std::uint8_t(p.channel - 1);
        if (p.program >= 0)
            events.push_back({0, 1, {std::uint8_t(0xC0 | ch), std::uint8_t(p.program)}});
        for (const PLAYED &n : p.notes) {
            events.push_back({n.tick, 3, {std::uint8_t(0x90 | ch), std::uint8_t(n.pitch), 90}});
            events.push_back({n.tick + n.length, 2, {std::uint8_t(0x80 | ch), std::uint8_t(n.pitch), 64}});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) {
        return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
    });
    Bytes e;
    if (!name.empty())
        smf::name(e, 0, name);
    std::uint32_t now = 0;
    for (const auto &ev : events) {
        smf::var_len(e, std::get<0>(ev) - now);
        now = std::get<0>(ev);
        const Bytes &b = std::get<2>(ev);
        e.insert(e.end(), b.begin(), b.end());
    }
    smf::end_of_track(e);
    return smf::track(e);
}

// A line of count notes from first, each lasting a random share of its step.
inline std::vector<PLAYED> line(std::mt19937 &rng, std::uint32_t first, int count, std::uint32_t step, int low,
                                int high)
{
    std::vector<PLAYED> out;
    std::uint32_t tick = first;
    for (int i = 0; i < count; i++) {
        std::uint32_t length = step / 4 + rng() % (step - step / 4);
        out.push_back({tick, length, low + int(rng() % unsigned(high - low + 1))});
        tick += step * (1 + rng() % 2);
    }
    return out;
}

// A drum part on channel 10: a beat on every step.
inline PART drums(std::uint32_t first, int count, std::uint32_t step)
{
    PART p{10, 0, {}};
    for (int i = 0; i < count; i++)
        p.notes.push_back({first + std::uint32_t(i) * step, step / 2, i % 2 ? 38 : 36});
    return p;
}

// Notes under each melody note: a chord at the same tick, or a strum whose notes come a few
// ticks apart and before it, so that the melody note is always the top one.
inline std::vector<PLAYED> under(std::mt19937 &rng, const std::vector<PLAYED> &melody, int every,
                                 std::uint32_t strum)
{
    std::vector<PLAYED> out;
    for (std::size_t i = 0; i < melody.size(); i += std::size_t(every)) {
        const PLAYED &m = melody[i];
        bool strummed = rng() % 2 && m.tick >= 3 * strum;
        for (int k = 1; k <= 2; k++) {
            std::uint32_t tick = strummed ? m.tick - std::uint32_t(k) * strum : m.tick;
            out.push_back({tick, m.length + 20, m.pitch - 3 - 4 * k});
        }
    }
    return out;
}

// A small band, format 1: tempo changes, a melody with chords and strums under it, drums
// beside it and a bass partly below C3. The fuzzing seeds use it.
inline Bytes band(unsigned seed, int notes)
{
    std::mt19937 rng(seed);
    std::vector<TEMPO> tempos = {{0, 500000}, {1920, 652173}, {3840, 428571}};
    std::vector<PLAYED> melody = line(rng, 0, notes, 120, 55, 90);
    PART lead{1, 73, melody}, chords{2, 0, under(rng, melody, 2, 5)};
    return smf::cat({smf::header(1, 3, 240), track_of("Conductor", {}, tempos),
                     track_of("Lead", {lead, chords, drums(0, notes, 60)}),
                     track_of("Bass", {{3, 33, line(rng, 60, notes / 2, 240, 26, 50)}})});
}

}  // namespace bands
