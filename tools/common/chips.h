// The PIC chips that picduet-player builds for, and what a tune costs in program memory on
// each. picduet-player builds from this table and picduet-arrange fits tunes to it.
#pragma once

#include <cstddef>
#include <string>

#include "store.h"

namespace chips {

struct CHIP {
    const char *name;       // as --chip takes it, e.g. "16f628a"
    const char *family;     // the chips of one player source, as the web page groups them: "PIC16", "PIC18"
    const char *processor;  // gpasm's and gpsim's name of the processor
    unsigned words;         // words of program memory
    unsigned bytes_per_word; // store bytes in each word of it: 1 where the player reads its store
                             // as RETLW words (the PIC16 chips), 2 where it reads program
                             // memory a byte at a time with TBLRD (the PIC18s), low byte first
    double clock_mhz;       // oscillator frequency the player is written for
    const char *pin1;       // the pin of PIC channel #1 ("RB3"), as the data sheet names it
    const char *pin2;       // and of channel #2
    const char *firmware;   // the player's source in firmware/, assembled with the tune (and its
                            // family's define of the chip, CMakeLists.txt's image list)
    unsigned player_words[2]; // program words before the label tune, by store::KIND: the player
                              // of that store (its image holds that decoder alone) and its keys
    store::DECODER decoder; // what its compact store's decoder takes, and its cycles
    bool crystal = false;   // the clock is a crystal on the chip's oscillator pins, not its own
};

// Every chip, the first being the default, the smallest first within each family and the
// families from the smallest.
extern const CHIP CHIPS[];
extern const int CHIP_COUNT;

// The chip of that name, case ignored and with or without PIC in front, or nullptr.
const CHIP *find_chip(const std::string &name);

// The names of every chip, comma separated, for messages.
std::string chip_names();

// The words of program memory that a store of that many bytes fills on the chip, from the
// label tune on: a word for each bytes_per_word bytes, the last word whole.
unsigned store_words(const CHIP &chip, std::size_t bytes);

// Words of program memory a store takes on the chip: the player program of its kind below
// its label tune, then the store's words. Exactly what picduet-player reports as used for it.
unsigned words_needed(const CHIP &chip, const store::STORE &store);

// The words the store that picduet-player writes for these events takes on the chip (the
// compact store where it is smaller), from the table's bytes, end marker included.
unsigned words_needed(const CHIP &chip, const std::vector<int> &table_bytes, const std::vector<table::EVENT> &events);

}  // namespace chips
