// The PIC chips that picduet-player builds for, and what a tune costs in program memory on
// each. picduet-player builds from this table and picduet-arrange fits tunes to it.
#pragma once

#include <string>

namespace chips {

struct CHIP {
    const char *name;       // as --chip takes it, e.g. "16f628a"
    const char *processor;  // gpasm's and gpsim's name of the processor
    unsigned words;         // words of program memory
    double clock_mhz;       // oscillator frequency the player is written for
    int pin1, pin2;         // PORTB bits of PIC channel #1 and #2
    const char *firmware;   // the player's source in firmware/, assembled with the tune
    unsigned player_words;  // program words before the tune: the player and its key table
};

// Every chip, the first being the default.
extern const CHIP CHIPS[];
extern const int CHIP_COUNT;

// The chip of that name, case ignored and with or without PIC in front, or nullptr.
const CHIP *find_chip(const std::string &name);

// The names of every chip, comma separated, for messages.
std::string chip_names();

// Words of program memory a listing takes on the chip: the player program, one RETLW word
// per table byte (end marker included), and one word for the rest channels of every four
// events. Exactly what picduet-player reports as used for that listing.
unsigned words_needed(const CHIP &chip, unsigned table_bytes, unsigned events);

}  // namespace chips
