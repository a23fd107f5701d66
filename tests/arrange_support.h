// picduet-arrange's tests: running the tool, converting its file with the real picduet,
// what a listing plays, the long test tune, and small arrangements built in process.
#pragma once

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "arrange.h"
#include "chips.h"
#include "fixtures.h"
#include "support.h"
#include "table.h"
#include "bands.h"

using bands::PART;
using bands::PLAYED;
using bands::TEMPO;


inline RESULT run_arrange(const std::string &dir, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = built(ARRANGE_BIN);
    argv.insert(argv.end(), args.begin(), args.end());
    RESULT r = run_program(argv, dir, "");
    r.out = console_text(r.out);
    r.err = console_text(r.err);
    return r;
}

// The step nearest a tick's real time, straight from the tempo map's definition: the sum of
// ticks times tempo over the segments, over the division, in 8000 us steps, halves up.
inline std::uint64_t exact_step(const std::vector<TEMPO> &tempos, std::uint64_t division, std::uint64_t tick,
                         std::uint64_t origin_us = 0)
{
    std::uint64_t sum = 0, at = 0, tempo = 500000;  // sum: us times division
    for (const TEMPO &t : tempos) {
        if (t.tick >= tick)
            break;
        sum += (t.tick - at) * tempo;
        at = t.tick;
        tempo = t.tempo;
    }
    sum += (tick - at) * tempo;
    return (sum - origin_us * division + 4000 * division) / (8000 * division);
}

inline int fold(int pitch)
{
    while (pitch < 36)
        pitch += 12;
    while (pitch > 83)
        pitch -= 12;
    return pitch;
}

struct HEARD {
    unsigned long start, stop;  // steps
    int pitch;
    bool operator==(const HEARD &o) const { return start == o.start && stop == o.stop && pitch == o.pitch; }
};

inline std::ostream &operator<<(std::ostream &os, const HEARD &h)
{
    return os << "{" << h.start << "-" << h.stop << " " << h.pitch << "}";
}

// The notes of one PIC channel as the listing plays them: each from its start to the next
// event of its channel.
inline std::vector<HEARD> heard(const table::TABLE &table, int channel)
{
    std::vector<HEARD> out;
    for (const table::EVENT &e : table.events) {
        if (e.channel != channel)
            continue;
        if (!out.empty() && out.back().stop == 0)
            out.back().stop = e.time;
        if (e.note >= 0)
            out.push_back({e.time, 0, e.note});
    }
    return out;
}

// What one voice must sound like: the chosen notes, each from the step nearest its real start
// to the step nearest its real stop, one step at least, ended by the next note.
inline std::vector<HEARD> expected(const std::vector<PLAYED> &notes, const std::vector<TEMPO> &tempos, int division,
                            int shift)
{
    std::vector<HEARD> out;
    for (const PLAYED &n : notes) {
        unsigned long start = exact_step(tempos, division, n.tick);
        unsigned long stop = static_cast<unsigned long>(
            std::max<std::uint64_t>(exact_step(tempos, division, n.tick + n.length), start + 1));
        if (!out.empty())
            out.back().stop = std::min(out.back().stop, start);
        out.push_back({start, stop, fold(n.pitch + 12 * shift)});
    }
    return out;
}

inline table::TABLE convert(const std::string &dir, const std::string &mid, const char *replies_between)
{
    std::string out, replies = mid + "\n" + replies_between + "out\n";
    EXPECT_EQ(run_picduet(dir, replies.c_str(), out), 0) << out;
    table::TABLE table;
    std::string error;
    EXPECT_TRUE(table::read_table(file_text(dir + "/out.asm"), table, error)) << error;
    return table;
}

// A several-minute tune: a conductor track of tempo changes; track 1 holds the melody on
// channel 1 with chords and strums under it on channels 1 and 2, notes above B6, and drums;
// track 2 the bass on channel 3, partly below C3.
struct LONG_TUNE {
    Bytes file;
    std::vector<TEMPO> tempos;
    std::vector<PLAYED> melody, bass;
};

inline LONG_TUNE long_tune(unsigned seed)
{
    std::mt19937 rng(seed);
    LONG_TUNE t;
    const std::uint32_t tempos[] = {500000, 652173, 428571, 600001, 833333, 545454};
    for (std::uint32_t i = 0; i < 24; i++)
        t.tempos.push_back({i * 7680, tempos[i % 6]});
    t.melody = bands::line(rng, 0, 700, 240, 55, 90);
    t.bass = bands::line(rng, 120, 300, 480, 26, 50);
    std::vector<PLAYED> chords = bands::under(rng, t.melody, 3, 9);
    std::vector<PLAYED> low, high;
    for (const PLAYED &c : chords)
        (rng() % 2 ? low : high).push_back(c);
    PART melody{1, 73, t.melody}, chords1{1, -1, high}, chords2{2, 0, low};
    melody.notes.insert(melody.notes.end(), chords1.notes.begin(), chords1.notes.end());
    std::uint32_t end = t.melody.back().tick;
    t.file = smf::cat({smf::header(1, 3, 480), bands::track_of("Conductor", {}, t.tempos),
                       bands::track_of("Lead", {melody, chords2, bands::drums(0, int(end / 120), 120)}),
                       bands::track_of("Bass", {{3, 33, t.bass}})});
    return t;
}

inline arrange::SONG song_of(const Bytes &file)
{
    arrange::SONG song;
    std::string error;
    EXPECT_TRUE(arrange::read_song(file.data(), file.size(), song, error)) << error;
    return song;
}

inline arrange::SETTINGS one_voice(arrange::CHORDS chords = arrange::TOP)
{
    arrange::SETTINGS s;
    s.voice[0] = {{0, 1}};
    s.chosen[0] = s.chosen[1] = true;
    s.auto_shift[0] = false;
    s.chords = chords;
    return s;
}

// Voice 1's events as step, + or -, pitch: "0+60 5-60".
inline std::string events_of(const arrange::ARRANGEMENT &a)
{
    std::string out;
    for (const arrange::STEP_EVENT &e : a.events)
        if (e.voice == 0)
            out += (out.empty() ? "" : " ") + std::to_string(e.step) + (e.start ? "+" : "-") + std::to_string(e.pitch);
    return out;
}
