// picduet: the header chunk: checked, reported, and the start of the chunks behind it.
// A file too short for its 14 header bytes is refused before any of them is used.
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "run_end.h"
#include "midi.h"

HCK read_header(const BYTE *p)
{
    HCK hck;
    hck.ckID = get_dword(p);
    hck.ckSize = get_dword(p + 4);
    hck.Format = get_word(p + 8);
    hck.NumTracks = get_word(p + 10);
    hck.Division = get_word(p + 12);
    return hck;
}

DWORD header_step()
{
    static const BYTE mthd[4] = {'M', 'T', 'h', 'd'};
    DWORD length = data_left(ibuffer);
    if (length < 4 || std::memcmp(ibuffer, mthd, 4) != 0)
        fail("Invalid MIDI file format\n");
    if (length < 14)
        fail("Invalid header chunk length\n");
    HCK hck = read_header(ibuffer);
    if (hck.ckSize < 6)
        fail("Invalid header chunk length\n");

    Format = hck.Format;
    std::printf("\nFile format = %d\n", signed16(Format));
    NumTracks = hck.NumTracks;
    std::printf("Number of tracks = %d\n", signed16(NumTracks));
    Division = hck.Division;
    std::printf("Division = %d\n\n", signed16(Division));

    if (Division & 0x8000)
        fail("Can't handle SMPTE time format\n");
    // Ticks are scaled by Division later on; a division of 0 has no meaning.
    if (Division == 0)
        fail("Can't handle a division of 0\n");

    // No wrap-around: a huge header length puts the first chunk behind the data.
    unsigned long long first = 8ull + hck.ckSize;
    return first < length ? static_cast<DWORD>(first) : length;
}
