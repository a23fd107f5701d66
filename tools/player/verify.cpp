// picduet-player --verify: plays the built .hex on gpsim's chip and holds what its pins do to
// the table, channel by channel: each note's first edge on its step and its half periods at
// its pitch, each rest silent and low, and both pins silent and low after the end, the chip
// asleep with every interrupt source off. The first difference in time is the one reported.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "player.h"

namespace player {

namespace {

// What one channel should do from `start` to `end` (steps): play `note`, or be silent (-1).
struct SEGMENT {
    unsigned long start, end;
    int note;
    int line;  // the listing line of the event that begins it
};

// A channel's part: events at one time act together, the last of them on the channel wins.
// Silent from time 0 to its first note; the tune ends at the time of its last event.
std::vector<SEGMENT> part(const table::TABLE &table, int channel)
{
    std::map<unsigned long, const table::EVENT *> changes;
    for (const table::EVENT &e : table.events)
        if (e.channel == channel || (e.note < 0 && e.channel == 0))
            changes[e.time] = &e;
    std::vector<SEGMENT> out;
    unsigned long start = 0;
    int note = -1, line = 0;
    for (const auto &c : changes) {
        if (c.first > start)
            out.push_back({start, c.first, note, line});
        start = c.first;
        note = c.second->note;
        line = c.second->line;
    }
    if (table.duration > start)
        out.push_back({start, table.duration, note, line});
    return out;
}

struct FAULT {
    unsigned long step = ~0ul;
    std::string text;
};

std::string seconds_of(unsigned long step)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", step * 0.008);
    return buf;
}

void note_fault(FAULT &first, unsigned long step, const std::string &text)
{
    if (step < first.step) {
        first.step = step;
        first.text = text;
    }
}

}  // namespace

unsigned long long expected_edges(const table::TABLE &table)
{
    double edges = 0;
    for (int c = 1; c <= 2; c++)
        for (const SEGMENT &s : part(table, c))
            if (s.note >= 0)
                edges += 2 * table::note_frequency(s.note) * static_cast<double>(s.end - s.start) * STEP_SECONDS + 2;
    return static_cast<unsigned long long>(edges);
}

bool verify(const chips::CHIP &chip, const std::string &hex, const table::TABLE &table, const std::string &name,
            std::string &message, PINS *watched)
{
    // What gpsim records grows with the pins' changes, a few tens of bytes each, and so does
    // what the check holds: a tune beyond the bound is not simulated at all.
    unsigned long long edges = expected_edges(table);
    if (edges > MAX_EDGES) {
        message = name + " is too long to verify at once: its notes change the chip's pins " + std::to_string(edges) +
                  " times, and --verify follows " + std::to_string(MAX_EDGES) +
                  " at most (about an hour of music): build it without --verify, or verify a part of it, cut "
                  "with picduet-arrange --from and --to";
        return false;
    }
    // From reset: the start-up before time 0 takes a few thousand cycles; then the tune and
    // twenty steps of silence after it.
    const double cycles_per_second = chip.clock_mhz * 1e6 / 4;
    unsigned long long cycles =
        static_cast<unsigned long long>((table.duration + 20) * cycles_per_second * 0.008 + cycles_per_second / 10);
    unsigned limit = tool_seconds(TOOL_SECONDS + static_cast<unsigned>(table.duration * STEP_SECONDS));
    PINS pins;
    if (!watch_pins(chip, hex, cycles, limit, pins, message, edges + edges / 8 + 1000))
        return false;
    bool ok = check_pins(chip, table, pins, name, message);
    if (watched)
        *watched = std::move(pins);
    return ok;
}

bool check_pins(const chips::CHIP &chip, const table::TABLE &table, const PINS &pins, const std::string &name,
                std::string &message)
{
    // Cycles of the chip: a quarter of its clock. An event's own slack 0.25 ms, a half
    // period's 0.1 ms, as picduet-player's tests hold the firmware to.
    const double cycles_per_second = chip.clock_mhz * 1e6 / 4;
    const double step = cycles_per_second * 0.008, slack = cycles_per_second * 0.00025,
                 half_slack = cycles_per_second * 0.0001;
    FAULT first;
    for (int c = 0; c < 2; c++) {
        const std::vector<EDGE> &edges = pins.edges[c];
        std::string who = "channel #" + std::to_string(c + 1);
        for (const SEGMENT &s : part(table, c + 1)) {
            double a = s.start * step, b = s.end * step;
            std::vector<double> inside;
            const EDGE *at_start = nullptr;
            int level = 0;
            for (const EDGE &e : edges) {
                double t = static_cast<double>(e.cycle);
                if (t >= a && !at_start)
                    at_start = &e;
                if (t <= a + slack)
                    level = e.level;
                if (t > a + slack && t < b)
                    inside.push_back(t);
            }
            std::string where = "line " + std::to_string(s.line) + ": " + who + " at " + seconds_of(s.start) +
                                " (step " + std::to_string(s.start) + ")";
            if (s.note < 0) {
                if (!inside.empty() || level != 0)
                    note_fault(first, s.start, where + " should be silent, but its pin " +
                                                   (inside.empty() ? "stays high" : "moves"));
                continue;
            }
            std::string name = table::note_name(s.note);
            double f = table::note_frequency(s.note), half = cycles_per_second / (2 * f);
            if (!at_start || static_cast<double>(at_start->cycle) > a + half + slack) {
                note_fault(first, s.start, where + " should start " + name + ", but its pin does not move");
                continue;
            }
            for (std::size_t i = 1; i < inside.size(); i++) {
                double gap = inside[i] - inside[i - 1];
                if (std::fabs(gap - half) > half_slack) {
                    char buf[160];
                    std::snprintf(buf, sizeof buf, " should play %s (%.2f Hz), but plays a half period of %.0f us",
                                  name.c_str(), f, gap / cycles_per_second * 1e6);
                    note_fault(first, s.start, where + buf);
                    break;
                }
            }
        }
        for (const EDGE &e : edges)
            if (static_cast<double>(e.cycle) > table.duration * step + slack) {
                note_fault(first, table.duration, who + "'s pin moves after the end of the tune at " +
                                                      seconds_of(table.duration));
                break;
            }
        if (pins.last[c] != 0)
            note_fault(first, table.duration, who + "'s pin stays high after the end of the tune");
    }
    if (first.text.empty() && !pins.asleep)
        note_fault(first, table.duration, "the chip is not asleep after the end of the tune");
    // An enabled source, or a flag left set, would wake a real chip, or turn a PIC16's SLEEP
    // into a NOP so that it spins at full current: gpsim sleeps on all the same.
    if (first.text.empty() && !pins.awake_by.empty())
        note_fault(first, table.duration, "the chip sleeps with an interrupt source on (" + pins.awake_by +
                                              "), which can wake it or keep it from sleeping");
    if (!first.text.empty()) {
        message = name + ": " + first.text;
        return false;
    }
    message = "verified: " + std::to_string(table.events.size()) + " events played as the table says";
    return true;
}

}  // namespace player
