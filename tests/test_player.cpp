// picduet-player: the .hex it builds, run on simulated chips (gpsim), against the table as
// this test decodes it on its own: pitch, event times, rests, the end; both stores on every
// chip, tunes built to stress the compact store's decoder, both stores filling each chip to
// its last word, and a song of several minutes; the decoder's cycles against the encoder's
// count; the chip's notes against picduet-preview's reading of the listing; the words it
// reports; --verify, which also finds an interrupt source left on at the end; its bad cases.
// (That the .hex is gpasm's own file of the firmware with the tune is test_hex.cpp's; the
// tones, edge by edge, and the end on every phase are test_tones.cpp's.)
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "bands.h"
#include "chips.h"
#include "player.h"
#include "duets.h"
#include "render.h"
#include "listing_text.h"
#include "store.h"
#include "store_model.h"
#include "support.h"
#include "table.h"
#include "tunes.h"

namespace {

// The chips as their data sheets give them: program memory, the clock the player runs them
// at, the compare output (CCP1) that plays channel #1 and the pin of channel #2, as the data
// sheet and gpsim name them.
struct CHIP_FACTS {
    const char *name;
    const char *processor;
    unsigned words;
    double cycles_per_second;  // a quarter of the clock
    const char *clock;         // as picduet-player prints it: the frequency and whether a crystal
    const char *pin1, *pin2;
    const char *node1, *node2;
};
const CHIP_FACTS FACTS[] = {
    {"16f628a", "p16f628a", 2048, 1e6, "4 MHz clock", "RB3", "RB1", "portb3", "portb1"},
    {"16f648a", "p16f648a", 4096, 1e6, "4 MHz clock", "RB3", "RB1", "portb3", "portb1"},
    {"16f88", "p16f88", 4096, 1e6, "4 MHz clock", "RB3", "RB1", "portb3", "portb1"},
    {"16f887", "p16f887", 8192, 1e6, "4 MHz clock", "RC2", "RC1", "portc2", "portc1"},
    {"16f877a", "p16f877a", 8192, 1e6, "4 MHz crystal", "RC2", "RC1", "portc2", "portc1"},
    {"18f2620", "p18f2620", 32768, 8e6, "32 MHz clock", "RC2", "RC1", "portc2", "portc1"},
};

// The chip's name in test names and messages.
void PrintTo(const CHIP_FACTS &chip, std::ostream *os)
{
    *os << chip.name;
}

// Times in seconds, on a chip of that many cycles a second: a step of 8 ms, an event's own
// slack 0.25 ms, and how far an edge may stray from an even square wave, 0.1 ms.
struct TIMES {
    double cycles_per_second;
    long step, quarter_ms, edge_slack;
};
TIMES times_of(const CHIP_FACTS &chip)
{
    double c = chip.cycles_per_second;
    return {c, std::lround(c * 0.008), std::lround(c * 0.00025), std::lround(c * 0.0001)};
}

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
    int last_value = -1;         // both pins' levels at the end: bit 0 channel #1, bit 1 #2
    bool asleep = false;         // the chip sat in SLEEP when the simulation stopped
    std::string error;
};

// Runs the .hex on gpsim's chip for `cycles` cycles and reads its pins as --verify does
// (player::watch_pins: a file recorder on each pin, which sees the edges a compare module
// makes as well as the program's). Time 0 is the first cycle a pin is driven low.
RUN simulate(const std::string &dir, const CHIP_FACTS &chip, const std::string &hex, long cycles)
{
    RUN run;
    player::PINS pins;
    if (!player::watch_pins(*chips::find_chip(chip.name), file_text(dir + "/" + hex),
                            static_cast<unsigned long long>(cycles), 600, pins, run.error))
        return run;
    for (int c = 0; c < 2; c++)
        for (const player::EDGE &e : pins.edges[c])
            run.edges[c].push_back({static_cast<long>(e.cycle), e.level});
    run.last_value = pins.last[0] | pins.last[1] << 1;
    run.asleep = pins.asleep;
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
void check_channel(int channel, const TIMES &t, const std::vector<SEGMENT> &segments, const std::vector<EDGE> &edges,
                   VERDICT &v)
{
    const long QUARTER_MS = t.quarter_ms, EDGE_SLACK = t.edge_slack;
    const double CYCLES_PER_SECOND = t.cycles_per_second;
    for (const SEGMENT &s : segments) {
        long a = static_cast<long>(s.start) * t.step, b = static_cast<long>(s.end) * t.step;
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
VERDICT check_tune(const std::string &listing, const RUN &run, const TIMES &t)
{
    VERDICT v;
    std::vector<TUNE_EVENT> events;
    unsigned long end = 0;
    if (!decode(listing, events, end)) {
        v.faults.push_back("the test cannot decode the listing");
        return v;
    }
    for (int c = 1; c <= 2; c++) {
        check_channel(c, t, part(events, end, c), run.edges[c - 1], v);
        for (const EDGE &e : run.edges[c - 1])
            if (e.time > static_cast<long>(end) * t.step + t.quarter_ms) {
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
    RESULT r = run_program(argv, dir, "");
    r.out = console_text(r.out);
    r.err = console_text(r.err);
    return r;
}

// The bytes of an Intel HEX file by address.
std::map<long, int> hex_bytes(const std::string &hex)
{
    std::map<long, int> out;
    long base = 0;
    std::istringstream in(hex);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 11 || line[0] != ':')
            continue;
        int count = std::stoi(line.substr(1, 2), nullptr, 16);
        long address = std::stol(line.substr(3, 4), nullptr, 16);
        int type = std::stoi(line.substr(7, 2), nullptr, 16);
        if (type == 4)
            base = std::stol(line.substr(9, 4), nullptr, 16) << 16;
        else if (type == 0)
            for (int i = 0; i < count; i++)
                out[base + address + i] = std::stoi(line.substr(9 + 2 * static_cast<std::size_t>(i), 2), nullptr, 16);
    }
    return out;
}

// Words from address 0 to the highest program word of an Intel HEX file (two bytes a word).
long hex_extent(const std::string &hex, unsigned words)
{
    long end = 0;
    for (const auto &b : hex_bytes(hex))
        if (b.first < 2L * static_cast<long>(words))
            end = std::max(end, b.first / 2 + 1);
    return end;
}

const char *option_of(store::CHOICE choice)
{
    return choice == store::ONLY_RAW ? "raw" : choice == store::ONLY_COMPACT ? "compact" : "auto";
}

table::TABLE table_of(const std::string &listing)
{
    table::TABLE table;
    std::string error;
    EXPECT_TRUE(table::read_table(listing, table, error)) << error;
    return table;
}

std::vector<int> bytes_of(const table::TABLE &table)
{
    std::vector<int> bytes;
    for (const table::OPERAND &o : table.operands)
        bytes.push_back(o.value);
    return bytes;
}

// The store picduet-player writes for the listing on the chip.
store::STORE store_of(const std::string &listing, const CHIP_FACTS &chip, store::CHOICE choice)
{
    table::TABLE table = table_of(listing);
    return store::choose(bytes_of(table), table.events, *chips::find_chip(chip.name), choice);
}

// The line picduet-player prints: the words, the store it chose and what the other takes.
std::string expected_line(const CHIP_FACTS &chip, long used, const std::string &listing,
                          store::CHOICE choice = store::AUTO)
{
    const chips::CHIP *c = chips::find_chip(chip.name);
    store::STORE chosen = store_of(listing, chip, choice);
    store::STORE other = store_of(listing, chip, chosen.kind == store::RAW ? store::ONLY_COMPACT : store::ONLY_RAW);
    std::string kind = chosen.kind == store::COMPACT ? "compact store" : "raw store";
    if (other.kind != chosen.kind)
        kind += std::string(" (") + (other.kind == store::COMPACT ? "compact" : "raw") + ": " +
                std::to_string(chips::words_needed(*c, other)) + ")";
    return std::string(chip.name) + ": " + std::to_string(used) + " of " + std::to_string(chip.words) +
           " words of program memory, " + kind + ", " + chip.clock + ", channel #1 on " + chip.pin1 +
           ", channel #2 on " + chip.pin2 + "\n";
}

// Builds the listing for the chip with the store asked for, checks the line and the words
// against the .hex, runs the hex and checks it. v gets the verdict on the chip's play.
void play_and_check(const std::string &dir, const std::string &name, const std::string &listing,
                    const CHIP_FACTS &chip, VERDICT &v, store::CHOICE choice = store::AUTO, bool short_notes = false)
{
    SCOPED_TRACE(name + " on the " + chip.name + ", store " + option_of(choice));
    std::string hex = name + "-" + chip.name + "-" + option_of(choice) + ".hex";
    RESULT r = run_player(dir, {name + ".asm", "--chip", chip.name, "--store", option_of(choice), "-o", hex});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    long used = hex_extent(file_text(dir + "/" + hex), chip.words);
    EXPECT_EQ(r.out, expected_line(chip, used, listing, choice));

    // The words the arranger plans with are the words the chip gets, for either store.
    const chips::CHIP *c = chips::find_chip(chip.name);
    ASSERT_NE(c, nullptr);
    store::STORE chosen = store_of(listing, chip, choice);
    EXPECT_EQ(chips::words_needed(*c, chosen), static_cast<unsigned>(used));
    if (choice == store::AUTO) {
        table::TABLE table = table_of(listing);
        EXPECT_EQ(chips::words_needed(*c, bytes_of(table), table.events), static_cast<unsigned>(used));
    }

    std::vector<TUNE_EVENT> events;
    unsigned long end = 0;
    ASSERT_TRUE(decode(listing, events, end));
    // From reset: the start-up before time 0 (a tenth of a second at most), the tune and twenty
    // steps of silence after it.
    TIMES t = times_of(chip);
    RUN run = simulate(dir, chip, hex, static_cast<long>(end + 20) * t.step + std::lround(t.cycles_per_second / 10));
    ASSERT_EQ(run.error, "");
    v = check_tune(listing, run, t);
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
    if (!short_notes) {
        EXPECT_GE(measured * 10, segments * 7) << "too few notes long enough to measure";
    }
}

std::string listing_of(const std::string &dir, const std::string &name, const std::string &text)
{
    EXPECT_TRUE(smf::write_file(dir + "/" + name + ".asm", Bytes(text.begin(), text.end())));
    return text;
}

}  // namespace

// ---- The tunes on the chips, in both stores ---------------------------------------------

struct CHIP_STORE {
    CHIP_FACTS chip;
    store::CHOICE choice;
};

void PrintTo(const CHIP_STORE &p, std::ostream *os)
{
    *os << p.chip.name << " " << option_of(p.choice);
}

std::vector<CHIP_STORE> chip_stores()
{
    std::vector<CHIP_STORE> out;
    for (const CHIP_FACTS &chip : FACTS)
        for (store::CHOICE choice : {store::ONLY_RAW, store::ONLY_COMPACT})
            out.push_back({chip, choice});
    return out;
}

class OnEachChip : public ::testing::TestWithParam<CHIP_STORE> {};

TEST_P(OnEachChip, PlaysTheSample)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    VERDICT v;
    play_and_check(dir, "demo", listing, GetParam().chip, v, GetParam().choice);
}

TEST_P(OnEachChip, PlaysEveryNoteOnBothChannelsWithRestsChordsAndALongDelay)
{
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
    play_and_check(dir, "scale", listing, GetParam().chip, v, GetParam().choice);
    EXPECT_EQ(v.pitch_checked.size(), 96u) << "every note's pitch measured to 0.3 % on both channels";
}

TEST_P(OnEachChip, RestsWithoutAChannelSilenceBoth)
{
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
    play_and_check(dir, "plain", listing, GetParam().chip, v, GetParam().choice);
}

INSTANTIATE_TEST_SUITE_P(Chips, OnEachChip, ::testing::ValuesIn(chip_stores()),
                         [](const ::testing::TestParamInfo<CHIP_STORE> &info) {
                             return std::string("pic") + info.param.chip.name + "_" + option_of(info.param.choice);
                         });

TEST(Player, PlaysARawTableAcrossManyPages)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "busy", tunes::busy(7, 100));
    // A word a byte from the label tune on, the player's words below it.
    std::size_t from = chips::find_chip("16f628a")->player_words[store::RAW], to = from + table_of(listing).operands.size();
    EXPECT_GE(to / 256 - from / 256, 3u) << "the table must cross several 256-word pages";
    VERDICT v;
    play_and_check(dir, "busy", listing, FACTS[0], v, store::ONLY_RAW);
}

TEST(Player, PlaysARawTableAcrossThe2KPageOfThe16F648A)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "long", tunes::busy(8, 300));
    store::STORE raw = store_of(listing, FACTS[1], store::ONLY_RAW);
    EXPECT_GT(chips::find_chip("16f648a")->player_words[store::RAW] + raw.bytes.size(), 2048u + 1024)
        << "the table and its rest channels must lie well into the upper 2K page";
    VERDICT v;
    play_and_check(dir, "long", listing, FACTS[1], v, store::ONLY_RAW);
}

// ---- Tunes built to stress the compact store's decoder ----------------------------------

class Decoder : public ::testing::TestWithParam<CHIP_FACTS> {};

namespace {

// Plays the lines in the compact store on the chip and returns the model's reading of it.
model::RESULT play_compact(const std::string &name, const std::vector<LINE> &lines, const CHIP_FACTS &chip,
                           bool short_notes = false)
{
    std::string dir = temp_dir();
    std::string listing = listing_of(dir, name, listing_text(lines));
    VERDICT v;
    play_and_check(dir, name, listing, chip, v, store::ONLY_COMPACT, short_notes);
    const chips::CHIP *c = chips::find_chip(chip.name);
    return model::play(store_of(listing, chip, store::ONLY_COMPACT).bytes,
                       c->player_words[store::COMPACT] * c->bytes_per_word, c->decoder.depth);
}

// A random phrase of both channels: short notes and rests, 1 to 4 steps apart.
std::vector<LINE> phrase(std::mt19937 &rng, int events)
{
    std::vector<LINE> out;
    for (int i = 0; i < events; i++)
        out.push_back({static_cast<unsigned>(rng() % 4) + (i % 3 ? 0u : 1u), 1 + static_cast<int>(rng() % 2),
                       rng() % 5 ? 36 + static_cast<int>(rng() % 48) : -1});
    return out;
}

}  // namespace

TEST_P(Decoder, PlaysRepeatsOfEveryLength)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    // A phrase of 40 events, then every start of it from 1 event to all 40, each after an
    // event of its own.
    std::mt19937 rng(21);
    std::vector<LINE> base = phrase(rng, 40), lines = base;
    for (std::size_t n = 1; n <= base.size(); n++) {
        lines.push_back({3, 1 + static_cast<int>(n % 2), 36 + static_cast<int>(n)});
        lines.insert(lines.end(), base.begin(), base.begin() + static_cast<long>(n));
    }
    model::RESULT r = play_compact("lengths", lines, GetParam());
    EXPECT_TRUE(r.references);
}

TEST_P(Decoder, PlaysRepeatsOfRepeatsToTheDeepestNesting)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    // A motif, then the motif and a note, then all of that and another note, and so on: each
    // time the tune so far comes back whole at the start of a reference, one level deeper
    // than the time before, down to the decoder's deepest level. A step or two between the
    // notes leaves it little time to get there.
    std::vector<LINE> motif = {{1, 1, 60}, {2, 1, 64}, {1, 1, -1}}, lines;
    std::vector<LINE> grown = motif;
    for (int level = 0; level < 12; level++) {
        lines.insert(lines.end(), grown.begin(), grown.end());
        grown.push_back({1, 1, 48 + level});
    }
    model::RESULT r = play_compact("deep", lines, GetParam(), true);
    EXPECT_EQ(r.depth, chips::find_chip(GetParam().name)->decoder.depth);
}

TEST_P(Decoder, PlaysATuneWithoutARepeat)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    // Every note once on each channel, each with a duration of its own: no two events, and no
    // two durations, ever come again, so the store holds no reference.
    std::vector<LINE> lines;
    for (int i = 0; i < 48; i++) {
        lines.push_back({static_cast<unsigned>(i ? 24 + i : 0), 1, 36 + i});
        lines.push_back({static_cast<unsigned>(3 + i % 7), 2, 83 - i});
    }
    model::RESULT r = play_compact("once", lines, GetParam());
    EXPECT_FALSE(r.references);
}

TEST_P(Decoder, PlaysATuneThatFillsTheChipToItsLastWordEndingInAReference)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    // Channel #2: 119 random notes in a rhythm that comes back every six notes, two of them
    // at one time, so that it lies in a rhythm stream, the last in the store, which ends in a
    // reference. Channel #1: notes a few to a step (as many as the main program reads with
    // room to spare), as many as fill the chip to its last word, the first 600 of them
    // played again at the end, by references across pages. On a chip of two store bytes a
    // word, once with the last word full (the PIC18F2620's last byte, FFFFh, the last of its
    // 64 KiB, whose read carries into TBLPTRU) and once with an odd count, the last word's
    // high byte gpasm's filling.
    const chips::CHIP *c = chips::find_chip(GetParam().name);
    const std::size_t per_step = c->decoder.main_cycles / 400;
    std::mt19937 rng(8);
    std::vector<LINE> two;
    static const unsigned rhythm[] = {3, 5, 7, 9, 11, 0};
    for (int i = 0; i < 119; i++)
        two.push_back({rhythm[i % 6], 2, 36 + static_cast<int>(rng() % 48)});
    auto tune = [&](std::size_t ones, unsigned last) {
        std::vector<int> one;
        std::mt19937 notes(3);
        for (std::size_t i = 0; i < ones; i++)
            one.push_back(36 + static_cast<int>(notes() % 48));
        for (std::size_t i = 0; i < 600 && i < ones; i++)
            one.push_back(one[i]);
        std::vector<LINE> lines;
        std::size_t i = 0, k = 0;
        unsigned long t1 = 0, t2 = 0, now = 0;
        while (i < one.size() || k < two.size()) {
            // per_step notes a step, counted again from the start of the repeat.
            std::size_t place = i < ones ? i : i - ones;
            unsigned long next1 = i < one.size() ? t1 + (i + 1 == one.size() ? last : place % per_step == 0) : ~0ul;
            unsigned long next2 = k < two.size() ? t2 + two[k].delay : ~0ul;
            if (next1 <= next2) {
                lines.push_back({static_cast<unsigned>(next1 - now), 1, one[i++]});
                t1 = now = next1;
            } else {
                lines.push_back({static_cast<unsigned>(next2 - now), 2, two[k++].note});
                t2 = now = next2;
            }
        }
        return lines;
    };
    // The bytes of the compact store, or more than the chip holds where it cannot be made.
    const long room = static_cast<long>((c->words - c->player_words[store::COMPACT]) * c->bytes_per_word);
    auto bytes = [&](const std::vector<LINE> &lines) -> long {
        table::TABLE t = table_of(listing_text(lines));
        store::STORE s;
        return store::compact_store(t.events, c->decoder, s) ? static_cast<long>(s.bytes.size()) : 2 * room;
    };
    for (long target = room; target > room - static_cast<long>(c->bytes_per_word); target--) {
        SCOPED_TRACE(std::to_string(target) + " bytes");
        // The most notes on channel #1 that fit: between lo, which fits, and hi, which does
        // not, each guess as many notes more as bytes are left (about a byte a note), halfway
        // where that overshoots. Then the last one's delay (each takes a form of its own) that
        // makes the store exactly target bytes.
        long lo = 1, hi = target, left = target - bytes(tune(1, 1));
        while (hi - lo > 1) {
            long n = left > 0 ? std::min(lo + left, hi - 1) : lo + (hi - lo) / 2;
            long b = bytes(tune(static_cast<std::size_t>(n), 1));
            if (b <= target) {
                lo = n;
                left = target - b;
                if (left == 0)
                    break;
            } else {
                hi = n;
                left = 0;
            }
        }
        // Fewer notes first: a store of more than lo notes is seldom smaller.
        std::vector<LINE> lines;
        for (long k : {lo, lo - 1, lo - 2, lo - 3, lo - 4, lo - 5, lo + 1, lo + 2, lo + 3})
            for (unsigned last : {1u, 2u, 3u, 5u, 9u, 300u, 5000u})
                if (lines.empty() && k > 0 && bytes(tune(static_cast<std::size_t>(k), last)) == target)
                    lines = tune(static_cast<std::size_t>(k), last);
        ASSERT_FALSE(lines.empty()) << "no tune fills the " << c->name << " to its last word";
        model::RESULT r = play_compact("full", lines, GetParam(), true);
        EXPECT_TRUE(r.last_is_reference) << "the last word of the memory is a reference's";
        EXPECT_TRUE(r.crosses_page) << "a reference plays tokens across a page";
    }
}

TEST_P(Decoder, PlaysARawTableThatFillsTheChipToItsLastWord)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    // The raw store to the chip's last word: notes of both channels, as many at one time as
    // the main program reads with room to spare, a step apart, now and then a rest of one
    // channel or of both, and up to five delays of two bytes where the count needs them. Its
    // rest table lies last: the memory's last byte (on the PIC18F2620 FFFFh, the last of its
    // 64 KiB, whose read carries into TBLPTRU) is read for one of the last four events, which
    // lie a step apart, so that the events after it and the end marker are read after it and
    // the events played.
    const chips::CHIP *c = chips::find_chip(GetParam().name);
    const std::size_t per_step = c->decoder.main_cycles / 400;
    const std::size_t room = (c->words - c->player_words[store::RAW]) * c->bytes_per_word;
    // The raw store of n events, k of them after a delay of two bytes: its header, a delay
    // byte and a code for each, k bytes more, the end marker and a rest table byte for every
    // four events, the last read with event 4 * ((n - 1) / 4), which must not be the last.
    auto size = [](std::size_t n, std::size_t k) { return 3 + 2 * n + k + 2 + (n + 3) / 4; };
    std::size_t n = 1;
    while (size(n + 1, 0) <= room)
        n++;
    if ((n - 1) % 4 == 0)
        n--;
    const std::size_t k = room - size(n, 0);
    std::vector<LINE> lines;
    for (std::size_t i = 0; i < n; i++) {
        unsigned delay = i == 0 ? 0u : i + 4 >= n ? 1u : i % per_step ? 0u : i / per_step <= k ? 200u : 1u;
        int channel = 1 + static_cast<int>(i % 2), note = 36 + static_cast<int>(i * 7 % 48);
        if (i % 7 == 3)
            note = -1;
        if (i % 29 == 5)
            channel = 0, note = -1;
        lines.push_back({delay, channel, note});
    }
    std::string dir = temp_dir();
    std::string listing = listing_of(dir, "fullraw", listing_text(lines));
    ASSERT_EQ(store_of(listing, GetParam(), store::ONLY_RAW).bytes.size(), room);
    VERDICT v;
    play_and_check(dir, "fullraw", listing, GetParam(), v, store::ONLY_RAW, true);
}

TEST_P(Decoder, ReadsEachGroupWithinTheCyclesTheEncoderCounts)
{
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    // The encoder proves each store in time with the firmware's cycle counts (DECODER): here
    // gpsim counts the main program's cycles for every group of a tune of every token kind,
    // nested deep with events a step apart, with timer 2 stopped once the tune has started so
    // that no interrupt comes between, and each group takes at most what the encoder counts.
    const chips::CHIP *c = chips::find_chip(GetParam().name);
    std::mt19937 rng(12);
    std::vector<LINE> lines = phrase(rng, 6);
    for (int i = 0; i < 6; i++) {
        std::vector<LINE> again = lines;
        lines.push_back({1 + static_cast<unsigned>(i) * 97, 1, -1});  // durations of every form
        lines.insert(lines.end(), again.begin(), again.end());
        std::vector<LINE> uneven = phrase(rng, 12);
        for (LINE &l : uneven)
            l.delay = l.delay ? 60 + l.delay : 0;
        lines.insert(lines.end(), uneven.begin(), uneven.end());
    }
    std::string dir = temp_dir();
    table::TABLE table = table_of(listing_text(lines));
    store::STORE s = store::choose(bytes_of(table), table.events, *c, store::ONLY_COMPACT);
    store::DECODED d;
    std::string error;
    ASSERT_TRUE(store::decode_compact(s.bytes, c->decoder, d, error)) << error;
    ASSERT_GT(d.cycles.size(), 100u);

    // The compact store's firmware assembled here as for its image, for its symbols (gpasm's
    // .cod file), with the store.
    for (const auto &f : std::filesystem::directory_iterator(SOURCE_DIR "/firmware"))
        std::filesystem::copy_file(f.path(), dir + "/" + f.path().filename().string());
    std::string inc = player::tune_source(*c, s);
    ASSERT_TRUE(smf::write_file(dir + "/tune.inc", Bytes(inc.begin(), inc.end())));
    const player::IMAGE *image = player::find_image(*c, store::COMPACT);
    ASSERT_NE(image, nullptr);
    std::vector<std::string> gpasm = {"gpasm"};
    std::istringstream defines(image->defines);
    for (std::string d; defines >> d;)
        gpasm.push_back(d);
    gpasm.insert(gpasm.end(), {"-o", "player.hex", image->source});
    RESULT as = run_program(gpasm, dir, nullptr);
    ASSERT_EQ(as.status, 0) << as.out << as.err;
    // The breaks: compact_group and hand_over of group 0, compact_group of group 1; then the
    // interrupts go off (INTCON cleared); then, group by group, hand_over and, with the flags
    // cleared as if the group had played, the next compact_group.
    std::size_t n = d.cycles.size();
    std::string script = std::string("processor ") + c->processor + "\nload player.cod\nbreak e compact_group\n" +
                         "break e hand_over\nbreak c 100000000\nrun\nrun\nrun\nintcon = 0\n";
    for (std::size_t k = 1; k < n; k++)
        script += k + 1 < n ? "run\nflags = 0\nrun\n" : "run\n";
    script += "quit\n";
    ASSERT_TRUE(smf::write_file(dir + "/m.stc", Bytes(script.begin(), script.end())));
    RESULT sim = run_program({"gpsim", "-i", "-c", "m.stc"}, dir, nullptr);
    ASSERT_EQ(sim.status, 0) << sim.err;
    // Each break prints the cycle of the instruction before it: a goto or call, 2 cycles.
    std::vector<unsigned long long> at;
    std::istringstream out(sim.out);
    bool next = false;
    for (std::string line; std::getline(out, line);) {
        if (line.find("Execution at") != std::string::npos)
            next = true;
        else if (next && line.rfind("0x", 0) == 0) {
            at.push_back(std::stoull(line, nullptr, 16));
            next = false;
        }
    }
    ASSERT_EQ(at.size(), 2 * n);
    // A break shows the cycle at which the goto or call to its label began: from that of
    // compact_group to that of hand_over is the group's reading. Outside it, each group
    // spends what DECODER.group counts for the call of hand_over, hand_over itself, its end,
    // play's loop and the call of read_group: 37 cycles on the PIC16 chips, 40 on the PIC18
    // (as the players' hand_over counts them).
    const unsigned long outside = std::string(c->processor).compare(0, 3, "p18") == 0 ? 40 : 37;
    double tightest = 0;
    for (std::size_t k = 1; k < n; k++) {
        unsigned long long measured = at[2 * k + 1] - at[2 * k] + outside;
        EXPECT_LE(measured, d.cycles[k]) << "group " << k;
        tightest = std::max(tightest, static_cast<double>(measured) / static_cast<double>(d.cycles[k]));
    }
    EXPECT_GT(tightest, 0.9) << "the counts are an upper bound, and close to what the chip takes";
}

INSTANTIATE_TEST_SUITE_P(Chips, Decoder, ::testing::ValuesIn(FACTS),
                         [](const ::testing::TestParamInfo<CHIP_FACTS> &info) { return std::string("pic") + info.param.name; });

// ---- A song of several minutes ---------------------------------------------------------

class Song : public ::testing::TestWithParam<CHIP_FACTS> {};

TEST_P(Song, PlaysWholeFromTheCompactStore)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    // Verses, choruses, a bridge, riffs in the bass: nearly four minutes, more than the raw
    // table of the 16F628A holds, played whole from the compact store on each chip that holds
    // it (the 16F628A keeps a part of it: --fit).
    std::string dir = temp_dir();
    std::string listing = convert(dir, "pop", duets::song(duets::POP, 96));
    table::TABLE table = table_of(listing);
    EXPECT_GT(table.duration * 0.008, 200.0) << "several minutes";
    const chips::CHIP *small = chips::find_chip("16f628a");
    EXPECT_GT(chips::words_needed(*small, store::choose(bytes_of(table), table.events, *small, store::ONLY_RAW)),
              small->words);
    store::STORE compact = store_of(listing, GetParam(), store::AUTO);
    EXPECT_EQ(compact.kind, store::COMPACT);
    VERDICT v;
    play_and_check(dir, "pop", listing, GetParam(), v);
}

INSTANTIATE_TEST_SUITE_P(Chips, Song, ::testing::ValuesIn(std::vector<CHIP_FACTS>(FACTS + 1, std::end(FACTS))),
                         [](const ::testing::TestParamInfo<CHIP_FACTS> &info) { return std::string("pic") + info.param.name; });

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

// ---- --verify -----------------------------------------------------------------------------

TEST(Player, VerifyPlaysTheHexOnGpsimFirst)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    for (const CHIP_FACTS &chip : FACTS)
        for (const char *store : {"raw", "compact"}) {
            std::string hex = std::string("demo-") + chip.name + ".hex";
            RESULT r = run_player(dir, {"demo", "--verify", "--chip", chip.name, "--store", store, "-o", hex});
            EXPECT_EQ(r.status, 0) << r.out;
            long used = hex_extent(file_text(dir + "/" + hex), chip.words);
            EXPECT_EQ(r.out, expected_line(chip, used, listing, std::string(store) == "raw" ? store::ONLY_RAW
                                                                                           : store::ONLY_COMPACT) +
                                 "verified: " + std::to_string(table_of(listing).events.size()) +
                                 " events played as the table says\n");
        }
}

TEST(Player, ReadsOnlyTheTableOfAListingWhoseNameHoldsLineEnds)
{
    // A song named to put a table line of its own into the listing: the player reads the
    // table picduet wrote, C5 and a rest, and gpsim's chip plays those two events.
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir(), out;
    Bytes t;
    smf::name(t, 0, HOSTILE_NAME);
    smf::note_on(t, 0, 0, 60);
    smf::note_off(t, 96, 0, 60);
    smf::end_of_track(t);
    ASSERT_TRUE(smf::write_file(dir + "/evil.mid", smf::cat({smf::header(0, 1, 96), smf::track(t)})));
    ASSERT_EQ(run_picduet(dir, "evil\n\n\nevil\n", out), 0) << out;
    RESULT r = run_player(dir, {"evil", "--verify"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "verified: 2 events played as the table says\n");
}

#ifndef _WIN32
TEST(Player, ItsPrivateFilesAreNewFilesOnly)
{
    // A file of the private folder is created, never opened where a file or a link stands.
    std::string dir = temp_dir();
    std::filesystem::create_symlink("target.txt", dir + "/link.hex");
    std::filesystem::create_symlink("kept.txt", dir + "/link2.hex");
    ASSERT_TRUE(smf::write_file(dir + "/kept.txt", Bytes{'k'}));
    ASSERT_TRUE(smf::write_file(dir + "/there.hex", Bytes{'t'}));
    EXPECT_TRUE(player::write_file(dir + "/new.hex", "new", 3));
    EXPECT_EQ(file_text(dir + "/new.hex"), "new");
    for (const char *name : {"link.hex", "link2.hex", "there.hex", "new.hex"})
        EXPECT_FALSE(player::write_file(dir + "/" + name, "xyz", 3)) << name;
    EXPECT_FALSE(exists(dir + "/target.txt"));
    EXPECT_EQ(file_text(dir + "/kept.txt"), "k");
    EXPECT_EQ(file_text(dir + "/there.hex"), "t");
    EXPECT_EQ(file_text(dir + "/new.hex"), "new");
}
#endif

TEST(Player, VerifyNamesTheFirstDifference)
{
    // The check itself on pins made here: a note that starts late, one at the wrong pitch, a
    // rest that sounds, a pin left high, a chip awake after the end. Each is the first
    // difference in time it reports, with the listing line of the event.
    const chips::CHIP &chip = *chips::find_chip("16f628a");
    table::TABLE table = table_of("\tdt h'00',      h'2a'\t; 1:A5\r\n"   // line 1: 440 Hz from step 0
                                    "\tdt h'00',      h'91'\t; 2:C4\r\n"   // line 2: channel #2
                                    "\tdt h'19',      h'00'\t; 1:-\r\n"    // line 3: step 25, silent
                                    "\tdt h'19',      h'00'\t; 2:-\r\n"    // line 4: step 50, the end
                                    "\r\n\tdt h'ff',h'ff'\r\n");
    // The chip as it should be: A5 in half periods of 1136 cycles, C4 (130.81 Hz) of 3822.
    auto square = [](long from, long to, double half) {
        std::vector<player::EDGE> edges;
        int level = 0;
        for (double t = from + half / 2; t < to; t += half)
            edges.push_back({static_cast<unsigned long long>(t), level ^= 1});
        if (level)
            edges.push_back({static_cast<unsigned long long>(to), 0});
        return edges;
    };
    auto good = [&]() {
        player::PINS p;
        p.started = true;
        p.asleep = true;
        p.edges[0] = square(0, 25 * 8000, 1e6 / 880);
        p.edges[1] = square(0, 50 * 8000, 1e6 / (2 * 130.8128));
        return p;
    };
    std::string message;
    EXPECT_TRUE(player::check_pins(chip, table, good(), "t.asm", message)) << message;
    EXPECT_EQ(message, "verified: 4 events played as the table says");

    struct CASE {
        std::string what, says;
        void (*spoil)(player::PINS &);
    } cases[] = {
        {"a wrong pitch", "t.asm: line 1: channel #1 at 0.000 s (step 0) should play A5 (440.00 Hz), but plays a half period of 1000 us",
         [](player::PINS &p) {
             for (std::size_t i = 0; i < p.edges[0].size(); i++)
                 p.edges[0][i].cycle = 500 + 1000 * i;
         }},
        {"a rest that sounds", "t.asm: line 3: channel #1 at 0.200 s (step 25) should be silent, but its pin moves",
         [](player::PINS &p) { p.edges[0].push_back({25 * 8000 + 4000, 1}), p.edges[0].push_back({25 * 8000 + 5000, 0}); }},
        {"no note", "t.asm: line 2: channel #2 at 0.000 s (step 0) should start C4, but its pin does not move",
         [](player::PINS &p) { p.edges[1].clear(); }},
        {"awake", "t.asm: the chip is not asleep after the end of the tune", [](player::PINS &p) { p.asleep = false; }},
        {"a source on", "t.asm: the chip sleeps with an interrupt source on (intcon = 0x20), which can wake it or keep it from sleeping",
         [](player::PINS &p) { p.awake_by = "intcon = 0x20"; }},
        {"high", "t.asm: channel #2's pin stays high after the end of the tune", [](player::PINS &p) { p.last[1] = 1; }},
    };
    for (const CASE &c : cases) {
        player::PINS p = good();
        c.spoil(p);
        EXPECT_FALSE(player::check_pins(chip, table, p, "t.asm", message)) << c.what;
        EXPECT_EQ(message, c.says) << c.what;
    }
}

TEST(Player, VerifyFindsGpsimAlongPathOnlyAndSaysWhenItFails)
{
    // gpsim not on PATH (an empty folder), then a stand-in there that fails as gpsim does; and
    // a stand-in in the listing's own folder, which must not be taken for gpsim.
    std::string dir = temp_dir();
    listing_of(dir, "tune", "\tdt h'00',      h'21'\t; 1:C5\r\n\r\n\tdt h'ff',h'ff'\r\n");
    std::string empty = dir + "/empty-bin", fake = dir + "/fake-bin";
    std::filesystem::create_directory(empty);
    std::filesystem::create_directory(fake);
    for (const std::string &folder : {fake, dir}) {
#ifdef _WIN32
        // A program of the build, as Windows starts no script.
        std::filesystem::copy_file(FAKE_GPSIM_BIN, folder + "/gpsim.exe");
#else
        // A script, so that it runs on the build machine in a cross build too.
        const std::string script = "#!/bin/sh\necho 'gpsim: cannot load player.hex'\nexit 2\n";
        ASSERT_TRUE(smf::write_file(folder + "/gpsim", Bytes(script.begin(), script.end())));
        std::filesystem::permissions(folder + "/gpsim", std::filesystem::perms::owner_all);
#endif
    }
    const char *old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    struct {
        std::string path, out;
    } cases[] = {
        {empty, "picduet-player: can't run gpsim (Debian package gpsim): not found\n"},
        {fake, "picduet-player: gpsim failed: gpsim: cannot load player.hex\n"},
    };
    for (const auto &c : cases) {
        set_path(c.path);
        RESULT r = run_player(dir, {"tune", "--verify"});
        set_path(saved);
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.out, c.out) << c.path;
        EXPECT_EQ(r.err, "") << c.path;
        EXPECT_FALSE(exists(dir + "/tune.hex")) << "a tune not verified is not written";
    }
}

// ---- The one command: a MIDI file the whole way to a .hex ---------------------------------

namespace {

RESULT run_built(const std::string &program, const std::string &dir, const std::vector<std::string> &args,
                 const char *input = "")
{
    std::vector<std::string> argv = built(program);
    argv.insert(argv.end(), args.begin(), args.end());
    RESULT r = run_program(argv, dir, input);
    r.out = console_text(r.out);
    r.err = console_text(r.err);
    return r;
}

// The lines of a program's output.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Runs the commands the one command printed under "step by step, the same:", as a shell
// would, in dir: each program as the line names it (picduet with the replies of its printf).
// Returns the standard output of each.
std::vector<RESULT> run_steps(const std::string &printed, const std::string &dir)
{
    std::vector<std::string> lines = lines_of(printed);
    auto at = std::find(lines.begin(), lines.end(), "step by step, the same:");
    EXPECT_EQ(lines.end() - at, 5) << printed;
    std::vector<RESULT> out;
    for (auto line = at + 1; line < lines.end(); line++) {
        EXPECT_EQ(line->substr(0, 2), "  ") << *line;
        std::string command = line->substr(2), input;
        if (command.compare(0, 8, "printf '") == 0) {
            std::size_t end = command.find("' | ");
            std::string replies = command.substr(8, end - 8);
            for (std::size_t i = 0; i < replies.size(); i++)
                if (replies.compare(i, 2, "\\n") == 0) {
                    input += '\n';
                    i++;
                } else {
                    input += replies[i];
                }
            command = command.substr(end + 4);
        }
        std::istringstream words(command);
        std::string program;
        words >> program;
        // A build without libsndfile has no preview; the step writes nothing the others read.
        if (program.find("picduet-preview") != std::string::npos && !exists(program)) {
            out.push_back({0, "", ""});
            continue;
        }
        std::vector<std::string> argv = built(program);
        for (std::string w; words >> w;)
            argv.push_back(w);
        RESULT r = run_program(argv, dir, input.c_str());
        r.out = console_text(r.out);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
        out.push_back(r);
    }
    return out;
}

// The song's arranged file, listing and .hex, by the one command in one folder and by the
// steps it prints in another: byte for byte the same, and its lines those of the steps.
void one_command_as_the_steps(const std::string &song, const Bytes &midi, const std::vector<std::string> &args,
                              bool verify, const std::string &cut_line)
{
    SCOPED_TRACE(song);
    std::string one = temp_dir(), steps = temp_dir();
    ASSERT_TRUE(smf::write_file(one + "/" + song + ".mid", midi));
    ASSERT_TRUE(smf::write_file(steps + "/" + song + ".mid", midi));
    std::vector<std::string> all = {song + ".mid"};
    all.insert(all.end(), args.begin(), args.end());
    if (verify)
        all.push_back("--verify");
    RESULT r = run_player(one, all);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<RESULT> done = run_steps(r.out, steps);
    ASSERT_EQ(done.size(), 4u);
    for (const char *extension : {".mid", ".asm", ".hex"}) {
        std::string name = song + "-duet" + extension;
        ASSERT_TRUE(exists(one + "/" + name)) << name;
        EXPECT_EQ(file_bytes(one + "/" + name), file_bytes(steps + "/" + name)) << name;
    }
    // Its lines are the steps' own: the arranger's voices, the listing's size, the player's
    // line (and --verify's), the cut, and the files written.
    std::vector<std::string> arranged = lines_of(done[0].out);
    auto voice = [&](const char *start) {
        for (const std::string &l : arranged)
            if (l.compare(0, std::strlen(start), start) == 0)
                return l;
        return std::string("(none)");
    };
    table::TABLE listing = table_of(file_text(steps + "/" + song + "-duet.asm"));
    std::string expected = "arranged: " + voice("voice 1: ") + "; " + voice("voice 2: ") + "\n" + "converted: " +
                           std::to_string(listing.operands.size()) + " table bytes, " +
                           std::to_string(listing.events.size()) + " event lines\n" + done[3].out + cut_line +
                           "wrote " + song + "-duet.mid, " + song + "-duet.asm and " + song + "-duet.hex\n";
    EXPECT_EQ(r.out.substr(0, r.out.find("step by step, the same:\n")), expected);
    EXPECT_NE(voice("listing: ").find(std::to_string(listing.operands.size()) + " table bytes"), std::string::npos);
}

std::string seconds_text(unsigned long steps)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", steps * 0.008);
    return buf;
}

}  // namespace

TEST(Player, TakesAMidiFileTheWholeWayAsTheStepsItPrints)
{
    // A song that fits the chip, with --verify; one with voice options of picduet-arrange and
    // another chip; and one that must be cut to fit the 16F628A, which the 16F648A holds.
    one_command_as_the_steps("demo", file_bytes(SOURCE_DIR "/examples/demo.mid"), {}, have_tool("gpsim"), "");
    one_command_as_the_steps("band", bands::band(3, 60), {"--voice2", "none", "--shift1", "1", "--chip", "16f648a"},
                             false, "");
    Bytes game = duets::song(duets::GAME, 96);
    // The tune's whole length: the arranged file without a cut, as picduet converts it.
    std::string dir = temp_dir();
    ASSERT_TRUE(smf::write_file(dir + "/game.mid", game));
    ASSERT_EQ(run_built(ARRANGE_BIN, dir, {"game.mid", "-o", "whole.mid"}).status, 0);
    std::string out;
    ASSERT_EQ(run_picduet(dir, "whole\n\n\nwhole\n", out), 0) << out;
    unsigned long whole = table_of(file_text(dir + "/whole.asm")).duration;
    ASSERT_EQ(run_built(ARRANGE_BIN, dir, {"game.mid", "-o", "cut.mid", "--fit", "16f628a"}).status, 0);
    ASSERT_EQ(run_picduet(dir, "cut\n\n\ncut\n", out), 0) << out;
    unsigned long cut = table_of(file_text(dir + "/cut.asm")).duration;
    ASSERT_LT(cut, whole) << "the song must be too long for the 16F628A";
    one_command_as_the_steps("game", game, {}, false,
                             "cut to " + seconds_text(cut) + " of " + seconds_text(whole) +
                                 " s to fit the 16f628a; the 16f648a holds it whole\n");
}

// Every song of the project's generators (tests/gen/duets.h), through the one command with
// --verify on every chip: whole where the chip holds it, cut by --fit where it does not, and
// each .hex played on gpsim and held to its table before it is written.
struct SONG_ON_CHIP {
    const char *chip;
    const char *name;
    const duets::STYLE *style;
};
void PrintTo(const SONG_ON_CHIP &s, std::ostream *os) { *os << s.name << " on the " << s.chip; }

std::vector<SONG_ON_CHIP> songs_on_chips()
{
    std::vector<SONG_ON_CHIP> out;
    for (int i = 0; i < chips::CHIP_COUNT; i++)
        for (const auto &song : {std::make_pair("pop", &duets::POP), std::make_pair("ballad", &duets::BALLAD),
                                 std::make_pair("reel", &duets::REEL), std::make_pair("game", &duets::GAME)})
            out.push_back({chips::CHIPS[i].name, song.first, song.second});
    return out;
}

class EverySong : public ::testing::TestWithParam<SONG_ON_CHIP> {};

TEST_P(EverySong, VerifiesOnTheChipWholeOrCutToFit)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", duets::song(*GetParam().style, 96)));
    RESULT r = run_built(PLAYER_BIN, dir, {"song.mid", "--chip", GetParam().chip, "--verify"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nverified: [0-9]+ events played as the table says\n")))
        << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/song-duet.hex")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Songs, EverySong, ::testing::ValuesIn(songs_on_chips()),
                         [](const ::testing::TestParamInfo<SONG_ON_CHIP> &info) {
                             return std::string(info.param.name) + "_pic" + info.param.chip;
                         });

TEST(Player, RefusesASongAsPicduetArrangeDoesAndWritesNothing)
{
    // Drums alone: nothing to arrange, unless --voice1 takes them; a file that is not MIDI
    // after its first bytes; a voice that names no notes (a usage error).
    std::string dir = temp_dir();
    std::vector<tunes::SPAN> beat;
    for (std::uint32_t i = 0; i < 16; i++)
        beat.push_back({i * 24, 12, 36 + static_cast<int>(i % 3)});
    smf::Bytes meta;
    smf::tempo(meta, 0, tunes::TEMPO);
    smf::end_of_track(meta);
    ASSERT_TRUE(smf::write_file(dir + "/drums.mid", smf::cat({smf::header(1, 2, 96), smf::track(meta),
                                                               tunes::voice(beat, 9, false)})));
    ASSERT_TRUE(smf::write_file(dir + "/cut.mid", Bytes{'M', 'T', 'h', 'd', 0, 0}));
    struct CASE {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"drums.mid"}, 1},
        {{"drums.mid", "--verify", "--chip", "18f2620"}, 1},
        {{"cut.mid"}, 1},
        {{"drums.mid", "--voice1", "7:1"}, 2},
        {{"drums.mid", "--chords", "middle"}, 2},
    };
    for (const CASE &c : cases) {
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        RESULT r = run_player(dir, c.args);
        std::vector<std::string> arrange_args = {c.args[0], "-o", "x.mid"};
        for (std::size_t i = 1; i < c.args.size(); i++)
            if (c.args[i].compare(0, 7, "--voice") == 0 || c.args[i] == "--chords")
                arrange_args.insert(arrange_args.end(), {c.args[i], c.args[i + 1]});
        RESULT a = run_built(ARRANGE_BIN, dir, arrange_args);
        EXPECT_EQ(r.status, c.status) << shown << r.out << r.err;
        EXPECT_EQ(a.status, c.status) << shown;
        // The arranger's own message, behind picduet-player's name; a usage error its usage.
        std::string said = c.status == 1 ? a.out : a.err.substr(0, a.err.find('\n') + 1);
        std::string mine = c.status == 1 ? r.out : r.err.substr(0, r.err.find('\n') + 1);
        ASSERT_EQ(said.compare(0, 17, "picduet-arrange: "), 0) << said;
        EXPECT_EQ(mine, "picduet-player: " + said.substr(17)) << shown;
        std::set<std::string> files;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename().string()[0] != '.')  // the harness's own standard streams
                files.insert(entry.path().filename().string());
        EXPECT_EQ(files, (std::set<std::string>{"cut.mid", "drums.mid"})) << shown << ": a refused song leaves no file";
    }
}

TEST(Player, VerifyWavIsWhatTheChipsPinsPlayed)
{
    // The sample's pins as sound: as long as the preview's WAV, silent where the preview is
    // (both channels at rest) but for the edges' own offsets, and sounding where it sounds.
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    RESULT r = run_player(dir, {"demo", "--verify", "--wav", "pins"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Bytes wav = file_bytes(dir + "/pins.wav");
    table::TABLE table = table_of(listing);
    render::RENDERER renderer;
    render::start_render(renderer, table, {0, table.duration * 0.008}, 44100);
    std::vector<short> preview(static_cast<std::size_t>(render::sample_at(table.duration, 44100)));
    ASSERT_EQ(render::render_samples(renderer, preview.data(), preview.size()), preview.size());
    ASSERT_EQ(wav.size(), 44 + 2 * preview.size());
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The mix's values: a channel adds 40 % of full scale, high or low, or nothing.
    const double a = 0.4 * 32767.0;
    const std::set<short> values = {0, static_cast<short>(a), static_cast<short>(-a), static_cast<short>(2 * a),
                                    static_cast<short>(-2 * a)};
    std::vector<short> pins(preview.size());
    std::size_t sounding = 0;
    for (std::size_t i = 0; i < pins.size(); i++) {
        pins[i] = static_cast<short>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
        EXPECT_EQ(values.count(pins[i]), 1u) << "sample " << i << ": " << pins[i];
        sounding += pins[i] != 0;
    }
    EXPECT_GT(sounding, pins.size() / 2);
    // Where the table rests on both channels, the pins are silent from a millisecond in on.
    std::vector<TUNE_EVENT> events;
    for (const table::EVENT &e : table.events)
        events.push_back({e.time, e.channel, e.note});
    std::vector<SEGMENT> one = part(events, table.duration, 1), two = part(events, table.duration, 2);
    std::size_t rests = 0;
    for (const SEGMENT &x : one)
        for (const SEGMENT &y : two) {
            unsigned long from = std::max(x.start, y.start), to = std::min(x.end, y.end);
            if (x.note >= 0 || y.note >= 0 || to <= from)
                continue;
            rests++;
            for (long long i = render::sample_at(from, 44100) + 45; i < render::sample_at(to, 44100); i++)
                ASSERT_EQ(pins[static_cast<std::size_t>(i)], 0) << "sample " << i << ", a rest of both from step " << from;
        }
    EXPECT_GT(rests, 10u);
    // Without --verify there is nothing to hear.
    RESULT plain = run_player(dir, {"demo", "--wav", "x.wav"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_FALSE(exists(dir + "/x.wav"));
}

TEST(Player, VerifyFollowsNoMoreThanItsBoundOfEdges)
{
    // B6 on both channels for 36 hours, a listing of 16 KB: refused before gpsim runs, with
    // what to do, and nothing written.
    std::string dir = temp_dir();
    std::vector<LINE> lines = {{0, 1, 83}, {0, 2, 83}};
    for (int i = 0; i < 8000; i++)
        lines.push_back({16383, 1 + i % 2, 83});
    std::string text = listing_of(dir, "long", listing_text(lines));
    table::TABLE table = table_of(text);
    unsigned long long edges = player::expected_edges(table);
    EXPECT_GT(edges, player::MAX_EDGES);
    RESULT r = run_player(dir, {"long", "--verify", "--chip", "18f2620"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-player: long.asm is too long to verify at once: its notes change the chip's pins " +
                         std::to_string(edges) + " times, and --verify follows 8000000 at most (about an hour of "
                         "music): build it without --verify, or verify a part of it, cut with picduet-arrange --from "
                         "and --to\n");
    EXPECT_FALSE(exists(dir + "/long.hex"));
    // The count: the sample's notes, two edges a period.
    table::TABLE demo = table_of(convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    double expected = 0;
    for (int c = 1; c <= 2; c++) {
        std::vector<TUNE_EVENT> events;
        for (const table::EVENT &e : demo.events)
            events.push_back({e.time, e.channel, e.note});
        for (const SEGMENT &s : part(events, demo.duration, c))
            if (s.note >= 0)
                expected += 2 * frequency(s.note) * (s.end - s.start) * 0.008;
    }
    EXPECT_NEAR(static_cast<double>(player::expected_edges(demo)), expected, 2 * 64 + 1);
}

// Channel c of the table as picduet-preview renders it, at `rate`: the times in cycles of the
// chip (cycles_per_second) at which its wave changes between high and low (silence is low),
// with the level it changes to.
std::vector<player::EDGE> preview_edges(const table::TABLE &table, int c, int rate, double cycles_per_second)
{
    table::TABLE alone = table;
    for (table::EVENT &e : alone.events)
        if (e.channel != c && e.channel != 0)
            e.note = -1;  // the other channel's notes become its rests
    render::RENDERER r;
    render::start_render(r, alone, {0, table.duration * 0.008}, rate);
    std::vector<short> samples(static_cast<std::size_t>(render::sample_at(table.duration, rate)));
    render::render_samples(r, samples.data(), samples.size());
    std::vector<player::EDGE> out;
    int level = 0;
    for (std::size_t i = 0; i < samples.size(); i++)
        if ((samples[i] > 0) != (level == 1)) {
            level = samples[i] > 0;
            out.push_back({static_cast<unsigned long long>(std::llround(i * cycles_per_second / rate)), level});
        }
    return out;
}

// How far each of the chip's edges lies from the preview's nearest of the same direction, in
// microseconds, every channel's together, sorted.
std::vector<double> edge_offsets(const chips::CHIP &chip, const player::PINS &pins, const table::TABLE &table)
{
    const double cps = chip.clock_mhz * 1e6 / 4;
    std::vector<double> out;
    for (int c = 0; c < 2; c++) {
        std::vector<player::EDGE> preview = preview_edges(table, c + 1, 44100, cps);
        for (const player::EDGE &e : pins.edges[c]) {
            auto near = std::lower_bound(preview.begin(), preview.end(), e.cycle,
                                         [](const player::EDGE &p, unsigned long long t) { return p.cycle < t; });
            double best = 1e18;
            for (auto p = near - (near - preview.begin() > 4 ? 4 : near - preview.begin());
                 p < preview.end() && p < near + 4; p++)
                if (p->level == e.level)
                    best = std::min(best, std::fabs(static_cast<double>(p->cycle) - static_cast<double>(e.cycle)));
            out.push_back(best / cps * 1e6);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Player, ThePreviewsEdgesLieWhereTheGuideSaysOfTheChips)
{
    // The sample on every chip: the share of the chip's edges within a
    // sample at 44100 Hz (22.7 us) of the preview's, and how far the rest lie (the figures of
    // docs/picduet-preview.md).
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string dir = temp_dir();
    std::string listing = convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    table::TABLE table = table_of(listing);
    for (const CHIP_FACTS &facts : FACTS) {
        const chips::CHIP &chip = *chips::find_chip(facts.name);
        RESULT r = run_player(dir, {"demo", "--chip", facts.name, "-o", "m.hex"});
        ASSERT_EQ(r.status, 0) << r.out;
        player::PINS pins;
        std::string error;
        ASSERT_TRUE(player::watch_pins(chip, file_text(dir + "/m.hex"), static_cast<unsigned long long>(
                                           (table.duration + 20) * facts.cycles_per_second * 0.008 + facts.cycles_per_second / 10),
                                       600, pins, error)) << error;
        std::vector<double> off = edge_offsets(chip, pins, table);
        ASSERT_FALSE(off.empty());
        std::size_t within = std::upper_bound(off.begin(), off.end(), 1e6 / 44100) - off.begin();
        std::printf("%s: %zu edges, %.1f %% within a sample, median %.0f us, 95 %% within %.0f us, worst %.0f us\n",
                    facts.name, off.size(), 100.0 * within / off.size(), off[off.size() / 2],
                    off[off.size() * 95 / 100], off.back());
        // The guide's bounds: 95 % within 50 us on the PIC16 chips, whose notes start on their
        // steps' cycles, and 0.1 ms on the PIC18F2620, none further than a half period of C3
        // (7.6 ms), the longest of the table.
        EXPECT_LT(off[off.size() * 95 / 100], facts.cycles_per_second > 1e6 ? 100 : 50) << facts.name;
        EXPECT_LT(off.back(), 1e6 / (2 * frequency(LOW_NOTE))) << facts.name;
    }
}

// ---- The command ------------------------------------------------------------------------

TEST(Player, NamesItsOutputAfterTheListing)
{
    std::string dir = temp_dir();
    std::string listing = convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    std::filesystem::create_directory(dir + "/tunes.d");
    std::filesystem::copy_file(dir + "/demo.asm", dir + "/tunes.d/song.asm");
    struct CASE {
        std::vector<std::string> args;
        std::string hex;
        const char *chip;
    } cases[] = {
        {{"demo"}, "demo.hex", "16f628a"},
        {{"demo.asm", "-o", "other.hex"}, "other.hex", "16f628a"},
        {{"tunes.d/song"}, "tunes.d/song.hex", "16f628a"},
        {{"demo", "--chip", "PIC16F628A", "-o", "chip.hex"}, "chip.hex", "16f628a"},  // the maker's prefix, any case
        {{"demo", "--chip", "pic16F877a", "-o", "40.hex"}, "40.hex", "16f877a"},
        {{"demo", "--chip", "16F88", "-o", "88.hex"}, "88.hex", "16f88"},
    };
    for (const CASE &c : cases) {
        const CHIP_FACTS *chip = std::find_if(std::begin(FACTS), std::end(FACTS),
                                              [&](const CHIP_FACTS &f) { return std::string(f.name) == c.chip; });
        ASSERT_NE(chip, std::end(FACTS)) << c.chip;
        RESULT r = run_player(dir, c.args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        long used = hex_extent(file_text(dir + "/" + c.hex), chip->words);
        EXPECT_GT(used, 0) << c.hex;
        EXPECT_EQ(r.out, expected_line(*chip, used, listing));
    }
}

TEST(Player, BadCasesGiveOneLineAndNoFile)
{
    std::string dir = temp_dir();
    convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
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
    // Too large for the 16F628A, even compact: random notes a step apart. Too large for
    // every chip: random notes and durations, 48000 of them.
    std::mt19937 rng(6);
    std::vector<LINE> long_lines, huge_lines;
    for (int i = 0; i < 2000; i++)
        long_lines.push_back({1, 1 + i % 2, 36 + static_cast<int>(rng() % 48)});
    for (int i = 0; i < 48000; i++)
        huge_lines.push_back({static_cast<unsigned>(rng() % 120), 1 + i % 2, 36 + static_cast<int>(rng() % 48)});
    std::string long_listing = listing_of(dir, "long", listing_text(long_lines));
    std::string huge_listing = listing_of(dir, "huge", listing_text(huge_lines));
    auto words = [&](const std::string &listing, const char *chip) {
        table::TABLE t = table_of(listing);
        return std::to_string(chips::words_needed(*chips::find_chip(chip), bytes_of(t), t.events));
    };
    table::TABLE bad_table;
    std::string reader_message;
    EXPECT_FALSE(table::read_table(bad, bad_table, reader_message));
    EXPECT_NE(reader_message.find("line 2, column 17"), std::string::npos) << reader_message;

    const std::string usage =
        "\nusage: picduet-player LISTING|SONG.mid [--chip NAME] [--store auto|compact|raw] [--verify [--wav FILE]]\n"
        "                      [-o FILE] [--voice1 T:C[,T:C...]] [--voice2 T:C[,T:C...]|none] [--shift1 N|auto]\n"
        "                      [--shift2 N|auto] [--chords top|bottom|first] [--from SECONDS] [--to SECONDS]\n";
    struct CASE {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"long", "--chip", "16f628a"}, 1,
         "picduet-player: long.asm needs " + words(long_listing, "16f628a") +
             " words of program memory, the 16f628a has 2048; it fits the 16f648a, the 16f88, the 16f887, the 16f877a "
             "and the 18f2620 (--chip), or cut it "
             "to fit with picduet-arrange --fit 16f628a\n",
         ""},
        {{"huge", "--chip", "18f2620"}, 1,
         "picduet-player: huge.asm needs " + words(huge_listing, "18f2620") +
             " words of program memory, the 18f2620 has 32768, and no chip holds it; cut it to fit with "
             "picduet-arrange --fit 18f2620\n",
         ""},
        {{"bad.asm"}, 1, "picduet-player: bad.asm: " + reader_message + "\n", ""},
        {{"nothere"}, 1, "picduet-player: can't read nothere.asm: no such file\n", ""},
        {{"demo.hex"}, 1, "picduet-player: demo.hex is an Intel HEX file, not a listing: give the .asm listing that picduet wrote\n", ""},
        {{"rests"}, 1, "picduet-player: rests.asm holds no note: check the track and channel replies; picduet-arrange lists the parts\n", ""},
        {{"empty"}, 1, "picduet-player: empty.asm holds no note: check the track and channel replies; picduet-arrange lists the parts\n", ""},
        {{"demo", "-o", "notes.txt"}, 1, "picduet-player: notes.txt is not an Intel HEX file, so it is kept: give -o another name\n", ""},
        {{"demo", "-o", "demo.asm"}, 1, "picduet-player: the output demo.asm is the listing itself\n", ""},
        {{"demo", "-o", "./demo.asm"}, 1, "picduet-player: the output ./demo.asm is the listing itself\n", ""},
        {{"demo", "-o", "no-such-folder/demo.hex"}, 1, "picduet-player: can't write no-such-folder/demo.hex: no such folder\n", ""},
        {{"demo", "--chip", "16f84a"}, 2, "",
         "picduet-player: unknown chip 16f84a (the chips: 16f628a, 16f648a, 16f88, 16f887, 16f877a, 18f2620)" + usage},
        {{"demo", "--store", "small"}, 2, "", "picduet-player: --store takes auto, compact or raw, not \"small\"" + usage},
        {{}, 2, "", "picduet-player: no LISTING given" + usage},
        {{"demo", "--wave", "x"}, 2, "", "picduet-player: unknown option --wave" + usage},
        {{"demo", "--wav", "x"}, 2, "", "picduet-player: --wav writes what the chip's pins play on gpsim: give --verify too" + usage},
        {{"demo", "--voice1", "1:1"}, 2, "",
         "picduet-player: --voice1 chooses a voice of a MIDI file, and demo.asm is no MIDI file: give the song instead" + usage},
        {{"demo", "--verify", "--wav", "demo.asm"}, 1, "picduet-player: the output demo.asm is the listing itself\n", ""},
        {{"demo", "-o"}, 2, "", "picduet-player: -o needs a value" + usage},
        {{"demo", "--chip"}, 2, "", "picduet-player: --chip needs a value" + usage},
        {{"demo", "--store"}, 2, "", "picduet-player: --store needs a value" + usage},
        {{"demo", "--chip", "16f628a", "--chip", "18f2620"}, 2, "", "picduet-player: --chip given twice" + usage},
        {{"demo", "--store", "raw", "--store", "raw"}, 2, "", "picduet-player: --store given twice" + usage},
        {{"demo", "--verify", "--verify"}, 2, "", "picduet-player: --verify given twice" + usage},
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

TEST(Player, TheGuideShowsWhatItPrints)
{
    std::string dir = temp_dir();
    convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    RESULT r = run_player(dir, {"demo.asm"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(doc_block("player"), "$ build/picduet-player demo.asm\n" + r.out);
}
