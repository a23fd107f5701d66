// Tables for the tune store's tests, of the player's and of its .hex: music of a kind made of
// seeded phrases that come back whole, cut, transposed or in another rhythm, with rests,
// chords and long silences; and the events of (delay, channel, note) lines.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "table.h"

namespace store_tunes {

// A table's events from (delay, channel, note) triples: note -1 is a rest, channel 0 a rest
// that names no channel.
struct LINE {
    unsigned delay;
    int channel;
    int note;
};

inline std::vector<table::EVENT> table_of(const std::vector<LINE> &lines)
{
    std::vector<table::EVENT> out;
    unsigned long time = 0;
    for (const LINE &l : lines) {
        time += l.delay;
        int code = l.note < 0 ? 0 : ((l.channel == 2) << 7 | (l.note / 12 - 3) << 4 | (l.note % 12 + 1));
        out.push_back({l.delay, time, l.channel, l.note, 0, code});
    }
    return out;
}

// Music of a kind: phrases of a few notes and rests, each channel its own, some phrases
// coming back whole, cut short, transposed or in another rhythm, and now and then a long
// silence, a chord of both channels, a rest for both.
inline std::vector<LINE> generated(unsigned seed, int phrases)
{
    std::mt19937 rng(seed);
    std::vector<std::vector<LINE>> made;
    std::vector<LINE> out;
    for (int p = 0; p < phrases; p++) {
        unsigned kind = rng() % 10;
        std::size_t again = made.empty() ? 0 : rng() % made.size();
        std::vector<LINE> phrase(kind < 5 && !made.empty() ? made[again].size() : 0);
        if (!phrase.empty()) {
            std::copy(made[again].begin(), made[again].end(), phrase.begin());
            if (kind == 1)
                phrase.resize(1 + rng() % phrase.size());
            if (kind == 2)
                for (LINE &l : phrase)
                    l.note = l.note < 0 ? -1 : 36 + (l.note - 36 + 5) % 48;
            if (kind == 3)
                for (LINE &l : phrase)
                    l.delay = l.delay ? l.delay + 1 : 0;
        } else {
            int length = 2 + static_cast<int>(rng() % 12);
            for (int i = 0; i < length; i++) {
                static const unsigned delays[] = {0, 1, 2, 3, 5, 8, 12, 31, 62, 63, 125, 200, 1000, 5000};
                unsigned delay = delays[rng() % (kind == 9 ? 14 : 10)];
                int channel = 1 + static_cast<int>(rng() % 2);
                int note = rng() % 4 == 0 ? -1 : 36 + static_cast<int>(rng() % 48);
                if (note < 0 && rng() % 8 == 0)
                    channel = 0;
                phrase.push_back({delay, channel, note});
            }
        }
        if (rng() % 40 == 0)
            phrase.insert(phrase.begin(), {16383, 1, -1});
        made.push_back(phrase);
        out.insert(out.end(), phrase.begin(), phrase.end());
    }
    return out;
}

// A motif, then everything so far again, and again, 12000 events: each repeat a reference
// to the one before, as deep as a decoder's stack goes.
inline std::vector<LINE> doubling()
{
    std::vector<LINE> lines;
    std::mt19937 rng(9);
    for (int i = 0; i < 6; i++)
        lines.push_back({2 + static_cast<unsigned>(rng() % 5), 1 + i % 2, 40 + static_cast<int>(rng() % 30)});
    while (lines.size() < 6u << 11) {
        std::vector<LINE> again = lines;
        lines.insert(lines.end(), again.begin(), again.end());
        lines.push_back({1, 1, 45});
    }
    return lines;
}

// 10922 note events on each channel, picduet's list capacity, of a busy tune with few repeats.
inline std::vector<LINE> largest()
{
    std::vector<LINE> lines;
    std::mt19937 rng(4);
    for (int i = 0; i < 2 * 10922; i++)
        lines.push_back({rng() % 3 ? 1 + static_cast<unsigned>(rng() % 6) : 0u, 1 + i % 2,
                         i % 4 == 3 ? -1 : 36 + static_cast<int>(rng() % 48)});
    return lines;
}

}  // namespace store_tunes
