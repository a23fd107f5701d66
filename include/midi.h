// picduet: reading the loaded MIDI file in place.
// data_end() is the only code that works out where the loaded data ends; every reader
// (and the track pass) asks it, or the cursor helpers below that are built on it.
#pragma once

#include "types.h"
#include "values.h"

// The first position behind the loaded data.
inline HPSTR data_end()
{
    return ibuffer + ilength;
}

// Bytes left between p and the end of the loaded data.
inline DWORD data_left(const BYTE *p)
{
    return static_cast<DWORD>(data_end() - p);
}

// True when n bytes are loaded at p; otherwise the pass is marked as cut short.
inline bool have(const BYTE *p, DWORD n)
{
    if (data_left(p) >= n)
        return true;
    Truncated = 1;
    return false;
}

// The longest event read on one bounds test: a delta time of up to four bytes, the status
// byte and two data bytes. Most events of a track are of this kind.
constexpr DWORD SHORT_EVENT = 7;

// Where the stretch from p that holds a whole short event at every position ends, at limit
// at the latest: a reader that stays before it needs no bounds test of its own.
inline HPSTR short_event_end(HPSTR p, HPSTR limit)
{
    DWORD left = data_left(p);
    if (left < SHORT_EVENT)
        return p;
    HPSTR last = p + (left - (SHORT_EVENT - 1));
    return limit < last ? limit : last;
}

// A variable-length number of at most four bytes at p, for a reader before short_event_end;
// a longer number leaves p unmoved and gives false.
inline bool get_short_var_len(HPSTR &p, DWORD &n)
{
    BYTE b = p[0];
    if (!(b & 0x80)) {  // one byte: most delta times
        n = b;
        p++;
        return true;
    }
    DWORD v = b & 0x7F;
    for (int i = 1; i < 4; i++) {
        b = p[i];
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            p += i + 1;
            n = v;
            return true;
        }
    }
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
// The events from s on, while a whole short event is loaded and s is before end, as do_event
// reads them; skim_events for a track that feeds no list, without looking at its notes.
void short_events(HPSTR &s, HPSTR end, HPSTR &d1, HPSTR &d2);
void skim_events(HPSTR &s, HPSTR end);
void do_track(HPSTR &s, HPSTR &d1, HPSTR &d2);

// The header chunk at the start of the loaded data, for a header of at least 14 bytes.
HCK read_header(const BYTE *p);
// Checks and reports the header chunk; yields the position of the first chunk behind it.
DWORD header_step();
