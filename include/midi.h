// picduet: reading the loaded MIDI file in place.
// The cursor helpers below are the only place that knows where the loaded data ends.
#pragma once

#include "types.h"
#include "values.h"

// Bytes left between p and the end of the loaded data.
inline DWORD data_left(const BYTE *p)
{
    return static_cast<DWORD>(ibuffer + ilength - p);
}

// True when n bytes are loaded at p; otherwise the pass is marked as cut short.
inline bool have(const BYTE *p, DWORD n)
{
    if (data_left(p) >= n)
        return true;
    Truncated = 1;
    return false;
}

inline WORD get_word(const BYTE *p)
{
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

inline DWORD get_tribyte(const BYTE *p)
{
    return (static_cast<DWORD>(p[0]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[2];
}

inline DWORD get_dword(const BYTE *p)
{
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
           (static_cast<DWORD>(p[2]) << 8) | p[3];
}

DWORD get_var_len(HPSTR &p);
void copy_name(HPSTR s, DWORD len, HPSTR d);

void do_meta(HPSTR &s);
void do_event(HPSTR &s, HPSTR &d1, HPSTR &d2);
void do_track(HPSTR &s, HPSTR &d1, HPSTR &d2);

// The header chunk at the start of the loaded data, for a header of at least 14 bytes.
HCK read_header(const BYTE *p);
// Checks and reports the header chunk; yields the position of the first chunk behind it.
DWORD header_step();
