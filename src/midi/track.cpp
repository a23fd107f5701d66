// picduet: one chunk of the file: a track chunk decoded event by event, any other stepped over.
// The cursor always ends on the chunk end, or on the end of the data when that comes first.
// An event cut short by the end of the data ends its chunk, and the next chunk is read from
// the chunk end as the chunk's length gives it, as the format's own walk does.
#include "midi.h"

void do_track(HPSTR &s, HPSTR &d1, HPSTR &d2)
{
    HPSTR end_of_data = data_end();
    if (!have(s, 8)) {
        s = end_of_data;
        return;
    }
    DWORD ckID = get_dword(s);
    s += 4;
    DWORD length = get_dword(s);
    s += 4;
    // A length that points past the data ends the chunk, and so the pass, at the data's end.
    HPSTR end = length > data_left(s) ? end_of_data : s + length;
    Truncated = 0;
    if (ckID != ID_MTRK) {
        s = end;
        return;
    }
    Ticks = 0;
    EOT = 0;
    // Most events are short and read on one bounds test each; a track that feeds neither
    // list is skimmed, by the same rules without its notes. The rest of the chunk, near the
    // end of the data, takes do_event's tested reads.
    if (Track == Track1 || Track == Track2)
        short_events(s, end, d1, d2);
    else
        skim_events(s, end);
    while (s < end && !EOT && !Truncated)
        do_event(s, d1, d2);
    // An event cut short by the end of the data takes no effect and ends its chunk; the walk
    // goes on at the chunk end, which lies inside the data unless the chunk claims more.
    s = end;
}
