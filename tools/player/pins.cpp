// How picduet-player sees the chip's pins on gpsim's simulated chip: gpsim logs every write
// to the port register the firmware drives the pins through, with its cycle, and the log
// becomes the edges of the two pins. Everything else --verify does works on those edges.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files.h"
#include "player.h"

namespace fs = std::filesystem;

namespace player {

namespace {

// The register each family writes its pins through: the PIC16 players write PORTB, the
// PIC18 player LATB.
const char *pin_register(const chips::CHIP &chip)
{
    return std::string(chip.processor).compare(0, 3, "p18") == 0 ? "latb" : "portb";
}

bool read_log(const chips::CHIP &chip, const std::string &log, PINS &pins, std::string &error)
{
    const std::string wrote = std::string(" to ") + pin_register(chip) + "(";
    unsigned long long cycle = 0, t0 = 0;
    int previous = 0;
    std::size_t pos = 0;
    while (pos < log.size()) {
        std::size_t eol = log.find('\n', pos);
        std::string line = log.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? log.size() : eol + 1;
        // A line that starts with the cycle count, then the writes of that instruction.
        if (line.compare(0, 2, "0x") == 0) {
            cycle = std::strtoull(line.c_str(), nullptr, 16);
            continue;
        }
        std::size_t at = line.find("Wrote: 0x");
        if (at == std::string::npos || line.find(wrote) == std::string::npos)
            continue;
        int value = static_cast<int>(std::strtol(line.c_str() + at + 9, nullptr, 16));
        int pin[2] = {chip.pin1, chip.pin2};
        if (!pins.started) {
            // Time 0 of the tune: the player's first write, which drives the pins low.
            pins.started = true;
            t0 = cycle;
        } else {
            for (int c = 0; c < 2; c++)
                if ((value ^ previous) >> pin[c] & 1)
                    pins.edges[c].push_back({cycle - t0, value >> pin[c] & 1});
        }
        for (int c = 0; c < 2; c++)
            pins.last[c] = value >> pin[c] & 1;
        previous = value;
    }
    if (!pins.started) {
        error = "the chip never wrote its pins on gpsim";
        return false;
    }
    return true;
}

}  // namespace

bool watch_pins(const chips::CHIP &chip, const std::string &hex, unsigned long long cycles, unsigned seconds,
                PINS &pins, std::string &error)
{
    PRIVATE folder;
    if (!open_private({"player.hex", "sim.stc", "sim.log", GPSIM_OUTPUT}, folder, error))
        return false;
    const fs::path &dir = folder.dir;
    std::string script = std::string("processor ") + chip.processor + "\nload player.hex\nlog on sim.log\nlog w " +
                         pin_register(chip) + "\nbreak c " + std::to_string(cycles) + "\nrun\nlog off\nquit\n";
    bool ok = write_file(dir / "player.hex", hex.data(), hex.size()) &&
              write_file(dir / "sim.stc", script.data(), script.size());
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
        std::string log;
        files::read_whole((dir / "sim.log").string(), log);
        ok = read_log(chip, log, pins, error);
    }
    close_private(folder);
    return ok;
}

}  // namespace player
