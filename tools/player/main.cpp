// picduet-player: the tune in a PIC. Reads a picduet listing, assembles the player firmware
// with its table for the chosen chip, writes the .hex and prints how much of the chip it uses.
#include <cstdio>
#include <string>

#include "files.h"
#include "player.h"
#include "text.h"

namespace {

const char USAGE[] = "usage: picduet-player LISTING [--chip NAME] [-o FILE]";

// A usage error: one line on standard error, with the usage.
int usage_error(const std::string &why)
{
    std::fprintf(stderr, "picduet-player: %s; %s\n", why.c_str(), USAGE);
    return 2;
}

// Every other failure: one line on standard output.
int failure(const std::string &why)
{
    std::printf("picduet-player: %s\n", why.c_str());
    return 1;
}


}  // namespace

int main(int argc, char **argv)
{
    std::string listing, output, chip_name;
    bool have_output = false, have_chip = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n", USAGE);
            std::printf("Builds the PIC program that plays LISTING's table: FILE (LISTING's name with .hex\n"
                        "unless -o names it) for the chip NAME (%s; %s unless --chip says otherwise).\n",
                        chips::chip_names().c_str(), chips::CHIPS[0].name);
            return 0;
        }
        if (arg == "--chip" || arg == "-o") {
            if (i + 1 >= argc)
                return usage_error(arg + " needs a value");
            std::string value = argv[++i];
            if (value.empty())
                return usage_error(arg + " needs a value");
            bool &seen = arg == "-o" ? have_output : have_chip;
            if (seen)
                return usage_error(arg + " given twice");
            seen = true;
            (arg == "-o" ? output : chip_name) = value;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage_error("unknown option " + arg);
        } else if (listing.empty()) {
            if (arg.empty())
                return usage_error("an empty LISTING name");
            listing = arg;
        } else {
            return usage_error("one LISTING only");
        }
    }
    if (listing.empty())
        return usage_error("no LISTING given");
    const chips::CHIP *chip = have_chip ? chips::find_chip(chip_name) : &chips::CHIPS[0];
    if (!chip)
        return usage_error("unknown chip " + chip_name + " (the chips: " + chips::chip_names() + ")");

    listing = files::with_default_extension(listing, ".asm");
    if (!have_output)
        output = files::replace_extension(listing, ".hex");
    if (files::same_file(listing, output))
        return failure("the output " + output + " is the listing itself");

    std::string text;
    if (files::read_whole(listing, text) != files::READ)
        return failure("can't read " + listing);
    table::TABLE table;
    std::string error;
    if (!table::read_table(text, table, error))
        return failure(listing + ": " + error);

    unsigned needed = chips::words_needed(*chip, static_cast<unsigned>(table.operands.size()),
                                          static_cast<unsigned>(table.events.size()));
    if (needed > chip->words)
        return failure(listing + " needs " + std::to_string(needed) + " words of program memory, the " +
                       chip->name + " has " + std::to_string(chip->words));

    std::string hex;
    if (!player::assemble(*chip, player::tune_source(table), hex, error))
        return failure(error);
    long used = player::program_words(hex, chip->words);
    if (used < 0)
        return failure("gpasm wrote a hex file that is not Intel HEX");
    if (static_cast<unsigned long>(used) > chip->words)
        return failure(listing + " needs " + std::to_string(used) + " words of program memory, the " +
                       chip->name + " has " + std::to_string(chip->words));
    if (!files::write_whole(output, hex, error))
        return failure(error);

    std::printf("%s: %ld of %u words of program memory, %s MHz clock, channel #1 on RB%d, channel #2 on RB%d\n",
                chip->name, used, chip->words, text::format("%g", chip->clock_mhz).c_str(), chip->pin1, chip->pin2);
    return 0;
}
