// picduet-arrange: the command line: SONG, -o OUT, --wav, the arranging options and --notes,
// read by the companions' one rule (tools/common/options) and then each value checked strictly,
// and the chosen voices and parts checked against the file.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "arrange.h"
#include "chips.h"
#include "options.h"

namespace arrange {

// Turns the arguments into an OPTIONS through one table: OPTION_TABLE gives each option's kind,
// bounds and words, and the same table feeds the shared parser with names, take with checks and
// the messages with limits. parse_options runs first and needs no file; it lets options::parse
// split the arguments, then hands each given value to take, which fills the settings or sets the
// error. check_parts and check_voices need a SONG already read, since they look for notes in the
// chosen parts. Failures come back as false with one message in error.
const char USAGE[] =
    "usage: picduet-arrange SONG.mid [-o OUT.mid] [--wav OUT.wav] [--voice1 T:C[,T:C...]]\n"
    "                       [--voice2 T:C[,T:C...]|none] [--shift1 N|auto] [--shift2 N|auto]\n"
    "                       [--chords top|bottom|first] [--from SECONDS] [--to SECONDS] [--fit CHIP|BYTES] [--long]\n"
    "                       [--notes T:C[,T:C...]]";

namespace {

// Accepts one to nine decimal digits and nothing else, so no sign, space or empty string passes.
// Nine digits reach at most 999999999, which fits a 32-bit long, so callers can convert without
// checking for overflow.
bool digits(const std::string &s)
{
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "T:C", track 0 to 65535 and channel 0 to 16.
bool parse_choice(const std::string &s, PART_ID &c)
{
    // Only the first colon splits the text: "1:2:3" leaves "2:3" as the channel, which digits
    // refuses.
    std::size_t colon = s.find(':');
    if (colon == std::string::npos || !digits(s.substr(0, colon)) || !digits(s.substr(colon + 1)))
        return false;
    long track = std::atol(s.substr(0, colon).c_str()), channel = std::atol(s.substr(colon + 1).c_str());
    if (track > 65535 || channel > 16)
        return false;
    c = {static_cast<int>(track), static_cast<int>(channel)};
    return true;
}

// "T:C", or several joined by commas where the option takes several: the parts one voice takes.
bool parse_parts(const std::string &s, bool several, PART_IDS &parts)
{
    // The list is emptied first, so a repeated parse doesn't add to old parts. On failure it may
    // hold the parts read before the bad one.
    parts.clear();
    for (std::size_t from = 0;;) {
        // Without several, no comma is looked for, so "0:1,0:2" is read as one choice and refused.
        std::size_t comma = several ? s.find(',', from) : std::string::npos;
        PART_ID c;
        if (!parse_choice(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from), c))
            return false;
        parts.push_back(c);
        if (comma == std::string::npos)
            return true;
        // After a trailing comma, from equals the length of s; substr then gives an empty string,
        // which parse_choice refuses, so "0:1," is an error.
        from = comma + 1;
    }
}

// Seconds with up to six decimals, to exact microseconds; at most a million seconds.
bool parse_seconds(const std::string &s, std::uint64_t &us)
{
    std::size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
    // A dot needs digits on both sides: ".5" and "5." are both refused.
    if (!digits(whole) || (dot != std::string::npos && (fraction.empty() || fraction.size() > 6 || !digits(fraction))))
        return false;
    std::uint64_t value = std::strtoull(whole.c_str(), nullptr, 10);
    // Padding on the right makes the fraction a count of microseconds: "1.5" gives "500000", so 1
    // * 1000000 + 500000 = 1500000. Without a dot it becomes "000000".
    fraction.resize(6, '0');
    us = value * 1000000 + std::strtoull(fraction.c_str(), nullptr, 10);
    // The limit is checked on the sum, so "1000000" passes and "1000000.000001" doesn't. us has
    // been written even when the result is false.
    return us <= 1000000ull * 1000000ull;
}

// "top, bottom or first"
std::string listed(const char *const words[3])
{
    std::string out = words[0];
    // The list ends at a null word or after three; testing i + 1 < 3 first keeps the look-ahead
    // inside the array.
    for (int i = 1; i < 3 && words[i]; i++)
        out += (i + 1 < 3 && words[i + 1] ? ", " : " or ") + std::string(words[i]);
    return out;
}

}  // namespace

// In the usage's order, so that an error names the first of them. The voice options
// (VOICE_OPTIONS) lie together, from --voice1 to --to.
constexpr OPTION OPTION_TABLE[] = {
    {"-o", VALUE_FILE, false, 0, 0, {}},
    {"--wav", VALUE_FILE, false, 0, 0, {}},
    {"--voice1", VALUE_PARTS, true, 0, 0, {}},
    {"--voice2", VALUE_PARTS, true, 0, 0, {"none"}},
    {"--shift1", VALUE_OCTAVES, false, -10, 10, {"auto"}},
    {"--shift2", VALUE_OCTAVES, false, -10, 10, {"auto"}},
    {"--chords", VALUE_WORD, false, 0, 0, {"top", "bottom", "first"}},
    {"--from", VALUE_SECONDS, false, 0, 0, {}},
    {"--to", VALUE_SECONDS, false, 0, 0, {}},
    {"--fit", VALUE_FIT, false, 0, 0, {}},
    {"--notes", VALUE_PARTS, true, 0, 0, {}},
};
constexpr std::size_t OPTION_COUNT = sizeof OPTION_TABLE / sizeof OPTION_TABLE[0];

namespace {

// Copies the names out of the table at compile time into one contiguous array, the form COMMAND
// and VOICE_OPTIONS point into.
constexpr std::array<const char *, OPTION_COUNT> option_names()
{
    std::array<const char *, OPTION_COUNT> names{};
    for (std::size_t i = 0; i < OPTION_COUNT; i++)
        names[i] = OPTION_TABLE[i].name;
    return names;
}

constexpr std::array<const char *, OPTION_COUNT> OPTION_NAMES = option_names();
// Indexes into OPTION_TABLE of --voice1 and --to. Adding, removing or moving a row at or before
// --to means changing these too.
const std::size_t FIRST_VOICE_OPTION = 2, LAST_VOICE_OPTION = 8;

// One option's value into the settings, by the forms the table gives it; false with error set
// when the value is not one the option takes.
bool take(const OPTION &option, const std::string &value, OPTIONS &o, std::string &error)
{
    SETTINGS &s = o.settings;
    const std::string name = option.name;
    const char *word = option.words[0];
    switch (option.kind) {
    case VALUE_FILE:
        (name == "-o" ? o.output : o.wav) = value;
        return true;
    case VALUE_PARTS: {
        // --voice1, --voice2, or --notes: the parts whose first notes the report shows first
        int v = name == "--voice1" ? 0 : 1;
        // "none" also counts as chosen: the voice is marked and its list left empty, which
        // check_voices then passes.
        if (name != "--notes")
            s.chosen[v] = true;
        PART_IDS &parts = name == "--notes" ? o.notes : s.voice[v];
        if (word && value == word) {
            parts.clear();
            return true;
        }
        if (parse_parts(value, option.several, parts))
            return true;
        error = name + " takes TRACK:CHANNEL" + (option.several ? ", or several joined by commas" : "") +
                " (channel 1 to 16, or 0 for every channel but drums)" + (word ? ", or " + std::string(word) : "") +
                ", not \"" + value + "\"";
        return false;
    }
    case VALUE_OCTAVES: {
        int v = name == "--shift1" ? 0 : 1;
        // Set on every value, so a number turns auto off.
        s.auto_shift[v] = value == word;
        if (s.auto_shift[v])
            return true;
        bool negative = value[0] == '-';
        std::string number = negative || value[0] == '+' ? value.substr(1) : value;
        // Text that isn't a number becomes highest + 1, so the range test below refuses it along
        // with numbers out of range. With a highest of 10, "-3" gives -3, while "-" and "+-3" give
        // 11.
        long octaves = digits(number) ? std::atol(number.c_str()) * (negative ? -1 : 1) : option.highest + 1L;
        if (octaves >= option.lowest && octaves <= option.highest) {
            s.shift[v] = static_cast<int>(octaves);
            return true;
        }
        error = name + " takes a whole number of octaves from " + std::to_string(option.lowest) + " to " +
                std::to_string(option.highest) + ", or " + word + ", not \"" + value + "\"";
        return false;
    }
    case VALUE_WORD:
        // --chords, its words in the order of CHORDS
        for (int i = 0; i < 3 && option.words[i]; i++)
            if (value == option.words[i]) {
                // The position in the table's words is the enum value, so the two orders must stay
                // the same.
                s.chords = static_cast<CHORDS>(i);
                return true;
            }
        error = name + " takes " + listed(option.words) + ", not \"" + value + "\"";
        return false;
    case VALUE_SECONDS:
        if (parse_seconds(value, name == "--from" ? s.from_us : s.to_us))
            return true;
        error = name + " takes seconds from 0 to 1000000 (up to six decimals), not \"" + value + "\"";
        return false;
    case VALUE_FIT:
        // Only --fit leaves the switch; the other kinds return inside it.
        break;
    }
    // --fit
    bool ok;
    // One to nine digits are always a byte count; anything else, a longer number included, is
    // looked up as a chip name.
    if (digits(value)) {
        s.fit_bytes = std::strtoul(value.c_str(), nullptr, 10);
        // fits takes fit_bytes 0 as no limit, so a typed 0 must be refused here.
        ok = s.fit_bytes >= END_MARK_BYTES;
    } else {
        s.chip = chips::find_chip(value);
        ok = s.chip != nullptr;
    }
    if (!ok)
        error = name + " takes a chip (" + chips::chip_names() + ") or a number of table bytes from 2, not \"" +
                value + "\"";
    return ok;
}

}  // namespace

// Points into OPTION_NAMES at --voice1; with the count, 8 - 2 + 1 = 7, it covers the run through
// --to.
const char *const *const VOICE_OPTIONS = OPTION_NAMES.data() + FIRST_VOICE_OPTION;
const std::size_t VOICE_OPTION_COUNT = LAST_VOICE_OPTION - FIRST_VOICE_OPTION + 1;

// --long: --wav writes a WAV longer than an hour.
const char *const FLAG_NAMES[] = {"--long"};

const options::COMMAND COMMAND = {"picduet-arrange", USAGE,      "SONG",
                                  OPTION_NAMES.data(), OPTION_COUNT, FLAG_NAMES,
                                  sizeof FLAG_NAMES / sizeof FLAG_NAMES[0]};

bool parse_options(int argc, char **argv, OPTIONS &o, std::string &error)
{
    o = OPTIONS();
    options::GIVEN given;
    if (!options::parse(COMMAND, argc, argv, given, error))
        return false;
    o.help = given.help;
    o.input = given.operand;
    o.long_wav = options::flag(given, "--long");
    // Goes in table order, not the order typed, and stops at the first bad value.
    for (const OPTION &option : OPTION_TABLE) {
        const std::string *value = options::value(given, option.name);
        if (value && !take(option, *value, o, error))
            return false;
    }
    const SETTINGS &s = o.settings;
    // Compared after the loop, when both values are in, and only when both were given. Equal times
    // are refused as well.
    if (options::value(given, "--from") && options::value(given, "--to") && s.from_us >= s.to_us) {
        error = "--to must be later than --from";
        return false;
    }
    return true;
}

bool check_parts(const SONG &song, const PART_IDS &parts, const std::string &option, std::string &error)
{
    for (const PART_ID &c : parts) {
        // Each part is tested alone as a list of one, so one empty part is reported even if its
        // neighbours hold notes.
        if (std::any_of(song.notes.begin(), song.notes.end(), [&](const NOTE &n) { return takes({c}, n); }))
            continue;
        error = option + " " + std::to_string(c.track) + ":" + std::to_string(c.channel) + ": track " +
                std::to_string(c.track) + " holds no notes" +
                (c.channel ? " on channel " + std::to_string(c.channel) : std::string(" outside the drums")) +
                " (the report lists the tracks and channels that do)";
        return false;
    }
    return true;
}

// A voice the user didn't choose is skipped, so the message names only an option that was typed.
bool check_voices(const SONG &song, const SETTINGS &settings, std::string &error)
{
    for (int v = 0; v < 2; v++)
        if (settings.chosen[v] && !check_parts(song, settings.voice[v], v ? "--voice2" : "--voice1", error))
            return false;
    return true;
}

}  // namespace arrange
