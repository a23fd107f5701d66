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

// The note records of a note off or note on of the given status byte, whose two data bytes
// are at data.
static void note_records(const BYTE *data, BYTE event_status, HPSTR &d1, HPSTR &d2)
{
    BYTE note = data[0];
    BYTE velocity = data[1];
    BYTE status = ((event_status & 0xF0) == 0x90 && velocity != 0) ? 1 : 0;
    BYTE channel = static_cast<BYTE>((event_status & 0x0F) + 1);
    if (Track == Track1 && (Channel1 == 0 || channel == Channel1))
        append_record(d1, obuffer1, Ticks, status, note);
    if (Track == Track2 && (Channel2 == 0 || channel == Channel2))
        append_record(d2, obuffer2, Ticks, status, note);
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
            note_records(s, event, d1, d2);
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
        HPSTR end = ibuffer + ilength;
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
// The status in force is kept in running_status meanwhile and handed back in event.
template <bool NOTES> static void fast_events(HPSTR &s, HPSTR end, HPSTR &d1, HPSTR &d2)
{
    HPSTR p = s;
    HPSTR stop = short_event_end(p, end);
    BYTE running_status = event;
    while (p < stop) {
        HPSTR q = p;
        DWORD delta;
        if (get_short_var_len(q, delta)) {
            BYTE status = *q;
            if (status & 0x80)
                q++;
            else
                status = running_status;
            BYTE n = DATA_BYTES[status];
            if (n <= 2) {
                Ticks += delta;
                running_status = status;
                if (NOTES && (status & 0xE0) == 0x80) {
                    event = status;  // as do_event leaves it, should a full list end the run here
                    note_records(q, status, d1, d2);
                }
                p = q + n;
                continue;
            }
        }
        event = running_status;
        HPSTR r = p;
        do_event(r, d1, d2);
        p = r;
        running_status = event;
        if (EOT || Truncated)
            break;
    }
    event = running_status;
    s = p;
}

void short_events(HPSTR &s, HPSTR end, HPSTR &d1, HPSTR &d2)
{
    fast_events<true>(s, end, d1, d2);
}

void skim_events(HPSTR &s, HPSTR end)
{
    // do_event appends nothing in a track that feeds no list: these cursors stay untouched.
    HPSTR none1 = nullptr, none2 = nullptr;
    fast_events<false>(s, end, none1, none2);
}
