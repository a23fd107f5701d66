// The PIC chips that picduet-player builds for, and what a tune costs in program memory on
// each. picduet-player builds from this table and picduet-arrange fits tunes to it.
#pragma once

#include <string>

#include "store.h"

namespace chips {

struct CHIP {
    const char *name;       // as --chip takes it, e.g. "16f628a"
    const char *processor;  // gpasm's and gpsim's name of the processor
    unsigned words;         // words of program memory
    double clock_mhz;       // oscillator frequency the player is written for
    int pin1, pin2;         // PORTB bits of PIC channel #1 and #2
    const char *firmware;   // the player's source in firmware/, assembled with the tune
    unsigned player_words;  // program words before the label tune: the player and its key table
    store::DECODER decoder; // what its compact store's decoder takes, and its cycles
};

// Every chip, the first being the default.
extern const CHIP CHIPS[];
extern const int CHIP_COUNT;

// The chip of that name, case ignored and with or without PIC in front, or nullptr.
const CHIP *find_chip(const std::string &name);

// The names of every chip, comma separated, for messages.
std::string chip_names();

// Words of program memory a store takes on the chip: the player program below its label
// tune, then one RETLW word for each byte of the store. Exactly what picduet-player reports
// as used for it.
unsigned words_needed(const CHIP &chip, const store::STORE &store);

// The words the store that picduet-player writes for these events takes on the chip (the
// compact store where it is smaller), from the table's bytes, end marker included.
unsigned words_needed(const CHIP &chip, const std::vector<int> &table_bytes, const std::vector<table::EVENT> &events);

}  // namespace chips
