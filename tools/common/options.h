// The command line of picduet's companions: one operand (the file the tool works on) and
// options that each take one value, or none (a flag), read by one rule for every tool. The
// tool then checks the values it was given; this only knows their names.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace options {

// What a tool accepts. Every option takes a value; -h and --help ask for the help.
struct COMMAND {
    const char *program;         // "picduet-preview", the start of every message
    const char *usage;           // the usage, one or more lines, without the last line end
    const char *operand;         // what the operand names, "LISTING" or "SONG"
    const char *const *options;  // "--wav", "-o", ...: each takes a value
    std::size_t option_count;
    const char *const *flags = nullptr;  // "--verify", ...: each takes none
    std::size_t flag_count = 0;
};

// What the command line gave.
struct GIVEN {
    bool help = false;
    std::string operand;
    std::map<std::string, std::string> values;  // by option name
    std::map<std::string, bool> flags;          // the flags given
};

// Reads argv[1] on. An argument that starts with '-' and is longer than that is an option;
// the argument behind an option is its value, whatever it looks like; a flag stands alone.
// False, with error set to one line, for an unknown option, an option without a value or
// with an empty one, an option or a flag given twice, a second operand or an empty one, and
// no operand at all. -h or --help ends the reading where it stands, with help set.
bool parse(const COMMAND &command, int argc, char **argv, GIVEN &given, std::string &error);

// The value of an option, or nullptr when it was not given.
const std::string *value(const GIVEN &given, const char *option);

// Whether a flag was given.
bool flag(const GIVEN &given, const char *name);

// A usage error: "PROGRAM: WHY" and the usage on a line of its own, on standard error.
// Returns the exit status of a usage error, 2.
int usage_error(const COMMAND &command, const std::string &why);

}  // namespace options
