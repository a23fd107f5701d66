// libFuzzer target for picduet-arrange: reads, reports on and arranges one MIDI file, then
// checks picduet's own runs: on the arranged file its listing must hold exactly the arranged
// events and be the listing --wav renders, on the original what the report works out. Four
// leading bytes set the options.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arrange.h"
#include "chips.h"
#include "driver.h"
#include "listing.h"
#include "midi.h"
#include "table.h"
#include "values.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct CONVERSION {
    int status = 0;
    bool listing = false;  // the run got as far as the listing
    table::TABLE table;
};

// One whole conversion of a file by picduet's own run, with the given replies.
CONVERSION convert(const std::string &file, std::string replies)
{
    CONVERSION c;
    HPSTR o1 = obuffer1, o2 = obuffer2;
    start_values();
    obuffer1 = o1;
    obuffer2 = o2;
    HPSTR copy = static_cast<HPSTR>(std::malloc(file.size() ? file.size() : 1));
    std::memcpy(copy, file.data(), file.size());
    ibuffer = copy;
    ilength = static_cast<DWORD>(file.size());
    Replies = fmemopen(&replies[0], replies.size(), "r");
    char *text = nullptr;
    std::size_t text_size = 0;
    std::strcpy(ofile, "fuzz.asm");
    try {
        DWORD first = header_step();
        mapping_dialogue();
        track_pass(first);
        ListingFile = open_memstream(&text, &text_size);
        c.listing = true;
        write_listing();
    } catch (const RUN_END &end) {
        keep_listing();
        c.status = end.status;
    }
    if (ListingFile)
        std::fclose(ListingFile);
    ListingFile = nullptr;
    std::fclose(Replies);
    Replies = stdin;
    if (c.status == 0) {
        std::string error;
        check(table::read_table(std::string(text, text_size), c.table, error));
    }
    std::free(text);
    std::free(copy);
    ibuffer = nullptr;
    return c;
}

// The arranged events as a PIC player hears them, against picduet's listing of the file; and
// the listing that --wav renders, worked out in process, against the same listing.
void compare_arranged(const std::string &file, const arrange::SONG &again, const arrange::ARRANGEMENT &a)
{
    CONVERSION c = convert(file, "\n\n");  // empty replies: MIDI channels 1 and 2 of track 0
    check(c.status == 0);
    check(c.table.events.size() == a.events.size());
    check(c.table.operands.size() == a.size.bytes);
    for (std::size_t i = 0; i < a.events.size(); i++) {
        const table::EVENT &l = c.table.events[i];
        const arrange::STEP_EVENT &e = a.events[i];
        check(l.time == e.step && l.channel == e.voice + 1 && l.note == (e.start ? e.pitch : -1));
    }
    const int track[2] = {0, 0}, channel[2] = {1, 2};
    table::TABLE simulated;
    arrange::simulate_picduet(again, arrange::track_maps(again), track, channel, &simulated);
    check(simulated.events.size() == c.table.events.size() && simulated.duration == c.table.duration);
    for (std::size_t i = 0; i < simulated.events.size(); i++) {
        const table::EVENT &s = simulated.events[i], &l = c.table.events[i];
        check(s.delay == l.delay && s.time == l.time && s.channel == l.channel && s.note == l.note && s.code == l.code);
    }
}

// What the report works out for picduet on the original file, against picduet's own run.
void compare_original(const std::uint8_t *file, std::size_t length, const arrange::SONG &song,
                      const std::vector<arrange::TEMPO_MAP> &maps)
{
    int track[2] = {0, 0}, channel[2] = {0, 0};
    std::string replies;
    for (int v = 0; v < 2; v++) {
        track[v] = song.format == 1 || song.format == 2 ? v + 1 : 0;
        channel[v] = song.format <= 2 ? v + 1 : 0;
        if (song.format == 1 || song.format == 2)
            replies += std::to_string(track[v]) + "\n";
        if (song.format <= 2)
            replies += std::to_string(channel[v]) + "\n";
    }
    arrange::PICDUET_RUN run = arrange::simulate_picduet(song, maps, track, channel);
    CONVERSION c = convert(std::string(reinterpret_cast<const char *>(file), length), replies);
    check(run.refused == (c.status == 1 && !c.listing));
    check(run.too_long == (c.status == 1 && c.listing));
    if (c.status == 0) {
        check(run.emitted == c.table.events.size());
        check(run.listing_us == c.table.duration * STEP_US);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    obuffer1 = static_cast<HPSTR>(std::malloc(OBUFFER));
    obuffer2 = static_cast<HPSTR>(std::malloc(OBUFFER));
    return 0;
}

// The first four bytes choose the chord rule, the fit and the octave shifts; the rest is the
// file, placed in an allocation of exactly its own length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace arrange;
    std::uint8_t knobs[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::size_t skip = size < 4 ? size : 4;
    std::memcpy(knobs, data, skip);
    std::size_t length = size - skip;
    std::uint8_t *file = static_cast<std::uint8_t *>(std::malloc(length ? length : 1));
    if (length)
        std::memcpy(file, data + skip, length);

    SONG song;
    std::string error;
    if (read_song(file, length, song, error)) {
        std::vector<TEMPO_MAP> maps = track_maps(song);
        SETTINGS s;
        s.chords = static_cast<CHORDS>(knobs[0] % 3);
        if (knobs[1] != 0xFF) {
            if (knobs[1] & 1)
                s.chip = &chips::CHIPS[0];
            else
                s.fit_bytes = 2 + 8ul * knobs[1];
        }
        for (int v = 0; v < 2; v++) {
            s.auto_shift[v] = knobs[2 + v] == 0xFF;
            s.shift[v] = knobs[2 + v] % 21 - 10;
        }
        SUGGESTION suggested = suggest(song, maps);
        s.voice[0] = suggested.voice[0];
        s.voice[1] = suggested.voice[1];
        std::string text = report("fuzz.mid", song, maps, s, suggested);
        check(!text.empty());
        ARRANGEMENT a = arrange_song(song, maps, s);

        // What the arranged file must be: in step order, voice 1 first at a shared step, no
        // delay over the limit, notes in range, each list within its capacity.
        std::uint64_t last = 0;
        int last_voice = 0;
        for (const STEP_EVENT &e : a.events) {
            check(e.step >= last && e.step - last <= MAX_DELAY);
            check(e.step > last || e.voice >= last_voice || &e == &a.events[0]);
            check(e.pitch >= LOW_NOTE && e.pitch <= HIGH_NOTE);
            last = e.step;
            last_voice = e.voice;
        }
        TABLE_SIZE size = table_size(a.events);
        check(size.voice_events[0] <= MAX_RECORDS && size.voice_events[1] <= MAX_RECORDS);
        bool by_list;
        check(fits(a.events, size, s, by_list) || a.events.empty());

        std::string arranged = midi_bytes(a.events, song.song_name);
        SONG again;
        check(read_song(reinterpret_cast<const std::uint8_t *>(arranged.data()), arranged.size(), again, error));
        if (!a.events.empty())
            compare_arranged(arranged, again, a);
        compare_original(file, length, song, maps);
    }
    std::free(file);
    return 0;
}
