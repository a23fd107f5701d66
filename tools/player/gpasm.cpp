// gpasm's run: a fixed command line in the private folder, so no file name can change what
// the command does, and its first error line as the message when it fails or cannot run.
#include "files.h"
#include "player.h"

namespace player {

namespace {

// The hex output named after the source; the output file gets gpasm's messages.
const char *const GPASM_ARGV[] = {"gpasm", "-o", "player.hex", "player.asm", nullptr};

// The line of gpasm's output that says what went wrong: the first error, else the first line.
std::string first_error(const std::string &output)
{
    std::string first;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t eol = output.find('\n', pos);
        std::string line = output.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? output.size() : eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.find("Error") != std::string::npos)
            return line;
        if (first.empty())
            first = line;
    }
    return first.empty() ? "no message" : first;
}

}  // namespace

// gpasm -o player.hex writes player.cod and player.lst beside it (and player.err when asked).
const char *const GPASM_FILES[] = {"player.hex", "player.cod", "player.lst", "player.err", nullptr};
const char GPASM_OUTPUT[] = "gpasm.out";

bool run_gpasm(const std::string &dir, std::string &output, std::string &error)
{
    std::string why;
    int status = run_tool(GPASM_ARGV, dir, GPASM_OUTPUT, tool_seconds(), why);
    files::read_whole(dir + "/" + GPASM_OUTPUT, output);
    if (status < 0) {
        // A gpasm that hangs: the limit, and how to change it.
        error = why.compare(0, 14, "did not finish") == 0
                    ? "gpasm " + why + " (PICDUET_TOOL_SECONDS sets the limit in seconds)"
                    : "can't run gpasm (Debian package gputils): " + why;
        return false;
    }
    if (status != 0) {
        error = "gpasm failed: " + first_error(output);
        return false;
    }
    return true;
}

}  // namespace player
