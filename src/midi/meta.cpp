// picduet: meta events: song and track names, end of track, tempo.
// Every other meta type is stepped over by its length.
#include <cstdio>

#include "midi.h"

// A name goes onto the console and into the listing's comment: every control byte in it
// (below 0x20, and 0x7F) is kept there as '?', so that no name can end the comment line and
// put text of its own into the assembler source, nor send an escape sequence to the terminal.
// The name ends at its first NUL, as a NUL-terminated text does.
static void mask_controls(char *name)
{
    for (; *name; name++)
        if (static_cast<BYTE>(*name) < 0x20 || *name == 0x7F)
            *name = '?';
}

// A name keeps its first 255 bytes: the name buffers hold 256 with the NUL.
static DWORD fitting(DWORD len)
{
    return len < NAME_SIZE ? len : static_cast<DWORD>(NAME_SIZE - 1);
}

void do_meta(HPSTR &s)
{
    if (!have(s, 1))
        return;
    BYTE meta = *s++;
    DWORD len = get_var_len(s);
    // A meta event cut short by the end of the data takes no action.
    if (Truncated || !have(s, len))
        return;

    switch (meta) {
    case 0x03:
        // Chunk 0 names the song, its last name winning; later chunks only fill an empty one.
        if (Track == 0 || SongName[0] == 0) {
            copy_name(s, fitting(len), reinterpret_cast<HPSTR>(SongName));
            mask_controls(SongName);
        }
        copy_name(s, fitting(len), reinterpret_cast<HPSTR>(TrackName));
        mask_controls(TrackName);
        if (TrackName[0] != 0)
            std::printf("Track #%d: \"%s\"\n", static_cast<int>(Track), TrackName);
        break;
    case 0x2F:
        EOT = 1;
        break;
    case 0x51:
        // Three tempo bytes, whatever the length says.
        if (!have(s, 3))
            return;
        Tempo = get_tribyte(s);
        break;
    default:
        break;
    }
    s += len;
}
