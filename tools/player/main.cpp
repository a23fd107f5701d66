// picduet-player: the tune in a PIC. Reads a picduet listing, makes the store the firmware
// reads it from, assembles the player firmware with it for the chosen chip, writes the .hex
// and prints how much of the chip it uses; --verify plays it on gpsim's chip first.
#include <cstdio>
#include <string>

#include "files.h"
#include "player.h"

namespace {

const char USAGE[] = "usage: picduet-player LISTING [--chip NAME] [--store auto|compact|raw] [--verify] [-o FILE]";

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

std::string number(double value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

// "the 16f648a and the 18f2620"
std::string chip_list(const std::vector<const chips::CHIP *> &list)
{
    std::string out;
    for (std::size_t i = 0; i < list.size(); i++)
        out += std::string(i == 0 ? "" : i + 1 == list.size() ? " and " : ", ") + "the " + list[i]->name;
    return out;
}

// The line for a tune that does not fit: the chips it fits, and how to cut it.
std::string too_large(const std::string &listing, unsigned needed, const chips::CHIP &chip,
                      const std::vector<int> &bytes, const std::vector<listing::EVENT> &events, store::CHOICE choice)
{
    std::vector<const chips::CHIP *> fit;
    for (int i = 0; i < chips::CHIP_COUNT; i++) {
        const chips::CHIP &other = chips::CHIPS[i];
        if (&other != &chip && chips::words_needed(other, store::choose(bytes, events, other, choice)) <= other.words)
            fit.push_back(&other);
    }
    std::string line = listing + " needs " + std::to_string(needed) + " words of program memory, the " + chip.name +
                       " has " + std::to_string(chip.words);
    if (fit.empty())
        return line + ", and no chip holds it; cut it to fit with picduet-arrange --fit " + chip.name;
    return line + "; it fits " + chip_list(fit) + " (--chip), or cut it to fit with picduet-arrange --fit " +
           chip.name;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string listing, output, chip_name, store_name;
    bool have_output = false, have_chip = false, have_store = false, verify = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n", USAGE);
            std::printf("Builds the PIC program that plays LISTING's table: FILE (LISTING's name with .hex\n"
                        "unless -o names it) for the chip NAME (%s; %s unless --chip says otherwise).\n"
                        "The store is the compact one where it is smaller (auto), unless --store says\n"
                        "otherwise; --verify plays the program on gpsim's chip before writing it.\n",
                        chips::chip_names().c_str(), chips::CHIPS[0].name);
            return 0;
        }
        if (arg == "--verify") {
            if (verify)
                return usage_error(arg + " given twice");
            verify = true;
        } else if (arg == "--chip" || arg == "-o" || arg == "--store") {
            if (i + 1 >= argc)
                return usage_error(arg + " needs a value");
            std::string value = argv[++i];
            if (value.empty())
                return usage_error(arg + " needs a value");
            bool &seen = arg == "-o" ? have_output : arg == "--chip" ? have_chip : have_store;
            if (seen)
                return usage_error(arg + " given twice");
            seen = true;
            (arg == "-o" ? output : arg == "--chip" ? chip_name : store_name) = value;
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
    store::CHOICE choice = store::AUTO;
    if (have_store) {
        if (store_name == "raw")
            choice = store::ONLY_RAW;
        else if (store_name == "compact")
            choice = store::ONLY_COMPACT;
        else if (store_name != "auto")
            return usage_error("--store takes auto, compact or raw, not \"" + store_name + "\"");
    }

    listing = files::with_default_extension(listing, ".asm");
    if (!have_output)
        output = files::replace_extension(listing, ".hex");
    if (files::same_file(listing, output))
        return failure("the output " + output + " is the listing itself");

    std::string text;
    if (files::read_whole(listing, text) != files::READ)
        return failure("can't read " + listing);
    listing::TABLE table;
    std::string error;
    if (!listing::read_table(text, table, error))
        return failure(listing + ": " + error);

    std::vector<int> bytes;
    for (const listing::OPERAND &o : table.operands)
        bytes.push_back(o.value);
    store::STORE chosen = store::choose(bytes, table.events, *chip, choice);
    // The other store, for the line: what the choice saved, or what compact would take.
    store::STORE other = store::choose(bytes, table.events, *chip, chosen.kind == store::RAW ? store::ONLY_COMPACT : store::ONLY_RAW);
    unsigned needed = chips::words_needed(*chip, chosen);
    if (needed > chip->words)
        return failure(too_large(listing, needed, *chip, bytes, table.events, choice));

    std::string hex;
    if (!player::assemble(*chip, player::tune_source(chosen), hex, error))
        return failure(error);
    long used = player::program_words(hex, chip->words);
    if (used < 0)
        return failure("gpasm wrote a hex file that is not Intel HEX");
    if (static_cast<unsigned long>(used) > chip->words)
        return failure(listing + " needs " + std::to_string(used) + " words of program memory, the " + chip->name +
                       " has " + std::to_string(chip->words));
    std::string verified;
    if (verify && !player::verify(*chip, hex, table, listing, verified))
        return failure(verified);
    if (!files::write_whole(output, hex, error))
        return failure(error);

    std::string kind = chosen.kind == store::COMPACT ? "compact" : "raw";
    std::string also;
    if (other.kind != chosen.kind)
        also = std::string(" (") + (other.kind == store::COMPACT ? "compact" : "raw") + ": " +
               std::to_string(chips::words_needed(*chip, other)) + ")";
    std::printf("%s: %ld of %u words of program memory, %s store%s, %s MHz clock, channel #1 on RB%d, "
                "channel #2 on RB%d\n",
                chip->name, used, chip->words, kind.c_str(), also.c_str(), number(chip->clock_mhz).c_str(),
                chip->pin1, chip->pin2);
    if (verify)
        std::printf("%s\n", verified.c_str());
    return 0;
}
