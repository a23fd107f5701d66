// picduet-arrange: real time through the tempo map, in exact integer arithmetic. Each
// segment starts at an exact time (whole microseconds and a remainder in 1/division), so
// no rounding accumulates however many tempo changes a tune has.
#include <algorithm>

#include "arrange.h"

namespace arrange {

namespace {

// The exact time of a tick inside a segment.
void advance(const SEGMENT &s, std::uint32_t division, std::uint64_t tick, std::uint64_t &us, std::uint32_t &rem)
{
    std::uint64_t n = tick - s.tick;
    std::uint64_t whole = n / division, part = n % division;
    if (s.us >= NEVER || (s.tempo && whole > NEVER / s.tempo)) {
        us = NEVER;
        rem = 0;
        return;
    }
    std::uint64_t x = part * s.tempo + s.rem;  // below 2^16 * 2^24 + 2^16
    us = s.us + whole * s.tempo + x / division;
    rem = static_cast<std::uint32_t>(x % division);
    if (us >= NEVER) {
        us = NEVER;
        rem = 0;
    }
}

}  // namespace

TEMPO_MAP tempo_map(std::uint32_t division, std::vector<TEMPO_EVENT> events)
{
    TEMPO_MAP map;
    map.division = division;
    // By tick; of tempo events at one tick the one read last wins.
    std::stable_sort(events.begin(), events.end(),
                     [](const TEMPO_EVENT &a, const TEMPO_EVENT &b) { return a.tick < b.tick; });
    map.segments.push_back({0, 500000, 0, 0});
    for (const TEMPO_EVENT &t : events) {
        SEGMENT &last = map.segments.back();
        if (t.tick == last.tick) {
            last.tempo = t.tempo;
            continue;
        }
        SEGMENT next{t.tick, t.tempo, 0, 0};
        advance(last, map.division, t.tick, next.us, next.rem);
        map.segments.push_back(next);
    }
    return map;
}

std::vector<TEMPO_MAP> track_maps(const SONG &song)
{
    std::uint32_t division = static_cast<std::uint32_t>(song.division);
    if (song.format != 2)
        return {tempo_map(division, song.tempos)};
    std::vector<std::vector<TEMPO_EVENT>> by_track(song.tracks.size());
    for (const TEMPO_EVENT &t : song.tempos)
        by_track[t.track].push_back(t);
    std::vector<TEMPO_MAP> maps;
    for (const std::vector<TEMPO_EVENT> &events : by_track)
        maps.push_back(tempo_map(division, events));
    return maps;
}

const TEMPO_MAP &map_of(const std::vector<TEMPO_MAP> &maps, int track)
{
    return maps.size() == 1 ? maps[0] : maps[static_cast<std::size_t>(track)];
}

std::uint64_t micros(const TEMPO_MAP &map, std::uint64_t tick)
{
    auto after = std::upper_bound(map.segments.begin(), map.segments.end(), tick,
                                  [](std::uint64_t t, const SEGMENT &s) { return t < s.tick; });
    std::uint64_t us;
    std::uint32_t rem;
    advance(*(after - 1), map.division, tick, us, rem);
    return us;
}

std::uint64_t nearest_step(std::uint64_t us, std::uint64_t origin)
{
    // The remainder below a microsecond never decides: a half step is a whole 4000 us.
    return (us - origin + STEP_US / 2) / STEP_US;
}

}  // namespace arrange
