// Two-voice tunes for the player's tests, built with the MIDI byte builder: one that plays
// every note of both PIC channels with rests, chords and a long silence, and seeded ones of
// many short notes whose tables cross many 256-word pages.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "smf.h"

namespace tunes {

// Division 96 with 768000 microseconds a quarter note: one tick is exactly one 8 ms step.
const std::uint16_t DIVISION = 96;
const std::uint32_t TEMPO = 768000;

struct SPAN {
    std::uint32_t start, length;
    int note;
};

// A track of one voice on a MIDI channel. Where a note starts at the tick its predecessor
// stops, overlap chooses the order: the stop first (picduet then writes a rest and the new
// note at the same time) or the start first (the old note's stop is dropped).
inline smf::Bytes voice(const std::vector<SPAN> &spans, int channel, bool overlap)
{
    struct EV {
        std::uint32_t tick;
        int order;  // at one tick: 0 before 1
        bool on;
        int note;
    };
    std::vector<EV> evs;
    for (const SPAN &s : spans) {
        evs.push_back({s.start, overlap ? 0 : 1, true, s.note});
        evs.push_back({s.start + s.length, overlap ? 1 : 0, false, s.note});
    }
    std::stable_sort(evs.begin(), evs.end(), [](const EV &a, const EV &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    smf::Bytes t;
    std::uint32_t now = 0;
    for (const EV &e : evs) {
        if (e.on)
            smf::note_on(t, e.tick - now, channel, e.note);
        else
            smf::note_off(t, e.tick - now, channel, e.note);
        now = e.tick;
    }
    smf::end_of_track(t);
    return smf::track(t);
}

inline smf::Bytes tune(const char *name, const std::vector<SPAN> &one, const std::vector<SPAN> &two)
{
    smf::Bytes meta;
    smf::name(meta, 0, name);
    smf::tempo(meta, 0, TEMPO);
    smf::end_of_track(meta);
    return smf::cat({smf::header(1, 3, DIVISION), smf::track(meta), voice(one, 0, false), voice(two, 1, true)});
}

// notes, from first to last, each `length` ticks from `start`, legato, with a rest of `gap`
// ticks after every `every`-th note; returns the tick behind the last note.
inline std::uint32_t run(std::vector<SPAN> &out, std::uint32_t start, int first, int last, std::uint32_t length,
                         int every, std::uint32_t gap)
{
    int step = first <= last ? 1 : -1;
    int count = 0;
    for (int n = first;; n += step) {
        out.push_back({start, length, n});
        start += length;
        if (++count % every == 0)
            start += gap;
        if (n == last)
            break;
    }
    return start;
}

// Every note C3 to B6 on both channels, each long enough (128 or 136 ms) for its pitch to be
// measured: channel #1 climbs while channel #2 falls, each with rests of its own; both start together, fall silent together for 130 steps (a two-byte
// delay) and start together again.
inline smf::Bytes scale()
{
    std::vector<SPAN> one, two;
    std::uint32_t end1 = run(one, 0, 36, 59, 16, 5, 3);
    std::uint32_t end2 = run(two, 0, 83, 60, 17, 4, 2);
    // One more note each, so that both stop at one tick.
    std::uint32_t both = std::max(end1, end2) + 5;
    one.push_back({end1, both - end1, 48});
    two.push_back({end2, both - end2, 72});
    std::uint32_t again = both + 130;
    run(one, again, 60, 83, 16, 5, 3);
    run(two, again, 59, 36, 17, 4, 2);
    return tune("Scale", one, two);
}

// A seeded tune of short notes, `notes` a voice, 2 to 5 ticks each, now and then a rest.
inline smf::Bytes busy(unsigned seed, int notes)
{
    std::mt19937 rng(seed);
    std::vector<SPAN> v[2];
    for (int c = 0; c < 2; c++) {
        std::uint32_t t = 0;
        for (int i = 0; i < notes; i++) {
            std::uint32_t length = 2 + rng() % 4;
            v[c].push_back({t, length, 36 + static_cast<int>(rng() % 48)});
            t += length + (rng() % 5 == 0 ? 1 + rng() % 3 : 0);
        }
    }
    return tune("Busy", v[0], v[1]);
}

}  // namespace tunes
