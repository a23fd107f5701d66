// picduet-arrange: the report, against midicsv's reading of the same files, as the guide
// shows it, and what it says of how picduet would take the original file.
#include "arrange_support.h"
#include "songs.h"
#include "text.h"

TEST(Arrange, ReportMatchesMidicsv)
{
    REQUIRE_TOOL("midicsv", "midicsv");
    std::string dir = temp_dir();
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        std::vector<TEMPO> tempos = {{0, 400000 + 1000 * seed}, {1000, 700000}, {5000 + seed, 350000}};
        std::vector<PART> a = {{1, int(rng() % 128), bands::line(rng, 0, 200, 96, 30, 90)},
                               {4, int(rng() % 128), bands::line(rng, 50, 90, 192, 40, 100)}};
        std::vector<PART> b = {bands::drums(0, 150, 48), {2, -1, bands::line(rng, 7, 60, 96, 20, 60)}};
        b[1].notes.push_back({7, 500, 64});  // a second note under the first: two at once
        Bytes file = smf::cat({smf::header(1, 3, 96), bands::track_of("Tempo", {}, tempos),
                               bands::track_of("Strings and more", a), bands::track_of("MIDI 01", b)});
        std::string mid = dir + "/r" + std::to_string(seed) + ".mid";
        ASSERT_TRUE(smf::write_file(mid, file));
        RESULT csv = run_program({"midicsv", mid, mid + ".csv"}, dir, "");
        ASSERT_EQ(csv.status, 0);
        RESULT r = run_arrange(dir, {mid});
        ASSERT_EQ(r.status, 0) << r.out << r.err;

        // midicsv's notes, programs and tempos; its tracks count from 1.
        std::map<std::pair<int, int>, std::vector<std::pair<long, int>>> notes;  // tick, pitch
        std::map<int, int> programs;
        std::vector<std::string> tempo_rows;
        std::istringstream lines(file_text(mid + ".csv"));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, ',');)
                f.push_back(x.substr(x.find_first_not_of(' ')));
            if (f[2] == "Note_on_c" && std::stoi(f[5]) > 0)
                notes[{std::stoi(f[0]) - 1, std::stoi(f[3]) + 1}].push_back({std::stol(f[1]), std::stoi(f[4])});
            if (f[2] == "Program_c")
                programs[std::stoi(f[3]) + 1] = std::stoi(f[4]);
            if (f[2] == "Tempo") {
                char row[64];
                std::snprintf(row, sizeof row, "%5d %8ld", std::stoi(f[0]) - 1, std::stol(f[1]));
                tempo_rows.push_back(std::string(row) + "|" + f[3]);
            }
        }

        // The report's table: one row per track and channel, in fixed columns.
        std::map<std::pair<int, int>, std::string> rows;
        std::istringstream report(r.out);
        std::vector<std::string> tempo_seen;
        static const std::regex tempo_row(R"(^(\s*\d+\s+\d+)\s+[0-9.]+\s+(\d+)\s+[0-9.]+$)");
        std::smatch m;
        for (std::string line; std::getline(report, line);) {
            if (line.size() > 90 && std::isdigit(static_cast<unsigned char>(line[4])))
                rows[{std::stoi(line.substr(0, 5)), std::stoi(line.substr(6, 2))}] = line;
            if (std::regex_match(line, m, tempo_row))
                tempo_seen.push_back(m[1].str() + "|" + m[2].str());
        }
        EXPECT_EQ(tempo_seen, tempo_rows) << r.out;
        EXPECT_EQ(rows.size(), notes.size()) << r.out;
        for (const auto &n : notes) {
            const std::string &row = rows[n.first];
            ASSERT_FALSE(row.empty()) << "track " << n.first.first << " channel " << n.first.second << "\n" << r.out;
            int channel = n.first.second;
            std::string instrument = row.substr(27, 23);
            instrument.erase(instrument.find_last_not_of(' ') + 1);
            EXPECT_EQ(instrument, channel == 10           ? std::string("drums")
                                  : programs.count(channel) ? std::string(arrange::gm_name(programs[channel]))
                                                            : std::string("(no program)"));
            int low = 127, high = 0;
            long outside = 0, first = n.second[0].first, last = 0;
            for (const auto &x : n.second) {
                low = std::min(low, x.second);
                high = std::max(high, x.second);
                outside += x.second < 36 || x.second > 83;
                first = std::min(first, x.first);
                last = std::max(last, x.first);
            }
            EXPECT_EQ(std::stol(row.substr(50, 7)), long(n.second.size())) << row;
            EXPECT_EQ(row.substr(58, 6), (table::note_name(low) + "      ").substr(0, 6)) << row;
            EXPECT_EQ(row.substr(65, 7), (table::note_name(high) + "       ").substr(0, 7)) << row;
            EXPECT_EQ(std::stol(row.substr(72, 8)), outside) << row;
            // Seconds through midicsv's tempo map, in floating point.
            auto secs = [&](long tick) {
                double s = 0, at = 0, tempo = 500000;
                for (const TEMPO &t : tempos) {
                    if (static_cast<long>(t.tick) >= tick)
                        break;
                    s += (t.tick - at) * tempo / 96e6;
                    at = t.tick;
                    tempo = t.tempo;
                }
                return s + (tick - at) * tempo / 96e6;
            };
            EXPECT_NEAR(std::stod(row.substr(85, 9)), secs(first), 0.051) << row;
            EXPECT_NEAR(std::stod(row.substr(94)), secs(last), 0.051) << row;
        }
        EXPECT_EQ(std::stoi(rows[{2, 2}].substr(80, 5)), 2) << "two notes at once";
    }
}

TEST(Arrange, TheGuideShowsTheSampleReportAndItsWorkflowWorks)
{
    // The report and output the guide shows are what the program prints on the sample, and the
    // workflow's steps, run as written from the top of the project, work.
    std::string dir = temp_dir();
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/examples"));
    ASSERT_TRUE(smf::write_file(dir + "/examples/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    std::string workflow = doc_block("arrange-workflow");
    RESULT report = run_arrange(dir, {"examples/demo.mid"});
    ASSERT_EQ(report.status, 0);
    EXPECT_EQ(doc_block("arrange-report"), report.out);
    EXPECT_NE(workflow.find("build/picduet-arrange examples/demo.mid\n"), std::string::npos);
    // --notes shows the part's first notes, then the same report.
    RESULT notes = run_arrange(dir, {"examples/demo.mid", "--notes", "2:2"});
    ASSERT_EQ(notes.status, 0);
    EXPECT_EQ(notes.out, doc_block("arrange-notes") + report.out);

    // The WAV step: where the build has the WAV writer, its output is the guide's, and the
    // WAV is the one picduet-preview writes below of picduet's listing.
    RESULT heard = run_arrange(dir, {"examples/demo.mid", "--wav", "demo-duet.wav"});
    EXPECT_NE(workflow.find("build/picduet-arrange examples/demo.mid --wav demo-duet.wav\n"), std::string::npos);
#ifdef PICDUET_WAV
    ASSERT_EQ(heard.status, 0) << heard.out << heard.err;
    EXPECT_EQ(doc_block("arrange-wav"), heard.out);
    Bytes wav = file_bytes(dir + "/demo-duet.wav");
    ASSERT_FALSE(wav.empty());
#else
    EXPECT_EQ(heard.status, 1) << "a build without libsndfile refuses --wav";
#endif

    RESULT arranged = run_arrange(dir, {"examples/demo.mid", "-o", "demo-duet.mid"});
    ASSERT_EQ(arranged.status, 0);
    EXPECT_EQ(doc_block("arrange-output"), arranged.out);
    EXPECT_NE(workflow.find("build/picduet-arrange examples/demo.mid -o demo-duet.mid\n"), std::string::npos);

    std::string out;
    ASSERT_EQ(run_picduet(dir, "demo-duet\n\n\ndemo-duet\n", out), 0) << out;
    EXPECT_NE(workflow.find("printf 'demo-duet\\n\\n\\ndemo-duet\\n' | build/picduet\n"), std::string::npos);
    table::TABLE table;
    std::string error;
    ASSERT_TRUE(table::read_table(file_text(dir + "/demo-duet.asm"), table, error)) << error;
    EXPECT_NE(arranged.out.find("listing: " + std::to_string(table.operands.size()) + " table bytes"),
              std::string::npos);

    EXPECT_NE(workflow.find("build/picduet-preview demo-duet.asm\n"), std::string::npos);
    const std::string player_step = "build/picduet-player demo-duet.asm --chip 16f628a -o demo-duet.hex\n";
    EXPECT_NE(workflow.find(player_step), std::string::npos);
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "picduet-preview is not built (libsndfile missing)";
    std::vector<std::string> preview = built(PREVIEW_BIN);
    preview.push_back("demo-duet.asm");
    EXPECT_EQ(run_program(preview, dir, "").status, 0);
#ifdef PICDUET_WAV
    EXPECT_EQ(file_bytes(dir + "/demo-duet.wav"), wav) << "picduet-preview wrote the same WAV again";
#endif

    std::vector<std::string> player = built(PLAYER_BIN);
    for (const char *arg : {"demo-duet.asm", "--chip", "16f628a", "-o", "demo-duet.hex"})
        player.push_back(arg);
    RESULT hex = run_program(player, dir, "");
    EXPECT_EQ(hex.status, 0) << hex.out;
    EXPECT_EQ(hex.out.rfind("16f628a: ", 0), 0u) << hex.out;
    EXPECT_TRUE(exists(dir + "/demo-duet.hex"));
}

TEST(Arrange, TheDriftReportedIsPicduetsOwn)
{
    // One tempo, so picduet's listing loses only what each delay's cut to whole steps loses:
    // the report's figure is the real time of the last note stop (midicsv's tick, one tempo)
    // less the time of the listing's last line. Notes 5 ticks apart (26.04 ms) lose 2.04 ms
    // each: the listing plays 8 % fast, which one hears. The sample's 1.7 % one does not.
    REQUIRE_TOOL("midicsv", "midicsv");
    std::string dir = temp_dir();
    Bytes fast, slow;
    // 200 delays of 5 ticks end at tick 1000, which is 5.208 s. A delay of 26.04 ms cut to 3 steps
    // of 8 ms makes 24 ms, so the listing takes 4.8 s: it ends 0.408 s early, 7.8 % of the real
    // time, which the report rounds to 8.
    for (int i = 0; i < 100; i++) {
        smf::note_on(fast, 5, 0, 60 + i % 12);
        smf::note_off(fast, 5, 0, 60 + i % 12);
    }
    smf::end_of_track(fast);
    ASSERT_TRUE(smf::write_file(dir + "/fast.mid", smf::cat({smf::header(0, 1, 96), smf::track(fast)})));
    RESULT report = run_arrange(dir, {"fast.mid"});
    static const std::regex drift(R"(by the last note its listing is ([0-9.]+) s ahead of the real time, so it plays ([0-9]+) % too fast)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report.out, m, drift)) << report.out;
    // picduet converts the original file here, not an arranged one, because the drift reported is
    // that of the original.
    table::TABLE table = convert(dir, "fast", "\n\n");
    ASSERT_EQ(run_program({"midicsv", "fast.mid", "fast.csv"}, dir, "").status, 0);
    long last = 0;
    std::istringstream lines(file_text(dir + "/fast.csv"));
    // The tick is the second field: stol skips the space after the first comma and stops at the
    // next one. Taking the largest makes the result independent of the order of the rows.
    for (std::string line; std::getline(lines, line);)
        if (line.find("Note_off_c") != std::string::npos)
            last = std::max(last, std::stol(line.substr(line.find(',') + 1)));
    // The listing counts its duration in steps of 8 ms.
    double real = last * 500000.0 / 96 / 1e6, listed = table.duration * 0.008;
    EXPECT_NEAR(std::stod(m[1]), real - listed, 0.051) << "real " << real << " listed " << listed;
    EXPECT_EQ(std::stoi(m[2]), std::lround(100 * (real - listed) / real));
    ASSERT_TRUE(smf::write_file(dir + "/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    EXPECT_EQ(run_arrange(dir, {"demo.mid"}).out.find("by the last note"), std::string::npos);
}

TEST(Arrange, TheReportSaysWhyTheOriginalConvertsBadly)
{
    // Track 1 holds a melody with chords and notes above B6, and drums; the tempo changes.
    std::string dir = temp_dir();
    // Keys 60 and 64 start together at tick 0, where the first drum joins them and makes three
    // notes at once. Key 90 is the one note above 83, the top of picduet's range.
    std::vector<PLAYED> melody = {{0, 90, 60}, {0, 90, 64}, {96, 90, 90}, {192, 90, 62}};
    Bytes file = smf::cat({smf::header(1, 2, 96), bands::track_of("", {}, {{0, 500000}, {96, 400000}}),
                           bands::track_of("Lead", {{1, 0, melody}, bands::drums(0, 4, 48)})});
    ASSERT_TRUE(smf::write_file(dir + "/bad.mid", file));
    // Channel 0 means every channel but the drums to picduet-arrange, while picduet's own channel
    // 0 takes the drums as well. The report has to point out that difference.
    RESULT r = run_arrange(dir, {"bad.mid", "--voice1", "1:0", "--voice2", "none"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Neighbouring strings without a comma between them join into one, so the first entry covers
    // two lines of the report that must follow each other.
    const char *lines[] = {
        // The silent voice takes track 0, which holds no note: a reply inside the range asked.
        "with these voices: replies 1, 0, 0, 1 (track and channel for PIC channel #1, then #2).\n"
        "It cannot convert them well:\n",
        "  - the tempo changes under the notes; picduet plays the whole tune at the last tempo it reads, 400000\n",
        "  - voice 1: picduet's channel 0 takes the drums of track 1 too\n",
        "  - voice 1: 1 note lies outside C3 to B6, and picduet drops it\n",
        "  - voice 1: up to 3 notes sound at once; picduet keeps the note that comes first in the file",
        "  voice 2: none (as chosen)\n",
    };
    for (const char *line : lines)
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    // A tempo set once a few ticks in, before the first note, changes nothing under the notes.
    std::vector<PLAYED> late = {{10, 90, 60}, {110, 90, 62}};
    // The tempo event is at tick 5 and the first note at tick 10, so all the notes run at 400000.
    ASSERT_TRUE(smf::write_file(dir + "/late.mid", smf::cat({smf::header(0, 1, 96),
                                                             bands::track_of("", {{1, 0, late}}, {{5, 400000}})})));
    r = run_arrange(dir, {"late.mid"});
    EXPECT_EQ(r.out.find("the tempo changes"), std::string::npos) << r.out;
    // The event is still counted, though it gives no cause for a warning.
    EXPECT_NE(r.out.find("Tempo events: 1"), std::string::npos) << r.out;
}

TEST(Arrange, TheReportSaysWhatToDoNext)
{
    std::string dir = temp_dir();
    ASSERT_TRUE(smf::write_file(dir + "/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    Bytes drums;
    for (int i = 0; i < 8; i++) {
        // note_on counts channels from 0, so 9 here is the channel 10 in the messages below.
        smf::note_on(drums, 24, 9, 36 + i % 3);
        smf::note_off(drums, 24, 9, 36 + i % 3);
    }
    smf::end_of_track(drums);
    ASSERT_TRUE(smf::write_file(dir + "/drums.mid", smf::cat({smf::header(0, 1, 96), smf::track(drums)})));
    // Three-note chords on every beat, and a sysex that makes the file too large for picduet.
    Bytes chords = {0x00, 0xF0};
    // A sysex carries its length as a variable-length number, then its data, whose bytes must be
    // below 80 hex. These 300000 alone take the file past picduet's limit of 262144.
    smf::var_len(chords, 300000);
    chords.resize(chords.size() + 300000, 0x11);
    for (int i = 0; i < 40; i++) {
        // Only the first note of a chord has a delay, 96 ticks before it starts and 90 before it
        // stops, so the three begin and end together. Adding i % 5 moves the chord, so that
        // neighbouring ones differ.
        for (int n : {60, 64, 67})
            smf::note_on(chords, n == 60 ? 96 : 0, 0, n + i % 5);
        for (int n : {60, 64, 67})
            smf::note_off(chords, n == 60 ? 90 : 0, 0, n + i % 5);
    }
    smf::end_of_track(chords);
    Bytes large = smf::cat({smf::header(0, 1, 96), smf::track(chords)});
    ASSERT_TRUE(smf::write_file(dir + "/large.mid", large));
    // These runs have no -o and end with status 0 even when there is nothing to arrange, because
    // the report itself succeeded. The last case also shows that --fit takes a chip's name in
    // capitals with PIC in front.
    struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"demo.mid", "--from", "100"}, "\nNo note of the voices starts inside the window: choose another --from and --to.\n"},
        {{"drums.mid"},
         "\nNothing to arrange: the file holds no notes outside the drums; to take the drums as notes, choose them: "
         "--voice1 0:10.\n"},
        {{"drums.mid", "--voice1", "0:10"},
         "  voice 1: track 0 channel 10, drums, which picduet plays as notes of their key numbers (as chosen)\n"},
        {{"large.mid"}, "  - the file is " + std::to_string(large.size()) +
                            " bytes, and picduet refuses files of 262144 bytes or more (\"Input buffer overflow\"); "
                            "the arranged file (-o) converts\n"},
        {{"demo.mid", "--fit", "PIC16F628A"}, "voice 1: track 1 channel 1, 32 notes\n"},
    };
    for (const auto &c : cases) {
        RESULT r = run_arrange(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.line << "\n" << r.out;
    }
    // With an output asked for, the same lack of notes is an error: status 1 and a single line.
    RESULT r = run_arrange(dir, {"drums.mid", "-o", "out.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-arrange: drums.mid: no notes to arrange: the file holds none outside the drums (take "
                     "the drums as notes with --voice1 0:10)\n");

    // Cut to fit, every count is of the part's notes kept, dropped as chord notes or left out:
    // together they are the part's 120 notes.
    r = run_arrange(dir, {"large.mid", "--fit", "60", "-o", "out.mid"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    static const std::regex voice(R"(voice 1: track 0 channel 1, ([0-9]+) notes, ([0-9]+) chord notes dropped, cut at [0-9.]+ s \(([0-9]+) left out\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, voice)) << r.out;
    // Each chord kept accounts for three notes, one played and two dropped, and the rest falls
    // after the cut: 10 chords kept would give 10 + 20 + 90 = 120.
    EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]) + std::stoi(m[3]), 120) << r.out;
    EXPECT_EQ(std::stoi(m[2]), 2 * std::stoi(m[1])) << "two chord notes dropped for each note kept";
    std::string out;
    // picduet refuses large.mid for its size but has to accept the arrangement made from it.
    EXPECT_EQ(run_picduet(dir, "out\n\n\nout\n", out), 0) << "the arranged file converts";
}

namespace {

// A labelled song's file again after its parts were changed: format 1, a track for each
// part's track number, the tempo map in track 0.
Bytes rebuilt(const songs::SONG &s)
{
    int tracks = 1;
    for (const songs::PART &p : s.parts)
        tracks = std::max(tracks, p.track + 1);
    Bytes file = smf::header(1, std::uint16_t(tracks), std::uint16_t(s.division));
    for (int t = 0; t < tracks; t++) {
        std::vector<PART> band;
        for (const songs::PART &p : s.parts)
            if (p.track == t) {
                PART b{p.channel, p.program, {}};
                for (const songs::NOTE &n : p.notes)
                    b.notes.push_back({n.tick, n.length, n.pitch});
                band.push_back(b);
            }
        file = smf::cat({file, bands::track_of("Track " + std::to_string(t), band,
                                               t == 0 ? s.tempos : std::vector<TEMPO>{})});
    }
    return file;
}

songs::RECIPE plain_song()
{
    songs::RECIPE r;
    r.family = "case";
    r.form = "AABA";
    r.others = {"block", "bass"};
    return r;
}

std::string part_of(const songs::SONG &s, const char *kind)
{
    for (const songs::PART &p : s.parts)
        if (p.kind == kind)
            return std::to_string(p.track) + ":" + std::to_string(p.channel);
    return "";
}

}  // namespace

// The report says for each suggested voice how sure it is; where the choice is weak, why and
// the exact option of the next best choice, which the report then takes as chosen.
TEST(Arrange, TheReportSaysHowSureEachVoiceIs)
{
    std::string dir = temp_dir();
    // Sure: a tune over chords, a counter-line and a bass.
    songs::RECIPE counter_line = plain_song();
    counter_line.others = {"counter", "block", "bass"};
    songs::SONG sure = songs::compose(counter_line, 3);
    ASSERT_TRUE(smf::write_file(dir + "/sure.mid", sure.file));
    RESULT r = run_arrange(dir, {"sure.mid"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\\(suggested\\)\n    sure: the next best, --voice1 [0-9]+:[0-9]+, "
                                                    "comes to [0-9]+ % of it\n  voice 2:")))
        << r.out;

    // Two tunes at once around one pitch: either could be voice 1.
    songs::SONG two = songs::compose(plain_song(), 19);
    songs::PART second = songs::compose(plain_song(), 119).parts[0];
    ASSERT_EQ(second.kind, "melody");
    auto median = [](const songs::PART &p) {
        std::vector<int> pitches;
        for (const songs::NOTE &n : p.notes)
            pitches.push_back(n.pitch);
        std::sort(pitches.begin(), pitches.end());
        return pitches[pitches.size() / 2];
    };
    int move = median(two.parts[0]) - median(second);
    for (songs::NOTE &n : second.notes)
        n.pitch += move;
    second.track = 0;
    second.channel = 16;
    two.parts.push_back(second);
    ASSERT_TRUE(smf::write_file(dir + "/two.mid", rebuilt(two)));
    r = run_arrange(dir, {"two.mid"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\\(suggested\\)\n    not sure: two parts are close, the next best "
                                                       "coming to ([0-9]+) % of it: try --voice1 ([0-9]+:[0-9]+)\n")))
        << r.out;
    EXPECT_GE(std::stoi(m[1]), 80);
    std::string tunes[2] = {part_of(two, "melody"), "0:16"};
    std::string next = m[2];
    EXPECT_TRUE(next == tunes[0] || next == tunes[1]) << r.out;
    RESULT tried = run_arrange(dir, {"two.mid", "--voice1", next});
    ASSERT_EQ(tried.status, 0) << tried.err;
    EXPECT_NE(tried.out.find(" (as chosen)\n    suggested: "), std::string::npos) << tried.out;

    // No part moves much: chords and a pedal only.
    songs::RECIPE still = plain_song();
    still.others = {"pad", "pedal"};
    songs::SONG pads = songs::compose(still, 6);
    pads.parts.erase(pads.parts.begin());  // no tune
    ASSERT_TRUE(smf::write_file(dir + "/pads.mid", rebuilt(pads)));
    r = run_arrange(dir, {"pads.mid"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(", the liveliest part through "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(suggested)\n    not sure: no part moves much: try --voice1 "), std::string::npos) << r.out;

    // A melodic part that enters late, under the tune, is left out: the report names it and
    // the option that adds it.
    songs::RECIPE late = plain_song();
    late.form = "AABBAB";
    late.others = {"counter", "block", "bass"};
    songs::SONG counter = songs::compose(late, 7);
    std::uint32_t from = 0;
    for (songs::PART &p : counter.parts)
        for (const songs::NOTE &n : p.notes)
            from = std::max(from, n.tick / 2);  // half way
    for (songs::PART &p : counter.parts)
        if (p.kind == "counter")
            p.notes.erase(std::remove_if(p.notes.begin(), p.notes.end(),
                                         [&](const songs::NOTE &n) { return n.tick < from; }),
                          p.notes.end());
    ASSERT_TRUE(smf::write_file(dir + "/late.mid", rebuilt(counter)));
    r = run_arrange(dir, {"late.mid"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tune = part_of(counter, "melody"), entering = part_of(counter, "counter");
    std::string track = entering.substr(0, entering.find(':')), channel = entering.substr(entering.find(':') + 1);
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\\(suggested\\)\n    not sure: a melodic part that enters late is left out \\(track " + track +
                          " channel " + channel + ", from [0-9.]+ s\\): try --voice1 " + tune + "," + entering + "\n")))
        << r.out;
}

// Where voice 2 lies above voice 1, the report says how often, and the octave shift that keeps
// it below; with that shift, it says nothing.
TEST(Arrange, TheReportSaysWhereTheVoicesCross)
{
    std::string dir = temp_dir();
    songs::RECIPE r = plain_song();
    r.melody_low = 55;
    songs::SONG s = songs::compose(r, 8);
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", s.file));
    RESULT plain = run_arrange(dir, {"song.mid"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("Voice 2 lies above voice 1"), std::string::npos) << plain.out;
    RESULT up = run_arrange(dir, {"song.mid", "--shift2", "3"});
    ASSERT_EQ(up.status, 0) << up.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(up.out, m, std::regex("\nVoice 2 lies above voice 1 at ([0-9]+) % of its notes \\(shifted "
                                                        "up 3 octaves\\): --shift2 ([0-2]) keeps it below at ([0-9]+) % "
                                                        "of them\\.\nOn the chips")))
        << up.out;
    EXPECT_GE(std::stoi(m[1]), 10);
    EXPECT_GT(std::stoi(m[3]), 90);
    RESULT kept = run_arrange(dir, {"song.mid", "--shift2", m[2].str()});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.out.find("Voice 2 lies above voice 1"), std::string::npos) << kept.out;
}

// --notes shows the first notes of each part named, chords on one line, with their times
// through the tempo map; a part without notes is an option error.
TEST(Arrange, NotesShowsThePartsFirstNotes)
{
    std::string dir = temp_dir();
    std::vector<PART> parts = {{2, -1, {{0, 90, 60}, {0, 90, 64}, {96, 90, 62}, {192, 380, 84}}}};
    for (std::uint32_t i = 0; i < 20; i++)
        parts[0].notes.push_back({384 + 48 * i, 40, 48 + int(i)});
    Bytes file = smf::cat({smf::header(1, 2, 96), bands::track_of("Tempo", {}, {{0, 500000}, {192, 1000000}}),
                           bands::track_of("Lead", parts)});
    ASSERT_TRUE(smf::write_file(dir + "/notes.mid", file));
    RESULT r = run_arrange(dir, {"notes.mid", "--notes", "1:2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = "The first notes of track 1 channel 2 \"Lead\" (24 in all):\n"
                           "  time s  notes\n"
                           "   0.000  C5 E5\n"
                           "   0.500  D5\n"
                           "   1.000  C7\n";
    for (int i = 0; i < 13; i++)  // after tick 192 a quarter lasts 1 s: an eighth 0.5 s
        expected += text::format("%8s  %s\n", text::seconds(3000000 + 500000 * std::uint64_t(i), 3).c_str(),
                                 table::note_name(48 + i).c_str());
    expected += "  ...\n\n";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_NE(r.out.find("\nVoices:\n"), std::string::npos) << "the report follows";
    RESULT bad = run_arrange(dir, {"notes.mid", "--notes", "1:3"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "picduet-arrange: --notes 1:3: track 1 holds no notes on channel 3 (the report lists the tracks "
                       "and channels that do)\n" +
                           std::string(arrange::USAGE) + "\n");
}
