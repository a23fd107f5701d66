// picduet: merges the two note record lists by tick into one voice per PIC channel,
// dropping every record that would not change what its channel plays.
#include "listing.h"
#include "notes.h"
#include "values.h"

// What a PIC channel emitted last; 0xFF everywhere stands for nothing yet.
struct CHANNEL_STATE {
    DWORD ticks;
    BYTE status;
    BYTE note;
};

OUT_OF_LINE void merge()
{
    set_scale();
    HPSTR d1 = obuffer1;
    HPSTR d2 = obuffer2;
    Ticks = 0;
    CHANNEL_STATE last[2] = {{0xFFFFFFFF, 0xFF, 0xFF}, {0xFFFFFFFF, 0xFF, 0xFF}};

    for (;;) {
        DWORD ticks1 = read_tick(d1);
        if ((ticks1 & 0x80000000) && (read_tick(d2) & 0x80000000))
            break;
        DWORD ticks2 = read_tick(d2);

        // Ties go to list 1; a list at its end never wins, as its tick has bit 31 set.
        BYTE channel = ticks1 <= ticks2 ? 0 : 1;
        HPSTR &d = channel == 0 ? d1 : d2;
        DWORD tick = channel == 0 ? ticks1 : ticks2;
        BYTE status = d[4];
        BYTE note = d[5];
        d += RECORD_SIZE;
        CHANNEL_STATE &state = last[channel];

        // A second start at the tick of the channel's last start (a chord) is dropped.
        if (status == 1 && tick == state.ticks && state.status == 1)
            continue;
        // A stop directly followed by a start at tick 0 is dropped: legato at the very start.
        if (status == 0 && read_tick(d) == 0 && d[4] == 1)
            continue;
        // A stop for a note other than the one the channel plays is dropped.
        if (status == 0 && note != state.note)
            continue;
        BYTE octave = note / 12;
        BYTE key = note % 12;
        if (octave < 3 || octave > 6)
            continue;

        BYTE delay[2];
        int ndelay = encode_delay(scale_delay(tick - Ticks), delay);
        write_event(delay, ndelay, channel, status == 1, octave, key);

        Ticks = tick;
        state.ticks = tick;
        state.status = status;
        state.note = note;
    }
}
