// Reading the loaded file: variable-length numbers, names, meta events, the event decoder,
// the chunk walker and the note record lists they fill, and files cut short anywhere.
#include "support.h"

namespace {

struct PASS {
    std::string out;
    int status;  // -1: the pass ended normally
    std::vector<RECORD> list1, list2;
    DWORD tail1;  // the last four bytes of list 1
};

// Runs the track pass over a whole file (header included) with the given mapping.
PASS pass(const Bytes &file, WORD t1 = 0, BYTE c1 = 0, WORD t2 = 0xFFFF, BYTE c2 = 0)
{
    LoadedFile run(file);
    Track1 = t1;
    Channel1 = c1;
    Track2 = t2;
    Channel2 = c2;
    PASS p;
    testing::internal::CaptureStdout();
    p.status = ends_with([&] { track_pass(file.size() < 14 ? DWORD(file.size()) : 14); });
    std::fflush(stdout);
    p.out = testing::internal::GetCapturedStdout();
    if (p.status == -1) {  // a run that ended early leaves its lists unterminated
        p.list1 = records(obuffer1);
        p.list2 = records(obuffer2);
    }
    p.tail1 = read_tick(obuffer1 + OBUFFER - 4);
    return p;
}

Bytes file_of(std::initializer_list<Bytes> tracks)
{
    Bytes f = smf::header(1, static_cast<std::uint16_t>(tracks.size()), 96);
    for (const Bytes &t : tracks)
        f = smf::cat({f, smf::track(t)});
    return f;
}

Bytes named(const std::string &text)
{
    Bytes e;
    smf::name(e, 0, text);
    return e;
}

}  // namespace

TEST(VarLen, ValuesAndBytesConsumed)
{
    struct {
        Bytes bytes;
        DWORD value;
        DWORD consumed;
    } cases[] = {
        {{0x00}, 0, 1},
        {{0x40}, 64, 1},
        {{0x7F}, 127, 1},
        {{0x81, 0x00}, 128, 2},
        {{0xC0, 0x00}, 8192, 2},
        {{0xFF, 0x7F}, 16383, 2},
        {{0x81, 0x80, 0x00}, 16384, 3},
        {{0xFF, 0xFF, 0x7F}, 2097151, 3},
        {{0x81, 0x80, 0x80, 0x00}, 2097152, 4},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 268435455, 4},
        {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 4294967295u, 5},
        {{0x90, 0x80, 0x80, 0x80, 0x00}, 0, 5},
        {{0x80, 0x80, 0x80, 0x80, 0x01}, 1, 5},
        {{0x81, 0x00, 0x05}, 128, 2},
    };
    for (const auto &c : cases) {
        LoadedFile run(c.bytes);
        HPSTR p = ibuffer;
        EXPECT_EQ(get_var_len(p), c.value);
        EXPECT_EQ(DWORD(p - ibuffer), c.consumed);
        EXPECT_FALSE(Truncated);
    }
    LoadedFile run(Bytes{0x81, 0x00, 0x05});
    HPSTR p = ibuffer;
    get_var_len(p);
    EXPECT_EQ(get_var_len(p), 5u) << "two numbers back to back";
}

TEST(VarLen, StopsAtTheEndOfTheData)
{
    for (const Bytes &bytes : {Bytes{}, Bytes{0x81}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}) {
        LoadedFile run(bytes);
        HPSTR p = ibuffer;
        get_var_len(p);
        EXPECT_EQ(p, ibuffer + ilength);
        EXPECT_TRUE(Truncated);
    }
}

TEST(CopyName, WritesTheNulBehindTheCopy)
{
    BYTE src[] = {'a', 'b', 'c'};
    BYTE dst[4] = {'x', 'x', 'x', 'x'};
    copy_name(src, 0, dst);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 'x');
    copy_name(src, 3, dst);
    EXPECT_STREQ(reinterpret_cast<char *>(dst), "abc");
}

TEST(Meta, NameRule)
{
    struct {
        const char *what;
        Bytes file;
        std::string song, track, out;
    } cases[] = {
        {"chunk 0 names the song", file_of({named("Intro")}), "Intro", "Intro", "Track #0: \"Intro\"\n"},
        {"the last name in chunk 0 wins",
         file_of({smf::cat({named("One"), named("Two")})}), "Two", "Two",
         "Track #0: \"One\"\nTrack #0: \"Two\"\n"},
        {"an empty name in chunk 0 empties the song", file_of({smf::cat({named("One"), named("")})}),
         "", "", "Track #0: \"One\"\n"},
        {"a later chunk names an unnamed song", file_of({{}, named("Bass")}), "Bass", "Bass",
         "Track #1: \"Bass\"\n"},
        {"a later chunk leaves a named song", file_of({named("Intro"), {}, named("Drums")}), "Intro",
         "Drums", "Track #0: \"Intro\"\nTrack #2: \"Drums\"\n"},
        {"a name is kept up to its first NUL", file_of({named(std::string("Ab\0cd", 5))}), "Ab", "Ab",
         "Track #0: \"Ab\"\n"},
        {"a control byte of a name is shown as ?: CR, LF, ESC, DEL and the rest below 0x20",
         file_of({named("a\rb\nc\x1b]0;t\x07" "d\x7f\x01\x1f")}), "a?b?c?]0;t?d???", "a?b?c?]0;t?d???",
         "Track #0: \"a?b?c?]0;t?d???\"\n"},
        {"a later chunk's name is shown so too", file_of({{}, named("\n")}), "?", "?", "Track #1: \"?\"\n"},
        {"bytes from 0x80 up are kept", file_of({named("Fr\xc3\xa8re \x80\xff")}), "Fr\xc3\xa8re \x80\xff",
         "Fr\xc3\xa8re \x80\xff", "Track #0: \"Fr\xc3\xa8re \x80\xff\"\n"},
        {"a long name keeps its first 255 bytes", file_of({named(std::string(300, 'n'))}),
         std::string(255, 'n'), std::string(255, 'n'), "Track #0: \"" + std::string(255, 'n') + "\"\n"},
    };
    for (const auto &c : cases) {
        PASS p = pass(c.file);
        EXPECT_EQ(p.out, c.out) << c.what;
        EXPECT_EQ(std::string(SongName), c.song) << c.what;
        EXPECT_EQ(std::string(TrackName), c.track) << c.what;
    }
}

TEST(Meta, TempoEndOfTrackAndOtherTypes)
{
    // Each case: meta events of chunk 0, then a note that shows whether decoding went on.
    struct {
        const char *what;
        Bytes events;
        DWORD tempo;
        bool note_read;
    } cases[] = {
        {"tempo 500000", {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20}, 500000, true},
        {"the last tempo wins", {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40}, 1000000, true},
        {"tempo of length 4 steps over 4", {0, 0xFF, 0x51, 4, 0x07, 0xA1, 0x20, 0x00}, 500000, true},
        // The three bytes behind a length of 0 are the next event's: delta 00, note on 60.
        {"tempo of length 0 still reads 3 bytes", {0, 0xFF, 0x51, 0, 0x00, 0x90, 0x3C, 0x64}, 0x00903C, true},
        {"end of track", {0, 0xFF, 0x2F, 0}, 500000, false},
        {"a type without action", {0, 0xFF, 0x21, 1, 0x00}, 500000, true},
        {"sequencer-specific", {0, 0xFF, 0x7F, 3, 0, 0, 0x41}, 500000, true},
    };
    for (const auto &c : cases) {
        Bytes t = c.events;
        smf::note_on(t, 0, 0, 61);
        PASS p = pass(file_of({t}));
        EXPECT_EQ(Tempo, c.tempo) << c.what;
        bool read = !p.list1.empty() && p.list1.back().note == 61;
        EXPECT_EQ(read, c.note_read) << c.what;
    }
}

TEST(Event, StatusClassesConsumeTheirBytes)
{
    struct {
        Bytes bytes;
        DWORD consumed;
        std::vector<RECORD> recs;
    } cases[] = {
        {{0x00, 0x90, 0x3C, 0x40}, 4, {{0, 1, 60}}},
        {{0x00, 0x90, 0x3C, 0x00}, 4, {{0, 0, 60}}},
        {{0x00, 0x80, 0x3C, 0x7F}, 4, {{0, 0, 60}}},
        {{0x00, 0x91, 0x3C, 0x40}, 4, {}},
        {{0x05, 0xA0, 1, 2}, 4, {}},
        {{0x00, 0xB0, 0x07, 0x64}, 4, {}},
        {{0x00, 0xC0, 0x05}, 3, {}},
        {{0x00, 0xD0, 0x05}, 3, {}},
        {{0x00, 0xE0, 0, 0x40}, 4, {}},
        {{0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7}, 6, {}},
        {{0x00, 0xF7, 0x81, 0x00}, 4 + 128 - 128, {}},  // length 128 runs past: cut short below
        {{0x00, 0xF2, 1, 2}, 4, {}},
        {{0x00, 0xF3, 1}, 3, {}},
        {{0x00, 0xF6}, 2, {}},
        {{0x00, 0xF8}, 2, {}},
        {{0x00, 0xFA}, 2, {}},
        {{0x00, 0xFB}, 2, {}},
        {{0x00, 0xFC}, 2, {}},
        {{0x00, 0xFE}, 2, {}},
        {{0x00, 0xFF, 0x21, 0x01, 0x00}, 5, {}},
        {{0x00, 0xF1, 0x05, 0x00, 0x90}, 4, {}},
        {{0x00, 0xF4, 0x90}, 2, {}},
        {{0x00, 0xF5, 1, 0x80}, 3, {}},
        {{0x00, 0xF9, 1, 2, 3, 0xFF}, 5, {}},
        {{0x00, 0xFD, 0x80}, 2, {}},
    };
    for (const auto &c : cases) {
        LoadedFile run(c.bytes);
        Track1 = 0;
        Channel1 = 1;
        Track2 = 1;
        HPSTR s = ibuffer, d1 = obuffer1, d2 = obuffer2;
        make_empty(obuffer1);
        do_event(s, d1, d2);
        close_list(d1, obuffer1);
        if (c.bytes[1] == 0xF7) {
            EXPECT_TRUE(Truncated) << "a system exclusive longer than the data";
            continue;
        }
        EXPECT_FALSE(Truncated) << std::hex << int(c.bytes[1]);
        EXPECT_EQ(DWORD(s - ibuffer), c.consumed) << std::hex << int(c.bytes[1]);
        EXPECT_EQ(records(obuffer1), c.recs) << std::hex << int(c.bytes[1]);
        EXPECT_EQ(d2, obuffer2);
    }
}

TEST(Event, RunningStatusLivesForTheWholePass)
{
    // Running status behind notes, and behind a meta event: there the next event without a
    // status byte is read as another meta event.
    Bytes t0 = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x10, 0x3C, 0x00,
                0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 0x03, 0x02, 'H', 'i', 0x05, 0x80, 0x3E, 0x00};
    // Chunk 1 starts without a status byte: it still runs on the status of chunk 0 (note off).
    Bytes t1 = {0x07, 0x40, 0x00};
    PASS p = pass(file_of({t0, t1}), 0, 1, 1, 1);
    EXPECT_EQ(p.list1, (std::vector<RECORD>{{0, 1, 60}, {16, 1, 62}, {32, 0, 60}, {37, 0, 62}}));
    EXPECT_EQ(p.list2, (std::vector<RECORD>{{7, 0, 64}}));
    EXPECT_EQ(p.out, "Track #0: \"Hi\"\n");
}

TEST(Event, RunningStatusBeforeAnyStatusByteSkipsToTheNextStatus)
{
    // The skip stops on 81, which then opens the next event's delta time (81 00 = 128).
    PASS p = pass(file_of({{0x00, 0x3C, 0x40, 0x81, 0x00, 0x90, 0x3D, 0x40}}));
    EXPECT_EQ(p.list1, (std::vector<RECORD>{{128, 1, 61}}));
    // With no later status byte at all the pass ends quietly.
    p = pass(file_of({{0x00, 0x3C, 0x40, 0x00}}));
    EXPECT_EQ(p.status, -1);
    EXPECT_TRUE(p.list1.empty());
}

TEST(Event, TicksCountEveryDeltaAndWrap)
{
    Bytes t = {0x64, 0xB0, 7, 100, 0x1C, 0xC0, 1};  // 100 and 28 ticks on other events
    smf::note_on(t, 0, 0, 60);
    smf::note_on(t, 0, 1, 62);  // another channel, not chosen
    smf::note_off(t, 0x0FFFFFFF, 1, 62);
    smf::note_off(t, 0x0FFFFFFF, 1, 62);
    Bytes more;
    for (int i = 0; i < 14; i++)
        smf::note_off(more, 0x0FFFFFFF, 1, 62);
    smf::note_off(more, 0x0FFFFFFF, 0, 60);
    PASS p = pass(file_of({smf::cat({t, more})}), 0, 1);
    DWORD last = 128u + 16u * 0x0FFFFFFFu + 0x0FFFFFFFu;  // wraps in 32 bits
    EXPECT_LT(last, 17u * 0x0FFFFFFFull);
    EXPECT_EQ(p.list1, (std::vector<RECORD>{{128, 1, 60}, {last, 0, 60}}));
    EXPECT_EQ(Ticks, last);
}

TEST(Track, ChunksAreNumberedWhateverTheirType)
{
    Bytes notes;
    smf::note_on(notes, 0, 0, 60);
    Bytes f = smf::cat({smf::header(1, 3, 96), smf::track(named("A")), smf::chunk("XYZW", {1, 2, 3}),
                        smf::track(smf::cat({named("B"), notes}))});
    PASS p = pass(f, 2, 0, 1, 0);
    EXPECT_EQ(p.out, "Track #0: \"A\"\nTrack #2: \"B\"\n");
    EXPECT_EQ(p.list1, (std::vector<RECORD>{{0, 1, 60}}));
    EXPECT_TRUE(p.list2.empty());
    EXPECT_EQ(Track, 3);
}

TEST(Track, EndOfTrackAndChunkEnds)
{
    Bytes a, b;
    smf::note_on(a, 5, 0, 60);
    smf::end_of_track(a);
    smf::note_on(a, 0, 0, 61);  // behind the end of track: not decoded
    smf::note_on(b, 0, 0, 62);
    // A last event running two bytes past its chunk end is decoded with them; the next
    // chunk is read from the chunk end all the same.
    Bytes cut = smf::track({0x00, 0x90, 0x40, 0x40});
    cut[7] = 2;  // length 2: the note's data runs past the chunk end
    Bytes f = smf::cat({smf::header(1, 4, 96), smf::track(a), smf::track({}), cut, smf::track(b)});
    // 'cut' declared 2 bytes, so the chunk after it starts inside its event bytes.
    PASS p = pass(f, 0, 0, 2, 0);
    EXPECT_EQ(p.list1, (std::vector<RECORD>{{5, 1, 60}}));
    EXPECT_EQ(p.list2, (std::vector<RECORD>{{0, 1, 64}}));
    // The bytes behind the short chunk read as a chunk of their own, whose length runs
    // past the data: the pass ends there, and the last track chunk is never reached.
    EXPECT_EQ(Track, 4);
}

TEST(Track, EachListHoldsItsOneChunk)
{
    Bytes t1, t2;
    smf::note_on(t1, 10, 0, 60);
    smf::note_on(t1, 0, 1, 62, 0);  // velocity 0: a stop
    smf::note_on(t2, 3, 0, 70);
    PASS p = pass(file_of({{}, t1, t2}), 1, 0, 1, 0);
    std::vector<RECORD> both = {{10, 1, 60}, {10, 0, 62}};
    EXPECT_EQ(p.list1, both);
    EXPECT_EQ(p.list2, both) << "one chunk chosen for both lists";

    p = pass(file_of({t1, t2}), 1, 1, 7, 0);
    EXPECT_EQ(p.list1, (std::vector<RECORD>{{3, 1, 70}}));
    EXPECT_TRUE(p.list2.empty()) << "a track beyond the last chunk";
}

// What a pass leaves behind besides the lists.
struct AFTER {
    std::string out;
    int status;
    std::vector<RECORD> list2;
    DWORD tempo, ticks;
    std::string song, track;
    BYTE event;
    BOOL truncated;
    WORD chunks;
    bool operator==(const AFTER &o) const
    {
        return out == o.out && status == o.status && list2 == o.list2 && tempo == o.tempo &&
               ticks == o.ticks && song == o.song && track == o.track && event == o.event &&
               truncated == o.truncated && chunks == o.chunks;
    }
};

TEST(Track, ASkimmedTrackLeavesWhatAReadOneLeaves)
{
    // Chunk 0 holds every kind of event; read for list 1 and skimmed as a track that feeds no
    // list, it must leave the same names, tempo, time, running status and cut, so chunk 1,
    // which opens on running status, gives list 2 the same records. Cut at every length.
    Bytes every = {0x00, 0x3C, 0x40, 0x81, 0x00,  // running status before any status byte,
                   0x90, 0x3C, 0x40,              // ... stepped over up to this note's delta
                   0x10, 0x3E, 0x00};             // running status, a stop
    smf::name(every, 0, "Skim");
    smf::tempo(every, 0, 400000);
    every.insert(every.end(), {0x00, 0x3E, 0x00,                          // running status: a meta event
                               0x81, 0x00, 0xB0, 0x07, 0x64, 0x00, 0x0A, 0x40,  // two-byte delta
                               0x81, 0x80, 0x80, 0x00, 0x80, 0x3C, 0x00,       // four-byte delta
                               0x80, 0x80, 0x80, 0x80, 0x01, 0xC0, 0x05,       // five-byte delta
                               0x00, 0x06, 0x00, 0xE0, 0x00, 0x40, 0x00, 0x01, 0x41,
                               0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xF6, 0x00, 0xF2, 0x01, 0x02,
                               0x00, 0xF3, 0x01, 0x00, 0xF4, 0x01, 0x02, 0x03,  // undefined status
                               0x81, 0x00, 0x91, 0x40, 0x40});
    Bytes ended = every;
    smf::end_of_track(ended);
    smf::note_on(ended, 0, 0, 70);  // behind the end of track: never read
    Bytes probe = {0x05, 0x3D, 0x40};  // a note on running status, whichever status chunk 0 left
    smf::note_on(probe, 3, 1, 62);

    const DWORD far = 128 + 16 + 128 + 2097152;  // the tick of the stop behind the four-byte delta
    const std::vector<RECORD> notes = {{128, 1, 60}, {144, 0, 62}, {far, 0, 60}, {far + 1 + 128, 1, 64}};
    // Where each note's event ends in the chunk's data: a cut short of that end drops it. The
    // third is seven bytes long (a four-byte delta, a status, two data bytes), the longest that
    // is read on one bounds test.
    const std::size_t note_ends[] = {8, 11, 44, 84};
    const std::size_t data_start = 14 + 8;
    struct {
        const char *what;
        Bytes body;
        std::vector<RECORD> probe_records;
    } cases[] = {
        {"every kind of event", every, {{5, 1, 61}, {8, 1, 62}}},
        // Behind the end of track the status in force is the meta status: the probe opens on
        // a meta event whose length runs past the data.
        {"an end of track before the chunk end", ended, {}},
    };
    for (const auto &c : cases) {
        Bytes full = file_of({c.body, probe});
        for (std::size_t n = 14; n <= full.size(); n++) {
            Bytes part(full.begin(), full.begin() + n);
            AFTER after[2];
            for (int skimmed = 0; skimmed < 2; skimmed++) {
                PASS p = pass(part, skimmed ? 2 : 0, 0, 1, 0);
                after[skimmed] = {p.out, p.status, p.list2, Tempo, Ticks, SongName, TrackName,
                                  event, Truncated, Track};
                if (skimmed) {
                    EXPECT_TRUE(p.list1.empty()) << c.what << ", cut at " << n;
                } else {
                    // Exactly the notes whose events are whole: a cut never makes one up.
                    std::vector<RECORD> whole;
                    for (std::size_t i = 0; i < notes.size(); i++)
                        if (data_start + note_ends[i] <= n)
                            whole.push_back(notes[i]);
                    EXPECT_EQ(p.list1, whole) << c.what << ", cut at " << n;
                }
            }
            EXPECT_TRUE(after[0] == after[1]) << c.what << ", cut at " << n << " of " << full.size();
        }
        PASS p = pass(full, 0, 0, 1, 0);
        EXPECT_EQ(p.list1, notes) << c.what;
        EXPECT_EQ(p.list2, c.probe_records) << c.what;
        EXPECT_EQ(p.out, "Track #0: \"Skim\"\n") << c.what;
        EXPECT_EQ(Tempo, 400000u) << c.what;
    }
}

TEST(Lists, CapacityIs10922Records)
{
    for (int count : {10922, 10923}) {
        Bytes t;
        for (int i = 0; i < count; i++)
            smf::note_on(t, 1, 0, 60);
        PASS p = pass(file_of({{}, t}), 1, 0, 1, 1);
        if (count == 10922) {
            EXPECT_EQ(p.status, -1);
            EXPECT_EQ(p.list1.size(), 10922u);
            EXPECT_EQ(p.tail1, 0xFFFFFFFFu) << "the terminator fills the last 4 bytes";
            EXPECT_EQ(p.list2.size(), 10922u);
        } else {
            EXPECT_EQ(p.status, 1);
            EXPECT_EQ(p.out, "Too many note events in track #1 (10922 at most for one PIC channel)\n");
        }
    }
}

TEST(Lists, AChunkAppendingToOneListLeavesTheOther)
{
    Bytes t1, t2;
    smf::note_on(t1, 0, 0, 60);
    smf::note_on(t2, 0, 1, 61);
    // Chunk 1 appends to list 1 only; list 2 keeps what chunk 0 left in it.
    PASS p = pass(file_of({t1, t2}), 1, 0, 0, 0);
    EXPECT_EQ(p.list1, (std::vector<RECORD>{{0, 1, 61}}));
    EXPECT_EQ(p.list2, (std::vector<RECORD>{{0, 1, 60}}));
}

TEST(Truncation, AFileCutAnywhereEndsThePassQuietly)
{
    // Every kind of event, a name and a tempo, then a second chunk; cut at every length.
    Bytes t;
    smf::name(t, 0, "Cut");
    smf::tempo(t, 0, 400000);
    smf::note_on(t, 0x81, 0, 60);
    t.insert(t.end(), {0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xC0, 0x05, 0x00, 0xF6});
    smf::note_off(t, 0, 0, 60);
    smf::end_of_track(t);
    Bytes u;
    smf::note_on(u, 0, 0, 64);
    Bytes full = file_of({t, u});
    PASS whole = pass(full, 0, 0, 1, 0);
    ASSERT_EQ(whole.list1.size(), 2u);
    ASSERT_EQ(whole.list2.size(), 1u);

    for (std::size_t n = 14; n < full.size(); n++) {
        Bytes part(full.begin(), full.begin() + n);
        PASS p = pass(part, 0, 0, 1, 0);
        EXPECT_EQ(p.status, -1) << n;
        // What was decoded before the cut keeps its effect; nothing is made up.
        EXPECT_LE(p.list1.size(), whole.list1.size()) << n;
        for (std::size_t i = 0; i < p.list1.size(); i++)
            EXPECT_EQ(p.list1[i], whole.list1[i]) << n;
        EXPECT_TRUE(p.list2.empty() || n == full.size()) << n;
        EXPECT_TRUE(std::string(SongName).empty() || std::string(SongName) == "Cut") << n;
        EXPECT_TRUE(Tempo == 500000 || Tempo == 400000) << n;
    }
}

TEST(Truncation, LengthsPointingPastTheEnd)
{
    Bytes notes;
    smf::note_on(notes, 0, 0, 60);
    struct {
        const char *what;
        Bytes file;
        size_t notes;
    } cases[] = {
        {"track length FFFFFFFF",
         smf::cat({smf::header(1, 1, 96), Bytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF}, notes}), 1},
        {"foreign chunk length FFFFFFFF",
         smf::cat({smf::header(1, 1, 96), Bytes{'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF}, smf::track(notes)}), 0},
        {"meta length past the end", file_of({smf::cat({notes, Bytes{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'x'}})}), 1},
        {"name length past the end", file_of({smf::cat({notes, Bytes{0x00, 0xFF, 0x03, 0x05, 'a', 'b'}})}), 1},
        {"tempo bytes past the end", file_of({smf::cat({notes, Bytes{0x00, 0xFF, 0x51, 0x00, 0x07}})}), 1},
        {"sysex length past the end", file_of({smf::cat({notes, Bytes{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}})}), 1},
        {"var len running off the end", file_of({smf::cat({notes, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})}), 1},
    };
    for (const auto &c : cases) {
        PASS p = pass(c.file);
        EXPECT_EQ(p.status, -1) << c.what;
        EXPECT_EQ(p.list1.size(), c.notes) << c.what;
        EXPECT_EQ(p.out, "") << c.what;
        EXPECT_EQ(Tempo, 500000u) << c.what;
    }
}

TEST(Truncation, AnEventClaimingMoreThanTheFileEndsItsChunkOnly)
{
    // The damaged chunk's own length lies inside the file: the walk goes on at its end, and the
    // next chunk's name and notes are read. Nothing of the cut event takes effect.
    Bytes before;
    smf::note_on(before, 0, 0, 60);
    Bytes next;
    smf::name(next, 0, "Next");
    smf::note_on(next, 4, 0, 62);
    smf::note_off(next, 8, 0, 62);
    struct {
        const char *what;
        Bytes tail;
    } cases[] = {
        {"a system exclusive length", {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F}},
        {"a system exclusive escape length", {0x00, 0xF7, 0x83, 0x00}},
        {"a meta length", {0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'x'}},
        {"a name's length", {0x00, 0xFF, 0x03, 0x84, 0x00, 'a', 'b'}},
        {"a tempo's length", {0x00, 0xFF, 0x51, 0x83, 0x00, 0x07, 0xA1, 0x20}},
    };
    for (const auto &c : cases) {
        Bytes f = file_of({smf::cat({before, c.tail}), next});
        PASS p = pass(f, 0, 0, 1, 0);
        EXPECT_EQ(p.status, -1) << c.what;
        EXPECT_EQ(p.list1, (std::vector<RECORD>{{0, 1, 60}})) << c.what;
        EXPECT_EQ(p.list2, (std::vector<RECORD>{{4, 1, 62}, {12, 0, 62}})) << c.what;
        EXPECT_EQ(p.out, "Track #1: \"Next\"\n") << c.what;
        EXPECT_EQ(std::string(SongName), "Next") << c.what;
        EXPECT_EQ(Tempo, 500000u) << c.what;
        EXPECT_EQ(Track, 2) << c.what;
    }
    // A chunk whose own length reaches past the data ends the pass: the chunk behind it is
    // never reached.
    Bytes f = file_of({smf::cat({before, cases[0].tail}), next});
    f[14 + 4] = 0x7F;
    PASS p = pass(f, 0, 0, 1, 0);
    EXPECT_EQ(p.list1, (std::vector<RECORD>{{0, 1, 60}}));
    EXPECT_TRUE(p.list2.empty());
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(Track, 1);
}
