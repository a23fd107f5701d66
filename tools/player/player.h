// picduet-player: builds a .hex for a PIC from a picduet listing. The player's firmware
// (firmware/, built into the program) is assembled by gpasm together with the tune.
#pragma once

#include <cstddef>
#include <string>

#include "chips.h"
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

// tune.inc for the firmware: the labels tune (the listing's table bytes, unchanged, one RETLW
// word each) and rests (the channels each rest silences, two bits an event).
std::string tune_source(const table::TABLE &table);

// The two rest bits of an event: bit 0 silences channel #1, bit 1 channel #2; 0 for a note.
int rest_bits(const table::EVENT &event);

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

// The words of program memory that an Intel HEX file of a chip with `capacity` words fills,
// from address 0 up to its highest program word (configuration words lie above the program
// memory and do not count). -1 when the file is not Intel HEX.
long program_words(const std::string &hex, unsigned capacity);

}  // namespace player

// The whole command, as main runs it (cli.cpp); each call starts afresh.
int player_main(int argc, char **argv);
