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
namespace {

// Each chip's decoder, field by field (store::DECODER says what each is).
constexpr store::DECODER decoder_16f628a()
{
    store::DECODER d{};
    d.depth = 6;             // DEPTH in midrange.asm: four stacks of 6 levels fill bank 1
    d.far = false;           // its store lies below 4096 words: every reference is near
    d.main_cycles = 2500;    // beside the interrupt in midrange.asm
    d.group = 90;            // store16.inc, compact_group
    d.channel = 45;          // read_channel1
    d.short_event = 93;      // next_symbol's figures
    d.long_event = 149;
    d.exact_event = 115;
    d.note = 109;
    d.reference = 86;
    d.far_reference = 0;
    d.pop = 10;
    d.rhythm = 76;           // rhythm_duration
    d.end = 39;
    return d;
}

// The PIC16F648A and every mid-range chip of more than 2K words (the PIC16F88, the PIC16F887
// and PIC16F877A of 8K): the same player and decoder, 5 cycles more for each
// read of program memory (PAGED).
constexpr store::DECODER decoder_16f648a()
{
    store::DECODER d = decoder_16f628a();
    d.short_event = 98;
    d.long_event = 164;
    d.exact_event = 130;
    d.note = 124;
    d.reference = 101;
    d.end = 44;
    return d;
}

// The PIC16F887 and PIC16F877A, of 8K words, whose store may reach past a near reference's
// 4096 bytes: the PIC16F648A's decoder with far references (FAR), 3 cycles more for a short
// event token, which is told from a far one.
constexpr store::DECODER decoder_16f887()
{
    store::DECODER d = decoder_16f648a();
    d.far = true;
    d.short_event = 101;
    d.far_reference = 127;
    return d;
}

// The PIC18 chips: one player, firmware/p18.asm, whose table gives each chip's clock.
constexpr store::DECODER decoder_18f2620()
{
    store::DECODER d{};
    d.depth = 8;             // DEPTH in p18.asm: 96 bytes of bank 1
    d.far = true;            // token_far in store18.inc
    d.main_cycles = 43000;   // DECODER_CYCLES in p18.asm's table
    d.group = 85;            // store18.inc, compact_group
    d.channel = 42;
    d.short_event = 95;
    d.long_event = 152;
    d.exact_event = 118;
    d.note = 105;
    d.reference = 104;
    d.far_reference = 127;
    d.pop = 8;
    d.rhythm = 70;
    d.end = 39;
    return d;
}

}  // namespace

const CHIP CHIPS[] = {
    {"16f628a", "PIC16", "p16f628a", 2048, 1, 4.0, "RB3", "RB1", "midrange.asm", {1254, 1499}, decoder_16f628a()},
    {"16f648a", "PIC16", "p16f648a", 4096, 1, 4.0, "RB3", "RB1", "midrange.asm", {1257, 1505}, decoder_16f648a()},
    {"16f88", "PIC16", "p16f88", 4096, 1, 4.0, "RB3", "RB1", "midrange.asm", {1262, 1510}, decoder_16f648a()},
    {"16f887", "PIC16", "p16f887", 8192, 1, 4.0, "RC2", "RC1", "midrange.asm", {1271, 1551}, decoder_16f887()},
    {"16f877a", "PIC16", "p16f877a", 8192, 1, 4.0, "RC2", "RC1", "midrange.asm", {1265, 1545}, decoder_16f887(), true},
    {"18f2620", "PIC18", "p18f2620", 32768, 2, 32.0, "RC2", "RC1", "p18.asm", {523, 757}, decoder_18f2620()},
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
