// picduet-arrange: the figures of each track and channel that holds notes: how many, their
// range against what picduet plays, how many sound at once, when, and on which program.
#include <algorithm>

#include "arrange.h"

namespace arrange {

namespace {

// The program in force at the part's first note; else the first one set on its channel
// later; -1 when the channel never gets one. In formats 0 and 1 a program change in any
// track sets the channel; in format 2 each track is a song of its own.
int program_of(const SONG &song, const std::vector<const PROGRAM *> &programs, int track,
               std::uint64_t first_tick)
{
    int before = -1, after = -1;
    std::uint64_t before_tick = 0, after_tick = 0;
    for (const PROGRAM *q : programs) {
        const PROGRAM &p = *q;
        if (song.format == 2 && p.track != track)
            continue;
        if (p.tick <= first_tick && (before < 0 || p.tick >= before_tick))
            before = p.program, before_tick = p.tick;
        else if (p.tick > first_tick && (after < 0 || p.tick < after_tick))
            after = p.program, after_tick = p.tick;
    }
    return before >= 0 ? before : after;
}

// Most notes sounding at one moment; at a shared tick stops come first.
int most_at_once(const std::vector<const NOTE *> &notes)
{
    std::vector<std::pair<std::uint64_t, int>> changes;
    for (const NOTE *n : notes) {
        changes.push_back({n->start, 1});
        changes.push_back({n->stop, -1});
    }
    std::sort(changes.begin(), changes.end());
    int now = 0, most = 0;
    for (const auto &c : changes)
        most = std::max(most, now += c.second);
    return most;
}

}  // namespace

int polyphony(const SONG &song, int track, int channel)
{
    std::vector<const NOTE *> notes;
    for (const NOTE &n : song.notes)
        if (n.track == track && (channel == 0 || n.channel == channel))
            notes.push_back(&n);
    return most_at_once(notes);
}

std::vector<PART_FACTS> song_parts(const SONG &song, const std::vector<TEMPO_MAP> &maps)
{
    std::vector<std::vector<const NOTE *>> by_part(song.tracks.size() * 16);
    for (const NOTE &n : song.notes)
        by_part[static_cast<std::size_t>(n.track) * 16 + static_cast<std::size_t>(n.channel - 1)].push_back(&n);
    std::vector<const PROGRAM *> programs[16];
    for (const PROGRAM &p : song.programs)
        programs[p.channel - 1].push_back(&p);
    std::vector<PART_FACTS> parts;
    for (std::size_t i = 0; i < by_part.size(); i++) {
        const std::vector<const NOTE *> &notes = by_part[i];
        if (notes.empty())
            continue;
        PART_FACTS p{};
        p.track = static_cast<int>(i / 16);
        p.channel = static_cast<int>(i % 16) + 1;
        p.events = song.tracks[i / 16].note_events[i % 16];
        p.notes = static_cast<long>(notes.size());
        p.low = 127;
        p.high = 0;
        p.first_us = NEVER;
        std::uint64_t first_tick = notes[0]->start;
        const TEMPO_MAP &map = map_of(maps, p.track);
        for (const NOTE *n : notes) {
            p.low = std::min(p.low, n->pitch);
            p.high = std::max(p.high, n->pitch);
            p.outside += n->pitch < LOW_NOTE || n->pitch > HIGH_NOTE;
            std::uint64_t start = micros(map, n->start);
            p.first_us = std::min(p.first_us, start);
            p.last_us = std::max(p.last_us, start);
            first_tick = std::min(first_tick, n->start);
        }
        p.most = most_at_once(notes);
        p.program = program_of(song, programs[p.channel - 1], p.track, first_tick);
        parts.push_back(p);
    }
    return parts;
}

}  // namespace arrange
