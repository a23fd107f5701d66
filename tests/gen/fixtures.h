// MIDI files for picduet's regression tests and fuzzing seeds: valid files of formats 0, 1
// and 2 with every kind of event, and the malformed kinds that break careless readers.
#pragma once

#include <string>
#include <vector>

#include "smf.h"

namespace fixtures {

using smf::Bytes;

// Builds small MIDI files in memory, each paired with a description: one list of valid files, one
// of files with damaged or extreme contents. The event builders return bare event bytes, which the
// file builders wrap in a track chunk behind a header. The damaged list starts by cutting up a
// valid file, then puts broken bytes behind good notes, and ends with extreme counts, ticks,
// tempos and divisions. Nothing is random or shared, so each call gives the same bytes.
struct FIXTURE {
    // make_web_songs turns this into a file name, with a dash for each character that is not a
    // letter or digit, so names must still differ after that or one file overwrites another.
    std::string name;
    Bytes file;
};

// Every kind of event a track can hold, with running status behind channel messages.
inline Bytes every_event(int ch)
{
    Bytes e;
    smf::name(e, 0, "All events");
    smf::meta(e, 0, 0x01, {'t', 'e', 'x', 't'});
    smf::meta(e, 0, 0x02, {'(', 'c', ')'});
    smf::meta(e, 0, 0x58, {4, 2, 24, 8});
    smf::meta(e, 0, 0x59, {0, 0});
    smf::meta(e, 0, 0x7F, {0, 0, 0x41});
    smf::tempo(e, 0, 500000);
    // A program change has one data byte and a controller two; a reader that takes two for both
    // loses its place here.
    e.insert(e.end(), {0x00, std::uint8_t(0xC0 | ch), 5, 0x00, std::uint8_t(0xB0 | ch), 7, 100});
    smf::note_on(e, 0, ch, 60);
    // These three events have no status byte and lean on the note-on just before, so nothing may
    // come between. The first, 96 ticks on, stops note 60 by velocity 0; then 64 and 67 start.
    e.insert(e.end(), {0x60, 60, 0, 0x00, 64, 90, 0x30, 67, 80});  // running status
    e.insert(e.end(), {0x00, std::uint8_t(0xA0 | ch), 64, 30, 0x00, std::uint8_t(0xD0 | ch), 40});
    e.insert(e.end(), {0x00, std::uint8_t(0xE0 | ch), 0, 0x40});
    e.insert(e.end(), {0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7, 0x00, 0xF7, 0x01, 0xF7});
    // F2 carries two data bytes, F3 one and the rest none, so a reader must know each length to
    // find the next delta time.
    e.insert(e.end(), {0x00, 0xF2, 1, 2, 0x00, 0xF3, 1, 0x00, 0xF6, 0x00, 0xF8, 0x00, 0xFA,
                       0x00, 0xFB, 0x00, 0xFC, 0x00, 0xFE});
    smf::note_off(e, 0x30, ch, 64);
    smf::note_off(e, 0, ch, 67);
    // A stop for a note that was never started, written as a note-on with velocity 0.
    smf::note_on(e, 0x10, ch, 72, 0);
    smf::end_of_track(e);
    return e;
}

// The step is both the wait before a note and its length, so count notes take 2 * count * step
// ticks. No end of track is added, so callers can append more events.
inline Bytes notes(int ch, int count, std::uint32_t step = 48)
{
    Bytes e;
    for (int i = 0; i < count; i++) {
        smf::note_on(e, step, ch, 48 + i % 36);
        smf::note_off(e, step, ch, 48 + i % 36);
    }
    return e;
}

inline std::vector<FIXTURE> valid_files()
{
    return {
        {"format0", smf::cat({smf::header(0, 1, 96), smf::track(smf::cat({every_event(0), notes(1, 20)}))})},
        {"format1", smf::cat({smf::header(1, 3, 480), smf::track(every_event(0)), smf::track(notes(0, 40)),
                              smf::track(notes(5, 30, 100))})},
        {"format2", smf::cat({smf::header(2, 2, 120), smf::track(every_event(0)), smf::track(every_event(1))})},
    };
}

// A format 0 file of one track with the given event bytes behind a few good notes.
inline Bytes after_notes(const Bytes &tail, bool fix_length = true)
{
    // The tail comes last in the file, with no end of track behind it, so a cut event really ends
    // where the file ends.
    Bytes t = smf::cat({notes(0, 3), tail});
    Bytes chunk = smf::track(t);
    if (!fix_length)  // the chunk claims more than the file holds
        chunk[4] = chunk[5] = chunk[6] = chunk[7] = 0x7F;
    return smf::cat({smf::header(0, 1, 96), chunk});
}

// One note held for gap ticks, which lasts gap * tempo / division microseconds.
inline Bytes with_tempo(std::uint32_t tempo, std::uint16_t division, std::uint32_t gap)
{
    Bytes t;
    smf::tempo(t, 0, tempo);
    smf::note_on(t, 0, 0, 60);
    smf::note_off(t, gap, 0, 60);
    return smf::cat({smf::header(0, 1, division), smf::track(t)});
}

inline std::vector<FIXTURE> malformed_files()
{
    // Index 1 is the format 1 file, so the order in valid_files matters. Its header takes 14
    // bytes: 10 keep it up to the format, and 14 + 5 keep one byte of the first track's length.
    Bytes good = valid_files()[1].file;
    std::vector<FIXTURE> out = {
        {"cut in the header", Bytes(good.begin(), good.begin() + 10)},
        {"cut in a chunk header", Bytes(good.begin(), good.begin() + 14 + 5)},
        {"cut in a delta time", after_notes({0x81, 0x80}, false)},
        {"cut in note data", after_notes({0x00, 0x90, 0x3C}, false)},
        {"cut in a sysex length", after_notes({0x00, 0xF0, 0x81}, false)},
        {"cut in a meta length", after_notes({0x00, 0xFF, 0x01, 0x85}, false)},
        {"cut in a name", after_notes({0x00, 0xFF, 0x03, 0x05, 'a', 'b'}, false)},
        {"cut in the tempo bytes", after_notes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1}, false)},
        {"chunk length FFFFFFFF",
         smf::cat({smf::header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF}, notes(0, 3)})},
        {"foreign chunk length past the end",
         smf::cat({smf::header(0, 2, 96), smf::track(notes(0, 3)), Bytes{'J', 'U', 'N', 'K', 0x00, 0x10, 0x00, 0x00}})},
        {"sysex length past the end", after_notes({0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}, false)},
        // The damaged chunk's own length is right: the chunk behind it is still read.
        {"sysex length past the end, a chunk behind",
         smf::cat({smf::header(1, 2, 96),
                   smf::track(smf::cat({notes(0, 2), Bytes{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}})),
                   smf::track(notes(0, 3))})},
        {"meta length past the end, a chunk behind",
         smf::cat({smf::header(1, 2, 96), smf::track(smf::cat({notes(0, 2), Bytes{0x00, 0xFF, 0x01, 0x90, 0x00}})),
                   smf::track(notes(0, 3))})},
        {"five-byte delta time", after_notes({0x80, 0x80, 0x80, 0x80, 0x01, 0x90, 60, 100})},
        {"delta time running off the end", after_notes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false)},
        {"header length FFFFFFFF",
         smf::cat({Bytes{'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 96}, smf::track(notes(0, 3))})},
        {"running status before any status byte",
         smf::cat({smf::header(0, 1, 96),
                   smf::track(smf::cat({Bytes{0x00, 60, 100, 0x81, 0x00, 0x90, 60, 100}, notes(0, 3)}))})},
    };
    for (int status : {0xF1, 0xF4, 0xF5, 0xF9, 0xFD})
        out.push_back({"undefined status " + std::to_string(status) + " at the end",
                       after_notes({0x00, std::uint8_t(status), 1, 2, 3, 4})});
    // 5462 notes give 10924 note events, as each has a start and a stop.
    out.push_back({"10923 notes in one track", smf::cat({smf::header(0, 1, 96), smf::track(notes(0, 5462, 1))})});
    // A controller far on: the next note is just below 2^31 (too long a delay), or beyond
    // it, where its tick has bit 31 set and ends the list.
    out.push_back({"ticks near 2^31", smf::cat({smf::header(0, 1, 96),
                                               smf::track(smf::cat({notes(0, 2), Bytes{0x87, 0xFF, 0xFF, 0xFE, 0x00, 0xB0, 7, 100},
                                                                    notes(0, 1)}))})});
    // The first notes end at tick 192 and the delay adds 2^31 - 1, so the next note starts 48
    // ticks later, at 2^31 + 239.
    out.push_back({"ticks past 2^31", smf::cat({smf::header(0, 1, 96),
                                               smf::track(smf::cat({notes(0, 2), Bytes{0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 7, 100},
                                                                    notes(0, 2)}))})});
    {
        Bytes t = notes(0, 2);
        // Sixteen of the longest four-byte delays add 2^32 - 16 ticks to the 192 before them, so a
        // 32-bit count comes round to 176; fifteen would not reach the wrap.
        for (int i = 0; i < 16; i++)
            smf::note_on(t, 0x0FFFFFFF, 5, 60);  // ticks wrap past 2^32, on a channel not chosen
        out.push_back({"ticks near 2^32", smf::cat({smf::header(0, 1, 96), smf::track(smf::cat({t, notes(0, 2)}))})});
    }
    out.push_back({"tempo 0", with_tempo(0, 96, 100000)});
    // 7 ticks at the largest tempo three bytes hold last 117440505 microseconds; the 8 ticks of
    // the next file last 134217720.
    out.push_back({"tempo 16777215 division 1, 7 ticks", with_tempo(16777215, 1, 7)});
    out.push_back({"tempo 16777215 division 1, 8 ticks", with_tempo(16777215, 1, 8)});
    out.push_back({"division 1", with_tempo(500000, 1, 100)});
    out.push_back({"division 0", with_tempo(500000, 0, 100)});
    return out;
}

}  // namespace fixtures
