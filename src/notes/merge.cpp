// picduet: merges the two note record lists by tick into one voice per PIC channel,
// dropping every record that would not change what its channel plays (change_dropped).
#include <array>

#include "listing.h"
#include "notes.h"
#include "values.h"

// Octave and key of every note byte, so that no record needs a division.
struct NOTE_PLACE {
    BYTE octave;
    BYTE key;
};
static constexpr std::array<NOTE_PLACE, 256> note_places()
{
    std::array<NOTE_PLACE, 256> t{};
    for (unsigned note = 0; note < 256; note++)
        t[note] = {static_cast<BYTE>(note / KEYS), static_cast<BYTE>(note % KEYS)};
    return t;
}
static constexpr std::array<NOTE_PLACE, 256> NOTE_PLACES = note_places();

// A record taken from one list: its tick, status and note.
struct TAKEN {
    DWORD tick;
    BYTE status;
    BYTE note;
};

// Takes the record at d from its list and leaves next on the tick of the record behind it,
// the only one looked at ahead. True when the record survives the rules of its channel.
static inline bool take(HPSTR &d, DWORD &next, const LAST_CHANGE &last, TAKEN &r)
{
    r.tick = next;
    r.status = d[4];
    r.note = d[5];
    d += RECORD_SIZE;
    next = read_tick(d);
    // The next record's status is read only when its tick is 0: a terminator's never is.
    return !change_dropped(r.status, r.tick, r.note, [&] { return next == 0 && d[4] == 1; }, last);
}

OUT_OF_LINE void merge()
{
    set_scale();
    HPSTR d1 = obuffer1;
    HPSTR d2 = obuffer2;
    Ticks = 0;
    LAST_CHANGE last[2] = {{0xFFFFFFFF, 0xFF, 0xFF}, {0xFFFFFFFF, 0xFF, 0xFF}};

    // The tick at each cursor, read once for every record.
    DWORD next1 = read_tick(d1);
    DWORD next2 = read_tick(d2);
    // Both lists at their end: both ticks have LIST_END_BIT set.
    while (!(next1 & next2 & LIST_END_BIT)) {
        // Ties go to list 1; a list at its end never wins, as its tick has bit 31 set.
        BYTE channel;
        TAKEN r;
        if (next1 <= next2) {
            channel = 0;
            if (!take(d1, next1, last[0], r))
                continue;
        } else {
            channel = 1;
            if (!take(d2, next2, last[1], r))
                continue;
        }
        BYTE octave = NOTE_PLACES[r.note].octave;
        BYTE key = NOTE_PLACES[r.note].key;
        if (octave < LOW_OCTAVE || octave > HIGH_OCTAVE)
            continue;

        BYTE delay[2];
        int ndelay = encode_delay(scale_delay(r.tick - Ticks), delay);
        write_event(delay, ndelay, channel, r.status == 1, octave, key);

        Ticks = r.tick;
        last[channel] = {r.tick, r.status, r.note};
    }
}
