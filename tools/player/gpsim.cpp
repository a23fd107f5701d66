// gpsim's run for --verify: a fixed command line in the private folder, on the script the
// pins' reading wrote there, so no file name can change what the command does.
#include "files.h"
#include "player.h"

namespace player {

namespace {

// gpsim without its window, on the script sim.stc.
const char *const GPSIM_ARGV[] = {"gpsim", "-i", "-c", "sim.stc", nullptr};

// The line of gpsim's output that says what went wrong: the first that names an error, else
// the last one it printed.
std::string what_failed(const std::string &output)
{
    std::string last;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t eol = output.find('\n', pos);
        std::string line = output.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? output.size() : eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.find("rror") != std::string::npos)
            return line;
        last = line;
    }
    return last.empty() ? "no message" : last;
}

}  // namespace

const char GPSIM_OUTPUT[] = "gpsim.out";

bool run_gpsim(const std::string &dir, unsigned seconds, std::string &output, std::string &error)
{
    std::string why;
    int status = run_tool(GPSIM_ARGV, dir, GPSIM_OUTPUT, seconds, why);
    files::read_whole(dir + "/" + GPSIM_OUTPUT, output);
    if (status < 0) {
        error = why.compare(0, 14, "did not finish") == 0 ? "gpsim " + why
                                                          : "can't run gpsim (Debian package gpsim): " + why;
        return false;
    }
    if (status != 0) {
        error = "gpsim failed: " + what_failed(output);
        return false;
    }
    return true;
}

}  // namespace player
