// picduet-player: the tune in a PIC. Reads a picduet listing, makes the store the firmware
// reads it from (the compact one where it is smaller), places it into the chosen chip's
// player program, writes the .hex and prints how much of the chip it uses; --verify plays
// the .hex on gpsim's chip first. The whole command is player_main, which main (main.cpp) or
// a harness calls.
#include <cstdio>
#include <string>

#include "cleanup.h"
#include "files.h"
#include "options.h"
#include "output.h"
#include "player.h"
#include "text.h"

namespace {

const char USAGE[] = "usage: picduet-player LISTING [--chip NAME] [--store auto|compact|raw] [--verify] [-o FILE]";
const char *const OPTION_NAMES[] = {"--chip", "--store", "-o"};
const char *const FLAG_NAMES[] = {"--verify"};
const options::COMMAND COMMAND = {"picduet-player",
                                  USAGE,
                                  "LISTING",
                                  OPTION_NAMES,
                                  sizeof OPTION_NAMES / sizeof OPTION_NAMES[0],
                                  FLAG_NAMES,
                                  sizeof FLAG_NAMES / sizeof FLAG_NAMES[0]};

// Every failure but a usage error: one line on standard output.
int failure(const std::string &why)
{
    std::printf("picduet-player: %s\n", text::printable(why).c_str());
    return 1;
}

// "the 16f648a and the 18f2620"
std::string chip_list(const std::vector<const chips::CHIP *> &list)
{
    std::string out;
    for (std::size_t i = 0; i < list.size(); i++)
        out += std::string(i == 0 ? "" : i + 1 == list.size() ? " and " : ", ") + "the " + list[i]->name;
    return out;
}

// The message for a tune that takes more words of program memory than the chip has, with
// what to do: the chips it fits in the same store, and the cut that makes it fit this one.
std::string too_large(const std::string &listing_name, unsigned long words, const chips::CHIP &chip,
                      const std::vector<int> &bytes, const std::vector<table::EVENT> &events, store::CHOICE choice)
{
    std::vector<const chips::CHIP *> fit;
    for (int i = 0; i < chips::CHIP_COUNT; i++) {
        const chips::CHIP &other = chips::CHIPS[i];
        if (&other != &chip && chips::words_needed(other, store::choose(bytes, events, other, choice)) <= other.words)
            fit.push_back(&other);
    }
    std::string line = listing_name + " needs " + std::to_string(words) + " words of program memory, the " + chip.name +
                       " has " + std::to_string(chip.words);
    if (fit.empty())
        return line + ", and no chip holds it; cut it to fit with picduet-arrange --fit " + chip.name;
    return line + "; it fits " + chip_list(fit) + " (--chip), or cut it to fit with picduet-arrange --fit " +
           chip.name;
}

}  // namespace

int player_main(int argc, char **argv)
{
    cleanup::install();  // afresh: no mark of an earlier call's landing
    options::GIVEN given;
    std::string error;
    if (!options::parse(COMMAND, argc, argv, given, error))
        return options::usage_error(COMMAND, error);
    if (given.help) {
        std::printf("%s\n", USAGE);
        std::printf("Builds the PIC program that plays LISTING's table: FILE (LISTING's name with .hex\n"
                    "unless -o names it) for the chip NAME (%s; %s unless --chip says otherwise).\n"
                    "The store is the compact one where it is smaller (auto), unless --store says\n"
                    "otherwise; --verify plays the program on gpsim's chip before writing it.\n",
                    chips::chip_names().c_str(), chips::CHIPS[0].name);
        return 0;
    }
    const std::string *chip_name = options::value(given, "--chip");
    const chips::CHIP *chip = chip_name ? chips::find_chip(*chip_name) : &chips::CHIPS[0];
    if (!chip)
        return options::usage_error(COMMAND, "unknown chip " + *chip_name + " (the chips: " + chips::chip_names() + ")");
    store::CHOICE choice = store::AUTO;
    if (const std::string *s = options::value(given, "--store")) {
        if (*s == "raw")
            choice = store::ONLY_RAW;
        else if (*s == "compact")
            choice = store::ONLY_COMPACT;
        else if (*s != "auto")
            return options::usage_error(COMMAND, "--store takes auto, compact or raw, not \"" + *s + "\"");
    }
    bool verify = options::flag(given, "--verify");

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

    std::vector<int> bytes;
    for (const table::OPERAND &o : table.operands)
        bytes.push_back(o.value);
    store::STORE chosen = store::choose(bytes, table.events, *chip, choice);
    unsigned needed = chips::words_needed(*chip, chosen);
    if (needed > chip->words)
        return failure(too_large(listing_name, needed, *chip, bytes, table.events, choice));
    // The other store, for the line: what the choice saved, or what compact would take.
    store::STORE other =
        store::choose(bytes, table.events, *chip, chosen.kind == store::RAW ? store::ONLY_COMPACT : store::ONLY_RAW);

    const std::string *o = options::value(given, "-o");
    std::string output_name = o ? *o : files::replace_extension(listing_name, ".hex");
    if (files::same_file(listing_name, output_name))
        return failure("the output " + output_name + " is the listing itself");
    output::OUTPUT out;
    if (!output::open(out, output_name, output::INTEL_HEX, {listing_name}, error, o ? output::BY_USER : output::MADE_UP))
        return failure(error);

    std::string hex, verified;
    bool built = player::build_hex(*chip, chosen, hex, error);
    // The words as the file holds them, which chips::words_needed counts beforehand.
    long used = built ? player::program_words(hex, chip->words) : -1;
    // A .hex that plays otherwise than the table says is not written.
    if (built && verify && !player::verify(*chip, hex, table, listing_name, verified)) {
        error = verified;
        built = false;
    }
    if (!built || !output::write(out, hex.data(), hex.size(), error)) {
        output::discard(out);
        return failure(error);
    }
    if (!output::land({&out}, error))
        return failure(error);

    std::string kind = chosen.kind == store::COMPACT ? "compact" : "raw";
    if (other.kind != chosen.kind)
        kind += std::string(" store (") + (other.kind == store::COMPACT ? "compact" : "raw") + ": " +
                std::to_string(chips::words_needed(*chip, other)) + ")";
    else
        kind += " store";
    std::printf("%s: %ld of %u words of program memory, %s, %s MHz clock, channel #1 on %s, channel #2 on %s\n",
                chip->name, used, chip->words, kind.c_str(), text::format("%g", chip->clock_mhz).c_str(), chip->pin1,
                chip->pin2);
    if (verify)
        std::printf("%s\n", text::printable(verified).c_str());
    return 0;
}
