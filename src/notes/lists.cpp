// picduet: note record lists: 6-byte records (tick most significant first, status, note)
// ended by four FF bytes where the next tick would stand.
#include "run_end.h"
#include "notes.h"
#include "values.h"

void make_empty(HPSTR list)
{
    static_assert(TERMINATOR_SIZE == 4, "the terminator is four FF bytes");
    list[0] = list[1] = list[2] = list[3] = 0xFF;
}

void append_record(HPSTR &d, HPSTR list, DWORD tick, BYTE status, BYTE note)
{
    // Written through a copy of the cursor: a byte store could change the cursor itself, as
    // far as the compiler knows, and it would be read back before every byte.
    HPSTR p = d;
    // The terminator must still fit behind the last record.
    if (static_cast<DWORD>(p - list) > OBUFFER - TERMINATOR_SIZE - RECORD_SIZE)
        fail("Too many note events in track #%d (%u at most for one PIC channel)\n",
             static_cast<int>(Track), static_cast<unsigned>(MAX_RECORDS));
    p[0] = static_cast<BYTE>(tick >> 24);
    p[1] = static_cast<BYTE>(tick >> 16);
    p[2] = static_cast<BYTE>(tick >> 8);
    p[3] = static_cast<BYTE>(tick);
    p[4] = status;
    p[5] = note;
    d = p + RECORD_SIZE;
}

void close_list(HPSTR d, HPSTR list)
{
    if (d != list)
        make_empty(d);
}

DWORD read_tick(const BYTE *p)
{
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
           (static_cast<DWORD>(p[2]) << 8) | p[3];
}
