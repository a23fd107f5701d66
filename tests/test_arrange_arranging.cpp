// picduet-arrange: arranging two voices: one note at a time on the step grid, the window, the
// octave shift and fold, the round trip through picduet and the preview, and the replies.
#include "arrange_support.h"

TEST(Arrange, RoundTripThroughPicduetAndPreviewKeepsRealTime)
{
    std::string dir = temp_dir();
    LONG_TUNE t = long_tune(7);
    ASSERT_TRUE(smf::write_file(dir + "/long.mid", t.file));
    RESULT r = run_arrange(dir, {"long.mid", "-o", "duet", "--voice1", "1:0", "--voice2", "2:3", "--shift1", "0",
                                 "--shift2", "0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    table::TABLE table = convert(dir, "duet", "\n\n");

    std::vector<HEARD> melody = expected(t.melody, t.tempos, 480, 0), bass = expected(t.bass, t.tempos, 480, 0);
    EXPECT_GT(melody.back().start, 200u * 125) << "the tune lasts minutes";
    EXPECT_EQ(heard(table, 1), melody);
    EXPECT_EQ(heard(table, 2), bass);

    // Every event of the arranged file became one line: the counts and the size picduet-arrange
    // printed are the listing's.
    EXPECT_NE(r.out.find("listing: " + std::to_string(table.operands.size()) + " table bytes, " +
                         std::to_string(table.events.size()) + " event lines"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(table.events.size(), 2 * (melody.size() + bass.size()));

    // The preview reads it the same way.
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "picduet-preview is not built (libsndfile missing)";
    std::vector<std::string> preview = built(PREVIEW_BIN);
    preview.push_back("out.asm");
    RESULT p = run_program(preview, dir, "");
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("channel 1: " + std::to_string(melody.size()) + " note starts"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("channel 2: " + std::to_string(bass.size()) + " note starts"), std::string::npos) << p.out;

    // Converted directly, the same voices play at the last tempo only and drift: the check
    // above would fail on them.
    table::TABLE direct = convert(dir, "long", "1\n1\n2\n3\n");
    std::vector<HEARD> played = heard(direct, 1);
    ASSERT_FALSE(played.empty());
    EXPECT_GT(std::abs(long(played.back().start) - long(melody.back().start)), 100);
}

TEST(Arrange, WorksOutPicduetsListingWithoutTheConvertersValues)
{
    // The arranger scales delays and drops records by the converter's own rules, called with
    // its own tempo and division: the converter's program-wide values stay as they are.
    arrange::SONG song = song_of(file_bytes(SOURCE_DIR "/examples/demo.mid"));
    start_values();
    Tempo = 1;
    Division = 3;
    Scale = 0.25;
    const int track[2] = {1, 2}, channel[2] = {0, 0};
    table::TABLE listing;
    arrange::PICDUET_RUN run = arrange::simulate_picduet(song, arrange::track_maps(song), track, channel, &listing);
    EXPECT_EQ(Tempo, 1u);
    EXPECT_EQ(Division, 3u);
    EXPECT_EQ(Scale, 0.25);
    // What picduet writes of the sample with the empty replies that take these tracks.
    std::string dir = temp_dir(), out, error;
    ASSERT_TRUE(smf::write_file(dir + "/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    ASSERT_EQ(run_picduet(dir, "demo\n\n\n\n\ndemo\n", out), 0) << out;
    table::TABLE written;
    ASSERT_TRUE(table::read_table(file_text(dir + "/demo.asm"), written, error)) << error;
    EXPECT_EQ(run.emitted, static_cast<long>(written.events.size()));
    ASSERT_EQ(listing.events.size(), written.events.size());
    for (std::size_t i = 0; i < written.events.size(); i++) {
        EXPECT_EQ(listing.events[i].delay, written.events[i].delay) << i;
        EXPECT_EQ(listing.events[i].code, written.events[i].code) << i;
    }
    EXPECT_EQ(listing.duration, written.duration);
}

TEST(Arrange, OneNoteAtATimeOnTheStepGrid)
{
    // One tick is one 8 ms step here (division 96, tempo 768000); a chord is 30 ms.
    struct CASE {
        const char *name;
        std::vector<PLAYED> notes;  // in file order
        const char *top, *bottom, *first;
    };
    const CASE cases[] = {
        {"chord at one tick", {{0, 10, 64}, {0, 10, 60}, {0, 10, 67}}, "0+67 10-67", "0+60 10-60", "0+64 10-64"},
        {"strum 24 ms", {{0, 10, 60}, {2, 10, 64}, {3, 10, 67}}, "3+67 13-67", "0+60 10-60", "0+60 10-60"},
        {"chained strum", {{0, 10, 60}, {3, 10, 64}, {6, 10, 67}}, "6+67 16-67", "0+60 10-60", "0+60 10-60"},
        {"a fast run of separate notes is no chord", {{0, 2, 60}, {2, 2, 64}, {4, 2, 62}}, "0+60 2-60 2+64 4-64 4+62 6-62",
         "0+60 2-60 2+64 4-64 4+62 6-62", "0+60 2-60 2+64 4-64 4+62 6-62"},
        {"32 ms apart: two notes", {{0, 10, 64}, {4, 10, 60}}, "0+64 4-64 4+60 14-60", "0+64 4-64 4+60 14-60",
         "0+64 4-64 4+60 14-60"},
        {"a note of no length keeps one step", {{5, 0, 60}}, "5+60 6-60", "5+60 6-60", "5+60 6-60"},
        {"legato: the stop comes first", {{0, 10, 60}, {10, 10, 62}}, "0+60 10-60 10+62 20-62",
         "0+60 10-60 10+62 20-62", "0+60 10-60 10+62 20-62"},
        {"overlap: the later start ends the note", {{0, 20, 60}, {10, 20, 62}}, "0+60 10-60 10+62 30-62",
         "0+60 10-60 10+62 30-62", "0+60 10-60 10+62 30-62"},
        {"a note under a higher one held on is under it, a lower one's bass", {{0, 40, 72}, {10, 10, 60}},
         "0+72 40-72", "0+72 10-72 10+60 20-60", "0+72 10-72 10+60 20-60"},
        {"the bass held on under a higher note", {{0, 40, 48}, {10, 10, 60}}, "0+48 10-48 10+60 20-60",
         "0+48 40-48", "0+48 10-48 10+60 20-60"},
        {"held a moment into the next note, as legato playing does", {{0, 22, 67}, {10, 10, 60}},
         "0+67 10-67 10+60 20-60", "0+67 10-67 10+60 20-60", "0+67 10-67 10+60 20-60"},
    };
    for (const CASE &c : cases) {
        std::vector<TEMPO> tempo = {{0, 768000}};
        arrange::SONG song = song_of(smf::cat({smf::header(0, 1, 96), bands::track_of("", {{1, -1, c.notes}}, tempo)}));
        std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
        EXPECT_EQ(events_of(arrange::arrange_song(song, maps, one_voice(arrange::TOP))), c.top) << c.name;
        EXPECT_EQ(events_of(arrange::arrange_song(song, maps, one_voice(arrange::BOTTOM))), c.bottom) << c.name;
        EXPECT_EQ(events_of(arrange::arrange_song(song, maps, one_voice(arrange::FIRST))), c.first) << c.name;
    }
}

// Where the parts of a voice play at once, a part clearly less of a tune there gives way to
// the other: a figure beside the tune that took over from it drops out there, its note held
// into the stretch stops where the stretch begins; a counter-line beside the tune and a note
// held under another's turn do not, and the voice is that of one part of every channel, by the
// chord rule alone. One tick is one step (division 96, tempo 768000).
TEST(Arrange, APartGivesWayWhereAnotherHasTheTune)
{
    // A tune of 40 notes from tick at: by steps and small leaps, in a rhythm that changes.
    auto tune = [](std::uint32_t at, int low) {
        static const int steps[] = {2, 2, 1, 2, -2, -1, -2, 4, -2, 1, 2, 2, -4, 1, 2, 1, -3, -2, 2, -1};
        static const std::uint32_t lengths[] = {24, 24, 48, 24, 72, 24, 48, 48, 24, 24};
        std::vector<PLAYED> out;
        int pitch = low;
        for (int i = 0; i < 40; i++) {
            std::uint32_t length = lengths[i % 10];
            out.push_back({at, length - 4, pitch});
            at += length;
            pitch += steps[i % 20];
        }
        return out;
    };
    auto end_of = [](const std::vector<PLAYED> &notes) { return notes.back().tick + notes.back().length + 4; };
    auto cat = [](std::vector<PLAYED> a, const std::vector<PLAYED> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // An arpeggio in sixteenths from tick at until tick to, up to two octaves above low.
    auto arpeggio = [](std::uint32_t at, std::uint32_t to, int low) {
        std::vector<PLAYED> out;
        for (int i = 0; at < to; i++, at += 24)
            out.push_back({at, 20, low + std::vector<int>{0, 4, 7, 12, 16, 19, 24, 19, 16, 12, 7, 4}[i % 12]});
        return out;
    };
    const std::vector<PLAYED> first = tune(0, 64);
    const std::uint32_t entry = end_of(first);
    const std::vector<PLAYED> second = tune(entry, 62);
    // The figure: a high note held from a sixteenth before the entry, then an arpeggio that
    // reaches above the tune.
    std::vector<PLAYED> figure = cat({{entry - 24, 200, 84}}, arpeggio(entry + 176, end_of(second), 55));
    // A counter-line: half notes by steps, below the tune, all through it.
    std::vector<PLAYED> counter;
    for (std::uint32_t at = 0, i = 0; at < end_of(second); at += 192, i++)
        counter.push_back({at, 184, 52 + std::vector<int>{0, 2, 4, 5, 4, 2, 0, -1, 0, 2, 5, 4}[i % 12]});
    // Two leads in turn, each holding a note under the other's turn.
    std::vector<PLAYED> lead = tune(0, 64), other = tune(0, 60), one, two;
    for (std::size_t i = 0; i < 40; i++) {
        std::vector<PLAYED> &own = (i / 10) % 2 ? two : one, &held = (i / 10) % 2 ? one : two;
        own.push_back(i < 20 ? lead[i] : other[i]);
        if (i % 10 == 0)
            held.push_back({lead[i].tick, 300, 55});
    }
    struct CASE {
        const char *name;
        std::vector<PLAYED> a, b;
        std::vector<PLAYED> heard;  // voice 1's notes, if not the chord rule's of both
        long beside;
    };
    std::vector<PLAYED> handed = cat(first, {{entry - 24, 24, 84}});  // the held note, stopped at the entry
    handed = cat(handed, second);
    const CASE cases[] = {
        {"a figure beside the tune that took over from it", cat(first, figure), second, handed,
         long(figure.size()) - 1},
        {"a counter-line under the tune", cat(first, second), counter, {}, 0},
        {"a note held under the other's turn", one, two, {}, 0},
    };
    std::vector<TEMPO> tempo = {{0, 768000}};
    for (const CASE &c : cases) {
        arrange::SONG song =
            song_of(smf::cat({smf::header(0, 1, 96), bands::track_of("", {{1, -1, c.a}, {2, -1, c.b}}, tempo)}));
        std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
        arrange::SETTINGS both = one_voice(), whole = one_voice();
        both.voice[0] = {{0, 1}, {0, 2}};
        whole.voice[0] = {{0, 0}};  // every channel of the track, one part: the chord rule alone
        arrange::ARRANGEMENT a = arrange::arrange_song(song, maps, both);
        EXPECT_EQ(a.voice[0].beside_tune, c.beside) << c.name;
        if (c.heard.empty()) {
            EXPECT_EQ(events_of(a), events_of(arrange::arrange_song(song, maps, whole))) << c.name;
            continue;
        }
        arrange::SONG alone = song_of(smf::cat({smf::header(0, 1, 96), bands::track_of("", {{1, -1, c.heard}}, tempo)}));
        EXPECT_EQ(events_of(a), events_of(arrange::arrange_song(alone, arrange::track_maps(alone), one_voice())))
            << c.name;
        EXPECT_NE(events_of(a), events_of(arrange::arrange_song(song, maps, whole))) << c.name;
        // The report counts the notes given way among the parts' own.
        EXPECT_NE(arrange::voice_line(a, 0).find(", " + std::to_string(c.beside) +
                                                 " notes beside another part's tune dropped"),
                  std::string::npos)
            << arrange::voice_line(a, 0);
    }
}

TEST(Arrange, WindowShiftAndFold)
{
    std::vector<TEMPO> tempo = {{0, 768000}};
    std::vector<PLAYED> low = {{0, 5, 20}, {10, 5, 30}, {20, 5, 40}, {30, 50, 41}, {100, 5, 42}};
    arrange::SONG song = song_of(smf::cat({smf::header(0, 1, 96), bands::track_of("", {{1, -1, low}}, tempo)}));
    std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);

    arrange::SETTINGS s = one_voice();
    s.auto_shift[0] = true;  // +2 octaves puts all of 20 to 42 inside C3 to B6
    arrange::ARRANGEMENT a = arrange::arrange_song(song, maps, s);
    EXPECT_EQ(a.voice[0].shift, 2);
    EXPECT_EQ(events_of(a), "0+44 5-44 10+54 15-54 20+64 25-64 30+65 80-65 100+66 105-66");

    s.auto_shift[0] = false;
    s.shift[0] = -1;  // 8 to 30: all below C3, each folded up by whole octaves
    EXPECT_EQ(events_of(arrange::arrange_song(song, maps, s)), "0+44 5-44 10+42 15-42 20+40 25-40 30+41 80-41 100+42 105-42");

    // The window 80 ms to 560 ms: notes starting in it, time counted from its start, the held
    // note stopped at its end.
    s.shift[0] = 0;
    s.from_us = 80000;
    s.to_us = 560000;
    a = arrange::arrange_song(song, maps, s);
    EXPECT_EQ(events_of(a), "0+42 5-42 10+40 15-40 20+41 60-41");
    EXPECT_EQ(a.voice[0].outside_window, 2);
    EXPECT_NE(arrange::voice_line(a, 0).find(", 1 folded up into C3 to B6"), std::string::npos)
        << arrange::voice_line(a, 0);
}

TEST(Arrange, RepliesAreWhatPicduetsDialogueTakes)
{
    // For each format, the replies the report gives for its voices map those voices in picduet.
    std::string dir = temp_dir();
    std::mt19937 rng(3);
    PART melody{3, 73, bands::line(rng, 0, 100, 96, 70, 80)}, bass{6, 33, bands::line(rng, 0, 60, 192, 40, 50)};
    const std::pair<int, Bytes> files[] = {
        {0, smf::cat({smf::header(0, 1, 96), bands::track_of("", {melody, bass})})},
        {1, smf::cat({smf::header(1, 3, 96), bands::track_of("", {}), bands::track_of("", {bass}),
                      bands::track_of("", {melody})})},
        {2, smf::cat({smf::header(2, 2, 96), bands::track_of("", {melody}), bands::track_of("", {bass})})},
    };
    const char *mapping[] = {"#0 channel #3", "#0 channel #6", "#2 channel #3", "#1 channel #6",
                             "#0 channel #3", "#1 channel #6"};
    static const std::regex replies(R"(with these voices: replies ([-0-9, ]+) \()");
    for (const auto &f : files) {
        ASSERT_TRUE(smf::write_file(dir + "/f.mid", f.second));
        RESULT r = run_arrange(dir, {"f.mid"});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, replies)) << r.out;
        std::string answers = "f\n", list = m[1];
        for (std::size_t p; (p = list.find(", ")) != std::string::npos;)
            list.replace(p, 2, "\n");
        answers += list + "\nout\n";
        std::string out;
        ASSERT_EQ(run_picduet(dir, answers.c_str(), out), 0) << out;
        std::string listing = file_text(dir + "/out.asm");
        EXPECT_NE(listing.find(std::string("; channel #1 <- MIDI track ") + mapping[2 * f.first] + " (0 = all)"),
                  std::string::npos)
            << "format " << f.first << "\n" << listing.substr(0, 400);
        EXPECT_NE(listing.find(std::string("; channel #2 <- MIDI track ") + mapping[2 * f.first + 1] + " (0 = all)"),
                  std::string::npos)
            << "format " << f.first << "\n" << listing.substr(0, 400);
    }
    // Format 3 and above: picduet asks nothing, and the report says so.
    Bytes three = files[1].second;
    three[9] = 3;
    ASSERT_TRUE(smf::write_file(dir + "/f.mid", three));
    RESULT r = run_arrange(dir, {"f.mid"});
    EXPECT_NE(r.out.find("with these voices: no questions asked.\nIt cannot convert them well:\n  - picduet asks "
                         "nothing for a file of format 3: both PIC channels take every channel of track 0\n"),
              std::string::npos)
        << r.out;
    std::string out;
    ASSERT_EQ(run_picduet(dir, "f\nout\n", out), 0) << out;
    EXPECT_NE(file_text(dir + "/out.asm").find("; channel #2 <- MIDI track #0 channel #0 (0 = all)"), std::string::npos);
}
