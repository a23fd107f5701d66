// How picduet-player sees the chip's pins on gpsim's simulated chip: a file recorder (gpsim's
// module "fr", of its library libgpsim_modules) is attached to each channel's pin and writes
// every change of the pin's level with its cycle, whoever drives it, the program or a compare
// module in hardware; at the end gpsim shows the interrupt registers the chip sleeps with.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files.h"
#include "player.h"

namespace fs = std::filesystem;

namespace player {

namespace {

const char *const RECORDS[2] = {"pin1.txt", "pin2.txt"};

// gpsim's name of a pin as the data sheet names it: RB3 is portb3.
std::string gpsim_pin(const char *pin)
{
    std::string name = "port";
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(pin[1])));
    return name + (pin + 2);
}

// The registers that decide whether anything can wake the chip from its SLEEP (or make the
// SLEEP of a PIC16 a NOP): each family's interrupt enables and flags as gpsim names them, and
// the mask of the enable bits in each (INTCON: GIE, PEIE, T0IE, INTE, RBIE; INTCON3: INT2IE,
// INT1IE); a flag register's mask is 0xFF. nullptr ends each list.
struct SOURCE_REGISTER {
    const char *name;
    int mask;
};
const SOURCE_REGISTER SOURCES_16[] = {{"intcon", 0xF8}, {"PIE1", 0xFF}, {"pir1", 0xFF}, {nullptr, 0}};
const SOURCE_REGISTER SOURCES_18[] = {{"intcon", 0xF8}, {"intcon3", 0x18}, {"pie1", 0xFF}, {"pie2", 0xFF},
                                      {"pir1", 0xFF},   {"pir2", 0xFF},    {nullptr, 0}};

const SOURCE_REGISTER *sources(const chips::CHIP &chip)
{
    return std::string(chip.processor).compare(0, 3, "p18") == 0 ? SOURCES_18 : SOURCES_16;
}

// The script: a recorder on each pin, the run to the cycle, then each recorder pointed at
// another file, which closes its record whole, and the interrupt registers shown, before
// gpsim quits.
std::string script(const chips::CHIP &chip, unsigned long long cycles)
{
    std::string s = std::string("processor ") + chip.processor + "\nload player.hex\nmodule library libgpsim_modules\n";
    const char *pins[2] = {chip.pin1, chip.pin2};
    for (int c = 0; c < 2; c++) {
        std::string rec = "pin" + std::to_string(c + 1), node = "n" + std::to_string(c + 1);
        s += "module load fr " + rec + "\n" + rec + ".digital = true\n" + rec + ".file = \"" + RECORDS[c] + "\"\n" +
             "node " + node + "\nattach " + node + " " + gpsim_pin(pins[c]) + " " + rec + ".pin\n";
    }
    s += "break c " + std::to_string(cycles) + "\nrun\n";
    for (int c = 0; c < 2; c++)
        s += "pin" + std::to_string(c + 1) + ".file = \"closed" + std::to_string(c + 1) + ".txt\"\n";
    for (const SOURCE_REGISTER *r = sources(chip); r->name; r++)
        s += std::string(r->name) + "\n";
    return s + "quit\n";
}

// gpsim shows a register as "name = 0x2a" on a line of its own. The first register that
// leaves a source enabled or a flag set, as "intcon = 0x20", or "" when none does; a register
// that gpsim did not show counts as one that does.
std::string wake_source(const chips::CHIP &chip, const std::string &output)
{
    for (const SOURCE_REGISTER *r = sources(chip); r->name; r++) {
        std::string shown = std::string(r->name) + " = 0x";
        std::size_t at = output.find(shown);
        if (at == std::string::npos)
            return std::string(r->name) + " unknown";
        unsigned long value = std::strtoul(output.c_str() + at + shown.size(), nullptr, 16);
        if (value & static_cast<unsigned long>(r->mask)) {
            char text[48];
            std::snprintf(text, sizeof text, "%s = 0x%02lx", r->name, value);
            return text;
        }
    }
    return "";
}

// A record: lines "cycle level" (0 or 1) for the pin's logic level, each followed by one
// "cycle voltage" line, which is skipped. Time 0 of the tune is the first cycle either pin is
// driven low (the write that makes both pins outputs); every later change is an edge. Read a
// line at a time, and no further than max_edges levels in all.
bool read_records(const fs::path record[2], PINS &pins, unsigned long long max_edges, std::string &error)
{
    std::vector<std::pair<unsigned long long, int>> levels[2];
    unsigned long long t0 = ~0ull, count = 0;
    for (int c = 0; c < 2; c++) {
        std::FILE *f = std::fopen(record[c].string().c_str(), "rb");
        if (!f)
            continue;
        char line[160];
        while (std::fgets(line, sizeof line, f)) {
            char *end = nullptr;
            unsigned long long cycle = std::strtoull(line, &end, 10);
            if (end == line || *end != ' ' || (end[1] != '0' && end[1] != '1') ||
                (end[2] != '\n' && end[2] != '\r' && end[2] != 0))
                continue;
            int level = end[1] == '1';
            if (++count > max_edges) {
                std::fclose(f);
                error = "the chip's pins change more than " + std::to_string(max_edges) +
                        " times on gpsim, far more than the table's notes make them";
                return false;
            }
            levels[c].push_back({cycle, level});
            if (level == 0 && cycle < t0)
                t0 = cycle;
        }
        std::fclose(f);
    }
    if (t0 == ~0ull) {
        error = "the chip never drove its pins on gpsim";
        return false;
    }
    pins.started = true;
    for (int c = 0; c < 2; c++) {
        int level = 0;
        for (const auto &l : levels[c]) {
            if (l.first <= t0)
                continue;
            if (l.second != level)
                pins.edges[c].push_back({l.first - t0, l.second});
            level = l.second;
        }
        pins.last[c] = level;
    }
    return true;
}

}  // namespace

bool watch_pins(const chips::CHIP &chip, const std::string &hex, unsigned long long cycles, unsigned seconds,
                PINS &pins, std::string &error, unsigned long long max_edges)
{
    PRIVATE folder;
    if (!open_private({"player.hex", "sim.stc", RECORDS[0], RECORDS[1], "closed1.txt", "closed2.txt", GPSIM_OUTPUT},
                      folder, error))
        return false;
    const fs::path &dir = folder.dir;
    std::string s = script(chip, cycles);
    bool ok = write_file(dir / "player.hex", hex.data(), hex.size()) && write_file(dir / "sim.stc", s.data(), s.size());
    if (!ok)
        error = "can't write in the temporary folder " + dir.string();
    std::string output;
    ok = ok && run_gpsim(dir.string(), seconds, output, error);
    if (ok) {
        // The break names the instruction the chip stopped at.
        std::size_t brk = output.find("cycle break:");
        if (brk != std::string::npos) {
            std::size_t line = output.find('\n', brk);
            std::size_t next = line == std::string::npos ? line : output.find('\n', line + 1);
            pins.asleep = line != std::string::npos && output.substr(line, next - line).find(" sleep") != std::string::npos;
        }
        pins.awake_by = wake_source(chip, output);
        const fs::path record[2] = {dir / RECORDS[0], dir / RECORDS[1]};
        ok = read_records(record, pins, max_edges, error);
    }
    close_private(folder);
    return ok;
}

}  // namespace player
