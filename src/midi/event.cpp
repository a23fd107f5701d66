// picduet: one track event: delta time, status with running status, data, note records.
// Running status lives for the whole pass, across chunks, meta and system exclusive events.
#include "midi.h"
#include "notes.h"

// Steps over n data bytes, or marks the event as cut short.
static bool skip(HPSTR &s, DWORD n)
{
    if (!have(s, n))
        return false;
    s += n;
    return true;
}

static void note_event(HPSTR &s, HPSTR &d1, HPSTR &d2, BYTE cls)
{
    if (!have(s, 2))
        return;
    BYTE note = s[0];
    BYTE velocity = s[1];
    s += 2;
    BYTE status = (cls == 0x90 && velocity != 0) ? 1 : 0;
    BYTE channel = static_cast<BYTE>((event & 0x0F) + 1);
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
    if (s < ibuffer + ilength && (*s & 0x80))
        event = *s++;

    BYTE cls = (event & 0xF0) == 0xF0 ? event : static_cast<BYTE>(event & 0xF0);
    switch (cls) {
    case 0x80:
    case 0x90:
        note_event(s, d1, d2, cls);
        break;
    case 0xA0:
    case 0xB0:
    case 0xE0:
    case 0xF2:
        skip(s, 2);
        break;
    case 0xC0:
    case 0xD0:
    case 0xF3:
        skip(s, 1);
        break;
    case 0xF0:
    case 0xF7: {
        DWORD len = get_var_len(s);
        if (!Truncated)
            skip(s, len);
        break;
    }
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
        break;
    case 0xFF:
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
