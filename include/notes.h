// picduet: the note record lists and the two-channel merge, with the merge's rule for dropping
// a note change. The lists are filled during the track pass and read once, front to back, by
// the merge.
#pragma once

#include "types.h"

void make_empty(HPSTR list);
void append_record(HPSTR &d, HPSTR list, DWORD tick, BYTE status, BYTE note);
void close_list(HPSTR d, HPSTR list);
DWORD read_tick(const BYTE *p);

// What a PIC channel emitted last; 0xFFFFFFFF, 0xFF and 0xFF stand for nothing yet (no record
// has that tick, that status or that note).
struct LAST_CHANGE {
    DWORD ticks;
    BYTE status;  // 1 a note start, 0 a note stop
    BYTE note;
};

// The one rule of the merge for dropping a note change, pure: true when a record of status
// (1 a start, 0 a stop), tick and note would not change what its channel plays, given what the
// channel emitted last. next_starts_at_0() says whether the next record of the same list is a
// start at tick 0; it is asked for a stop only, so that the next record is read only when a
// rule needs it. The converter's merge calls it with its lists' records, picduet-arrange with
// the note events it reads.
template <typename NEXT>
constexpr bool change_dropped(BYTE status, DWORD tick, BYTE note, NEXT next_starts_at_0, const LAST_CHANGE &last)
{
    // A second start at the tick of the channel's last start (a chord) is dropped.
    if (status == 1 && tick == last.ticks && last.status == 1)
        return true;
    // A stop directly followed by a start at tick 0 is dropped: legato at the very start.
    if (status == 0 && next_starts_at_0())
        return true;
    // A stop for a note other than the one the channel plays is dropped.
    return status == 0 && note != last.note;
}

void merge();
