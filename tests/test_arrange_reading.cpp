// picduet-arrange: reading a MIDI file as picduet does: exact times through the tempo map,
// format 2 tracks with their own tempo, and every bad file refused with one line.
#include "arrange_support.h"

TEST(Arrange, TempoMapTimesAreExact)
{
    // Many tempo changes at odd ticks: every tick's time, from the map, is the whole
    // microseconds of the exact sum, and its step rounds halves up. Tempos in multiples of
    // 125 us put many ticks exactly on half a step.
    std::mt19937 rng(17);
    std::vector<TEMPO> tempos;
    std::uint32_t tick = 0;
    for (int i = 0; i < 3000; i++) {
        tempos.push_back({tick, 125 * (800 + std::uint32_t(rng() % 12000))});
        tick += 1 + rng() % 700;
    }
    const std::uint64_t division = 96;
    arrange::SONG song = song_of(smf::cat({smf::header(1, 1, division), bands::track_of("", {}, tempos)}));
    arrange::TEMPO_MAP map = arrange::track_maps(song)[0];
    std::uint64_t sum = 0, tempo = 500000;  // us times division
    std::size_t next = 0;
    long halves = 0;
    for (std::uint64_t t = 0; t < tick + 1000; t++) {
        while (next < tempos.size() && tempos[next].tick == t)
            tempo = tempos[next++].tempo;
        ASSERT_EQ(arrange::micros(map, t), sum / division) << "tick " << t;
        ASSERT_EQ(arrange::nearest_step(arrange::micros(map, t), 0), (sum + 4000 * division) / (8000 * division))
            << "tick " << t;
        halves += sum % (8000 * division) == 4000 * division;
        sum += tempo;
    }
    EXPECT_GT(halves, 0) << "some ticks fall exactly on half a step";
    EXPECT_GT(sum / division, 1000000000u) << "the map spans more than a quarter of an hour";
    // Exact halves round up; a hair below rounds down.
    EXPECT_EQ(arrange::nearest_step(4000, 0), 1u);
    EXPECT_EQ(arrange::nearest_step(3999, 0), 0u);
    EXPECT_EQ(arrange::nearest_step(1004000, 1000000), 1u);
}

#ifndef _WIN32
TEST(Arrange, AFileAtTheLimitIsWorkedInBoundedMemoryAndALargerOneRefused)
{
    // The densest notes a file holds, a start and a stop in six bytes, in a file of exactly the
    // largest size read: the report and the arrangement stay within 512 MB. One byte more is
    // refused with the limit.
    std::string dir = temp_dir();
    auto dense = [](std::size_t size) {
        // 22 bytes of headers, a text event that takes up the rest (4 to 9 bytes), a note
        // start, then (delta 1, stop, delta 1, start) while they fit, and the end of the track.
        const std::size_t pairs = (size - 22 - 4 - 2 - 6) / 6;
        const std::size_t text = size - 22 - 4 - 2 - 6 - 6 * pairs;
        Bytes t = {0x00, 0xFF, 0x01, static_cast<std::uint8_t>(text)};
        t.insert(t.end(), text, '-');
        t.insert(t.end(), {0x00, 0x90});
        for (std::size_t i = 0; i < pairs; i++)
            t.insert(t.end(), {0x3C, 0x40, 0x01, 0x3C, 0x00, 0x01});
        t.insert(t.end(), {0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
        return smf::cat({smf::header(0, 1, 96), smf::track(t)});
    };
    Bytes at_limit = dense(arrange::MAX_SONG);
    ASSERT_EQ(at_limit.size(), arrange::MAX_SONG);
    ASSERT_TRUE(smf::write_file(dir + "/dense.mid", at_limit));
    Bytes over = at_limit;
    over.push_back(0);
    ASSERT_TRUE(smf::write_file(dir + "/over.mid", over));
    RESULT r = run_arrange(dir, {"over.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-arrange: over.mid: larger than 4 MiB, the most picduet-arrange reads (picduet itself "
                     "reads files below 256 KiB)\n");
    // Under an emulator or the sanitizers the memory counted is theirs as well.
    bool measured = built(ARRANGE_BIN).size() == 1;
#if defined(__SANITIZE_ADDRESS__)
    measured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    measured = false;
#endif
#endif
    for (const std::vector<std::string> &args : {std::vector<std::string>{"dense.mid"},
                                                 std::vector<std::string>{"dense.mid", "-o", "duet.mid"}}) {
        std::vector<std::string> argv = built(ARRANGE_BIN);
        argv.insert(argv.end(), args.begin(), args.end());
        long kib = 0;
        RESULT run = run_measured(argv, dir, kib);
        EXPECT_EQ(run.status, 0) << args.size() << run.out << run.err;
        EXPECT_GT(kib, 0);
        if (measured) {
            EXPECT_LE(kib, 512L * 1024) << "KiB at most, with " << args.size() << " arguments";
        }
    }
}
#endif

// One loop checks both outcomes: a file whose name is in the map must be refused with that very
// line, and a file not named there must be read.
TEST(Arrange, BadFilesGetOneLineAndStatus1)
{
    // The project's malformed fixtures, and events cut short inside a chunk of the right length.
    std::map<std::string, std::string> refused = {
        {"cut in the header", "the file ends inside its header chunk"},
        {"cut in a chunk header", "the file ends inside the header of chunk 0 (byte 14)"},
        {"cut in a delta time", "chunk 0 claims 2139062143 bytes, but 26 are left in the file (byte 14)"},
        {"cut in note data", "chunk 0 claims 2139062143 bytes, but 27 are left in the file (byte 14)"},
        {"cut in a sysex length", "chunk 0 claims 2139062143 bytes, but 27 are left in the file (byte 14)"},
        {"cut in a meta length", "chunk 0 claims 2139062143 bytes, but 28 are left in the file (byte 14)"},
        {"cut in a name", "chunk 0 claims 2139062143 bytes, but 30 are left in the file (byte 14)"},
        {"cut in the tempo bytes", "chunk 0 claims 2139062143 bytes, but 30 are left in the file (byte 14)"},
        {"chunk length FFFFFFFF", "chunk 0 claims 4294967295 bytes, but 24 are left in the file (byte 14)"},
        {"foreign chunk length past the end", "chunk 1 claims 1048576 bytes, but 0 are left in the file (byte 46)"},
        {"sysex length past the end", "chunk 0 claims 2139062143 bytes, but 33 are left in the file (byte 14)"},
        {"delta time running off the end", "chunk 0 claims 2139062143 bytes, but 31 are left in the file (byte 14)"},
        {"header length FFFFFFFF", "the file ends inside its header chunk"},
        {"sysex length past the end, a chunk behind", "track 0 ends inside an event (byte 38)"},
        {"meta length past the end, a chunk behind", "track 0 ends inside an event (byte 38)"},
        {"division 0", "its time division is 0 ticks per quarter note"},
        {"in-chunk: cut in note data", "track 0 ends inside an event (byte 46)"},
        {"in-chunk: cut in a meta event", "track 0 ends inside an event (byte 46)"},
        {"in-chunk: short tempo", "track 0 has a tempo event of 2 bytes, not 3 (byte 46)"},
        {"not MIDI", "not a MIDI file: it does not start with MThd"},
        {"SMPTE", "its time division is SMPTE time, which picduet cannot convert"},
        {"short header length", "the header chunk is 5 bytes long, below 6"},
    };
    std::vector<fixtures::FIXTURE> files = fixtures::malformed_files();
    for (const auto &v : fixtures::valid_files())
        files.push_back(v);
    // A delta time, a note-on status and a key, but no velocity.
    files.push_back({"in-chunk: cut in note data", fixtures::after_notes({0x00, 0x90, 0x3C})});
    // A text event that claims 5 bytes and has 1.
    files.push_back({"in-chunk: cut in a meta event", fixtures::after_notes({0x00, 0xFF, 0x01, 0x05, 'a'})});
    // This event is complete by its own length of 2, but a tempo needs 3 bytes, so it gets a
    // message of its own.
    files.push_back({"in-chunk: short tempo", fixtures::after_notes({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})});
    files.push_back({"not MIDI", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}});
    // The top bit of the division marks SMPTE time: the E7 byte is -25, for 25 frames a second,
    // and 28 hex is 40 ticks a frame.
    files.push_back({"SMPTE", smf::cat({smf::header(0, 1, 0xE728), smf::track(fixtures::notes(0, 3))})});
    // The last argument replaces the length in the header chunk: 5, where format, track count and
    // division take 6 bytes.
    files.push_back({"short header length", smf::cat({smf::header(0, 1, 96, 5), smf::track(fixtures::notes(0, 3))})});

    std::string dir = temp_dir();
    int converted = 0;
    for (const auto &f : files) {
        ASSERT_TRUE(smf::write_file(dir + "/bad.mid", f.file));
        // An out.mid left by the file before would spoil the checks that a refused file leaves no
        // output.
        std::remove((dir + "/out.mid").c_str());
        RESULT report = run_arrange(dir, {"bad.mid"});
        RESULT arranged = run_arrange(dir, {"bad.mid", "-o", "out.mid"});
        // Even a refusal leaves stderr empty, since its line goes to stdout.
        EXPECT_EQ(report.err, "") << f.name;
        EXPECT_EQ(file_bytes(dir + "/bad.mid"), f.file) << f.name << ": the input is never changed";
        auto r = refused.find(f.name);
        if (r != refused.end()) {
            std::string line = "picduet-arrange: bad.mid: " + r->second + "\n";
            EXPECT_EQ(report.status, 1) << f.name;
            EXPECT_EQ(report.out, line) << f.name;
            EXPECT_EQ(arranged.status, 1) << f.name;
            EXPECT_EQ(arranged.out, line) << f.name;
            EXPECT_FALSE(exists(dir + "/out.mid")) << f.name;
            continue;
        }
        // The others are read; their arrangement, when it holds notes, always converts.
        EXPECT_EQ(report.status, 0) << f.name << report.out;
        // A readable file without notes to arrange still gets its report with status 0; asking for
        // an output with -o is what fails, and no file may appear.
        if (arranged.status == 1) {
            EXPECT_NE(arranged.out.find(": no notes to arrange"), std::string::npos) << f.name << arranged.out;
            EXPECT_FALSE(exists(dir + "/out.mid")) << f.name;
            continue;
        }
        ASSERT_EQ(arranged.status, 0) << f.name << arranged.out << arranged.err;
        std::string out;
        // The text is picduet's standard input: out, two empty lines and out again. It reads the
        // arranged out.mid and leaves the out.asm that is read next.
        EXPECT_EQ(run_picduet(dir, "out\n\n\nout\n", out), 0) << f.name << out;
        table::TABLE table;
        std::string error;
        EXPECT_TRUE(table::read_table(file_text(dir + "/out.asm"), table, error)) << f.name << error;
        // The size picduet-arrange announces must be the size of the table picduet really writes,
        // counted here from the listing.
        EXPECT_NE(arranged.out.find("listing: " + std::to_string(table.operands.size()) + " table bytes"),
                  std::string::npos)
            << f.name << arranged.out;
        converted++;
    }
    // Guards against a loop that passes because hardly any file got as far as the conversion.
    EXPECT_GT(converted, 10);
}

TEST(Arrange, Format2TracksKeepTheirOwnTempo)
{
    // In format 2 each track is a tune of its own: track 1's tempo does not time track 0.
    std::vector<PLAYED> notes = {{96, 10, 60}};
    // Both tracks play a note at tick 96, one quarter note in. Track 0 has no tempo event and so
    // keeps MIDI's default of 500000 microseconds per quarter note, while track 1 sets 1000000.
    arrange::SONG song = song_of(smf::cat({smf::header(2, 2, 96), bands::track_of("", {{1, -1, notes}}),
                                           bands::track_of("", {{1, -1, notes}}, {{0, 1000000}})}));
    std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(arrange::micros(arrange::map_of(maps, 0), 96), 500000u);
    EXPECT_EQ(arrange::micros(arrange::map_of(maps, 1), 96), 1000000u);
    // In format 1 the same tempo event times every track.
    song.format = 1;
    // The maps depend on the format, so they must be built again once it has changed; track 0 now
    // follows the event in track 1.
    maps = arrange::track_maps(song);
    EXPECT_EQ(arrange::micros(arrange::map_of(maps, 0), 96), 1000000u);
}
