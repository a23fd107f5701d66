// picduet-player: builds a .hex for a PIC from a picduet listing. gpasm assembled the player's
// firmware (firmware/) for every chip and store kind when picduet-player was built; the .hex is
// that program image with the tune's store placed at its label tune, written as gpasm writes
// Intel HEX. --verify plays the .hex on gpsim's chip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "chips.h"
#include "output.h"
#include "store.h"
#include "table.h"

namespace player {

// Bytes at consecutive byte addresses of an Intel HEX file. Both families address the file in
// bytes, two to a program word, low byte first; the configuration lies above the program.
struct BLOCK {
    unsigned long address;
    const std::uint8_t *bytes;
    std::size_t size;
};

// What gpasm made of a chip's firmware for one store kind, with a tune that holds nothing
// (cmake/firmware_image.cmake, at build time): every byte it wrote, the words below tune, the
// configuration and whatever else, none of which depends on the tune.
struct IMAGE {
    const char *chip;       // the chip's name, as chips::CHIP has it
    store::KIND kind;       // the store the program reads
    const char *source;     // the firmware file gpasm assembled (firmware/)
    const char *defines;    // the options gpasm was given besides -o, space separated
    unsigned long tune;     // the byte address of the label tune: twice its word address
    std::uint8_t retlw;     // RETLW k is the word retlw * 256 + k: the high byte, as gpasm made it
                            // (a store byte's word on a chip of one store byte a word)
    const BLOCK *blocks;
    int block_count;
};
extern const IMAGE *const IMAGES[];
extern const int IMAGE_COUNT;

// The image of the chip for the store's kind, or nullptr when this build has none.
const IMAGE *find_image(const chips::CHIP &chip, store::KIND kind);

// Intel HEX exactly as gpasm writes it (its inhx32 format): an extended linear address record
// for 0 first and another wherever the upper 16 bits of the address change, data records of
// consecutive bytes that never cross a 16-byte boundary, in address order, capital hex digits,
// LF line ends, the end record last. The blocks may come in any order but must not overlap.
std::string intel_hex(std::vector<BLOCK> blocks);

// The .hex of the chip's player with the store at tune, in the chip's words (one RETLW word a
// byte, or two bytes a word, chips::CHIP::bytes_per_word). False with error set when the
// build has no image for it, or the store does not fit the program memory or meets a word of
// the image.
bool build_hex(const chips::CHIP &chip, const store::STORE &store, std::string &hex, std::string &error);

// tune.inc for the firmware: the store's bytes in the chip's words, behind its label tune.
// What gpasm assembles with the firmware to give the .hex that build_hex writes.
std::string tune_source(const chips::CHIP &chip, const store::STORE &store);

// A private folder of this run's own under the temporary folder, picduet-player-PID-XXXXXX,
// readable and writable by its owner only from the start, listed with the cleanup together with
// the files it may come to hold, so that a signal leaves nothing behind; opening one first
// removes the folders that killed runs left. close_private removes it whatever it holds.
// write_file writes a new file of it, never one that is there already nor through a link.
struct PRIVATE {
    std::filesystem::path dir;
    std::vector<int> entries;
};
bool open_private(const std::vector<std::string> &files, PRIVATE &folder, std::string &error);
void close_private(PRIVATE &folder);
bool write_file(const std::filesystem::path &path, const char *data, std::size_t size);

// How long gpsim may run for --verify: as long as the tune plays and TOOL_SECONDS more (it
// runs a tune several times faster than the chip plays it, so a run that takes that long has
// hung), unless PICDUET_TOOL_SECONDS, a whole number of seconds, gives the whole limit.
const unsigned TOOL_SECONDS = 60;
unsigned tool_seconds(unsigned otherwise);

// Runs a tool without a shell: argv (ending in nullptr) with argv[0] looked up along PATH
// only, in dir, standard input from the null device, standard output and error into
// dir/output_name, a file created new. Stopped when it runs longer than seconds, and ended
// with picduet-player however that ends. Its exit status, or -1 with
// error set: "not found", "did not finish within N s and was stopped", "stopped by a signal".
int run_tool(const char *const argv[], const std::string &dir, const char *output_name, unsigned seconds,
             std::string &error);

// Runs gpsim in dir on the script sim.stc, stopping it after `seconds`; output gets what it
// printed. False with error set when gpsim cannot be started, fails or runs too long.
extern const char GPSIM_OUTPUT[];
bool run_gpsim(const std::string &dir, unsigned seconds, std::string &output, std::string &error);

// What gpsim's chip did with its pins: for each channel, when its pin changed and to what, in
// instruction cycles from time 0 of the tune (the cycle the player first drives its pins low,
// making them outputs).
struct EDGE {
    unsigned long long cycle;
    int level;
};
struct PINS {
    std::vector<EDGE> edges[2];
    bool started = false;     // the player drove the pins at all
    int last[2] = {0, 0};     // each pin's level when the simulation stopped
    bool asleep = false;      // the chip sat in SLEEP when the simulation stopped
    std::string awake_by;     // then an interrupt source left enabled or its flag set, as gpsim
                              // shows the register ("intcon = 0x20"); "" when none is
};

// The most changes of both pins that --verify follows in one run: 8 million, an hour of both
// channels at A5; gpsim's records of them take about 250 MB, the check 128 MB of memory.
const unsigned long long MAX_EDGES = 8000000;

// Runs the hex on gpsim's chip for `cycles` instruction cycles from reset in a private folder,
// at most `seconds`, and reads its pins: a file recorder of gpsim's on each pin writes every
// change of its level; and the interrupt registers at the end. The one place that knows how
// gpsim shows them. A chip whose pins change more than max_edges times in all is not read
// further: false, with error saying so.
bool watch_pins(const chips::CHIP &chip, const std::string &hex, unsigned long long cycles, unsigned seconds,
                PINS &pins, std::string &error, unsigned long long max_edges = MAX_EDGES);

// The changes of the pins that the table's notes make: two a period of each note, for as
// long as it plays.
unsigned long long expected_edges(const table::TABLE &table);

// Plays the hex on gpsim's chip and checks what its pins do against the table: each event on
// its step, each note's pitch, each rest's silence, and silence after the end. message is the
// line to print: "verified: N events played as the table says", or the first difference
// (behind the listing's name), or why gpsim could not run or the tune is too long to follow
// (then false). watched, when given, gets the pins the check read.
bool verify(const chips::CHIP &chip, const std::string &hex, const table::TABLE &table, const std::string &name,
            std::string &message, PINS *watched = nullptr);
// The check itself, on pins watched already: true with the verified line, or false with the
// first difference.
bool check_pins(const chips::CHIP &chip, const table::TABLE &table, const PINS &pins, const std::string &name,
                std::string &message);

// What the chip's pins played, both channels mixed as picduet-preview mixes them, as a WAV
// at 44100 Hz into an open output, as long as the table's tune. False with error set.
bool write_pins_wav(const chips::CHIP &chip, const PINS &pins, const table::TABLE &table, output::OUTPUT &out,
                    std::string &error);

// picduet-player's one command: picduet's own run on the arranged MIDI file with the empty
// replies, in this process; listing gets the listing it writes. False with error set to one
// line.
bool convert_arranged(const std::string &midi, std::string &listing, std::string &error);

// The words of program memory that an Intel HEX file of a chip with `capacity` words fills,
// from address 0 up to its highest program word (configuration words lie above the program
// memory and do not count). -1 when the file is not Intel HEX.
long program_words(const std::string &hex, unsigned capacity);

}  // namespace player

// The whole command, as main runs it (cli.cpp); each call starts afresh.
int player_main(int argc, char **argv);
