// picduet: one track event: delta time, status with running status, data, note records.
// Running status lives for the whole pass, across chunks, meta and system exclusive events.
#include <array>

#include "midi.h"
#include "notes.h"

// What follows a status byte: 0 to 2 data bytes, or a class that has a length of its own.
enum : BYTE { SYSTEM_EXCLUSIVE = 3, META = 4, UNDEFINED = 5 };

static constexpr BYTE data_bytes(unsigned status)
{
    switch (status >= 0xF0 ? status : status & 0xF0) {
    case 0x80:  // note off
    case 0x90:  // note on
    case 0xA0:
    case 0xB0:
    case 0xE0:
    case 0xF2:
        return 2;
    case 0xC0:
    case 0xD0:
    case 0xF3:
        return 1;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
        return 0;
    case 0xF0:
    case 0xF7:
        return SYSTEM_EXCLUSIVE;
    case 0xFF:
        return META;
    default:
        // F1 F4 F5 F9 FD, and a running status before any status byte (bit 7 clear).
        return UNDEFINED;
    }
}

// The same classes as a table by status byte: one load instead of a switch per event.
static constexpr std::array<BYTE, 256> data_bytes_table()
{
    std::array<BYTE, 256> table{};
    for (unsigned status = 0; status < 256; status++)
        table[status] = data_bytes(status);
    return table;
}
static constexpr std::array<BYTE, 256> DATA_BYTES = data_bytes_table();

// The MIDI channels whose note events go to the list of a PIC channel mapped to the given
// track and channel (0: every channel), as a set with bit n for MIDI channel n + 1; empty
// when the chunk being read is another track.
static WORD channels_taken(WORD track, BYTE channel)
{
    if (Track != track)
        return 0;
    if (channel == 0)
        return 0xFFFF;
    return channel <= 16 ? static_cast<WORD>(1u << (channel - 1)) : 0;
}

// The note records of a note off or note on of the given status byte, whose two data bytes
// are at data, for the lists that take its channel. Inline: the short-event reader makes
// them for every note, and a call would cost as much as the records.
static inline void note_records(const BYTE *data, BYTE event_status, DWORD tick, WORD taken1,
                                WORD taken2, HPSTR &d1, HPSTR &d2)
{
    BYTE note = data[0];
    BYTE velocity = data[1];
    // A note on (9n) with a velocity starts the note; a note off (8n) or velocity 0 stops it.
    BYTE status = (event_status & 0x10) && velocity != 0 ? 1 : 0;
    unsigned channel = 1u << (event_status & 0x0F);
    if (taken1 & channel)
        append_record(d1, obuffer1, tick, status, note);
    if (taken2 & channel)
        append_record(d2, obuffer2, tick, status, note);
}

void do_event(HPSTR &s, HPSTR &d1, HPSTR &d2)
{
    DWORD delta = get_var_len(s);
    if (Truncated)
        return;
    Ticks += delta;
    if (data_left(s) != 0 && (*s & 0x80))
        event = *s++;

    BYTE n = DATA_BYTES[event];
    if (n <= 2) {
        if (!have(s, n))
            return;
        if ((event & 0xE0) == 0x80)
            note_records(s, event, Ticks, channels_taken(Track1, Channel1),
                         channels_taken(Track2, Channel2), d1, d2);
        s += n;
        return;
    }
    switch (n) {
    case SYSTEM_EXCLUSIVE: {
        DWORD len = get_var_len(s);
        if (!Truncated && have(s, len))
            s += len;
        break;
    }
    case META:
        do_meta(s);
        break;
    default: {
        // Undefined statuses, and a running status before any status byte: on to the next
        // byte with bit 7 set, which is left for the next event.
        HPSTR end = data_end();
        while (s < end && !(*s & 0x80))
            s++;
        if (s == end)
            Truncated = 1;
        break;
    }
    }
}

// Short events, the most of every track, read without a bounds test each: the stretch they
// are read in holds a whole one at every position. Any other event is handed to do_event.
// The time, the status in force and the list cursors are kept here meanwhile, where they can
// stay in registers, and handed back to Ticks, event, d1 and d2 around do_event and at the
// end. (A full list ends the run from here; nothing reads them after that.)
template <bool NOTES> static void fast_events(HPSTR &s, HPSTR end, HPSTR &d1, HPSTR &d2)
{
    HPSTR p = s;
    HPSTR stop = short_event_end(p, end);
    DWORD ticks = Ticks;
    BYTE running_status = event;
    WORD taken1 = NOTES ? channels_taken(Track1, Channel1) : 0;
    WORD taken2 = NOTES ? channels_taken(Track2, Channel2) : 0;
    HPSTR w1 = d1;
    HPSTR w2 = d2;
    while (p < stop) {
        // A one-byte delta time, the most common, is taken before any other.
        HPSTR q = p + 1;
        DWORD delta = p[0];
        bool short_delta = !(delta & 0x80);
        if (!short_delta) {
            q = p;
            short_delta = get_short_var_len(q, delta);
        }
        if (short_delta) {
            BYTE status = *q;
            if (status & 0x80)
                q++;
            else
                status = running_status;
            BYTE n = DATA_BYTES[status];
            if (n <= 2) {
                ticks += delta;
                running_status = status;
                if (NOTES && (status & 0xE0) == 0x80)
                    note_records(q, status, ticks, taken1, taken2, w1, w2);
                p = q + n;
                continue;
            }
        }
        Ticks = ticks;
        event = running_status;
        d1 = w1;
        d2 = w2;
        HPSTR r = p;
        do_event(r, d1, d2);
        p = r;
        ticks = Ticks;
        running_status = event;
        w1 = d1;
        w2 = d2;
        if (EOT || Truncated)
            break;
    }
    Ticks = ticks;
    event = running_status;
    d1 = w1;
    d2 = w2;
    s = p;
}

OUT_OF_LINE void short_events(HPSTR &s, HPSTR end, HPSTR &d1, HPSTR &d2)
{
    fast_events<true>(s, end, d1, d2);
}

OUT_OF_LINE void skim_events(HPSTR &s, HPSTR end)
{
    // do_event appends nothing in a track that feeds no list: these cursors stay untouched.
    HPSTR none1 = nullptr, none2 = nullptr;
    fast_events<false>(s, end, none1, none2);
}
