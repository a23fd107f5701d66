// The PIC chips that picduet-player builds for, and what a tune costs on each.
// The player's tests hold words_needed to what gpasm makes of real listings.
#include "chips.h"

#include <cctype>

namespace chips {

// player_words is where the firmware's tune label lands: the test of picduet-player compares
// words_needed with what gpasm makes of real listings, so a change to the firmware that
// moves it shows there.
const CHIP CHIPS[] = {
    {"16f628a", "p16f628a", 2048, 4.0, 0, 1, "p16f628a.asm", 317},
    {"18f2620", "p18f2620", 32768, 4.0, 0, 1, "p18f2620.asm", 301},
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

unsigned words_needed(const CHIP &chip, unsigned table_bytes, unsigned events)
{
    // The rest channels take two bits an event, four events to a RETLW word.
    return chip.player_words + table_bytes + (events + 3) / 4;
}

}  // namespace chips
