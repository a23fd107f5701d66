// The PIC chips that picduet-player builds for, and what a tune costs on each.
// The player's tests hold words_needed to what gpasm makes of both stores on every chip.
#include "chips.h"

#include <cctype>

namespace chips {

// player_words is where the firmware's tune label lands in the image of each store: the test
// of picduet-player compares words_needed with what gpasm makes of real listings, so a change
// to the firmware that moves it shows there. The decoders' cycles are counted in the
// firmware's comments (store16.inc, store18.inc, the players' apply_event and hand_over),
// where each figure below is derived, and main_cycles, the least of a step's cycles that the
// interrupt leaves the main program, beside each chip's interrupt.
const CHIP CHIPS[] = {
    {"16f628a", "p16f628a", 2048, 1, 4.0, "RB3", "RB1", "p16f628a.asm", {673, 918},
     {6, false, 3900, 90, 45, 93, 149, 115, 109, 86, 0, 10, 76, 39}},
    {"16f648a", "p16f648a", 4096, 1, 4.0, "RB3", "RB1", "p16f648a.asm", {681, 929},
     {6, false, 3600, 90, 45, 98, 164, 130, 124, 101, 0, 10, 76, 44}},
    {"18f2620", "p18f2620", 32768, 2, 32.0, "RC2", "RC1", "p18f2620.asm", {493, 727},
     {8, true, 53000, 85, 42, 95, 152, 118, 105, 104, 127, 8, 70, 39}},
};
const int CHIP_COUNT = sizeof CHIPS / sizeof CHIPS[0];

const CHIP *find_chip(const std::string &given)
{
    // PIC16F628A, pic16f628a and 16f628a name one chip: the maker's prefix may stand or not.
    std::string name = given;
    if (name.size() > 3 && std::tolower(static_cast<unsigned char>(name[0])) == 'p' &&
        std::tolower(static_cast<unsigned char>(name[1])) == 'i' && std::tolower(static_cast<unsigned char>(name[2])) == 'c')
        name = name.substr(3);
    for (const CHIP &chip : CHIPS) {
        std::string n = chip.name;
        if (n.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < n.size(); i++)
            same = same && std::tolower(static_cast<unsigned char>(name[i])) == n[i];
        if (same)
            return &chip;
    }
    return nullptr;
}

std::string chip_names()
{
    std::string out;
    for (const CHIP &chip : CHIPS)
        out += (out.empty() ? "" : ", ") + std::string(chip.name);
    return out;
}

unsigned store_words(const CHIP &chip, std::size_t bytes)
{
    return static_cast<unsigned>((bytes + chip.bytes_per_word - 1) / chip.bytes_per_word);
}

unsigned words_needed(const CHIP &chip, const store::STORE &store)
{
    return chip.player_words[store.kind] + store_words(chip, store.bytes.size());
}

unsigned words_needed(const CHIP &chip, const std::vector<int> &table_bytes, const std::vector<table::EVENT> &events)
{
    return words_needed(chip, store::choose(table_bytes, events, chip, store::AUTO));
}

}  // namespace chips
