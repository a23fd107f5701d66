// picduet-arrange: the arranged events, each one line of picduet's listing (one tick is one
// step), so the listing's size is known before picduet runs; and the cut at a note boundary
// that keeps each list within its capacity and the listing within --fit, a chip's words
// counted by picduet-player's own store.
#include <algorithm>

#include "arrange.h"
#include "chips.h"
#include "store.h"
#include "table.h"

namespace arrange {

namespace {

struct STATE {
    bool has_note = false, sounding = false;
    int pitch = 0, velocity = 0;
};

}  // namespace

std::vector<STEP_EVENT> voice_events(const VOICE voice[2], const std::size_t kept[2], long bridges[2])
{
    std::vector<STEP_EVENT> own[2];
    for (int v = 0; v < 2; v++) {
        const std::vector<ANOTE> &notes = voice[v].notes;
        for (std::size_t i = 0; i < kept[v]; i++) {
            const ANOTE &n = notes[i];
            // One note at a time: the next start ends the note, its stop going first.
            std::uint64_t stop = i + 1 < kept[v] ? std::min(n.stop, notes[i + 1].start) : n.stop;
            own[v].push_back({n.start, v, true, n.pitch, n.velocity, false});
            own[v].push_back({stop, v, false, n.pitch, n.velocity, false});
        }
    }
    // Voice 1 first at a shared step, as picduet's merge takes list 1 first.
    std::vector<STEP_EVENT> merged;
    std::merge(own[0].begin(), own[0].end(), own[1].begin(), own[1].end(), std::back_inserter(merged),
               [](const STEP_EVENT &a, const STEP_EVENT &b) { return a.step < b.step; });

    // A silence longer than a delay is bridged by a voice saying again what it does: a rest
    // repeats its stop (picduet writes a second rest), a held note is struck again.
    std::vector<STEP_EVENT> out;
    STATE state[2];
    std::uint64_t last = 0;
    bridges[0] = bridges[1] = 0;
    for (const STEP_EVENT &e : merged) {
        while (e.step - last > MAX_DELAY) {
            int v = -1;
            for (int w = 1; w >= 0; w--)
                if (state[w].has_note && (v < 0 || !state[w].sounding || state[v].sounding))
                    v = w;
            if (v < 0)
                break;  // no note yet: the arrangement never starts with so long a silence
            // So many events that a list overflows: the cut comes before this point anyway.
            if (out.size() > 2 * MAX_RECORDS)
                return out;
            last += MAX_DELAY;
            out.push_back({last, v, false, state[v].pitch, state[v].velocity, true});
            if (state[v].sounding)
                out.push_back({last, v, true, state[v].pitch, state[v].velocity, true});
            bridges[v]++;
        }
        out.push_back(e);
        state[e.voice] = {true, e.start, e.pitch, e.velocity};
        last = e.step;
    }
    return out;
}

TABLE_SIZE table_size(const std::vector<STEP_EVENT> &events)
{
    TABLE_SIZE size;
    std::uint64_t last = 0;
    for (const STEP_EVENT &e : events) {
        size.bytes += delay_length(e.step - last) + 1;  // the delay, then the event byte
        size.records++;
        size.voice_events[e.voice]++;
        last = e.step;
    }
    return size;
}

store::STORE chip_store(const std::vector<STEP_EVENT> &events, const chips::CHIP &chip)
{
    // The events as the player reads them from picduet's listing: a start is a note on its
    // voice's PIC channel, a stop a rest that names it.
    std::vector<table::EVENT> listing;
    std::uint64_t last = 0;
    for (const STEP_EVENT &e : events) {
        int code = e.start ? note_code(static_cast<unsigned>(e.voice), static_cast<unsigned>(e.pitch) / KEYS,
                                       static_cast<unsigned>(e.pitch) % KEYS)
                           : REST_CODE;
        listing.push_back({static_cast<unsigned>(e.step - last), static_cast<unsigned long>(e.step), e.voice + 1,
                           e.start ? e.pitch : -1, 0, code});
        last = e.step;
    }
    return store::choose(store::table_bytes(listing), listing, chip, store::AUTO);
}

unsigned chip_words(const std::vector<STEP_EVENT> &events, const chips::CHIP &chip)
{
    return chips::words_needed(chip, chip_store(events, chip));
}

bool fits(const std::vector<STEP_EVENT> &events, const TABLE_SIZE &size, const SETTINGS &settings, bool &by_list)
{
    by_list = size.voice_events[0] > MAX_RECORDS || size.voice_events[1] > MAX_RECORDS;
    if (by_list)
        return false;
    if (settings.chip)
        return chip_words(events, *settings.chip) <= settings.chip->words;
    return settings.fit_bytes == 0 || size.bytes <= settings.fit_bytes;
}

void cut_to_fit(ARRANGEMENT &a, const SETTINGS &settings)
{
    // The notes of both voices by start: a cut keeps the first k of them.
    std::vector<std::pair<std::uint64_t, int>> starts;
    for (int v = 0; v < 2; v++)
        for (const ANOTE &n : a.voice[v].notes)
            starts.push_back({n.start, v});
    std::sort(starts.begin(), starts.end());
    bool by_list = false;
    auto build = [&](std::size_t k) {
        a.kept[0] = a.kept[1] = 0;
        for (std::size_t i = 0; i < k; i++)
            a.kept[starts[i].second]++;
        a.events = voice_events(a.voice, a.kept, a.bridges);
        a.size = table_size(a.events);
        return fits(a.events, a.size, settings, by_list);
    };
    std::size_t total = starts.size();
    if (build(total) || total == 0)
        return;
    // Longer tunes take more bytes and events: search the longest that fits. lo only ever
    // takes a length that fits (no notes always do), hi one that does not.
    std::size_t lo = 0, hi = total;
    while (hi - lo > 1) {
        std::size_t mid = lo + (hi - lo) / 2;
        (build(mid) ? lo : hi) = mid;
    }
    // What stops the tune one note later: a list's capacity, or the fit.
    build(lo + 1);
    a.cut_by_list = by_list;
    build(lo);
    a.cut = true;
    int v = starts[lo].second;
    a.cut_us = a.voice[v].notes[a.kept[v]].start_us;
}

}  // namespace arrange
