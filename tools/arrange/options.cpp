// picduet-arrange: the command line: SONG, -o OUT, --wav, the arranging options and --notes,
// read by the companions' one rule (tools/common/options) and then each value checked strictly,
// and the chosen voices and parts checked against the file.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "arrange.h"
#include "chips.h"
#include "options.h"

namespace arrange {

const char USAGE[] =
    "usage: picduet-arrange SONG.mid [-o OUT.mid] [--wav OUT.wav] [--voice1 T:C[,T:C...]]\n"
    "                       [--voice2 T:C[,T:C...]|none] [--shift1 N|auto] [--shift2 N|auto]\n"
    "                       [--chords top|bottom|first] [--from SECONDS] [--to SECONDS] [--fit CHIP|BYTES] [--long]\n"
    "                       [--notes T:C[,T:C...]]";

namespace {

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
    std::size_t colon = s.find(':');
    if (colon == std::string::npos || !digits(s.substr(0, colon)) || !digits(s.substr(colon + 1)))
        return false;
    long track = std::atol(s.substr(0, colon).c_str()), channel = std::atol(s.substr(colon + 1).c_str());
    if (track > 65535 || channel > 16)
        return false;
    c = {static_cast<int>(track), static_cast<int>(channel)};
    return true;
}

// "T:C", or several joined by commas: the parts one voice takes.
bool parse_parts(const std::string &s, PART_IDS &parts)
{
    parts.clear();
    for (std::size_t from = 0;;) {
        std::size_t comma = s.find(',', from);
        PART_ID c;
        if (!parse_choice(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from), c))
            return false;
        parts.push_back(c);
        if (comma == std::string::npos)
            return true;
        from = comma + 1;
    }
}

// Seconds with up to six decimals, to exact microseconds; at most a million seconds.
bool parse_seconds(const std::string &s, std::uint64_t &us)
{
    std::size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (!digits(whole) || (dot != std::string::npos && (fraction.empty() || fraction.size() > 6 || !digits(fraction))))
        return false;
    std::uint64_t value = std::strtoull(whole.c_str(), nullptr, 10);
    fraction.resize(6, '0');
    us = value * 1000000 + std::strtoull(fraction.c_str(), nullptr, 10);
    return us <= 1000000ull * 1000000ull;
}

// The voice options (VOICE_OPTIONS) lie together, from --voice1 to --to.
const char *const OPTION_NAMES[] = {"-o",       "--wav",    "--voice1", "--voice2", "--shift1", "--shift2",
                                    "--chords", "--from",   "--to",     "--fit",    "--notes"};
const std::size_t FIRST_VOICE_OPTION = 2, LAST_VOICE_OPTION = 8;

// One option's value into the settings; false with error set when the value is not one
// the option takes.
bool take(const std::string &name, const std::string &value, OPTIONS &o, std::string &error)
{
    SETTINGS &s = o.settings;
    if (name == "-o" || name == "--wav") {
        (name == "-o" ? o.output : o.wav) = value;
        return true;
    }
    if (name == "--notes") {
        if (parse_parts(value, o.notes))
            return true;
        error = "--notes takes TRACK:CHANNEL, or several joined by commas (channel 1 to 16, or 0 for every channel "
                "but drums), not \"" + value + "\"";
        return false;
    }
    if (name == "--voice1" || name == "--voice2") {
        int v = name == "--voice1" ? 0 : 1;
        s.chosen[v] = true;
        if (v == 1 && value == "none") {
            s.voice[1].clear();
            return true;
        }
        if (parse_parts(value, s.voice[v]))
            return true;
        error = name + " takes TRACK:CHANNEL, or several joined by commas (channel 1 to 16, or 0 for every channel "
                       "but drums)" +
                std::string(v ? ", or none" : "") + ", not \"" + value + "\"";
        return false;
    }
    if (name == "--shift1" || name == "--shift2") {
        int v = name == "--shift1" ? 0 : 1;
        s.auto_shift[v] = value == "auto";
        if (s.auto_shift[v])
            return true;
        std::string number = value[0] == '-' || value[0] == '+' ? value.substr(1) : value;
        if (digits(number) && std::atol(number.c_str()) <= 10) {
            s.shift[v] = static_cast<int>(std::atol(value.c_str()));
            return true;
        }
        error = name + " takes a whole number of octaves from -10 to 10, or auto, not \"" + value + "\"";
        return false;
    }
    if (name == "--chords") {
        s.chords = value == "bottom" ? BOTTOM : value == "first" ? FIRST : TOP;
        if (value == "top" || value == "bottom" || value == "first")
            return true;
        error = "--chords takes top, bottom or first, not \"" + value + "\"";
        return false;
    }
    if (name == "--from" || name == "--to") {
        if (parse_seconds(value, name == "--from" ? s.from_us : s.to_us))
            return true;
        error = name + " takes seconds from 0 to 1000000 (up to six decimals), not \"" + value + "\"";
        return false;
    }
    // --fit
    bool ok;
    if (digits(value)) {
        s.fit_bytes = std::strtoul(value.c_str(), nullptr, 10);
        ok = s.fit_bytes >= END_MARK_BYTES;
    } else {
        s.chip = chips::find_chip(value);
        ok = s.chip != nullptr;
    }
    if (!ok)
        error = "--fit takes a chip (" + chips::chip_names() + ") or a number of table bytes from 2, not \"" + value +
                "\"";
    return ok;
}

// --long: --wav writes a WAV longer than an hour.
const char *const FLAG_NAMES[] = {"--long"};

}  // namespace

const char *const *const VOICE_OPTIONS = OPTION_NAMES + FIRST_VOICE_OPTION;
const std::size_t VOICE_OPTION_COUNT = LAST_VOICE_OPTION - FIRST_VOICE_OPTION + 1;

const options::COMMAND COMMAND = {"picduet-arrange",
                                  USAGE,
                                  "SONG",
                                  OPTION_NAMES,
                                  sizeof OPTION_NAMES / sizeof OPTION_NAMES[0],
                                  FLAG_NAMES,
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
    // The values in the order of the usage, so that an error names the first of them.
    for (const char *name : OPTION_NAMES) {
        const std::string *value = options::value(given, name);
        if (value && !take(name, *value, o, error))
            return false;
    }
    const SETTINGS &s = o.settings;
    if (options::value(given, "--from") && options::value(given, "--to") && s.from_us >= s.to_us) {
        error = "--to must be later than --from";
        return false;
    }
    return true;
}

bool check_parts(const SONG &song, const PART_IDS &parts, const std::string &option, std::string &error)
{
    for (const PART_ID &c : parts) {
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

bool check_voices(const SONG &song, const SETTINGS &settings, std::string &error)
{
    for (int v = 0; v < 2; v++)
        if (settings.chosen[v] && !check_parts(song, settings.voice[v], v ? "--voice2" : "--voice1", error))
            return false;
    return true;
}

}  // namespace arrange
