// The dense benchmark file: 262143 bytes, the largest file picduet loads, format 1, whose
// tracks 1 and 2 each carry 10920 note events among controllers, and whose other tracks
// fill the rest. Seeded and deterministic: the same bytes on every run.
#pragma once

#include <random>

#include "smf.h"

namespace dense {

const std::size_t SIZE = 262143;
const int NOTES = 10920;  // note events per chosen track, just under a list's 10922

inline smf::Bytes voice(std::mt19937 &rng, int channel)
{
    smf::Bytes e;
    smf::meta(e, 0, 0x01, {'v', 'o', 'i', 'c', 'e'});
    for (int i = 0; i < NOTES / 2; i++) {
        int note = 36 + rng() % 48;
        smf::note_on(e, 6 + rng() % 12, channel, note);
        if (rng() % 4 == 0)  // a controller between, as real files have them
            e.insert(e.end(), {0x00, std::uint8_t(0xB0 | channel), 7, std::uint8_t(rng() % 128)});
        smf::note_off(e, 6 + rng() % 12, channel, note);
    }
    smf::end_of_track(e);
    return smf::track(e);
}

// No name events: the pass then prints nothing, which keeps benchmarks quiet.
inline smf::Bytes file()
{
    std::mt19937 rng(262143);
    smf::Bytes conductor;
    smf::tempo(conductor, 0, 500000);
    smf::end_of_track(conductor);
    smf::Bytes out = smf::cat({smf::header(1, 4, 96), smf::track(conductor), voice(rng, 0), voice(rng, 1)});

    // The rest: a track of notes on channels nobody chose, ended by a text event whose
    // length makes the file exactly SIZE bytes.
    smf::Bytes filler;
    while (out.size() + 8 + filler.size() + 64 < SIZE)
        smf::note_on(filler, rng() % 16, 2 + rng() % 14, 36 + rng() % 48, rng() % 2 ? 0 : 90);
    // Room for the text event: what is left after the chunk header and the 4-byte end of
    // track; the event itself takes delta, FF, 01 and a length of one or two bytes.
    std::size_t left = SIZE - out.size() - 8 - filler.size() - 4;
    std::size_t length_bytes = left - 4 > 127 ? 2 : 1;
    smf::meta(filler, 0, 0x01, smf::Bytes(left - 3 - length_bytes, 'x'));
    smf::end_of_track(filler);
    return smf::cat({out, smf::track(filler)});
}

}  // namespace dense
