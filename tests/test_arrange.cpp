// picduet-arrange: the report against midicsv, the round trip arrange, picduet, preview on
// long tunes with tempo changes, chords, strums, drums and notes out of range, the listing
// size and the cuts, the suggestion, the arranging rules, and bad input and options.
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "arrange.h"
#include "chips.h"
#include "fixtures.h"
#include "support.h"
#include "table.h"
#include "bands.h"

using bands::PART;
using bands::PLAYED;
using bands::TEMPO;

namespace {

// Runs the arranger and normalises both of its streams through console_text, so that the tests can
// compare its messages with LF line ends on any system. The input is an empty string and not
// nullptr: the program gets a standard input that ends at once, where nullptr would start it with
// standard input closed.
RESULT run_arrange(const std::string &dir, const std::vector<std::string> &args)
{
    // In a cross build this holds the emulator's words as well as the program, so the options have
    // to be appended after whatever built gives.
    std::vector<std::string> argv = built(ARRANGE_BIN);
    argv.insert(argv.end(), args.begin(), args.end());
    RESULT r = run_program(argv, dir, "");
    r.out = console_text(r.out);
    r.err = console_text(r.err);
    return r;
}

// The step nearest a tick's real time, straight from the tempo map's definition: the sum of
// ticks times tempo over the segments, over the division, in 8000 us steps, halves up.
std::uint64_t exact_step(const std::vector<TEMPO> &tempos, std::uint64_t division, std::uint64_t tick,
                         std::uint64_t origin_us = 0)
{
    // The sum stays in microseconds times the division, so nothing is rounded before the one
    // division at the end. The tempo starts at 500000, the MIDI default, which holds until the
    // first tempo event.
    std::uint64_t sum = 0, at = 0, tempo = 500000;  // sum: us times division
    for (const TEMPO &t : tempos) {
        // A tempo that begins at the tick itself or later adds nothing to the time before it. The
        // list must be in tick order, since the loop stops at the first such entry.
        if (t.tick >= tick)
            break;
        sum += (t.tick - at) * tempo;
        at = t.tick;
        tempo = t.tempo;
    }
    sum += (tick - at) * tempo;
    // Half a step, 4000 us, is added before the cut to whole steps. With division 96 and tempo
    // 500000, tick 1 is 5208 us: (500000 + 384000) / 768000 gives step 1. The arithmetic is
    // unsigned, so origin_us must not lie after the tick's time.
    return (sum - origin_us * division + 4000 * division) / (8000 * division);
}

// Moves a pitch by whole octaves into 36 to 83, the C3 to B6 the player can sound, keeping its
// note name: 20 becomes 44 and 90 becomes 78. The range is four octaves wide, so a step of 12
// cannot jump over it.
int fold(int pitch)
{
    while (pitch < 36)
        pitch += 12;
    while (pitch > 83)
        pitch -= 12;
    return pitch;
}

// One sounding note, in the form that both heard and expected produce, so that a listing and its
// source can be compared with a plain vector equality.
struct HEARD {
    // In heard, a stop of 0 marks a note that is still open. Should the listing end without
    // closing it, the 0 stays and the comparison with expected fails.
    unsigned long start, stop;  // steps
    int pitch;
    bool operator==(const HEARD &o) const { return start == o.start && stop == o.stop && pitch == o.pitch; }
};

// googletest finds this by the argument's namespace and prints notes as {start-stop pitch} when
// two lists differ, instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const HEARD &h)
{
    return os << "{" << h.start << "-" << h.stop << " " << h.pitch << "}";
}

// The notes of one PIC channel as the listing plays them: each from its start to the next
// event of its channel.
std::vector<HEARD> heard(const listing::TABLE &table, int channel)
{
    std::vector<HEARD> out;
    for (const listing::EVENT &e : table.events) {
        if (e.channel != channel)
            continue;
        // Whatever comes next on the channel, a note or a rest, ends the open note. A note that
        // has its stop already is left alone, so a second rest in a row does not lengthen it.
        if (!out.empty() && out.back().stop == 0)
            out.back().stop = e.time;
        // A negative note is a rest: it has closed the note before it and opens none.
        if (e.note >= 0)
            out.push_back({e.time, 0, e.note});
    }
    return out;
}

// What one voice must sound like: the chosen notes, each from the step nearest its real start
// to the step nearest its real stop, one step at least, ended by the next note.
std::vector<HEARD> expected(const std::vector<PLAYED> &notes, const std::vector<TEMPO> &tempos, int division,
                            int shift)
{
    // Works from the tune's own ticks and tempos by way of exact_step, not through the arranger's
    // code, so an error in the arranger's time map cannot hide in the expected values too.
    std::vector<HEARD> out;
    for (const PLAYED &n : notes) {
        unsigned long start = exact_step(tempos, division, n.tick);
        // Start and stop are rounded separately, so a very short note can have both on one step.
        // The stop is then moved to start + 1, as a note of no length would not be heard.
        unsigned long stop = static_cast<unsigned long>(
            std::max<std::uint64_t>(exact_step(tempos, division, n.tick + n.length), start + 1));
        // A voice holds one note at a time, so an overlapping note is cut at the next start. A gap
        // is kept, because the smaller of the two times wins. This needs the notes in order of
        // their ticks.
        if (!out.empty())
            out.back().stop = std::min(out.back().stop, start);
        // The shift by octaves comes first and the fold after it, so a shifted note that still
        // lies outside the range is brought in.
        out.push_back({start, stop, fold(n.pitch + 12 * shift)});
    }
    return out;
}

// Converts dir/mid.mid with the real converter and reads dir/out.asm back. replies_between answers
// the questions between the two file names: two lines for an arranged file, which is format 0, and
// four for a format 1 file, a track and a channel for each PIC channel. Each call overwrites the
// listing of the one before.
listing::TABLE convert(const std::string &dir, const std::string &mid, const char *replies_between)
{
    std::string out, replies = mid + "\n" + replies_between + "out\n";
    // These are EXPECT and not ASSERT because an ASSERT can stand only in a function that returns
    // void. After a failure the caller goes on with whatever the table holds, perhaps nothing.
    EXPECT_EQ(run_picduet(dir, replies.c_str(), out), 0) << out;
    listing::TABLE table;
    std::string error;
    EXPECT_TRUE(listing::read_table(file_text(dir + "/out.asm"), table, error)) << error;
    return table;
}

// A several-minute tune: a conductor track of tempo changes; track 1 holds the melody on
// channel 1 with chords and strums under it on channels 1 and 2, notes above B6, and drums;
// track 2 the bass on channel 3, partly below C3.
struct LONG_TUNE {
    // The file holds more than the two lines beside it: chords, strums and drums are mixed in.
    // melody and bass are what must be left once the arranger has picked one note at a time.
    Bytes file;
    std::vector<TEMPO> tempos;
    std::vector<PLAYED> melody, bass;
};

// Builds the tune from the seed alone. The calls share one generator, so changing their order or
// number changes the notes that follow, and with them the tune each seed stands for.
LONG_TUNE long_tune(unsigned seed)
{
    std::mt19937 rng(seed);
    LONG_TUNE t;
    const std::uint32_t tempos[] = {500000, 652173, 428571, 600001, 833333, 545454};
    // A change every 7680 ticks is one every 16 quarter notes at division 480. The last of the 24
    // comes at tick 176640, and the six tempos take turns.
    for (std::uint32_t i = 0; i < 24; i++)
        t.tempos.push_back({i * 7680, tempos[i % 6]});
    // The melody's range reaches to 90, above B6 at 83, and the bass's range begins at 26, below
    // C3 at 36, so both lines give the fold work to do.
    t.melody = bands::line(rng, 0, 700, 240, 55, 90);
    t.bass = bands::line(rng, 120, 300, 480, 26, 50);
    std::vector<PLAYED> chords = bands::under(rng, t.melody, 3, 9);
    std::vector<PLAYED> low, high;
    // Each note under the melody goes by chance to channel 1, beside the melody, or to channel 2.
    // Picking channel 1 alone therefore still meets chords, and picking the whole track meets more
    // of them.
    for (const PLAYED &c : chords)
        (rng() % 2 ? low : high).push_back(c);
    // The second value is the part's program, and -1 gives it none. The melody part is a copy, so
    // the chord notes appended to it below do not reach t.melody, which stays the expected line.
    PART melody{1, 73, t.melody}, chords1{1, -1, high}, chords2{2, 0, low};
    melody.notes.insert(melody.notes.end(), chords1.notes.begin(), chords1.notes.end());
    std::uint32_t end = t.melody.back().tick;
    t.file = smf::cat({smf::header(1, 3, 480), bands::track_of("Conductor", {}, t.tempos),
                       bands::track_of("Lead", {melody, chords2, bands::drums(0, int(end / 120), 120)}),
                       bands::track_of("Bass", {{3, 33, t.bass}})});
    return t;
}

}  // namespace

// Follows one tune through the whole chain. The arranger picks two lines and writes a file,
// picduet turns that into a listing, and the listing's notes must equal those that expected works
// out from the source's tempo map. A last conversion without the arranger shows that the
// comparison can fail.
TEST(Arrange, RoundTripThroughPicduetAndPreviewKeepsRealTime)
{
    std::string dir = temp_dir();
    LONG_TUNE t = long_tune(7);
    ASSERT_TRUE(smf::write_file(dir + "/long.mid", t.file));
    // Channel 0 takes every channel of track 1 except the drums, so the chords of channels 1 and 2
    // compete with the melody and must lose. Shifts fixed at 0 leave the notes out of range to be
    // folded, just as expected folds them.
    RESULT r = run_arrange(dir, {"long.mid", "-o", "duet", "--voice1", "1:0", "--voice2", "2:3", "--shift1", "0",
                                 "--shift2", "0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    listing::TABLE table = convert(dir, "duet", "\n\n");

    std::vector<HEARD> melody = expected(t.melody, t.tempos, 480, 0), bass = expected(t.bass, t.tempos, 480, 0);
    // A step is 8 ms, so 125 steps make a second and the last melody note must start after 200 s.
    EXPECT_GT(melody.back().start, 200u * 125) << "the tune lasts minutes";
    EXPECT_EQ(heard(table, 1), melody);
    EXPECT_EQ(heard(table, 2), bass);

    // Every event of the arranged file became one line: the counts and the size picduet-arrange
    // printed are the listing's.
    EXPECT_NE(r.out.find("listing: " + std::to_string(table.operands.size()) + " table bytes, " +
                         std::to_string(table.events.size()) + " event lines"),
              std::string::npos)
        << r.out;
    // Each note gives exactly two lines, its start and its stop. A dropped stop or an added
    // bridging line would show here, even where heard gives the same notes.
    EXPECT_EQ(table.events.size(), 2 * (melody.size() + bass.size()));

    // The preview reads it the same way.
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "picduet-preview is not built (libsndfile missing)";
    // Reached only when the preview was built. The skip above ends the test, so the direct
    // conversion further down is not checked in that case either.
    std::vector<std::string> preview = built(PREVIEW_BIN);
    preview.push_back("out.asm");
    RESULT p = run_program(preview, dir, "");
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("channel 1: " + std::to_string(melody.size()) + " note starts"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("channel 2: " + std::to_string(bass.size()) + " note starts"), std::string::npos) << p.out;

    // Converted directly, the same voices play at the last tempo only and drift: the check
    // above would fail on them.
    listing::TABLE direct = convert(dir, "long", "1\n1\n2\n3\n");
    // The replies pick track 1 channel 1 and track 2 channel 3, the places of the melody and the
    // bass in the source file.
    std::vector<HEARD> played = heard(direct, 1);
    ASSERT_FALSE(played.empty());
    // 100 steps are 0.8 s, far beyond what rounding to the step grid can explain.
    EXPECT_GT(std::abs(long(played.back().start) - long(melody.back().start)), 100);
}

// Compares the arranger's report with an independent reader of MIDI files. Notes, programs and
// tempos are gathered from midicsv's rows, the report is cut up by its fixed columns, and the two
// are matched by track and channel.
TEST(Arrange, ReportMatchesMidicsv)
{
    REQUIRE_TOOL("midicsv", "midicsv");
    std::string dir = temp_dir();
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        // The seed moves the first tempo and the tick of the last one, so each of the three files
        // has its own times. For seed 1 they are 401000 from tick 0, 700000 from tick 1000 and
        // 350000 from tick 5001.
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
            // A plain split at commas is enough because the track names used here hold none. The
            // fields come as track, time, type and then the type's own values, each after the
            // first with a blank before it that is dropped.
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, ',');)
                f.push_back(x.substr(x.find_first_not_of(' ')));
            // A note-on with velocity 0 is a note's end in MIDI and is not counted. midicsv counts
            // tracks from 1 and channels from 0, while the report counts tracks from 0 and
            // channels from 1, hence the -1 and the +1.
            if (f[2] == "Note_on_c" && std::stoi(f[5]) > 0)
                notes[{std::stoi(f[0]) - 1, std::stoi(f[3]) + 1}].push_back({std::stol(f[1]), std::stoi(f[4])});
            // Keyed by channel alone, which is enough here because no channel appears in two
            // tracks. A later program of the same channel would replace an earlier one.
            if (f[2] == "Program_c")
                programs[std::stoi(f[3]) + 1] = std::stoi(f[4]);
            if (f[2] == "Tempo") {
                char row[64];
                // Padded to the same widths as the report's tempo rows, so that the two lists can
                // be compared as text, order included.
                std::snprintf(row, sizeof row, "%5d %8ld", std::stoi(f[0]) - 1, std::stol(f[1]));
                tempo_rows.push_back(std::string(row) + "|" + f[3]);
            }
        }

        // The report's table: one row per track and channel, in fixed columns.
        std::map<std::pair<int, int>, std::string> rows;
        std::istringstream report(r.out);
        std::vector<std::string> tempo_seen;
        // The first group takes track and tick with their padding, the second the tempo in
        // microseconds. The figures between and after them must be numbers but are not compared.
        static const std::regex tempo_row(R"(^(\s*\d+\s+\d+)\s+[0-9.]+\s+(\d+)\s+[0-9.]+$)");
        std::smatch m;
        for (std::string line; std::getline(report, line);) {
            // A row of the table is told by its length and by a digit at index 4, the last place
            // of the five-column track number. The channel stands in the two columns from index 6.
            if (line.size() > 90 && std::isdigit(static_cast<unsigned char>(line[4])))
                rows[{std::stoi(line.substr(0, 5)), std::stoi(line.substr(6, 2))}] = line;
            if (std::regex_match(line, m, tempo_row))
                tempo_seen.push_back(m[1].str() + "|" + m[2].str());
        }
        EXPECT_EQ(tempo_seen, tempo_rows) << r.out;
        // The loop below looks up just the pairs that midicsv found, so a row too many in the
        // report can be noticed only by this count.
        EXPECT_EQ(rows.size(), notes.size()) << r.out;
        for (const auto &n : notes) {
            // Indexing the map adds an empty string for a missing row. The assertion after it then
            // stops the test before substr is called with positions past the end.
            const std::string &row = rows[n.first];
            ASSERT_FALSE(row.empty()) << "track " << n.first.first << " channel " << n.first.second << "\n" << r.out;
            int channel = n.first.second;
            // The instrument's name fills 23 columns and its padding is cut off. Channel 10 is
            // drums whatever program it has; the others show their program's name, or that they
            // have none.
            std::string instrument = row.substr(27, 23);
            instrument.erase(instrument.find_last_not_of(' ') + 1);
            EXPECT_EQ(instrument, channel == 10           ? std::string("drums")
                                  : programs.count(channel) ? std::string(arrange::gm_name(programs[channel]))
                                                            : std::string("(no program)"));
            // Both limits start at the far end of the MIDI range, so the first note replaces them.
            // first is taken from a real note, since 0 would be a valid tick.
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
            // The expected name is padded with blanks and cut to the column's width, so the
            // comparison also covers the alignment.
            EXPECT_EQ(row.substr(58, 6), (listing::note_name(low) + "      ").substr(0, 6)) << row;
            EXPECT_EQ(row.substr(65, 7), (listing::note_name(high) + "       ").substr(0, 7)) << row;
            EXPECT_EQ(std::stol(row.substr(72, 8)), outside) << row;
            // Seconds through midicsv's tempo map, in floating point.
            auto secs = [&](long tick) {
                // 96e6 is the division times the microseconds in a second. For seed 1, tick 1000
                // lies at 1000 * 401000 / 96e6 = 4.177 s. The loop stops at tempos from the tick
                // on, as exact_step does, but works apart from it.
                double s = 0, at = 0, tempo = 500000;
                for (const TEMPO &t : tempos) {
                    if (t.tick >= tick)
                        break;
                    s += (t.tick - at) * tempo / 96e6;
                    at = t.tick;
                    tempo = t.tempo;
                }
                return s + (tick - at) * tempo / 96e6;
            };
            // The tolerance is a little over half of a tenth, enough for a figure rounded to
            // tenths of a second. The second figure is the start of the last note, not its end, as
            // just note-ons were gathered.
            EXPECT_NEAR(std::stod(row.substr(85, 9)), secs(first), 0.051) << row;
            EXPECT_NEAR(std::stod(row.substr(94)), secs(last), 0.051) << row;
        }
        // Track 2 channel 2 is the part that got the extra note of 500 ticks at tick 7, so the
        // count of notes at once must be exactly 2.
        EXPECT_EQ(std::stoi(rows[{2, 2}].substr(80, 5)), 2) << "two notes at once";
    }
}

// Checks --fit from both sides: the cut listing must keep to the limit, and it must come close to
// it, or cutting far too much would pass as well.
TEST(Arrange, FitCutsAtANoteBoundaryToTheSizeGiven)
{
    std::string dir = temp_dir();
    LONG_TUNE t = long_tune(11);
    ASSERT_TRUE(smf::write_file(dir + "/long.mid", t.file));
    // Arranges the tune with the options given, converts the result and checks that the size
    // printed is the listing's real size. It returns the table and the printed text together,
    // since the callers compare both. fit.mid and out.asm are overwritten at each call.
    auto size_of = [&](const std::vector<std::string> &fit) {
        std::vector<std::string> args = {"long.mid", "-o", "fit.mid", "--voice1", "1:1", "--voice2", "2:3"};
        args.insert(args.end(), fit.begin(), fit.end());
        RESULT r = run_arrange(dir, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        listing::TABLE table = convert(dir, "fit", "\n\n");
        EXPECT_NE(r.out.find("listing: " + std::to_string(table.operands.size()) + " table bytes, " +
                             std::to_string(table.events.size()) + " event lines"),
                  std::string::npos)
            << r.out;
        return std::make_pair(table, r.out);
    };
    auto whole = size_of({});
    unsigned long bytes = whole.first.operands.size();
    ASSERT_GT(bytes, 3000u);
    // One byte below the full size forces the smallest possible cut, half is an ordinary one, and
    // 100 bytes leave just a few notes.
    for (unsigned long limit : {bytes - 1, bytes / 2, 100ul}) {
        auto cut = size_of({"--fit", std::to_string(limit)});
        unsigned long got = cut.first.operands.size();
        EXPECT_LE(got, limit);
        EXPECT_GT(got + 12, limit) << "one note more (at most 12 bytes) would not have fitted";
        EXPECT_NE(cut.second.find(" left out)"), std::string::npos) << cut.second;
        // Whole notes only: every start has its stop.
        for (int c = 1; c <= 2; c++)
            for (const HEARD &h : heard(cut.first, c))
                EXPECT_GT(h.stop, h.start);
    }
    // The table's end mark alone takes 2 bytes, so this is the smallest limit the option accepts
    // and no note can fit under it. The program must say so and leave no file behind.
    RESULT none = run_arrange(dir, {"long.mid", "-o", "none.mid", "--fit", "2"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "picduet-arrange: long.mid: not even the first note fits what --fit allows\n");
    EXPECT_FALSE(exists(dir + "/none.mid"));

    // A chip: the player's words with the table's must fit its program memory.
    const chips::CHIP *chip = chips::find_chip("16f628a");
    ASSERT_NE(chip, nullptr);
    // The chip was looked up in lower case above and is given in upper case here, so the option
    // has to accept either.
    auto on_chip = size_of({"--fit", "16F628A"});
    unsigned words = chips::words_needed(*chip, unsigned(on_chip.first.operands.size()),
                                         unsigned(on_chip.first.events.size()));
    EXPECT_LE(words, chip->words);
    // At most 15 words may be left unused, which keeps the cut close to the chip's real capacity.
    EXPECT_GT(words + 16, chip->words);
    EXPECT_NE(on_chip.second.find(std::to_string(words) + " of the 2048 words of the 16f628a (cut to fit)"),
              std::string::npos)
        << on_chip.second;
}

// Covers the limit of picduet's note lists, 10922 events. The plain report has to warn of a voice
// above it, and the arranged file has to be cut below it so that picduet accepts the file.
TEST(Arrange, AVoiceNeverHoldsMoreNoteEventsThanAList)
{
    std::string dir = temp_dir();
    std::mt19937 rng(5);
    std::vector<PLAYED> busy;
    // 6000 notes make 12000 events. They start 10 ticks apart, about 52 ms at the default tempo,
    // and last 5 ticks, so they are neither chords nor overlaps and the list's limit alone can
    // remove any.
    for (std::uint32_t i = 0; i < 6000; i++)
        busy.push_back({i * 10, 5, 40 + int(rng() % 40)});
    ASSERT_TRUE(smf::write_file(dir + "/busy.mid", smf::cat({smf::header(0, 1, 96),
                                                             bands::track_of("", {{1, 0, busy}})})));
    RESULT report = run_arrange(dir, {"busy.mid"});
    EXPECT_NE(report.out.find("voice 1: 12000 note events, more than the 10922 a list holds: picduet refuses the file"),
              std::string::npos)
        << report.out;
    // 10922 events are 5461 whole notes, so the limit falls between two notes and the last one
    // kept still has its stop.
    RESULT r = run_arrange(dir, {"busy.mid", "-o", "duet.mid"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("voice 1: track 0 channel 1, 5461 notes, cut at "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(cut so that a list holds 10922 note events at most)"), std::string::npos) << r.out;
    listing::TABLE table = convert(dir, "duet", "\n\n");
    EXPECT_EQ(heard(table, 1).size(), 5461u);
    // Voice 1 is the sole voice with notes, so the whole table holds just its events, exactly as
    // many as a list can take.
    EXPECT_EQ(table.events.size(), 10922u);
}

// A listing's delay ends at 16383 steps, about 131 s, so a longer wait needs lines in between. The
// test checks where those lines fall and that they change neither the notes nor their times.
TEST(Arrange, SilencesLongerThanADelayStillConvert)
{
    // Division 1 at the slowest tempo: one tick is 16.78 s. Voice 1 rests for 30 ticks, then
    // holds a note for 20 ticks, before voice 2 has played; the tune starts 10 ticks in.
    std::string dir = temp_dir();
    // The largest tempo that fits a MIDI tempo event's three bytes. One tick is then about 2097
    // steps, and fewer than 8 ticks already use up a delay.
    std::vector<TEMPO> tempos = {{0, 16777215}};
    // Each entry is a tick, a length and a pitch. The silence from tick 11 to tick 41 is about
    // 62914 steps and the note held from 41 to 61 about 41943, both beyond one delay.
    std::vector<PLAYED> one = {{10, 1, 60}, {41, 20, 62}, {62, 1, 64}}, two = {{70, 1, 50}};
    ASSERT_TRUE(smf::write_file(dir + "/slow.mid", smf::cat({smf::header(0, 1, 1),
                                                             bands::track_of("", {{1, 0, one}, {2, 0, two}}, tempos)})));
    RESULT r = run_arrange(dir, {"slow.mid", "-o", "duet.mid", "--voice1", "0:1", "--voice2", "0:2"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("silences bridged"), std::string::npos) << r.out;
    listing::TABLE table = convert(dir, "duet", "\n\n");
    // The first note is more than a delay away from the start, so the tune starts with it.
    std::uint64_t origin = 10ull * 16777215;
    // Rounds the time counted from the first note, not the difference of two rounded steps, which
    // could be one step off.
    auto step = [&](std::uint32_t tick) { return (unsigned long)exact_step(tempos, 1, tick, origin); };
    std::vector<unsigned long> starts1, starts2;
    // Rests are held to the delay limit as well, but just the notes are gathered. The lines that
    // bridge the silence therefore do not appear among the starts.
    for (const listing::EVENT &e : table.events) {
        EXPECT_LE(e.delay, 16383u);
        if (e.note >= 0)
            (e.channel == 1 ? starts1 : starts2).push_back(e.time);
    }
    // The held note is struck again at each bridge, with its own pitch.
    std::vector<unsigned long> want1 = {step(10), step(41)};
    // The held note is about 41943 steps long, so it is struck again at 16383 and 32766 steps
    // after its start. A third time, at 49149, would lie past its end.
    for (unsigned long s = step(41) + 16383; s < step(61); s += 16383)
        want1.push_back(s);
    want1.push_back(step(62));
    EXPECT_EQ(starts1, want1);
    EXPECT_EQ(starts2, (std::vector<unsigned long>{step(70)}));
}

// Puts the same music into three layouts and checks that the choice follows the notes, not the
// track order, the channel numbers or the names.
TEST(Arrange, SuggestsTheMelodyAndTheBass)
{
    // Where the melody and the bass go in each layout. The tracks of the other parts follow from
    // the format: track 0 for format 0, otherwise track 3 for the pad and the accompaniment and
    // track 1 for the drums.
    struct LAYOUT {
        const char *name;
        int format;
        int melody_track, melody_channel, bass_track, bass_channel;
    };
    // Whatever the order of the parts and their names, the melody goes to voice 1 and the bass
    // to voice 2; the drums, a pad of chords and a busy accompaniment in the middle do not.
    const LAYOUT layouts[] = {
        {"one track, melody on channel 5", 0, 0, 5, 0, 2},
        {"melody in the last track", 1, 4, 1, 1, 3},
        {"bass first, melody named Drums", 1, 2, 7, 1, 4},
    };
    std::string dir = temp_dir();
    for (const LAYOUT &l : layouts) {
        // Seeded anew for each layout, so the line generator starts from the same state and the
        // places are what differs.
        std::mt19937 rng(9);
        PART melody{l.melody_channel, 73, bands::line(rng, 0, 300, 96, 67, 86)};
        PART bass{l.bass_channel, 33, bands::line(rng, 0, 150, 192, 28, 45)};
        // Three notes at once, 80 times over and held nearly to the next chord: a part that sounds
        // almost throughout but is no single line.
        PART pad{12, 89, {}};
        for (std::uint32_t i = 0; i < 80; i++)
            for (int k : {0, 4, 7})
                pad.notes.push_back({i * 384, 380, 55 + k});
        PART middle{9, 0, bands::line(rng, 0, 400, 48, 50, 64)};
        // Each second note is moved to the tick of the one before it, so the accompaniment has
        // many notes in a middle range but comes in pairs.
        for (std::size_t i = 1; i < middle.notes.size(); i += 2)
            middle.notes[i].tick = middle.notes[i - 1].tick;  // in pairs: mostly not alone
        PART drums = bands::drums(0, 600, 48);
        // Parts are gathered by track first, because two can share one, as the bass and the drums
        // do in both format 1 layouts. A track without parts becomes an empty one when it is
        // looked up below.
        std::map<int, std::vector<PART>> tracks;
        tracks[l.melody_track].push_back(melody);
        tracks[l.bass_track].push_back(bass);
        tracks[l.format == 0 ? 0 : 3].push_back(pad);
        tracks[l.format == 0 ? 0 : 3].push_back(middle);
        tracks[l.format == 0 ? 0 : 1].push_back(drums);
        Bytes file = smf::header(static_cast<std::uint16_t>(l.format), std::uint16_t(l.format == 0 ? 1 : 5), 96);
        // The melody's track is named Drums on purpose, to mislead a choice made by name. In the
        // format 0 layout the bass shares that track, so it is reported under the same name.
        auto name = [&](int t) { return t == l.melody_track ? "Drums" : "MIDI 01"; };
        for (int t = 0; t < (l.format == 0 ? 1 : 5); t++)
            file = smf::cat({file, bands::track_of(name(t), tracks[t])});
        ASSERT_TRUE(smf::write_file(dir + "/s.mid", file));
        RESULT r = run_arrange(dir, {"s.mid"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::string melody_line = "voice 1: track " + std::to_string(l.melody_track) + " channel " +
                                  std::to_string(l.melody_channel) + " \"Drums\", a moving line through ";
        std::string bass_line = "voice 2: track " + std::to_string(l.bass_track) + " channel " +
                                std::to_string(l.bass_channel) + " \"" + name(l.bass_track) + "\", the bass line, through ";
        EXPECT_NE(r.out.find(melody_line), std::string::npos) << l.name << "\n" << r.out;
        EXPECT_NE(r.out.find(bass_line), std::string::npos) << l.name << "\n" << r.out;
        // The bass lies partly below C3: the shift brings it up.
        EXPECT_NE(r.out.find("channel " + std::to_string(l.bass_channel) + ", 150 notes, shifted up 1 octave"),
                  std::string::npos)
            << l.name << "\n" << r.out;
    }
}

namespace {

// Reads a song in process, without the program's options and files, for the tests of single rules
// below. A refused file fails the test but the song is still returned.
arrange::SONG song_of(const Bytes &file)
{
    arrange::SONG song;
    std::string error;
    EXPECT_TRUE(arrange::read_song(file.data(), file.size(), song, error)) << error;
    return song;
}

// Settings for a single voice taken from track 0, channel 1. Both voices are marked as chosen
// though just voice 1 is given a place, and the automatic shift is off, so the pitches in the
// expected strings are those written into the test.
arrange::SETTINGS one_voice(arrange::CHORDS chords = arrange::TOP)
{
    arrange::SETTINGS s;
    s.voice[0] = {{0, 1}};
    s.chosen[0] = s.chosen[1] = true;
    s.auto_shift[0] = false;
    s.chords = chords;
    return s;
}

// Voice 1's events as step, + or -, pitch: "0+60 5-60".
std::string events_of(const arrange::ARRANGEMENT &a)
{
    // Keeps the order in which the events stand, so a stop and a start on the same step are told
    // apart: "10-60 10+62" is not the same result as "10+62 10-60".
    std::string out;
    for (const arrange::EVENT &e : a.events)
        if (e.voice == 0)
            out += (out.empty() ? "" : " ") + std::to_string(e.step) + (e.start ? "+" : "-") + std::to_string(e.pitch);
    return out;
}

}  // namespace

TEST(Arrange, OneNoteAtATimeOnTheStepGrid)
{
    // One tick is one 8 ms step here (division 96, tempo 768000); a chord is 30 ms.
    struct CASE {
        // The same notes are arranged under the three chord rules, and each case gives the string
        // that events_of must produce for each rule.
        const char *name;
        std::vector<PLAYED> notes;  // in file order
        const char *top, *bottom, *first;
    };
    // 3 ticks are 24 ms and make a chord, 4 are 32 ms and do not. A chain is measured from note to
    // note, so a start at tick 6 still belongs to a chord begun at 0. Overlaps depend on how long
    // the higher note lasts: 72 goes on 20 steps after the lower one ends and stays the top, while
    // 67 goes on just 2 and gives way at step 10.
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
        // Tempo 768000 over division 96 is 8000 us a tick, which is why ticks in the cases and
        // steps in the strings are the same numbers.
        arrange::SONG song = song_of(smf::cat({smf::header(0, 1, 96), bands::track_of("", {{1, -1, c.notes}}, tempo)}));
        std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
        EXPECT_EQ(events_of(arrange::arrange_song(song, maps, one_voice(arrange::TOP))), c.top) << c.name;
        EXPECT_EQ(events_of(arrange::arrange_song(song, maps, one_voice(arrange::BOTTOM))), c.bottom) << c.name;
        EXPECT_EQ(events_of(arrange::arrange_song(song, maps, one_voice(arrange::FIRST))), c.first) << c.name;
    }
}

// One low line goes through the automatic shift, a fixed shift that makes matters worse, and a
// time window. The same song and tempo maps serve for each, with the settings changed step by
// step.
TEST(Arrange, WindowShiftAndFold)
{
    std::vector<TEMPO> tempo = {{0, 768000}};
    std::vector<PLAYED> low = {{0, 5, 20}, {10, 5, 30}, {20, 5, 40}, {30, 50, 41}, {100, 5, 42}};
    arrange::SONG song = song_of(smf::cat({smf::header(0, 1, 96), bands::track_of("", {{1, -1, low}}, tempo)}));
    std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);

    arrange::SETTINGS s = one_voice();
    s.auto_shift[0] = true;  // +2 octaves puts all of 20 to 42 inside C3 to B6
    arrange::ARRANGEMENT a = arrange::arrange_song(song, maps, s);
    // One octave would leave 20 at 32, still below 36. Two make the range 44 to 66, and no note
    // has to be folded.
    EXPECT_EQ(a.voice[0].shift, 2);
    EXPECT_EQ(events_of(a), "0+44 5-44 10+54 15-54 20+64 25-64 30+65 80-65 100+66 105-66");

    s.auto_shift[0] = false;
    // The shift is applied first and the fold after it, so 20 goes to 8 and then up three octaves
    // to 44, while 40 goes to 28 and comes back to 40.
    s.shift[0] = -1;  // 8 to 30: all below C3, each folded up by whole octaves
    EXPECT_EQ(events_of(arrange::arrange_song(song, maps, s)), "0+44 5-44 10+42 15-42 20+40 25-40 30+41 80-41 100+42 105-42");

    // The window 80 ms to 560 ms: notes starting in it, time counted from its start, the held
    // note stopped at its end.
    s.shift[0] = 0;
    // These are steps 10 and 70. The notes at 10, 20 and 30 start inside and are counted from 0
    // again. The one lasting from 30 to 80 is stopped at 70, which is step 60 of the window.
    s.from_us = 80000;
    s.to_us = 560000;
    a = arrange::arrange_song(song, maps, s);
    EXPECT_EQ(events_of(a), "0+42 5-42 10+40 15-40 20+41 60-41");
    // The notes at steps 0 and 100 are the two left out. Of the three kept, just pitch 30 lies
    // below C3, hence the one fold that the voice's line must report.
    EXPECT_EQ(a.voice[0].outside_window, 2);
    EXPECT_NE(arrange::voice_line(a, 0).find(", 1 folded up into C3 to B6"), std::string::npos)
        << arrange::voice_line(a, 0);
}

TEST(Arrange, TempoMapTimesAreExact)
{
    // Many tempo changes at odd ticks: every tick's time, from the map, is the whole
    // microseconds of the exact sum, and its step rounds halves up. Tempos in multiples of
    // 125 us put many ticks exactly on half a step.
    std::mt19937 rng(17);
    std::vector<TEMPO> tempos;
    std::uint32_t tick = 0;
    for (int i = 0; i < 3000; i++) {
        // Tempos run from 100000 to 1599875 us. Each gap to the next is at least one tick, so no
        // two tempos share a tick and the order of such a pair does not matter here.
        tempos.push_back({tick, 125 * (800 + std::uint32_t(rng() % 12000))});
        tick += 1 + rng() % 700;
    }
    const std::uint64_t division = 96;
    arrange::SONG song = song_of(smf::cat({smf::header(1, 1, division), bands::track_of("", {}, tempos)}));
    arrange::TEMPO_MAP map = arrange::track_maps(song)[0];
    std::uint64_t sum = 0, tempo = 500000;  // us times division
    std::size_t next = 0;
    long halves = 0;
    // Goes on for 1000 ticks and more past the last change, so the open last segment of the map is
    // covered too. The time is added up one tick at a time, independent of how the map stores its
    // segments.
    for (std::uint64_t t = 0; t < tick + 1000; t++) {
        // A tempo counts from its own tick on. It is taken up before the comparison but enters the
        // sum after it, so the time of tick t holds just the ticks before t.
        while (next < tempos.size() && tempos[next].tick == t)
            tempo = tempos[next++].tempo;
        ASSERT_EQ(arrange::micros(map, t), sum / division) << "tick " << t;
        // The step is worked out from whole microseconds and still has to match the exact sum. It
        // can, because the point where rounding turns, 4000 us, is itself whole and cutting off
        // the fraction cannot cross it.
        ASSERT_EQ(arrange::nearest_step(arrange::micros(map, t), 0), (sum + 4000 * division) / (8000 * division))
            << "tick " << t;
        // Counts the ticks that lie exactly on half a step. Without some of these the halves-up
        // rule would go untested, so the count is checked after the loop.
        halves += sum % (8000 * division) == 4000 * division;
        sum += tempo;
    }
    EXPECT_GT(halves, 0) << "some ticks fall exactly on half a step";
    EXPECT_GT(sum / division, 1000000000u) << "the map spans more than a quarter of an hour";
    // Exact halves round up; a hair below rounds down.
    EXPECT_EQ(arrange::nearest_step(4000, 0), 1u);
    EXPECT_EQ(arrange::nearest_step(3999, 0), 0u);
    // The origin is taken off before rounding: 4000 us after an origin of one second is half a
    // step and goes up to step 1.
    EXPECT_EQ(arrange::nearest_step(1004000, 1000000), 1u);
}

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
        {"division 0", "its time division is 0 ticks per quarter note"},
        {"in-chunk: cut in note data", "track 0 ends inside an event (byte 46)"},
        {"in-chunk: cut in a meta event", "track 0 ends inside an event (byte 46)"},
        {"in-chunk: short tempo", "track 0 has a tempo event of 2 bytes, not 3 (byte 46)"},
        {"not MIDI", "not a MIDI file: it does not start with MThd"},
        {"SMPTE", "its time division is SMPTE time, which picduet cannot convert"},
        {"short header length", "the header chunk is 5 bytes long, below 6"},
    };
    // Malformed and valid fixtures go through the same loop. A name found in the map above must be
    // refused with exactly that line, and one not found there must be read.
    std::vector<fixtures::FIXTURE> files = fixtures::malformed_files();
    for (const auto &v : fixtures::valid_files())
        files.push_back(v);
    // These chunks have a correct length but end in the middle of an event, so the error must come
    // from reading the events and not from the check of the chunk's length.
    files.push_back({"in-chunk: cut in note data", fixtures::after_notes({0x00, 0x90, 0x3C})});
    files.push_back({"in-chunk: cut in a meta event", fixtures::after_notes({0x00, 0xFF, 0x01, 0x05, 'a'})});
    files.push_back({"in-chunk: short tempo", fixtures::after_notes({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})});
    files.push_back({"not MIDI", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}});
    // A division with its top bit set means SMPTE time in a MIDI header: E7 is -25, for 25 frames
    // a second, and 28 hex is 40 ticks a frame.
    files.push_back({"SMPTE", smf::cat({smf::header(0, 1, 0xE728), smf::track(fixtures::notes(0, 3))})});
    files.push_back({"short header length", smf::cat({smf::header(0, 1, 96, 5), smf::track(fixtures::notes(0, 3))})});

    std::string dir = temp_dir();
    int converted = 0;
    for (const auto &f : files) {
        ASSERT_TRUE(smf::write_file(dir + "/bad.mid", f.file));
        // The names are used again for each file, so an output left by the one before would make
        // the checks for a missing file fail.
        std::remove((dir + "/out.mid").c_str());
        RESULT report = run_arrange(dir, {"bad.mid"});
        RESULT arranged = run_arrange(dir, {"bad.mid", "-o", "out.mid"});
        EXPECT_EQ(report.err, "") << f.name;
        // Checked after both runs and for refused files as well as accepted ones.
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
        // A readable file without notes gets its report with status 0, but there is nothing to
        // write for -o, so that run ends with status 1 and no file.
        if (arranged.status == 1) {
            EXPECT_NE(arranged.out.find(": no notes to arrange"), std::string::npos) << f.name << arranged.out;
            EXPECT_FALSE(exists(dir + "/out.mid")) << f.name;
            continue;
        }
        ASSERT_EQ(arranged.status, 0) << f.name << arranged.out << arranged.err;
        std::string out;
        // The first reply names out.mid, the arranged file, and the last one out.asm. The empty
        // lines between them answer the two questions of a format 0 file.
        EXPECT_EQ(run_picduet(dir, "out\n\n\nout\n", out), 0) << f.name << out;
        listing::TABLE table;
        std::string error;
        EXPECT_TRUE(listing::read_table(file_text(dir + "/out.asm"), table, error)) << f.name << error;
        EXPECT_NE(arranged.out.find("listing: " + std::to_string(table.operands.size()) + " table bytes"),
                  std::string::npos)
            << f.name << arranged.out;
        converted++;
    }
    // Guards against a loop that passes because nearly each file was refused or empty.
    EXPECT_GT(converted, 10);
}

// Mistakes in the options end with status 2 and go to standard error with the usage, unlike faults
// in a file, which give one line on standard output and status 1.
TEST(Arrange, OptionErrorsPrintTheUsage)
{
    std::string dir = temp_dir();
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", fixtures::valid_files()[1].file));
    // Besides wrong values, the cases cover an empty time window (5 to 5), a voice whose track
    // holds no such notes, and an output that is the input under another spelling: song with its
    // extension added and ./song.mid are one file.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no SONG given"},
        {{"song.mid", "other.mid"}, "one SONG only"},
        {{"song.mid", "--bogus"}, "unknown option --bogus"},
        {{"song.mid", "-o"}, "-o needs a value"},
        {{"song.mid", "-o", ""}, "-o needs a file name"},
        {{"song.mid", "--voice1", "1"},
         "--voice1 takes TRACK:CHANNEL, or several joined by commas (channel 1 to 16, or 0 for every channel but "
         "drums), not \"1\""},
        {{"song.mid", "--voice2", "1:17"},
         "--voice2 takes TRACK:CHANNEL, or several joined by commas (channel 1 to 16, or 0 for every channel but "
         "drums), or none, not \"1:17\""},
        {{"song.mid", "--shift1", "11"}, "--shift1 takes a whole number of octaves from -10 to 10, or auto, not \"11\""},
        {{"song.mid", "--shift2", "up"}, "--shift2 takes a whole number of octaves from -10 to 10, or auto, not \"up\""},
        {{"song.mid", "--chords", "middle"}, "--chords takes top, bottom or first, not \"middle\""},
        {{"song.mid", "--from", "-1"}, "--from takes seconds from 0 to 1000000 (up to six decimals), not \"-1\""},
        {{"song.mid", "--to", "1.2345678"},
         "--to takes seconds from 0 to 1000000 (up to six decimals), not \"1.2345678\""},
        {{"song.mid", "--from", "5", "--to", "5"}, "--from must come before --to"},
        {{"song.mid", "--fit", "pic99"},
         "--fit takes a chip (" + chips::chip_names() + ") or a number of table bytes from 2, not \"pic99\""},
        {{"song.mid", "--fit", "1"},
         "--fit takes a chip (" + chips::chip_names() + ") or a number of table bytes from 2, not \"1\""},
        {{"song.mid", "--voice1", "7:1"},
         "--voice1 7:1: track 7 holds no notes on channel 1 (the report lists the tracks and channels that do)"},
        {{"song.mid", "--voice2", "2:1"},
         "--voice2 2:1: track 2 holds no notes on channel 1 (the report lists the tracks and channels that do)"},
        {{"song.mid", "-o", "song.mid"}, "-o song.mid is the input file; the arranged file needs a name of its own"},
        {{"song", "-o", "./song.mid"}, "-o ./song.mid is the input file; the arranged file needs a name of its own"},
    };
    for (const auto &c : cases) {
        RESULT r = run_arrange(dir, c.first);
        std::string args;
        for (const std::string &a : c.first)
            args += a + " ";
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(r.err, "picduet-arrange: " + c.second + "\n" + arrange::USAGE) << args;
    }
    // After the cases that name the input as output, the song must still have its old contents.
    EXPECT_EQ(file_bytes(dir + "/song.mid"), fixtures::valid_files()[1].file);
    RESULT help = run_arrange(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // The help goes to standard output with status 0. It must begin with the usage, and more text
    // may follow.
    EXPECT_EQ(help.out.substr(0, std::string(arrange::USAGE).size()), arrange::USAGE);
}

// Output goes through a neighbouring file with .part added to its name. Whatever happens, that
// file must not be left behind, and a failed run must not leave the output half written.
TEST(Arrange, OutputIsWholeOrNotThere)
{
    std::string dir = temp_dir();
    Bytes song = fixtures::valid_files()[1].file;
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", song));
    // A folder that does not exist: one line, status 1, and no file, whole or partial.
    RESULT r = run_arrange(dir, {"song.mid", "-o", "nowhere/out.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-arrange: can't write nowhere/out.mid\n");
    EXPECT_FALSE(exists(dir + "/nowhere/out.mid.part"));
    // An existing output is replaced whole; the default extension is added.
    ASSERT_TRUE(smf::write_file(dir + "/out.mid", Bytes{'o', 'l', 'd'}));
    r = run_arrange(dir, {"song", "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Bytes written = file_bytes(dir + "/out.mid");
    // A header chunk of 14 bytes and the 8 bytes that open a track make 22, so a longer file has
    // something in its track. It also makes sure that the 14 bytes compared next exist.
    ASSERT_GT(written.size(), 22u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 14), smf::header(0, 1, 96));
    EXPECT_FALSE(exists(dir + "/out.mid.part"));
    EXPECT_EQ(file_bytes(dir + "/song.mid"), song);
    r = run_arrange(dir, {"missing.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-arrange: can't open missing.mid\n");
    // The folder is named like a song, so that the extension the program adds to the argument
    // leads to it.
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder.mid"));
    r = run_arrange(dir, {"folder"});
    EXPECT_EQ(r.status, 1);
#ifdef _WIN32
    // Windows does not open a folder as a file at all.
    EXPECT_EQ(r.out, "picduet-arrange: can't open folder.mid\n");
#else
    EXPECT_EQ(r.out, "picduet-arrange: can't read folder.mid\n");
#endif
}

// Closes the circle between the report and the converter: the reply list is taken from the
// report's text, fed to picduet, and the mapping noted in the listing must be the voices the
// report chose.
TEST(Arrange, RepliesAreWhatPicduetsDialogueTakes)
{
    // For each format, the replies the report gives for its voices map those voices in picduet.
    std::string dir = temp_dir();
    std::mt19937 rng(3);
    PART melody{3, 73, bands::line(rng, 0, 100, 96, 70, 80)}, bass{6, 33, bands::line(rng, 0, 60, 192, 40, 50)};
    // Each file comes with its format. In format 1 the bass stands before the melody, so voice 1
    // is on a later track than voice 2 and swapped replies would be noticed.
    const std::pair<int, Bytes> files[] = {
        {0, smf::cat({smf::header(0, 1, 96), bands::track_of("", {melody, bass})})},
        {1, smf::cat({smf::header(1, 3, 96), bands::track_of("", {}), bands::track_of("", {bass}),
                      bands::track_of("", {melody})})},
        {2, smf::cat({smf::header(2, 2, 96), bands::track_of("", {melody}), bands::track_of("", {bass})})},
    };
    // Two entries for each format, voice 1 and then voice 2, found at 2 * format and the one after
    // it.
    const char *mapping[] = {"#0 channel #3", "#0 channel #6", "#2 channel #3", "#1 channel #6",
                             "#0 channel #3", "#1 channel #6"};
    static const std::regex replies(R"(with these voices: replies ([-0-9, ]+) \()");
    for (const auto &f : files) {
        ASSERT_TRUE(smf::write_file(dir + "/f.mid", f.second));
        RESULT r = run_arrange(dir, {"f.mid"});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, replies)) << r.out;
        // The report separates the replies by a comma and a blank, while picduet reads one to a
        // line. "1, 0, 0, 17" becomes four lines between the two file names.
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
    // Byte 9 is the low byte of the format, after the 4 letters, the 4 bytes of length and the
    // format's high byte. The tracks stay as they were.
    three[9] = 3;
    ASSERT_TRUE(smf::write_file(dir + "/f.mid", three));
    RESULT r = run_arrange(dir, {"f.mid"});
    EXPECT_NE(r.out.find("with these voices: no questions asked.\nIt cannot convert them well:\n  - picduet asks "
                         "nothing for a file of format 3: both PIC channels take every channel of track 0\n"),
              std::string::npos)
        << r.out;
    std::string out;
    // Just the two file names are sent. Had picduet asked for tracks or channels here, it would
    // have taken the listing's name for an answer.
    ASSERT_EQ(run_picduet(dir, "f\nout\n", out), 0) << out;
    EXPECT_NE(file_text(dir + "/out.asm").find("; channel #2 <- MIDI track #0 channel #0 (0 = all)"), std::string::npos);
}

TEST(Arrange, Format2TracksKeepTheirOwnTempo)
{
    // In format 2 each track is a tune of its own: track 1's tempo does not time track 0.
    std::vector<PLAYED> notes = {{96, 10, 60}};
    arrange::SONG song = song_of(smf::cat({smf::header(2, 2, 96), bands::track_of("", {{1, -1, notes}}),
                                           bands::track_of("", {{1, -1, notes}}, {{0, 1000000}})}));
    std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
    ASSERT_EQ(maps.size(), 2u);
    // 96 ticks are one quarter note. Track 0 has no tempo of its own and keeps the default of
    // 500000 us, while track 1 takes the 1000000 set in it.
    EXPECT_EQ(arrange::micros(arrange::map_of(maps, 0), 96), 500000u);
    EXPECT_EQ(arrange::micros(arrange::map_of(maps, 1), 96), 1000000u);
    // In format 1 the same tempo event times every track.
    song.format = 1;
    // The maps are built again because they depend on the format, which was changed in the song
    // already read. Track 0 now follows the tempo event that stands in track 1.
    maps = arrange::track_maps(song);
    EXPECT_EQ(arrange::micros(arrange::map_of(maps, 0), 96), 1000000u);
}

TEST(Arrange, TableSizeCountsOneOrTwoDelayBytes)
{
    // Delays of 127 steps take one byte, of 128 and 16383 steps two; each line adds its event
    // byte and the table ends with FF FF.
    std::vector<arrange::EVENT> events = {{127, 0, true, 60, 90, false},
                                          {255, 0, false, 60, 90, false},
                                          {16638, 1, true, 50, 90, false},
                                          {16638, 1, false, 50, 90, false}};
    // The events carry absolute steps, so the delays are the differences: 127, then 255 - 127 =
    // 128, then 16638 - 255 = 16383, then 0.
    arrange::TABLE_SIZE size = arrange::table_size(events);
    // The first 2 is the end mark. The lines follow in order: one delay byte and the event byte
    // make 2, two delay bytes and the event byte make 3, and a delay of 0 still takes its byte.
    // The sum is 12.
    EXPECT_EQ(size.bytes, 2u + 2 + 3 + 3 + 2);
    EXPECT_EQ(size.records, 4u);
    EXPECT_EQ(size.voice_events[0], 2u);
    EXPECT_EQ(size.voice_events[1], 2u);
}

TEST(Arrange, ReadmeShowsTheSampleReportAndItsWorkflowWorks)
{
    // The README's report and output are what the program prints on the sample, and the
    // workflow's steps, run as written from the top of the project, work.
    std::string dir = temp_dir();
    // The folder inside the test's directory lets the program be given the very path that the
    // README uses, which matters because its output is compared as a whole.
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/examples"));
    ASSERT_TRUE(smf::write_file(dir + "/examples/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    std::string workflow = readme_block("arrange-workflow");
    RESULT report = run_arrange(dir, {"examples/demo.mid"});
    ASSERT_EQ(report.status, 0);
    EXPECT_EQ(readme_block("arrange-report"), report.out);
    // Ties the command shown to the command just run. If one is changed without the other, the
    // test fails.
    EXPECT_NE(workflow.find("build/picduet-arrange examples/demo.mid\n"), std::string::npos);

    RESULT arranged = run_arrange(dir, {"examples/demo.mid", "-o", "demo-duet.mid"});
    ASSERT_EQ(arranged.status, 0);
    EXPECT_EQ(readme_block("arrange-output"), arranged.out);
    EXPECT_NE(workflow.find("build/picduet-arrange examples/demo.mid -o demo-duet.mid\n"), std::string::npos);

    std::string out;
    ASSERT_EQ(run_picduet(dir, "demo-duet\n\n\ndemo-duet\n", out), 0) << out;
    // The README shows the two characters \n for printf to turn into line ends, so the backslashes
    // are doubled here, while the run above sends real line ends.
    EXPECT_NE(workflow.find("printf 'demo-duet\\n\\n\\ndemo-duet\\n' | build/picduet\n"), std::string::npos);
    listing::TABLE table;
    std::string error;
    ASSERT_TRUE(listing::read_table(file_text(dir + "/demo-duet.asm"), table, error)) << error;
    EXPECT_NE(arranged.out.find("listing: " + std::to_string(table.operands.size()) + " table bytes"),
              std::string::npos);

    EXPECT_NE(workflow.find("build/picduet-preview demo-duet.asm\n"), std::string::npos);
    const std::string player_step = "build/picduet-player demo-duet.asm --chip 16f628a -o demo-duet.hex\n";
    EXPECT_NE(workflow.find(player_step), std::string::npos);
    // From here on the steps depend on optional programs. A skip ends the test, so without the
    // preview the player's step is not run either.
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "picduet-preview is not built (libsndfile missing)";
    std::vector<std::string> preview = built(PREVIEW_BIN);
    preview.push_back("demo-duet.asm");
    EXPECT_EQ(run_program(preview, dir, "").status, 0);

    REQUIRE_TOOL("gpasm", "gputils");
    std::vector<std::string> player = built(PLAYER_BIN);
    for (const char *arg : {"demo-duet.asm", "--chip", "16f628a", "-o", "demo-duet.hex"})
        player.push_back(arg);
    RESULT hex = run_program(player, dir, "");
    EXPECT_EQ(hex.status, 0) << hex.out;
    // rfind from position 0 asks whether the text begins with the chip's name.
    EXPECT_EQ(hex.out.rfind("16f628a: ", 0), 0u) << hex.out;
    EXPECT_TRUE(exists(dir + "/demo-duet.hex"));
}

TEST(Arrange, ManPageHasNoWarnings)
{
    REQUIRE_TOOL("man", "man-db");
    RESULT r = run_program({"man", "--warnings", "-l", SOURCE_DIR "/man/picduet-arrange.1"}, temp_dir(), "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("picduet-arrange"), std::string::npos);
    // It describes every option of the usage.
    static const std::regex option(R"(\[(--?[a-z0-9]+))");
    // Copied into a string that outlives the loop, since the regex iterator keeps positions inside
    // the text it searches.
    std::string usage = arrange::USAGE;
    // Each option is looked for after seven blanks, the indent at which a man page's entries
    // start, so a mention in the middle of a sentence is not enough.
    for (auto m = std::sregex_iterator(usage.begin(), usage.end(), option); m != std::sregex_iterator(); ++m)
        EXPECT_NE(r.out.find("       " + (*m)[1].str()), std::string::npos) << (*m)[1].str() << "\n" << r.out;
}

TEST(Arrange, TheDriftReportedIsPicduetsOwn)
{
    // The sample has one tempo, so picduet's listing loses only what each delay's cut to whole
    // steps loses: the report's figure is the real time of the last note stop (midicsv's
    // tick, one tempo) less the time of the listing's last line.
    REQUIRE_TOOL("midicsv", "midicsv");
    std::string dir = temp_dir();
    ASSERT_TRUE(smf::write_file(dir + "/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    RESULT report = run_arrange(dir, {"demo.mid"});
    static const std::regex drift(R"(by the last note its listing is ([0-9.]+) s ahead of the real time)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report.out, m, drift)) << report.out;
    // Converted straight from the sample, without the arranger, since the drift reported is that
    // of picduet's own listing. Four empty replies are sent here, where an arranged file takes
    // two.
    listing::TABLE table = convert(dir, "demo", "\n\n\n\n");
    ASSERT_EQ(run_program({"midicsv", "demo.mid", "demo.csv"}, dir, "").status, 0);
    long last = 0;
    std::istringstream lines(file_text(dir + "/demo.csv"));
    // The tick is the second field, read from just after the first comma. The largest is kept,
    // because rows are grouped by track and the last row need not be the latest.
    for (std::string line; std::getline(lines, line);)
        if (line.find("Note_off_c") != std::string::npos)
            last = std::max(last, std::stol(line.substr(line.find(',') + 1)));
    // 600000 us a quarter note over 96 ticks, so tick 96 lies at 0.6 s. The listing's length is in
    // steps of 8 ms.
    double real = last * 600000.0 / 96 / 1e6, listed = table.duration * 0.008;
    EXPECT_NEAR(std::stod(m[1]), real - listed, 0.051) << "real " << real << " listed " << listed;
    // Without a clear drift the comparison above would prove little, since a reported 0 could pass
    // within the tolerance.
    EXPECT_GT(real - listed, 0.2);
}

TEST(Arrange, TheReportSaysWhyTheOriginalConvertsBadly)
{
    // Track 1 holds a melody with chords and notes above B6, and drums; the tempo changes.
    std::string dir = temp_dir();
    // Ticks, lengths and pitches: a chord of two at tick 0, a note at 90 above B6, and one
    // ordinary note. The tempo changes at tick 96, where the second start lies.
    std::vector<PLAYED> melody = {{0, 90, 60}, {0, 90, 64}, {96, 90, 90}, {192, 90, 62}};
    Bytes file = smf::cat({smf::header(1, 2, 96), bands::track_of("", {}, {{0, 500000}, {96, 400000}}),
                           bands::track_of("Lead", {{1, 0, melody}, bands::drums(0, 4, 48)})});
    ASSERT_TRUE(smf::write_file(dir + "/bad.mid", file));
    // Channel 0 means more to picduet than to the arranger: here it leaves out the drums, in
    // picduet's dialogue it takes them too. The three notes at once in the report are therefore
    // the chord of two and a drum.
    RESULT r = run_arrange(dir, {"bad.mid", "--voice1", "1:0", "--voice2", "none"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char *lines[] = {
        "with these voices: replies 1, 0, 0, 17 (track and channel for PIC channel #1, then #2).\n"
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
    // The tempo comes at tick 5 and the first note at tick 10, so no note sounds at the old tempo.
    // The event must still be counted in the report, but without the complaint about a change.
    ASSERT_TRUE(smf::write_file(dir + "/late.mid", smf::cat({smf::header(0, 1, 96),
                                                             bands::track_of("", {{1, 0, late}}, {{5, 400000}})})));
    r = run_arrange(dir, {"late.mid"});
    EXPECT_EQ(r.out.find("the tempo changes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tempo events: 1"), std::string::npos) << r.out;
}
