// picduet-arrange: what picduet makes of a file for a mapping: its two lists, its merge with
// the converter's own rule for dropping records (change_dropped), and its delays at the last
// tempo, each cut to whole 8 ms steps by the converter's own scaling (delay_steps): for the
// report to compare the original with real time, and for --wav the listing of the arranged file.
#include "arrange.h"
#include "listing.h"
#include "notes.h"
#include "table.h"

namespace arrange {

PICDUET_RUN simulate_picduet(const SONG &song, const std::vector<TEMPO_MAP> &maps, const int track[2],
                             const int channel[2], table::TABLE *listing)
{
    if (listing)
        *listing = table::TABLE();
    PICDUET_RUN run;
    std::vector<const NOTE_EVENT *> list[2];
    for (int v = 0; v < 2; v++) {
        unsigned long events = 0;
        bool ended = false;
        for (const NOTE_EVENT &e : song.note_events) {
            if (e.track != track[v] || (channel[v] && e.channel != channel[v]))
                continue;
            events++;
            ended = ended || (e.tick & LIST_END_BIT);  // such a tick ends a list
            if (!ended)
                list[v].push_back(&e);
        }
        run.refused = run.refused || events > MAX_RECORDS;
    }
    if (run.refused)
        return run;

    // The converter's scale for the last tempo it reads.
    const DELAY_SCALE scale =
        delay_scale(song.tempos.empty() ? 500000 : song.tempos.back().tempo, static_cast<WORD>(song.division));
    std::size_t at[2] = {0, 0};
    std::uint32_t ticks = 0;
    LAST_CHANGE last[2] = {{0xFFFFFFFF, 0xFF, 0xFF}, {0xFFFFFFFF, 0xFF, 0xFF}};
    std::uint64_t steps = 0;
    while (at[0] < list[0].size() || at[1] < list[1].size()) {
        std::uint64_t t0 = at[0] < list[0].size() ? list[0][at[0]]->tick : ~0ull;
        std::uint64_t t1 = at[1] < list[1].size() ? list[1][at[1]]->tick : ~0ull;
        int v = t0 <= t1 ? 0 : 1;  // ties go to list 1
        const NOTE_EVENT &e = *list[v][at[v]++];
        const NOTE_EVENT *next = at[v] < list[v].size() ? list[v][at[v]] : nullptr;
        const BYTE status = e.start ? 1 : 0, note = static_cast<BYTE>(e.note);
        if (change_dropped(status, e.tick, note, [&] { return next && next->tick == 0 && next->start; }, last[v]))
            continue;
        if (e.note < LOW_NOTE || e.note > HIGH_NOTE)
            continue;  // outside C3 to B6
        std::uint64_t delay = delay_steps(scale, e.tick - ticks);
        if (delay > MAX_DELAY) {
            run.too_long = true;
            return run;
        }
        steps += delay;
        ticks = e.tick;
        last[v] = {e.tick, status, note};
        run.emitted++;
        if (listing) {
            // The note code, or the rest code whose comment names the channel.
            int code = e.start ? note_code(unsigned(v), unsigned(e.note) / KEYS, unsigned(e.note) % KEYS) : REST_CODE;
            listing->events.push_back({unsigned(delay), static_cast<unsigned long>(steps), v + 1,
                                       e.start ? e.note : -1, 0, code});
            listing->duration = static_cast<unsigned long>(steps);
        }
        run.listing_us = steps * STEP_US;
        run.real_us = micros(map_of(maps, track[v]), e.tick);
    }
    return run;
}

}  // namespace arrange
