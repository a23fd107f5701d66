// The command line of picduet's companions, read by one rule for every tool: the same
// messages, the usage on its own line, and each option at most once.
#include "options.h"

#include <cstdio>

#include "text.h"

namespace options {

// Reads left to right and stops at the first fault, leaving in given what was read so far. With
// help set it returns true before the operand check, so the caller must look at help before it
// uses the operand.
bool parse(const COMMAND &command, int argc, char **argv, GIVEN &given, std::string &error)
{
    given = GIVEN();
    bool has_operand = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            given.help = true;
            return true;
        }
        // A lone "-" has size 1 and so counts as an operand.
        if (arg.size() < 2 || arg[0] != '-') {
            if (has_operand) {
                error = std::string("one ") + command.operand + " only";
                return false;
            }
            if (arg.empty()) {
                error = std::string("an empty ") + command.operand + " name";
                return false;
            }
            given.operand = arg;
            has_operand = true;
            continue;
        }
        bool is_flag = false;
        for (std::size_t k = 0; k < command.flag_count; k++)
            is_flag = is_flag || arg == command.flags[k];
        if (is_flag) {
            // emplace keeps the first entry and reports false in second when the name is already
            // there.
            if (!given.flags.emplace(arg, true).second) {
                error = arg + " given twice";
                return false;
            }
            continue;
        }
        bool known = false;
        for (std::size_t k = 0; k < command.option_count; k++)
            known = known || arg == command.options[k];
        if (!known) {
            error = "unknown option " + arg;
            return false;
        }
        // The count is tested first, since argv[argc] is a null pointer.
        if (i + 1 >= argc || argv[i + 1][0] == 0) {
            error = arg + " needs a value";
            return false;
        }
        // Stepping i past the value keeps it from being read as an argument: "-o -h" stores "-h"
        // under "-o" and asks for no help.
        if (!given.values.emplace(arg, argv[++i]).second) {
            error = arg + " given twice";
            return false;
        }
    }
    if (!has_operand) {
        error = std::string("no ") + command.operand + " given";
        return false;
    }
    return true;
}

// The pointer leads into given's own map, so it holds only until given is destroyed or parsed into
// again.
const std::string *value(const GIVEN &given, const char *option)
{
    auto found = given.values.find(option);
    return found == given.values.end() ? nullptr : &found->second;
}

bool flag(const GIVEN &given, const char *name)
{
    return given.flags.count(name) != 0;
}

int usage_error(const COMMAND &command, const std::string &why)
{
    // why may quote an argument as typed, hence text::printable.
    std::fprintf(stderr, "%s: %s\n%s\n", command.program, text::printable(why).c_str(), command.usage);
    return 2;
}

}  // namespace options
