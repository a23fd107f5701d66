// picduet-arrange: the command line: SONG, -o OUT, --wav and the arranging options, read strictly
// (an unknown option, a missing or malformed value is an error), and the chosen voices
// checked against the file.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "arrange.h"
#include "chips.h"

namespace arrange {

const char USAGE[] =
    "usage: picduet-arrange SONG.mid [-o OUT.mid] [--wav OUT.wav] [--voice1 T:C[,T:C...]]\n"
    "                       [--voice2 T:C[,T:C...]|none] [--shift1 N|auto] [--shift2 N|auto]\n"
    "                       [--chords top|bottom|first] [--from SECONDS] [--to SECONDS] [--fit CHIP|BYTES]\n";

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
bool parse_choice(const std::string &s, CHOICE &c)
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
bool parse_parts(const std::string &s, PARTS &parts)
{
    parts.clear();
    for (std::size_t from = 0;;) {
        std::size_t comma = s.find(',', from);
        CHOICE c;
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
    if (value > 1000000)
        return false;
    fraction.resize(6, '0');
    us = value * 1000000 + std::strtoull(fraction.c_str(), nullptr, 10);
    return true;
}

}  // namespace

bool parse_options(const std::vector<std::string> &args, OPTIONS &o, std::string &error)
{
    SETTINGS &s = o.settings;
    bool has_from = false, has_to = false;
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string &arg = args[i];
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            return true;
        }
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            if (!o.input.empty()) {
                error = "one SONG only";
                return false;
            }
            o.input = arg;
            continue;
        }
        static const char *const with_value[] = {"-o",       "--wav",  "--voice1", "--voice2", "--shift1",
                                                 "--shift2", "--chords", "--from", "--to",     "--fit"};
        bool known = false;
        for (const char *name : with_value)
            known = known || arg == name;
        if (!known) {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        const std::string &value = args[++i];
        bool ok = true;
        if (arg == "-o" || arg == "--wav") {
            (arg == "-o" ? o.output : o.wav) = value;
            ok = !value.empty();
        } else if (arg == "--voice1" || arg == "--voice2") {
            int v = arg == "--voice1" ? 0 : 1;
            s.chosen[v] = true;
            if (v == 1 && value == "none")
                s.voice[1].clear();
            else
                ok = parse_parts(value, s.voice[v]);
            if (!ok)
                error = arg + " takes TRACK:CHANNEL, or several joined by commas (channel 1 to 16, or 0 for every "
                              "channel but drums)" +
                        std::string(v ? ", or none" : "") + ", not \"" + value + "\"";
        } else if (arg == "--shift1" || arg == "--shift2") {
            int v = arg == "--shift1" ? 0 : 1;
            s.auto_shift[v] = value == "auto";
            if (!s.auto_shift[v]) {
                std::string number = !value.empty() && (value[0] == '-' || value[0] == '+') ? value.substr(1) : value;
                ok = digits(number) && std::atol(number.c_str()) <= 10;
                s.shift[v] = ok ? static_cast<int>(std::atol(value.c_str())) : 0;
            }
            if (!ok)
                error = arg + " takes a whole number of octaves from -10 to 10, or auto, not \"" + value + "\"";
        } else if (arg == "--chords") {
            ok = value == "top" || value == "bottom" || value == "first";
            s.chords = value == "bottom" ? BOTTOM : value == "first" ? FIRST : TOP;
            if (!ok)
                error = "--chords takes top, bottom or first, not \"" + value + "\"";
        } else if (arg == "--from" || arg == "--to") {
            ok = parse_seconds(value, arg == "--from" ? s.from_us : s.to_us);
            (arg == "--from" ? has_from : has_to) = true;
            if (!ok)
                error = arg + " takes seconds from 0 to 1000000 (up to six decimals), not \"" + value + "\"";
        } else if (arg == "--fit") {
            s.chip = nullptr;
            s.fit_bytes = 0;
            if (digits(value)) {
                s.fit_bytes = std::strtoul(value.c_str(), nullptr, 10);
                ok = s.fit_bytes >= 2;
            } else {
                s.chip = chips::find_chip(value);
                ok = s.chip != nullptr;
            }
            if (!ok)
                error = "--fit takes a chip (" + chips::chip_names() + ") or a number of table bytes from 2, not \"" +
                        value + "\"";
        }
        if (!ok) {
            if (error.empty())
                error = arg + " needs a file name";
            return false;
        }
    }
    if (o.input.empty()) {
        error = "no SONG given";
        return false;
    }
    if (has_from && has_to && s.from_us >= s.to_us) {
        error = "--from must come before --to";
        return false;
    }
    (void)has_from;
    return true;
}

bool check_voices(const SONG &song, const SETTINGS &settings, std::string &error)
{
    for (int v = 0; v < 2; v++) {
        if (!settings.chosen[v])
            continue;
        for (const CHOICE &c : settings.voice[v]) {
            if (std::any_of(song.notes.begin(), song.notes.end(), [&](const NOTE &n) { return takes({c}, n); }))
                continue;
            error = std::string(v ? "--voice2 " : "--voice1 ") + std::to_string(c.track) + ":" +
                    std::to_string(c.channel) + ": track " + std::to_string(c.track) + " holds no notes" +
                    (c.channel ? " on channel " + std::to_string(c.channel) : std::string(" outside the drums")) +
                    " (the report lists the tracks and channels that do)";
            return false;
        }
    }
    return true;
}

}  // namespace arrange
