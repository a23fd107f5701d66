// picduet-player: the tune in a PIC. Reads a picduet listing, assembles the player firmware
// with its table for the chosen chip, writes the .hex and prints how much of the chip it uses.
// The whole command is player_main, which main (main.cpp) or a harness calls.
#include <cstdio>
#include <string>

#include "files.h"
#include "options.h"
#include "output.h"
#include "player.h"
#include "text.h"

namespace {

const char USAGE[] = "usage: picduet-player LISTING [--chip NAME] [-o FILE]";
const char *const OPTION_NAMES[] = {"--chip", "-o"};
const options::COMMAND COMMAND = {"picduet-player", USAGE, "LISTING", OPTION_NAMES,
                                  sizeof OPTION_NAMES / sizeof OPTION_NAMES[0]};

// Every failure but a usage error: one line on standard output.
int failure(const std::string &why)
{
    std::printf("picduet-player: %s\n", why.c_str());
    return 1;
}

// The message for a tune that takes more words of program memory than the chip has.
std::string too_large(const std::string &listing_name, unsigned long words, const chips::CHIP &chip)
{
    return listing_name + " needs " + std::to_string(words) + " words of program memory, the " + chip.name + " has " +
           std::to_string(chip.words);
}

}  // namespace

int player_main(int argc, char **argv)
{
    options::GIVEN given;
    std::string error;
    if (!options::parse(COMMAND, argc, argv, given, error))
        return options::usage_error(COMMAND, error);
    if (given.help) {
        std::printf("%s\n", USAGE);
        std::printf("Builds the PIC program that plays LISTING's table: FILE (LISTING's name with .hex\n"
                    "unless -o names it) for the chip NAME (%s; %s unless --chip says otherwise).\n",
                    chips::chip_names().c_str(), chips::CHIPS[0].name);
        return 0;
    }
    const std::string *chip_name = options::value(given, "--chip");
    const chips::CHIP *chip = chip_name ? chips::find_chip(*chip_name) : &chips::CHIPS[0];
    if (!chip)
        return options::usage_error(COMMAND, "unknown chip " + *chip_name + " (the chips: " + chips::chip_names() + ")");

    std::string listing_name = files::with_default_extension(given.operand, ".asm");
    table::TABLE table;
    if (!table::load_listing(listing_name, table, error))
        return failure(error);
    bool notes = false;
    for (const table::EVENT &e : table.events)
        notes = notes || e.note >= 0;
    // A chip that plays nothing is never what was meant: the replies took no part's notes.
    if (!notes)
        return failure(listing_name + " holds no note: check the track and channel replies; picduet-arrange lists "
                                      "the parts");

    unsigned needed = chips::words_needed(*chip, static_cast<unsigned>(table.operands.size()),
                                          static_cast<unsigned>(table.events.size()));
    if (needed > chip->words)
        return failure(too_large(listing_name, needed, *chip));

    const std::string *o = options::value(given, "-o");
    std::string output_name = o ? *o : files::replace_extension(listing_name, ".hex");
    if (files::same_file(listing_name, output_name))
        return failure("the output " + output_name + " is the listing itself");
    output::OUTPUT out;
    if (!output::open(out, output_name, output::INTEL_HEX, {listing_name}, error))
        return failure(error);

    std::string hex;
    long used = -1;
    bool built = player::assemble(*chip, player::tune_source(table), hex, error);
    if (built) {
        used = player::program_words(hex, chip->words);
        error = used < 0                                         ? "gpasm wrote a hex file that is not Intel HEX"
                : static_cast<unsigned long>(used) > chip->words ? too_large(listing_name, static_cast<unsigned long>(used), *chip)
                                                                 : "";
        built = error.empty();
    }
    if (!built || !output::write(out, hex.data(), hex.size(), error)) {
        output::discard(out);
        return failure(error);
    }
    if (!output::land({&out}, error))
        return failure(error);

    std::printf("%s: %ld of %u words of program memory, %s MHz clock, channel #1 on RB%d, channel #2 on RB%d\n",
                chip->name, used, chip->words, text::format("%g", chip->clock_mhz).c_str(), chip->pin1, chip->pin2);
    return 0;
}
