// The player's tones on gpsim's chips, read through picduet-player's own pin reading (the file
// recorder on each pin, as --verify reads them): held notes against a fitted ideal square wave
// (every edge, and the pitch), alone and against the other channel; note changes without a
// rest, no half period cut short and every note between them on its square wave; the end, the
// chip asleep with every interrupt source off whatever the phase of its timer; and the
// busiest tunes, played as their tables say, and on the PIC18F2620 every write of CCPR2 clear
// of CCP1's match.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chips.h"
#include "listing_text.h"
#include "player.h"
#include "store.h"
#include "support.h"
#include "table.h"

namespace {

// The table of a listing of these lines, its end marker end_delay steps after the last of
// them behind a rest of both channels.
table::TABLE table_of(std::vector<LINE> lines, unsigned end_delay)
{
    lines.push_back({end_delay, 0, -1});
    table::TABLE table;
    std::string error;
    EXPECT_TRUE(table::read_table(listing_text(lines), table, error)) << error;
    return table;
}

double cycles_per_second(const chips::CHIP &chip)
{
    return chip.clock_mhz * 1e6 / 4;
}

// The .hex picduet-player writes for the table, played on gpsim from reset to 20 steps past
// the end.
bool play(const chips::CHIP &chip, const table::TABLE &table, player::PINS &pins,
          store::CHOICE choice = store::AUTO)
{
    std::vector<int> bytes;
    for (const table::OPERAND &o : table.operands)
        bytes.push_back(o.value);
    store::STORE s = store::choose(bytes, table.events, chip, choice);
    std::string hex, error;
    if (!player::build_hex(chip, s, hex, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    double c = cycles_per_second(chip);
    auto cycles = static_cast<unsigned long long>((table.duration + 20) * 0.008 * c + c / 10);
    if (!player::watch_pins(chip, hex, cycles, 300, pins, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

// A run of edges against the ideal square wave fitted to it (least squares, edge k at
// t0 + k * half): the worst distance of an edge from its place, and the fitted half period.
struct FIT {
    double worst = 0, half = 0;
};
FIT fit(const std::vector<double> &t)
{
    FIT f;
    double n = static_cast<double>(t.size()), sk = 0, st = 0, skk = 0, skt = 0;
    for (std::size_t k = 0; k < t.size(); k++) {
        double x = static_cast<double>(k);
        sk += x, st += t[k], skk += x * x, skt += x * t[k];
    }
    f.half = (n * skt - sk * st) / (n * skk - sk * sk);
    double t0 = (st - f.half * sk) / n;
    for (std::size_t k = 0; k < t.size(); k++)
        f.worst = std::max(f.worst, std::fabs(t[k] - t0 - f.half * static_cast<double>(k)));
    return f;
}

std::string name_of(int note)
{
    return note < 0 ? "rest" : table::note_name(note);
}

// ---- Held notes ---------------------------------------------------------------------------

// C3, C5, A5 and B6 on each channel: alone (the other one silent) and against each other.
struct HELD {
    const char *chip;
    int note[2];
};
void PrintTo(const HELD &h, std::ostream *os)
{
    *os << h.chip << " " << name_of(h.note[0]) << " " << name_of(h.note[1]);
}

std::vector<HELD> held_cases()
{
    const int notes[] = {-1, 36, 60, 69, 83};
    std::vector<HELD> out;
    for (int c = 0; c < chips::CHIP_COUNT; c++)
        for (int a : notes)
            for (int b : notes)
                if (a >= 0 || b >= 0)
                    out.push_back({chips::CHIPS[c].name, {a, b}});
    return out;
}

class Held : public ::testing::TestWithParam<HELD> {};

TEST_P(Held, EveryEdgeWithinTwoMicrosecondsOfAnIdealSquareWaveAtItsPitch)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    // Both notes from step 1 for a second, then the end.
    const HELD &h = GetParam();
    const chips::CHIP &chip = *chips::find_chip(h.chip);
    std::vector<LINE> lines;
    for (int c = 0; c < 2; c++)
        if (h.note[c] >= 0)
            lines.push_back({lines.empty() ? 1u : 0u, c + 1, h.note[c]});
    const unsigned HOLD = 125;
    table::TABLE table = table_of(lines, HOLD);
    player::PINS pins;
    ASSERT_TRUE(play(chip, table, pins));
    const double cps = cycles_per_second(chip), step = 0.008 * cps;
    for (int c = 0; c < 2; c++) {
        SCOPED_TRACE("channel #" + std::to_string(c + 1) + " " + name_of(h.note[c]));
        if (h.note[c] < 0) {
            EXPECT_TRUE(pins.edges[c].empty()) << "a silent channel does not move";
            continue;
        }
        // The edges from a millisecond after the note's step (its first edge comes within a
        // few tenths of one) to the end.
        std::vector<double> t;
        for (const player::EDGE &e : pins.edges[c])
            if (e.cycle > step + 0.001 * cps && e.cycle < (1 + HOLD) * step)
                t.push_back(static_cast<double>(e.cycle));
        double f = table::note_frequency(h.note[c]);
        ASSERT_GT(t.size(), static_cast<std::size_t>(2 * f * 0.9)) << "the note sounds through its second";
        FIT fitted = fit(t);
        double worst_us = fitted.worst / cps * 1e6, pitch = cps / (2 * fitted.half) / f - 1;
        EXPECT_LE(worst_us, 2.0);
        EXPECT_LE(std::fabs(pitch), 0.001);
        // The figures that docs/picduet-player.md gives, from this test's output.
        std::printf("held %s channel #%d %s against %s: worst edge %.2f us, pitch %+.4f %%\n", chip.name, c + 1,
                    name_of(h.note[c]).c_str(), name_of(h.note[1 - c]).c_str(), worst_us, pitch * 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, Held, ::testing::ValuesIn(held_cases()),
                         [](const ::testing::TestParamInfo<HELD> &info) {
                             std::string s = std::string("pic") + info.param.chip;
                             for (int n : info.param.note)
                                 s += "_" + (n < 0 ? std::string("rest") : std::to_string(n));
                             return s;
                         });

// ---- Note changes without a rest -------------------------------------------------------

class Changes : public ::testing::TestWithParam<const char *> {};

TEST_P(Changes, KeepEveryHalfPeriodWholeAndEveryEdgeInPlace)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    // Notes one after another on both channels, with no rest between them, from C3 to B6,
    // each held 2 to 13 steps, the channels changing together or apart, then at every step:
    // no half period at a change is shorter than the shorter of the two notes' (a cut sliver
    // is).
    const chips::CHIP &chip = *chips::find_chip(GetParam());
    const int notes[] = {36, 83, 60, 69, 48, 71, 40, 81, 55, 64, 37, 76, 45, 83, 36, 62};
    std::vector<LINE> lines;
    unsigned since = 1;
    for (int i = 0; i < 64; i++) {
        int channel = 1 + (i * 7 / 3) % 2;
        lines.push_back({since, channel, notes[(i * 5 + channel) % 16]});
        since = i % 3 == 2 ? 0 : 2 + static_cast<unsigned>(i * 11 % 12);
    }
    // Then both channels change at every step among the highest notes, whose half periods
    // cut channel #2's timer into the most segments: the interrupt's busiest steps.
    const int high[] = {83, 81, 79, 77, 82, 78};
    for (int i = 0; i < 24; i++) {
        lines.push_back({since, 1, high[i % 6]});
        lines.push_back({0, 2, high[(i + 3) % 6]});
        since = 1;
    }
    // Then each of the notes from C6 to B6 held on channel #2 for 12 steps while channel #1
    // changes at every step: each cuts channel #2's half period into segments of its own
    // lengths, and the steps fall on each of them.
    for (int n2 = 72; n2 <= 83; n2++) {
        lines.push_back({1, 2, n2});
        for (int i = 0; i < 12; i++)
            lines.push_back({i ? 1u : 0u, 1, high[(i + n2) % 6] - 12 * (i % 2)});
    }
    table::TABLE table = table_of(lines, 10);
    player::PINS pins;
    ASSERT_TRUE(play(chip, table, pins));
    const double cps = cycles_per_second(chip), step = 0.008 * cps, tolerance = 2e-6 * cps;
    // A change takes effect within a millisecond of its step: the notes sounding from then
    // back to the edge before.
    const double lag = 0.001 * cps;
    int checked = 0;
    for (int c = 0; c < 2; c++) {
        // The half period of the channel's note at each step (0 before its first).
        std::vector<double> half(table.duration + 1, 0);
        for (const table::EVENT &e : table.events)
            if (e.channel == c + 1 && e.note >= 0)
                for (unsigned long s = e.time; s <= table.duration; s++)
                    half[s] = cps / (2 * table::note_frequency(e.note));
        const std::vector<player::EDGE> &edges = pins.edges[c];
        for (std::size_t i = 1; i < edges.size(); i++) {
            double a = static_cast<double>(edges[i - 1].cycle), b = static_cast<double>(edges[i].cycle);
            if (b >= table.duration * step)
                break;
            auto from = static_cast<unsigned long>(std::max(0.0, a - lag) / step);
            auto to = static_cast<unsigned long>(b / step);
            double shortest = 1e300, longest = 0;
            for (unsigned long s = from; s <= to && s <= table.duration; s++)
                if (half[s] > 0)
                    shortest = std::min(shortest, half[s]), longest = std::max(longest, half[s]);
            if (shortest == 1e300)
                continue;
            checked += longest > shortest;  // an interval at a change of note
            EXPECT_GE(b - a, shortest - tolerance)
                << "channel #" << c + 1 << ": a half period of " << (b - a) / cps * 1e6 << " us at "
                << b / cps << " s, the shorter note's is " << shortest / cps * 1e6 << " us";
        }
    }
    EXPECT_GE(checked, 64) << "the half periods at the changes are checked";

    // Between the changes, while the other channel changes and the steps are taken, each
    // note's edges stay within 2 us of its own ideal square wave, at its pitch.
    int notes_fitted = 0;
    for (int c = 0; c < 2; c++) {
        std::vector<const table::EVENT *> mine;
        for (const table::EVENT &e : table.events)
            if (e.channel == c + 1)
                mine.push_back(&e);
        for (std::size_t i = 0; i < mine.size(); i++) {
            double from = mine[i]->time * step + lag,
                   to = (i + 1 < mine.size() ? mine[i + 1]->time : table.duration) * step;
            std::vector<double> t;
            for (const player::EDGE &e : pins.edges[c])
                if (e.cycle > from && e.cycle < to)
                    t.push_back(static_cast<double>(e.cycle));
            if (mine[i]->note < 0 || t.size() < 4)
                continue;
            FIT fitted = fit(t);
            double f = table::note_frequency(mine[i]->note);
            EXPECT_LE(fitted.worst, tolerance) << "channel #" << c + 1 << " " << name_of(mine[i]->note) << " at step "
                                               << mine[i]->time;
            EXPECT_LE(std::fabs(cps / (2 * fitted.half) / f - 1), 0.001)
                << "channel #" << c + 1 << " " << name_of(mine[i]->note) << " at step " << mine[i]->time;
            notes_fitted++;
        }
    }
    EXPECT_GE(notes_fitted, 40);
}

INSTANTIATE_TEST_SUITE_P(Chips, Changes, ::testing::Values("16f628a", "16f648a", "16f88", "16f887", "16f877a", "18f2620"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string("pic") + info.param; });

// ---- The end ----------------------------------------------------------------------------

class End : public ::testing::TestWithParam<const char *> {};

TEST_P(End, SleepsWithEveryInterruptSourceOffOnEachPhaseOfItsTimer)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    // A5 on channel #1 and every note from C3 to B6 or nothing on channel #2, whose half
    // periods cut the timer's segments to lengths that drift against the step, and the tune
    // ends after 1 to 12 steps of them: the end falls on the timers' phases far and wide,
    // channel #1's compare time as much as timer 0's segment. Each time both pins fall low
    // and the chip sleeps with no interrupt source enabled and no flag set, which on a real
    // chip could wake it or make its SLEEP a NOP; gpsim sleeps all the same, so the registers
    // are read.
    const chips::CHIP &chip = *chips::find_chip(GetParam());
    std::vector<int> others = {-1};
    for (int note = LOW_NOTE; note <= HIGH_NOTE; note++)
        others.push_back(note);
    for (int note2 : others)
        for (unsigned steps : {1u, 2u, 3u, 5u, 8u, 12u}) {
            SCOPED_TRACE("the end " + std::to_string(steps) + " steps after A5 and " + name_of(note2));
            std::vector<LINE> lines = {{1, 1, 69}};
            if (note2 >= 0)
                lines.push_back({0, 2, note2});
            table::TABLE table = table_of(lines, steps);
            player::PINS pins;
            ASSERT_TRUE(play(chip, table, pins));
            EXPECT_TRUE(pins.asleep);
            EXPECT_EQ(pins.awake_by, "");
            EXPECT_EQ(pins.last[0], 0);
            EXPECT_EQ(pins.last[1], 0);
            std::string message;
            EXPECT_TRUE(player::check_pins(chip, table, pins, "t.asm", message)) << message;
        }
}

INSTANTIATE_TEST_SUITE_P(Chips, End, ::testing::Values("16f628a", "16f648a", "16f88", "16f887", "16f877a", "18f2620"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string("pic") + info.param; });

// ---- The busiest tunes ------------------------------------------------------------------

// Tunes that keep the interrupt at its busiest: both channels changing at every step among
// the highest notes; one channel at every step while the other holds B6; every note against
// every other, a step apart; random tunes changing at every step and at every second step;
// rests and notes struck again at every step. Each plays as its table says: every event on
// its step within 0.25 ms, rests silent, both pins low and the chip asleep after the end
// (player::check_pins, as --verify holds it), and every note between the changes on its own
// ideal square wave within 2 us, at its pitch, to the end of the tune: no drift.
struct STRESS {
    const char *chip;
    store::CHOICE choice;
    const char *name;
    std::vector<LINE> (*lines)();
    std::size_t most;  // the lines of it that the chip's raw store holds behind its player
};
void PrintTo(const STRESS &s, std::ostream *os)
{
    *os << s.chip << " " << s.name << (s.choice == store::ONLY_RAW ? " raw" : " compact");
}

std::vector<LINE> highest_both()
{
    std::vector<LINE> lines;
    for (int i = 0; i < 250; i++) {
        lines.push_back({1, 1, 78 + (i * 5) % 6});
        lines.push_back({0, 2, 78 + (i * 7 + 3) % 6});
    }
    return lines;
}

std::vector<LINE> against_b6()
{
    std::vector<LINE> lines = {{1, 2, 83}};
    for (int i = 0; i < 250; i++)
        lines.push_back({i ? 1u : 0u, 1, 36 + (i * 29) % 48});
    for (int i = 0; i < 250; i++)
        lines.push_back({i ? 1u : 1u, 2, 36 + (i * 31) % 48});
    lines.push_back({0, 1, 83});
    return lines;
}

// A quarter of every pair of notes, a step each: channel #1's notes in the lower or the upper
// half of the table, channel #2's every other note from the first or the second on, so that
// the raw store of each fits the chip.
std::vector<LINE> pairs(int half, int odd)
{
    std::vector<LINE> lines;
    for (int a = 36 + 24 * half; a < 60 + 24 * half; a++)
        for (int b = 36 + odd; b <= 83; b += 2) {
            lines.push_back({1, 1, a});
            lines.push_back({0, 2, b});
        }
    return lines;
}

std::vector<LINE> random_lines(unsigned seed, unsigned every)
{
    std::mt19937 rng(seed);
    std::vector<LINE> lines;
    for (int i = 0; i < 300; i++) {
        unsigned delay = every;
        int mask = 1 + static_cast<int>(rng() % 3);
        for (int c = 1; c <= 2; c++)
            if (mask & c) {
                lines.push_back({delay, c, 36 + static_cast<int>(rng() % 48)});
                delay = 0;
            }
    }
    return lines;
}

std::vector<LINE> rests_and_strikes()
{
    std::vector<LINE> lines;
    for (int i = 0; i < 300; i++) {
        int c = 1 + i % 2, kind = (i / 2) % 3;
        lines.push_back({1, c, kind == 0 ? -1 : 60 + (i * 7) % 24});
        if (kind == 2)
            lines.push_back({0, 3 - c, -1});
    }
    return lines;
}

struct TUNE {
    const char *name;
    std::vector<LINE> (*lines)();
};
const TUNE STRESS_TUNES[] = {
        {"highest_both", highest_both},
        {"against_b6", against_b6},
        {"pairs_low_even", [] { return pairs(0, 0); }},
        {"pairs_low_odd", [] { return pairs(0, 1); }},
        {"pairs_high_even", [] { return pairs(1, 0); }},
        {"pairs_high_odd", [] { return pairs(1, 1); }},
        {"random_every_step_1", [] { return random_lines(1, 1); }},
        {"random_every_step_2", [] { return random_lines(2, 1); }},
        {"random_every_step_3", [] { return random_lines(3, 1); }},
        {"random_every_second_step_1", [] { return random_lines(4, 2); }},
        {"random_every_second_step_2", [] { return random_lines(5, 2); }},
        {"random_every_second_step_3", [] { return random_lines(6, 2); }},
        {"rests_and_strikes", rests_and_strikes},
};

// Every stress tune with both stores on the chip; or only those named.
std::vector<STRESS> stress_cases(const char *chip, std::vector<std::string> only = {})
{
    std::vector<STRESS> out;
    for (const TUNE &t : STRESS_TUNES)
        if (only.empty() || std::find(only.begin(), only.end(), t.name) != only.end())
            for (store::CHOICE choice : {store::ONLY_RAW, store::ONLY_COMPACT})
                out.push_back({chip, choice, t.name, t.lines, std::string(chip) == "16f628a" ? 340u : 100000u});
    return out;
}

// The PIC16 chips, whose interrupts write CCPR1: every tune on the 16F628A and the 16F648A;
// the other chips of that player differ from them in their pins, ports and set-up alone, so
// the hardest of the tunes on each, both stores.
std::vector<STRESS> compare_cases()
{
    std::vector<STRESS> out = stress_cases("16f628a"), more = stress_cases("16f648a");
    out.insert(out.end(), more.begin(), more.end());
    for (const char *chip : {"16f88", "16f887", "16f877a"}) {
        more = stress_cases(chip, {"highest_both", "against_b6", "random_every_step_1", "rests_and_strikes"});
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// The lines of a stress tune that its chip plays: the 16F628A's 2048 words hold the first 340
// lines of each as a raw store behind its player, the other chips every line.
std::vector<LINE> stress_lines(const STRESS &s)
{
    std::vector<LINE> lines = s.lines();
    if (lines.size() > s.most)
        lines.resize(s.most);
    return lines;
}

// The busiest tunes on every chip: the PIC16 chips', whose player times every edge with
// CCP1's compare interrupt alone, and the PIC18F2620's, whose interrupt on CCP2's compare
// cuts the time into segments.
std::vector<STRESS> busiest_cases()
{
    std::vector<STRESS> out = compare_cases(), more = stress_cases("18f2620");
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// The .hex of the stress tune, played on gpsim with a log of the writes of these registers
// (gpsim's names, or a RAM address), from reset to 20 steps after the end: the log's text.
std::string stress_log(const STRESS &stress, const std::vector<std::string> &registers)
{
    const chips::CHIP &chip = *chips::find_chip(stress.chip);
    table::TABLE table = table_of(stress_lines(stress), 4);
    std::vector<int> bytes;
    for (const table::OPERAND &o : table.operands)
        bytes.push_back(o.value);
    std::string hex, error;
    EXPECT_TRUE(player::build_hex(chip, store::choose(bytes, table.events, chip, stress.choice), hex, error))
        << error;
    std::string dir = temp_dir();
    EXPECT_TRUE(smf::write_file(dir + "/player.hex", Bytes(hex.begin(), hex.end())));
    auto cycles = static_cast<unsigned long long>((table.duration + 20) * 0.008 * cycles_per_second(chip));
    std::string script = std::string("processor ") + chip.processor + "\nload player.hex\nlog on \"log.txt\"\n";
    for (const std::string &r : registers)
        script += "log w " + r + "\n";
    script += "break c " + std::to_string(cycles) + "\nrun\nlog off\nquit\n";
    EXPECT_TRUE(smf::write_file(dir + "/log.stc", Bytes(script.begin(), script.end())));
    RESULT sim = run_program({"gpsim", "-i", "-c", "log.stc"}, dir, nullptr);
    EXPECT_EQ(sim.status, 0) << sim.err;
    return file_text(dir + "/log.txt");
}

// One write of gpsim's log: a line "0x<cycle> <processor> <pc> <opcode> <mnemonic> ..." names
// the instruction, and each "  Wrote: 0x<value> to <register>(<address>) ..." below it is one
// of its writes.
struct WRITE {
    unsigned long long cycle;
    unsigned long pc;
    std::string mnemonic, reg;
    unsigned value;
};

std::vector<WRITE> log_writes(const std::string &text)
{
    std::vector<WRITE> out;
    std::istringstream log(text);
    WRITE at{0, 0, "", "", 0};
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("0x", 0) == 0) {
            std::istringstream f(line);
            std::string cycle, processor, pc, opcode;
            f >> cycle >> processor >> pc >> opcode >> at.mnemonic;
            at.cycle = std::stoull(cycle, nullptr, 16);
            at.pc = std::stoul(pc, nullptr, 16);
            continue;
        }
        std::size_t w = line.find("Wrote: 0x");
        std::size_t to = w == std::string::npos ? w : line.find(" to ", w);
        std::size_t name_end = to == std::string::npos ? to : line.find('(', to);
        if (name_end == std::string::npos)
            continue;
        WRITE write = at;
        write.value = static_cast<unsigned>(std::stoul(line.substr(w + 9), nullptr, 16));
        write.reg = line.substr(to + 4, name_end - to - 4);
        out.push_back(write);
    }
    return out;
}

class Busiest : public ::testing::TestWithParam<STRESS> {};

TEST_P(Busiest, PlaysAsTheTableSays)
{
    REQUIRE_TOOL("gpsim", "gpsim");
    const chips::CHIP &chip = *chips::find_chip(GetParam().chip);
    table::TABLE table = table_of(stress_lines(GetParam()), 4);
    player::PINS pins;
    ASSERT_TRUE(play(chip, table, pins, GetParam().choice));
    std::string message;
    EXPECT_TRUE(player::check_pins(chip, table, pins, "t.asm", message)) << message;
    const double cps = cycles_per_second(chip), step = 0.008 * cps, lag = 0.001 * cps;
    int fitted = 0;
    for (int c = 0; c < 2; c++) {
        // Each channel's notes as it plays them: of the events at one time, the last.
        std::vector<const table::EVENT *> mine;
        for (const table::EVENT &e : table.events)
            if (e.channel == c + 1 || (e.note < 0 && e.channel == 0)) {
                if (!mine.empty() && mine.back()->time == e.time)
                    mine.back() = &e;
                else
                    mine.push_back(&e);
            }
        for (std::size_t i = 0; i < mine.size(); i++) {
            if (mine[i]->note < 0)
                continue;
            double from = mine[i]->time * step + lag,
                   to = (i + 1 < mine.size() ? mine[i + 1]->time : table.duration) * step;
            std::vector<double> t;
            for (const player::EDGE &e : pins.edges[c])
                if (e.cycle > from && e.cycle < to)
                    t.push_back(static_cast<double>(e.cycle));
            if (t.size() < 4)
                continue;
            FIT f = fit(t);
            double note = table::note_frequency(mine[i]->note);
            EXPECT_LE(f.worst / cps * 1e6, 2.0) << "channel #" << c + 1 << " " << name_of(mine[i]->note) << " at step "
                                                << mine[i]->time;
            EXPECT_LE(std::fabs(cps / (2 * f.half) / note - 1), 0.001)
                << "channel #" << c + 1 << " " << name_of(mine[i]->note) << " at step " << mine[i]->time;
            fitted++;
        }
    }
    EXPECT_GE(fitted, 80) << "the notes are held to their square waves";
}

// The PIC16F648A's busiest paths.
class BusiestCompare : public ::testing::TestWithParam<STRESS> {};

TEST_P(BusiestCompare, EachInterruptEndsBeforeTheNextMatch)
{
    // The busiest paths measured on gpsim: every interrupt writes CCPR1 (its high byte, then
    // its low byte), 13 cycles before its RETFIE ends; the match it sets must come 3 cycles or
    // more after that (the chips' two cycles before a pending interrupt's vector, and one), or
    // the next interrupt would wait at RETFIE. gpsim's log of the writes gives each one's
    // cycle, and timer 1's start (T1CON) its count.
    REQUIRE_TOOL("gpsim", "gpsim");
    const chips::CHIP &chip = *chips::find_chip(GetParam().chip);
    unsigned long long timer = 0, high_at = 0;
    bool started = false;
    unsigned high = 0;
    long slack = 1L << 30;
    int measured = 0;
    for (const WRITE &w : log_writes(stress_log(GetParam(), {"ccpr1l", "ccpr1h", "t1con"}))) {
        if (w.reg == "t1con" && (w.value & 1) && !started) {
            timer = w.cycle + 1;  // timer 1 counts from the cycle after its start
            started = true;
        } else if (w.reg == "ccpr1h") {
            high = w.value;
            high_at = w.cycle;
        } else if (w.reg == "ccpr1l" && w.mnemonic == "movwf" && started && w.cycle - high_at <= 3) {
            unsigned long long now = (w.cycle - timer) & 0xFFFF;
            long ahead = static_cast<long>(((high << 8 | w.value) - now) & 0xFFFF);
            slack = std::min(slack, ahead - 13);
            measured++;
        }
    }
    EXPECT_GT(measured, 500) << "the interrupts of the tune";
    EXPECT_GE(slack, 3) << "an interrupt's next match comes too close to its RETFIE";
    std::printf("%s %s: the closest next match %ld cycles after RETFIE\n", chip.name, GetParam().name, slack);
}

// The PIC18F2620's busiest paths.
class BusiestSegments : public ::testing::TestWithParam<STRESS> {};

TEST_P(BusiestSegments, EachInterruptEndsWellBeforeTheNextBegins)
{
    // The busiest paths measured on gpsim: every interrupt starts at the vector (byte address
    // 8) with its write of LATC, and ends with a write of tflags (the first byte of RAM), then
    // RETFIE FAST's 2 cycles. The next interrupt must begin 7 cycles or more after that end:
    // its match then came 3 or more after it (gpsim's latency is 3 to 4 cycles), so that it
    // did not wait at RETFIE, and would not on the chip, which takes 2 cycles more than gpsim
    // before the vector of an interrupt pending there. That holds every edge of channel #2 on
    // its cycle and every write of CCPR2 before its match.
    REQUIRE_TOOL("gpsim", "gpsim");
    const chips::CHIP &chip = *chips::find_chip(GetParam().chip);
    unsigned long long begun = 0, last_end = 0;
    bool started = false;
    long closest = 1L << 30, longest = 0;
    int measured = 0;
    for (const WRITE &w : log_writes(stress_log(GetParam(), {"latc", "0x000"}))) {
        if (w.reg == "latc" && w.pc == 8) {
            if (started && last_end > begun) {
                closest = std::min(closest, static_cast<long>(w.cycle - last_end));
                longest = std::max(longest, static_cast<long>(last_end - begun));
                measured++;
            }
            begun = w.cycle;
            started = true;
        } else if (w.reg == "REG000" && started) {
            last_end = w.cycle + 3;
        }
    }
    EXPECT_GT(measured, 10000) << "the interrupts of the tune";
    EXPECT_GE(closest, 7) << "an interrupt begins too soon after the one before it ends";
    // The figures that docs/picduet-player.md gives (3 to 4 cycles more from the match).
    std::printf("%s %s: the longest interrupt %ld cycles from its vector, the closest next one %ld cycles after "
                "its end\n",
                chip.name, GetParam().name, longest, closest);
}

TEST(Guard18f2620, EveryWriteOfCcpr2ComesClearOfCcp1sMatch)
{
    // gpsim loses CCP1's match where CCPR2 is written in the cycle in which timer 1 counts
    // CCPR1's value (test_silicon.cpp): the interrupt's guard keeps every write of CCPR2 3
    // counts or more from CCPR1, on either side, whatever CCPR1 holds (1 for a compare time
    // of 0 too). Both channels among the highest notes for 50 steps: the interrupts write
    // CCPR2 some 28 000 times, with CCPR1 at every distance from their reads of TMR1L. gpsim's
    // log of the writes gives each one's cycle, and timer 1's start (T1CON) its count, as a
    // read of TMR1L in that cycle gives it.
    REQUIRE_TOOL("gpsim", "gpsim");
    const STRESS tune = {"18f2620", store::ONLY_COMPACT, "highest_both", highest_both, 100};
    const chips::CHIP &chip = *chips::find_chip(tune.chip);
    unsigned long long timer = 0;
    bool started = false;
    unsigned ccpr1 = 0;
    long closest = 1L << 30;
    std::string where;
    int measured = 0;
    for (const WRITE &w : log_writes(stress_log(tune, {"ccpr1l", "ccpr1h", "ccpr2l", "ccpr2h", "t1con"}))) {
        if (w.reg == "t1con" && (w.value & 1) && !started) {
            timer = w.cycle;  // a read of TMR1L in the cycle after the start gives 1
            started = true;
        } else if (w.reg == "ccpr1l") {
            ccpr1 = (ccpr1 & 0xFF00) | w.value;
        } else if (w.reg == "ccpr1h") {
            ccpr1 = (ccpr1 & 0x00FF) | w.value << 8;
        } else if ((w.reg == "ccpr2l" || w.reg == "ccpr2h") && started) {
            unsigned long long now = (w.cycle - timer) & 0xFFFF;
            long apart = static_cast<long>((ccpr1 - now) & 0xFFFF);
            if (apart >= 0x8000)
                apart -= 0x10000;
            if (std::labs(apart) < std::labs(closest)) {
                closest = apart;
                where = "CCPR2 written at timer 1's count " + std::to_string(now) + ", cycle " + std::to_string(w.cycle) +
                        ", with CCPR1 " + std::to_string(ccpr1);
            }
            measured++;
        }
    }
    EXPECT_GT(measured, 10000) << "the writes of CCPR2";
    EXPECT_GE(std::labs(closest), 3) << where << ": " << closest << " counts from it";
    std::printf("%s %s: the closest write of CCPR2 %ld counts from CCPR1\n", chip.name, tune.name,
                std::labs(closest));
}

// The hardest of the stress tunes for the interrupt's length: both stores with both channels
// at every step among the highest notes, one store each for the others (the interrupt is the
// same code in both images).
std::vector<STRESS> segment_cases()
{
    std::vector<STRESS> out = stress_cases("18f2620", {"highest_both"});
    for (const STRESS &s : stress_cases("18f2620", {"against_b6", "random_every_step_1"}))
        if ((s.choice == store::ONLY_RAW) == (std::string(s.name) == "against_b6"))
            out.push_back(s);
    return out;
}

std::string stress_name(const ::testing::TestParamInfo<STRESS> &info)
{
    return std::string("pic") + info.param.chip + "_" + info.param.name +
           (info.param.choice == store::ONLY_RAW ? "_raw" : "_compact");
}

INSTANTIATE_TEST_SUITE_P(Tunes, Busiest, ::testing::ValuesIn(busiest_cases()), stress_name);
INSTANTIATE_TEST_SUITE_P(Tunes, BusiestCompare, ::testing::ValuesIn(compare_cases()), stress_name);
INSTANTIATE_TEST_SUITE_P(Tunes, BusiestSegments,
                         ::testing::ValuesIn(segment_cases()), stress_name);

}  // namespace
