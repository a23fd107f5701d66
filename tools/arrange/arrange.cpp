// picduet-arrange: turns the parts of a voice into one line: their notes inside the window,
// one at a time (chords and strums give one note, also across parts), shifted by octaves and
// folded into C3 to B6, each start and stop on the 8 ms step nearest its real time.
#include <algorithm>

#include "arrange.h"

namespace arrange {

namespace {

// True when note a wins over note b of the same chord.
bool wins(const ANOTE &a, const ANOTE &b, CHORDS rule)
{
    switch (rule) {
    case TOP:
        return a.original > b.original;
    case BOTTOM:
        return a.original < b.original;
    case FIRST:
        break;
    }
    return false;  // the earlier note keeps its place
}

}  // namespace

bool takes(const PART_IDS &parts, const NOTE &note)
{
    for (const PART_ID &c : parts)
        if (note.track == c.track && (c.channel ? note.channel == c.channel : note.channel != DRUMS))
            return true;
    return false;
}

VOICE pick_voice(const SONG &song, const std::vector<TEMPO_MAP> &maps, const PART_IDS &parts,
                 const SETTINGS &settings, int index)
{
    std::vector<const NOTE *> notes;
    for (const NOTE &n : song.notes)
        if (takes(parts, n))
            notes.push_back(&n);
    return voice_of(notes, maps, parts, settings, index);
}

VOICE voice_of(const std::vector<const NOTE *> &notes, const std::vector<TEMPO_MAP> &maps, const PART_IDS &parts,
               const SETTINGS &settings, int index)
{
    VOICE v;
    v.parts = parts;
    if (parts.empty())
        return v;
    std::vector<ANOTE> all;
    for (const NOTE *note : notes) {
        const NOTE &n = *note;
        v.taken++;
        const TEMPO_MAP &map = map_of(maps, n.track);
        std::uint64_t start = micros(map, n.start);
        if (start < settings.from_us || start >= settings.to_us || start >= NEVER) {
            v.outside_window++;
            continue;
        }
        std::uint64_t stop = std::min(micros(map, n.stop), settings.to_us);
        all.push_back({n.pitch, n.pitch, n.velocity, start, stop, n.order, 0, 0});
    }
    std::sort(all.begin(), all.end(), [](const ANOTE &a, const ANOTE &b) {
        return a.start_us != b.start_us ? a.start_us < b.start_us : a.order < b.order;
    });

    // A chord: notes that sound together, each starting within 30 ms of the one before, so
    // that a strum is one chord and a fast run of separate notes is not.
    for (std::size_t i = 0; i < all.size();) {
        std::size_t winner = i, j = i + 1;
        std::uint64_t sounding_until = all[i].stop_us;
        for (; j < all.size() && all[j].start_us - all[j - 1].start_us <= CHORD_US && all[j].start_us < sounding_until;
             j++) {
            sounding_until = std::max(sounding_until, all[j].stop_us);
            if (wins(all[j], all[winner], settings.chords))
                winner = j;
        }
        v.notes.push_back(all[winner]);
        v.notes.back().members = static_cast<long>(j - i);
        v.chords_dropped += static_cast<long>(j - i - 1);
        i = j;
    }

    // The top note of each moment: a note that starts while the voice holds a higher one (with
    // bottom, a lower one) that sounds on well past its start is under it, as a pianist's left
    // hand is under the tune, and is not played. A note held only a moment into the next, as
    // legato playing does, is no such note.
    if (settings.chords != FIRST) {
        std::vector<ANOTE> kept;
        for (const ANOTE &n : v.notes) {
            if (!kept.empty()) {
                const ANOTE &held = kept.back();
                bool over = settings.chords == TOP ? held.original > n.original : held.original < n.original;
                if (over && held.stop_us > n.start_us + HELD_US) {
                    v.chords_dropped++;
                    kept.back().members += n.members;  // the held note stands for it too
                    continue;
                }
            }
            kept.push_back(n);
        }
        v.notes = kept;
    }

    shift_voice(v, settings.auto_shift[index] ? best_shift(v.notes) : settings.shift[index]);
    return v;
}

void shift_voice(VOICE &v, int shift)
{
    v.shift = shift;
    for (ANOTE &n : v.notes) {
        n.pitch = n.original + 12 * v.shift;
        while (n.pitch < LOW_NOTE)
            n.pitch += 12;
        while (n.pitch > HIGH_NOTE)
            n.pitch -= 12;
    }
}

ARRANGEMENT arrange_song(const SONG &song, const std::vector<TEMPO_MAP> &maps, const SETTINGS &settings)
{
    ARRANGEMENT a;
    std::uint64_t earliest = NEVER;
    for (int v = 0; v < 2; v++) {
        a.voice[v] = pick_voice(song, maps, settings.voice[v], settings, v);
        if (!a.voice[v].notes.empty())
            earliest = std::min(earliest, a.voice[v].notes[0].start_us);
    }
    if (settings.auto_shift[0] && settings.auto_shift[1])
        keep_below(a.voice);
    // Time starts at the window. A first note later than the longest delay moves the start
    // to that note: a listing cannot begin with a rest.
    a.origin_us = settings.from_us;
    if (earliest < NEVER && nearest_step(earliest, a.origin_us) > MAX_DELAY)
        a.origin_us = earliest;

    for (VOICE &v : a.voice) {
        std::vector<ANOTE> placed;
        for (ANOTE n : v.notes) {
            n.start = nearest_step(n.start_us, a.origin_us);
            n.stop = std::max(nearest_step(n.stop_us, a.origin_us), n.start + 1);  // one step at least
            // Two notes on one step are a chord too.
            if (!placed.empty() && placed.back().start == n.start) {
                v.chords_dropped++;
                long members = placed.back().members + n.members;
                if (wins(n, placed.back(), settings.chords))
                    placed.back() = n;
                placed.back().members = members;
                continue;
            }
            placed.push_back(n);
        }
        v.notes = placed;
    }
    cut_to_fit(a, settings);
    return a;
}

}  // namespace arrange
