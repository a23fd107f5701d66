// picduet-player: the .hex it builds, run on simulated chips (gpsim), against the table as
// this test decodes it on its own: pitch, event times, rests, the end; the chip's notes
// against picduet-preview's reading of the listing; the words it reports; its bad cases.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "chips.h"
#include "support.h"
#include "table.h"
#include "tunes.h"

namespace {

// The chips as their data sheets give them, and the register gpsim logs the pins' writes of.
struct CHIP_FACTS {
    const char *name;
    const char *processor;
    unsigned words;
    const char *port;
};
const CHIP_FACTS FACTS[] = {
    {"16f628a", "p16f628a", 2048, "portb"},
    {"18f2620", "p18f2620", 32768, "latb"},
};

// The chip's name in test names and messages.
void PrintTo(const CHIP_FACTS &chip, std::ostream *os)
{
    *os << chip.name;
}

// Both chips run at 4 MHz: 1 000 000 instruction cycles a second, 8000 to a step.
const double CYCLES_PER_SECOND = 1e6;
const long STEP = 8000;
const long QUARTER_MS = 250;  // 0.25 ms: an event's own slack
const long EDGE_SLACK = 100;  // 0.1 ms: how far an edge may stray from an even square wave

// ---- The table, decoded here from the listing's text ------------------------------------

struct TUNE_EVENT {
    unsigned long time;  // steps
    int channel;         // 1, 2; 0 for a rest that silences both
    int note;            // MIDI note, -1 for a rest
};

// The dt lines of a listing in picduet's own form (h'..' operands), decoded: delays of one or
// two bytes, note codes, rests whose comment "; 1:-" or "; 2:-" names their channel.
bool decode(const std::string &listing, std::vector<TUNE_EVENT> &events, unsigned long &end)
{
    struct BYTE_AT {
        int value;
        std::string comment;
    };
    std::vector<BYTE_AT> bytes;
    std::istringstream in(listing);
    static const std::regex dt(R"(^\s*dt\s+(.*)$)", std::regex::icase);
    static const std::regex operand(R"(^\s*h'([0-9a-fA-F]{2})'\s*$)");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t semi = line.find(';');
        std::string code = line.substr(0, semi), comment = semi == std::string::npos ? "" : line.substr(semi + 1);
        std::smatch m;
        if (!std::regex_match(code, m, dt))
            continue;
        std::istringstream ops(m[1].str());
        for (std::string op; std::getline(ops, op, ',');) {
            std::smatch o;
            if (!std::regex_match(op, o, operand))
                return false;
            bytes.push_back({std::stoi(o[1].str(), nullptr, 16), comment});
        }
    }
    std::size_t i = 0;
    unsigned long time = 0;
    static const std::regex rest_of(R"(^\s*([12]):-.*)");
    while (i < bytes.size()) {
        unsigned delay = bytes[i].value;
        i++;
        if (delay & 0x80) {
            if (i >= bytes.size())
                return false;
            unsigned second = bytes[i++].value;
            if (delay == 0xFF && second == 0xFF) {
                end = time;
                return i == bytes.size();
            }
            delay = (delay & 0x7F) + 128 * second;
        }
        if (i >= bytes.size())
            return false;
        const BYTE_AT &e = bytes[i++];
        time += delay;
        std::smatch m;
        if (e.value == 0)
            events.push_back({time, std::regex_match(e.comment, m, rest_of) ? std::stoi(m[1].str()) : 0, -1});
        else
            events.push_back({time, e.value & 0x80 ? 2 : 1, 36 + 12 * ((e.value >> 4) & 3) + (e.value & 15) - 1});
    }
    return false;
}

// What one channel should do from `start` to `end` (steps): play `note`, or be silent (-1).
struct SEGMENT {
    unsigned long start, end;
    int note;
    bool operator==(const SEGMENT &o) const { return start == o.start && end == o.end && note == o.note; }
};

std::ostream &operator<<(std::ostream &os, const SEGMENT &s)
{
    return os << "{" << s.start << "-" << s.end << ":" << s.note << "}";
}

// A channel's part: events at one time act together, the last of them on the channel wins.
// Silent from time 0 to its first note; the tune ends at the time of its last event.
std::vector<SEGMENT> part(const std::vector<TUNE_EVENT> &events, unsigned long end, int channel)
{
    std::map<unsigned long, int> changes;
    for (const TUNE_EVENT &e : events)
        if (e.channel == channel || (e.note < 0 && e.channel == 0))
            changes[e.time] = e.note;
    std::vector<SEGMENT> out;
    unsigned long start = 0;
    int note = -1;
    for (const auto &c : changes) {
        if (c.first > start)
            out.push_back({start, c.first, note});
        start = c.first;
        note = c.second;
    }
    if (end > start)
        out.push_back({start, end, note});
    return out;
}

// The preview's reading of the same listing, in the same form.
std::vector<TUNE_EVENT> preview_events(const std::string &listing)
{
    table::TABLE table;
    std::string error;
    std::vector<TUNE_EVENT> out;
    EXPECT_TRUE(table::read_table(listing, table, error)) << error;
    for (const table::EVENT &e : table.events)
        out.push_back({e.time, e.channel, e.note});
    return out;
}

// ---- The chip -----------------------------------------------------------------------------

struct EDGE {
    long time;  // cycles since the player's first write to the port
    int level;
};

struct RUN {
    std::vector<EDGE> edges[2];  // channel #1, #2
    int last_value = -1;         // the port's value as last written
    bool asleep = false;         // the chip sat in SLEEP when the simulation stopped
    std::string error;
};

// Runs the .hex in gpsim's command-line mode for `cycles` cycles, logging every write to the
// port with its cycle count, and turns the log into edges of the two pins.
RUN simulate(const std::string &dir, const CHIP_FACTS &chip, const std::string &hex, long cycles, int pin1, int pin2)
{
    RUN run;
    std::string script = "processor " + std::string(chip.processor) + "\nload " + hex + "\nlog on sim.log\nlog w " +
                         chip.port + "\nbreak c " + std::to_string(cycles) + "\nrun\nlog off\nquit\n";
    if (!smf::write_file(dir + "/sim.stc", Bytes(script.begin(), script.end()))) {
        run.error = "can't write the gpsim script";
        return run;
    }
    RESULT r = run_program({"gpsim", "-i", "-c", "sim.stc"}, dir, nullptr);
    if (r.status != 0) {
        run.error = "gpsim failed: " + r.out + r.err;
        return run;
    }
    // The break shows the instruction the chip stopped at.
    std::size_t brk = r.out.find("cycle break:");
    if (brk != std::string::npos) {
        std::size_t line = r.out.find('\n', brk);
        std::size_t next = line == std::string::npos ? line : r.out.find('\n', line + 1);
        if (line != std::string::npos)
            run.asleep = r.out.substr(line, next - line).find(" sleep") != std::string::npos;
    }
    std::istringstream log(file_text(dir + "/sim.log"));
    const std::string wrote = " to " + std::string(chip.port) + "(";
    long long cycle = 0, t0 = -1;
    int previous = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("0x", 0) == 0) {
            cycle = std::stoll(line, nullptr, 16);
            continue;
        }
        std::size_t at = line.find("Wrote: 0x");
        if (at == std::string::npos || line.find(wrote) == std::string::npos)
            continue;
        int value = std::stoi(line.substr(at + 9), nullptr, 16);
        if (t0 < 0) {
            // Time 0 of the tune: the player's first write, which drives the pins low.
            t0 = cycle;
            if ((value >> pin1 & 1) || (value >> pin2 & 1))
                run.error = "the first write does not drive the pins low";
        } else {
            int pins[2] = {pin1, pin2};
            for (int c = 0; c < 2; c++)
                if ((value ^ previous) >> pins[c] & 1)
                    run.edges[c].push_back({static_cast<long>(cycle - t0), value >> pins[c] & 1});
        }
        previous = value;
        run.last_value = value;
    }
    if (t0 < 0)
        run.error = "the player never wrote the port";
    return run;
}

// ---- Checking the chip against the table ----------------------------------------------

double frequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

struct VERDICT {
    std::vector<std::string> faults;
    std::vector<int> observed;  // per segment: the note measured, -1 silent, -2 too short to tell
    std::set<int> pitch_checked;  // channel * 100 + note of the segments long enough for the 0.3 % check
};

std::string at(int channel, const SEGMENT &s)
{
    std::ostringstream os;
    os << "channel #" << channel << " at step " << s.start << " (" << s.note << "): ";
    return os.str();
}

// Checks one channel's edges against its part, segment by segment.
void check_channel(int channel, const std::vector<SEGMENT> &segments, const std::vector<EDGE> &edges, VERDICT &v)
{
    for (const SEGMENT &s : segments) {
        long a = static_cast<long>(s.start) * STEP, b = static_cast<long>(s.end) * STEP;
        std::vector<long> inside;  // edges from 0.25 ms after the start up to the end
        const EDGE *first = nullptr;
        int level = 0;             // the pin 0.25 ms after the start
        for (const EDGE &e : edges) {
            if (e.time >= a && !first)
                first = &e;
            if (e.time <= a + QUARTER_MS)
                level = e.level;
            if (e.time > a + QUARTER_MS && e.time < b)
                inside.push_back(e.time);
        }
        if (s.note < 0) {
            if (!inside.empty() || level != 0) {
                v.faults.push_back(at(channel, s) + "a rest that is not silent and low 0.25 ms after its time");
                v.observed.push_back(-2);
            } else {
                v.observed.push_back(-1);
            }
            continue;
        }
        double f = frequency(s.note), half = CYCLES_PER_SECOND / (2 * f);
        if (!first || first->time > a + half + QUARTER_MS)
            v.faults.push_back(at(channel, s) + "no edge within a half period and 0.25 ms of the note's time");
        for (std::size_t i = 1; i < inside.size(); i++)
            if (std::fabs(inside[i] - inside[i - 1] - half) > EDGE_SLACK) {
                v.faults.push_back(at(channel, s) + "a half period of " + std::to_string(inside[i] - inside[i - 1]) +
                                   " cycles, not " + std::to_string(half));
                break;
            }
        if (inside.size() < 3) {
            v.observed.push_back(-2);
            continue;
        }
        double span = static_cast<double>(inside.back() - inside.front());
        double measured = (inside.size() - 1) / 2.0 * CYCLES_PER_SECOND / span;
        v.observed.push_back(static_cast<int>(std::lround(69 + 12 * std::log2(measured / 440.0))));
        if (span >= 0.1 * CYCLES_PER_SECOND) {
            v.pitch_checked.insert(channel * 100 + s.note);
            if (std::fabs(measured / f - 1) > 0.003)
                v.faults.push_back(at(channel, s) + "plays " + std::to_string(measured) + " Hz, not " +
                                   std::to_string(f));
        }
    }
}

// Everything the chip must do for the listing: both parts, and silence after the end.
VERDICT check_tune(const std::string &listing, const RUN &run)
{
    VERDICT v;
    std::vector<TUNE_EVENT> events;
    unsigned long end = 0;
    if (!decode(listing, events, end)) {
        v.faults.push_back("the test cannot decode the listing");
        return v;
    }
    for (int c = 1; c <= 2; c++) {
        check_channel(c, part(events, end, c), run.edges[c - 1], v);
        for (const EDGE &e : run.edges[c - 1])
            if (e.time > static_cast<long>(end) * STEP + QUARTER_MS) {
                v.faults.push_back("channel #" + std::to_string(c) + " has an edge " + std::to_string(e.time) +
                                   " cycles in, after the end of the tune");
                break;
            }
    }
    if (run.last_value != 0)
        v.faults.push_back("the pins are not low at the end");
    if (!run.asleep)
        v.faults.push_back("the chip is not asleep after the tune");
    return v;
}

// ---- Running the programs -------------------------------------------------------------

// Converts a MIDI file with the real picduet (empty replies: tracks 1 and 2, every channel).
std::string convert(const std::string &dir, const std::string &name, const Bytes &midi)
{
    EXPECT_TRUE(smf::write_file(dir + "/" + name + ".mid", midi));
    std::string out, replies = name + "\n\n\n\n\n" + name + "\n";
    EXPECT_EQ(run_picduet(dir, replies.c_str(), out), 0) << out;
    return file_text(dir + "/" + name + ".asm");
}

RESULT run_player(const std::string &dir, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = built(PLAYER_BIN);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, dir, "");
}

// Words from address 0 to the highest program word of an Intel HEX file (two bytes a word).
long hex_extent(const std::string &hex, unsigned words)
{
    long end = 0, base = 0;
    std::istringstream in(hex);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 11 || line[0] != ':')
            continue;
        int count = std::stoi(line.substr(1, 2), nullptr, 16);
        long address = std::stol(line.substr(3, 4), nullptr, 16);
        int type = std::stoi(line.substr(7, 2), nullptr, 16);
        if (type == 4)
            base = std::stol(line.substr(9, 4), nullptr, 16) << 16;
        else if (type == 0 && base + address < 2L * words)
            end = std::max(end, (base + address + count + 1) / 2);
    }
    return end;
}

std::string expected_line(const CHIP_FACTS &chip, long used)
{
    return std::string(chip.name) + ": " + std::to_string(used) + " of " + std::to_string(chip.words) +
           " words of program memory, 4 MHz clock, channel #1 on RB0, channel #2 on RB1\n";
}

// Builds the listing for the chip, checks the line and the words, runs the hex and checks it.
// v gets the verdict on the chip's play.
void play_and_check(const std::string &dir, const std::string &name, const std::string &listing,
                    const CHIP_FACTS &chip, VERDICT &v)
{
    SCOPED_TRACE(name + " on the " + chip.name);
    std::string hex = name + "-" + chip.name + ".hex";
    RESULT r = run_player(dir, {name + ".asm", "--chip", chip.name, "-o", hex});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    long used = hex_extent(file_text(dir + "/" + hex), chip.words);
    EXPECT_EQ(r.out, expected_line(chip, used));

    // The words the arranger plans with are the words the chip gets.
    table::TABLE table;
    std::string error;
    ASSERT_TRUE(table::read_table(listing, table, error)) << error;
    const chips::CHIP *c = chips::find_chip(chip.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(chips::words_needed(*c, static_cast<unsigned>(table.operands.size()),
                                  static_cast<unsigned>(table.events.size())),
              static_cast<unsigned>(used));

    std::vector<TUNE_EVENT> events;
    unsigned long end = 0;
    ASSERT_TRUE(decode(listing, events, end));
    RUN run = simulate(dir, chip, hex, static_cast<long>(end) * STEP + 20 * STEP, 0, 1);
    ASSERT_EQ(run.error, "");
    v = check_tune(listing, run);
    for (std::size_t i = 0; i < v.faults.size() && i < 10; i++)
        ADD_FAILURE() << v.faults[i];
    EXPECT_TRUE(v.faults.empty()) << v.faults.size() << " faults";

    // The preview reads the listing as this test does, and the chip plays what it reads.
    std::vector<TUNE_EVENT> preview = preview_events(listing);
    std::size_t k = 0, measured = 0, segments = 0;
    for (int c = 1; c <= 2; c++) {
        std::vector<SEGMENT> mine = part(events, end, c), theirs = part(preview, end, c);
        EXPECT_EQ(mine, theirs) << "channel #" << c;
        for (std::size_t i = 0; i < theirs.size() && k < v.observed.size(); i++, k++, segments++) {
            if (v.observed[k] == -2)
                continue;
            measured++;
            EXPECT_EQ(v.observed[k], theirs[i].note) << "channel #" << c << " segment " << theirs[i];
        }
    }
    EXPECT_EQ(k, v.observed.size());
    EXPECT_GE(measured * 10, segments * 7) << "too few notes long enough to measure";
}

std::string listing_of(const std::string &dir, const std::string &name, const std::string &text)
{
    EXPECT_TRUE(smf::write_file(dir + "/" + name + ".asm", Bytes(text.begin(), text.end())));
    return text;
}

}  // namespace

// ---- The tunes on the chips -------------------------------------------------------------

class OnEachChip : public ::testing::TestWithParam<CHIP_FACTS> {};

TEST_P(OnEachChip, PlaysTheSample)
{
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    VERDICT v;
    play_and_check(dir, "demo", listing, GetParam(), v);
}

TEST_P(OnEachChip, PlaysEveryNoteOnBothChannelsWithRestsChordsAndALongDelay)
{
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "scale", tunes::scale());
    // What the tune must hold for the test to mean anything.
    std::vector<TUNE_EVENT> events;
    unsigned long end = 0;
    ASSERT_TRUE(decode(listing, events, end));
    std::map<int, int> codes;
    bool long_delay = false, both_rest = false, chord = false;
    for (std::size_t i = 0; i < events.size(); i++) {
        if (events[i].note >= 0)
            codes[events[i].channel * 100 + events[i].note]++;
        if (i > 0) {
            long_delay = long_delay || events[i].time - events[i - 1].time >= 128;
            bool same = events[i].time == events[i - 1].time;
            both_rest = both_rest || (same && events[i].note < 0 && events[i - 1].note < 0 &&
                                      events[i].channel != events[i - 1].channel);
            chord = chord || (same && events[i].note >= 0 && events[i - 1].note >= 0);
        }
    }
    EXPECT_EQ(codes.size(), 96u) << "every note code on both channels";
    EXPECT_TRUE(long_delay && both_rest && chord);
    VERDICT v;
    play_and_check(dir, "scale", listing, GetParam(), v);
    EXPECT_EQ(v.pitch_checked.size(), 96u) << "every note's pitch measured to 0.3 % on both channels";
}

TEST_P(OnEachChip, RestsWithoutAChannelSilenceBoth)
{
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = listing_of(dir, "plain",
                                     "; rests without picduet's comment\r\n"
                                     "\tdt h'00',      h'21'\t; 1:C5\r\n"
                                     "\tdt h'00',      h'a5'\t; 2:E5\r\n"
                                     "\tdt h'0a',      h'00'\r\n"
                                     "\tdt h'05',      h'2a'\t; 1:A5\r\n"
                                     "\tdt h'00',      h'b1'\t; 2:C6\r\n"
                                     "\tdt h'0c',      h'00'\t; 2:-\r\n"
                                     "\tdt h'06',      h'00'\t; a remark that names no channel\r\n"
                                     "\tdt h'04',      h'3c'\t; 1:B6\r\n"
                                     "\tdt h'80',h'01',h'81'\t; 2:C3\r\n"
                                     "\tdt h'07',      h'00'\t; 1:-\r\n"
                                     "\r\n\tdt h'ff',h'ff'\r\n");
    VERDICT v;
    play_and_check(dir, "plain", listing, GetParam(), v);
}

INSTANTIATE_TEST_SUITE_P(Chips, OnEachChip, ::testing::ValuesIn(FACTS),
                         [](const ::testing::TestParamInfo<CHIP_FACTS> &info) { return std::string("pic") + info.param.name; });

TEST(Player, PlaysATableAcrossManyPages)
{
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "busy", tunes::busy(7, 220));
    table::TABLE table;
    std::string error;
    ASSERT_TRUE(table::read_table(listing, table, error));
    EXPECT_GE(table.operands.size(), 5 * 256u) << "the table must cross several 256-word pages";
    VERDICT v;
    play_and_check(dir, "busy", listing, FACTS[0], v);
}

TEST(Player, PlaysALongTuneOnTheLargeChip)
{
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "long", tunes::busy(8, 700));
    table::TABLE table;
    std::string error;
    ASSERT_TRUE(table::read_table(listing, table, error));
    EXPECT_GT(table.operands.size(), 2048u) << "more than the small chip holds";
    VERDICT v;
    play_and_check(dir, "long", listing, FACTS[1], v);
}

// ---- The command ------------------------------------------------------------------------

TEST(Player, NamesItsOutputAfterTheListing)
{
    REQUIRE_TOOL("gpasm", "gputils");
    std::string dir = temp_dir();
    convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    std::filesystem::create_directory(dir + "/tunes.d");
    std::filesystem::copy_file(dir + "/demo.asm", dir + "/tunes.d/song.asm");
    struct CASE {
        std::vector<std::string> args;
        std::string hex;
    } cases[] = {
        {{"demo"}, "demo.hex"},
        {{"demo.asm", "-o", "other.hex"}, "other.hex"},
        {{"tunes.d/song"}, "tunes.d/song.hex"},
        {{"demo", "--chip", "PIC16F628A", "-o", "chip.hex"}, "chip.hex"},  // the maker's prefix, any case
    };
    for (const CASE &c : cases) {
        RESULT r = run_player(dir, c.args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        long used = hex_extent(file_text(dir + "/" + c.hex), 2048);
        EXPECT_GT(used, 0) << c.hex;
        EXPECT_EQ(r.out, expected_line(FACTS[0], used));
    }
}

namespace {

void set_path(const std::string &value)
{
#ifdef _WIN32
    _putenv_s("PATH", value.c_str());
#else
    setenv("PATH", value.c_str(), 1);
#endif
}

}  // namespace

TEST(Player, BadCasesGiveOneLineAndNoFile)
{
    REQUIRE_TOOL("gpasm", "gputils");
    std::string dir = temp_dir();
    convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    convert(dir, "long", tunes::busy(8, 700));
    std::string demo = file_text(dir + "/demo.asm");
    std::string bad = "\tdt h'00',      h'21'\t; 1:C5\r\n\tdt h'05',      h'4d'\t; 1:?\r\n\tdt h'ff',h'ff'\r\n";
    listing_of(dir, "bad", bad);
    // Tables without a note, which a chip would play as silence; files that are not listings.
    listing_of(dir, "empty", "; nothing\r\n\r\n\tdt h'ff',h'ff'\r\n");
    listing_of(dir, "rests", "\tdt h'10',      h'00'\t; 1:-\r\n\r\n\tdt h'ff',h'ff'\r\n");
    const std::string hex = ":020000040000FA\r\n:00000001FF\r\n";
    ASSERT_TRUE(smf::write_file(dir + "/demo.hex", Bytes(hex.begin(), hex.end())));
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    ASSERT_TRUE(smf::write_file(dir + "/notes.txt", Bytes{'k', 'e', 'e', 'p'}));

    // The words the long tune needs, for the message.
    table::TABLE table;
    std::string error, reader_message;
    ASSERT_TRUE(table::read_table(file_text(dir + "/long.asm"), table, error));
    unsigned needed = chips::words_needed(*chips::find_chip("16f628a"), static_cast<unsigned>(table.operands.size()),
                                          static_cast<unsigned>(table.events.size()));
    EXPECT_GT(needed, 2048u);
    table::TABLE bad_table;
    EXPECT_FALSE(table::read_table(bad, bad_table, reader_message));
    EXPECT_NE(reader_message.find("line 2, column 17"), std::string::npos) << reader_message;

    const std::string usage = "\nusage: picduet-player LISTING [--chip NAME] [-o FILE]\n";
    struct CASE {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"long", "--chip", "16f628a"}, 1,
         "picduet-player: long.asm needs " + std::to_string(needed) + " words of program memory, the 16f628a has 2048\n", ""},
        {{"bad.asm"}, 1, "picduet-player: bad.asm: " + reader_message + "\n", ""},
        {{"nothere"}, 1, "picduet-player: can't read nothere.asm: no such file\n", ""},
        {{"demo.hex"}, 1, "picduet-player: demo.hex is an Intel HEX file, not a listing: give the .asm listing that picduet wrote\n", ""},
        {{"song.mid"}, 1, "picduet-player: song.mid is a MIDI file, not a listing: convert it with picduet first\n", ""},
        {{"rests"}, 1, "picduet-player: rests.asm holds no note: check the track and channel replies; picduet-arrange lists the parts\n", ""},
        {{"empty"}, 1, "picduet-player: empty.asm holds no note: check the track and channel replies; picduet-arrange lists the parts\n", ""},
        {{"demo", "-o", "notes.txt"}, 1, "picduet-player: notes.txt is not an Intel HEX file, so it is kept: give -o another name\n", ""},
        {{"demo", "-o", "demo.asm"}, 1, "picduet-player: the output demo.asm is the listing itself\n", ""},
        {{"demo", "-o", "./demo.asm"}, 1, "picduet-player: the output ./demo.asm is the listing itself\n", ""},
        {{"demo", "-o", "no-such-folder/demo.hex"}, 1, "picduet-player: can't write no-such-folder/demo.hex: no such folder\n", ""},
        {{"demo", "--chip", "16f84a"}, 2, "",
         "picduet-player: unknown chip 16f84a (the chips: 16f628a, 18f2620)" + usage},
        {{}, 2, "", "picduet-player: no LISTING given" + usage},
        {{"demo", "--wav", "x"}, 2, "", "picduet-player: unknown option --wav" + usage},
        {{"demo", "-o"}, 2, "", "picduet-player: -o needs a value" + usage},
        {{"demo", "--chip"}, 2, "", "picduet-player: --chip needs a value" + usage},
        {{"demo", "--chip", "16f628a", "--chip", "18f2620"}, 2, "", "picduet-player: --chip given twice" + usage},
        {{"demo", "other"}, 2, "", "picduet-player: one LISTING only" + usage},
    };
    for (const CASE &c : cases) {
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        RESULT r = run_player(dir, c.args);
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
        for (const auto &entry : std::filesystem::directory_iterator(dir)) {
            std::string file = entry.path().filename().string();
            EXPECT_TRUE(file == "demo.hex" || file.size() < 4 || file.substr(file.size() - 4) != ".hex")
                << shown << ": " << file;
            EXPECT_EQ(file.find(".part"), std::string::npos) << shown << ": " << file;
        }
    }
    EXPECT_EQ(file_text(dir + "/demo.asm"), demo) << "the listing is untouched";
    EXPECT_EQ(file_text(dir + "/demo.hex"), hex);
    EXPECT_EQ(file_text(dir + "/notes.txt"), "keep");
}

TEST(Player, StartsGpasmFromPathOnly)
{
    // No gpasm on PATH, then a stand-in there that fails as gpasm does on a bad source; and
    // a stand-in in the listing's own folder, which must not be taken for gpasm.
    std::string dir = temp_dir();
    listing_of(dir, "tune", "\tdt h'00',      h'21'\t; 1:C5\r\n\r\n\tdt h'ff',h'ff'\r\n");
    std::string empty_bin = dir + "/empty-bin", fake_bin = dir + "/fake-bin";
    std::filesystem::create_directory(empty_bin);
    std::filesystem::create_directory(fake_bin);
    const std::string says = "player.asm:1:Error[108]   Illegal character (stand-in for a failing gpasm)";
    for (const std::string &folder : {fake_bin, dir}) {
#ifdef _WIN32
        // A program of the build, as Windows starts no script.
        std::filesystem::copy_file(FAKE_GPASM_BIN, folder + "/gpasm.exe");
#else
        // A script, so that it runs on the build machine in a cross build too.
        const std::string script = "#!/bin/sh\necho '" + says + "'\nexit 1\n";
        ASSERT_TRUE(smf::write_file(folder + "/gpasm", Bytes(script.begin(), script.end())));
        std::filesystem::permissions(folder + "/gpasm", std::filesystem::perms::owner_all);
#endif
    }
    const char *old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    struct {
        std::string path, out;
    } cases[] = {
        {empty_bin, "picduet-player: can't run gpasm (Debian package gputils): not found\n"},
        {fake_bin, "picduet-player: gpasm failed: " + says + "\n"},
    };
    for (const auto &c : cases) {
        set_path(c.path);
        RESULT r = run_player(dir, {"tune"});
        set_path(saved);
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(console_text(r.out), c.out) << c.path;
        EXPECT_EQ(r.err, "") << c.path;
        EXPECT_FALSE(exists(dir + "/tune.hex")) << c.path;
    }
}

TEST(Player, ReadmeShowsWhatItPrints)
{
    REQUIRE_TOOL("gpasm", "gputils");
    std::string dir = temp_dir();
    convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    RESULT r = run_player(dir, {"demo.asm"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string readme = file_text(SOURCE_DIR "/README.md");
    const std::string open = "<!-- player -->\n```\n$ build/picduet-player demo.asm\n", close = "```\n<!-- /player -->";
    std::size_t start = readme.find(open), stop = readme.find(close);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(stop, std::string::npos);
    EXPECT_EQ(readme.substr(start + open.size(), stop - start - open.size()), r.out);
}
