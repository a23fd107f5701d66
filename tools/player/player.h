// picduet-player: builds a .hex for a PIC from a picduet listing. The player's firmware
// (firmware/, built into the program) is assembled by gpasm together with the tune's store;
// --verify plays the .hex on gpsim's chip.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "chips.h"
#include "store.h"
#include "table.h"

namespace player {

// One file of firmware/, as the build embedded it.
struct SOURCE {
    const char *name;
    const char *text;
    std::size_t size;
};
extern const SOURCE SOURCES[];
extern const int SOURCE_COUNT;

// tune.inc for the firmware: the store's bytes, one RETLW word each, behind its label tune.
std::string tune_source(const store::STORE &store);

// A private folder of this run's own under the temporary folder, readable and writable by its
// owner only, listed with the cleanup together with the files it may come to hold, so that a
// signal leaves nothing behind. close_private removes it whatever it holds.
struct PRIVATE {
    std::filesystem::path dir;
    std::vector<int> entries;
};
bool open_private(const std::vector<std::string> &files, PRIVATE &folder, std::string &error);
void close_private(PRIVATE &folder);
bool write_file(const std::filesystem::path &path, const char *data, std::size_t size);

// Assembles the chip's firmware with the tune in a private temporary folder, which it removes
// again. On success hex holds gpasm's Intel HEX file; otherwise error holds one line.
bool assemble(const chips::CHIP &chip, const std::string &tune, std::string &hex, std::string &error);

// Runs gpasm in dir on player.asm, writing player.hex; output gets what gpasm printed. The
// command line is fixed: no file name of the user's reaches it. False with error set when
// gpasm cannot be started, fails or runs past its time limit.
bool run_gpasm(const std::string &dir, std::string &output, std::string &error);

// What gpasm leaves in the folder besides player.hex, and the file of its messages: the
// files to remove when a signal ends the run while it works.
extern const char *const GPASM_FILES[];
extern const char GPASM_OUTPUT[];

// The longest an outside tool may run: gpasm takes well under a second for the largest
// table. PICDUET_TOOL_SECONDS, a whole number of seconds, sets another limit.
const unsigned TOOL_SECONDS = 60;
unsigned tool_seconds();

// Runs a tool without a shell: argv (ending in nullptr) with argv[0] looked up along PATH
// only, in dir, standard input from the null device, standard output and error into
// dir/output_name. Stopped when it runs longer than seconds. Its exit status, or -1 with
// error set: "not found", "did not finish within N s and was stopped", "stopped by a signal".
int run_tool(const char *const argv[], const std::string &dir, const char *output_name, unsigned seconds,
             std::string &error);

// Runs gpsim in dir on the script sim.stc, stopping it after `seconds`; output gets what it
// printed. False with error set when gpsim cannot be started, fails or runs too long.
extern const char GPSIM_OUTPUT[];
bool run_gpsim(const std::string &dir, unsigned seconds, std::string &output, std::string &error);

// What gpsim's chip did with its pins: for each channel, when its pin changed and to what, in
// instruction cycles from time 0 of the tune (the player's first write to the pins, which
// drives them low).
struct EDGE {
    unsigned long long cycle;
    int level;
};
struct PINS {
    std::vector<EDGE> edges[2];
    bool started = false;     // the player wrote the pins at all
    int last[2] = {0, 0};     // each pin as last written
    bool asleep = false;      // the chip sat in SLEEP when the simulation stopped
};

// Runs the hex on gpsim's chip for `cycles` instruction cycles from reset in a private folder,
// at most `seconds`, and reads its pins. The one place that knows how gpsim shows them.
bool watch_pins(const chips::CHIP &chip, const std::string &hex, unsigned long long cycles, unsigned seconds,
                PINS &pins, std::string &error);

// Plays the hex on gpsim's chip and checks what its pins do against the table: each event on
// its step, each note's pitch, each rest's silence, and silence after the end. message is the
// line to print: "verified: N events played as the table says", or the first difference
// (behind the listing's name), or why gpsim could not run (then false).
bool verify(const chips::CHIP &chip, const std::string &hex, const table::TABLE &table, const std::string &name,
            std::string &message);
// The check itself, on pins watched already: true with the verified line, or false with the
// first difference.
bool check_pins(const chips::CHIP &chip, const table::TABLE &table, const PINS &pins, const std::string &name,
                std::string &message);

// The words of program memory that an Intel HEX file of a chip with `capacity` words fills,
// from address 0 up to its highest program word (configuration words lie above the program
// memory and do not count). -1 when the file is not Intel HEX.
long program_words(const std::string &hex, unsigned capacity);

}  // namespace player

// The whole command, as main runs it (cli.cpp); each call starts afresh.
int player_main(int argc, char **argv);
