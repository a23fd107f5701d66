// picduet-preview: hear and see a picduet listing before it goes into the chip. Reads the
// dt table, writes a WAV of both PIC channels and an SVG piano roll, prints a summary.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "render.h"
#include "table.h"

namespace {

const char USAGE[] = "usage: picduet-preview LISTING [--wav FILE] [--svg FILE] [--rate HZ]\n";

int usage_error(const std::string &why)
{
    std::fprintf(stderr, "picduet-preview: %s\n%s", why.c_str(), USAGE);
    return 2;
}

// LISTING's name with another extension: the one behind its last full stop is replaced.
std::string with_extension(const std::string &path, const char *extension)
{
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return path.substr(0, dot) + extension;
    return path + extension;
}

std::string seconds(unsigned long steps)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lu.%03lu s", steps * 8 / 1000, steps * 8 % 1000);
    return buf;
}

void print_summary(const std::string &listing, const listing::TABLE &table)
{
    std::printf("%s: %zu table bytes (one RETLW word of program memory each)\n", listing.c_str(),
                table.operands.size());
    std::printf("duration: %s\n", seconds(table.duration).c_str());
    for (int c = 1; c <= 2; c++) {
        int starts = 0, rests = 0, low = 128, high = -1;
        for (const listing::EVENT &e : table.events) {
            if (e.note >= 0 && e.channel == c) {
                starts++;
                low = std::min(low, e.note);
                high = std::max(high, e.note);
            } else if (e.note < 0 && (e.channel == c || e.channel == 0)) {
                rests++;
            }
        }
        std::printf("channel %d: %d note starts, %d rests, lowest %s, highest %s\n", c, starts, rests,
                    high < 0 ? "-" : listing::note_name(low).c_str(),
                    high < 0 ? "-" : listing::note_name(high).c_str());
    }
    unsigned longest = 0;
    for (const listing::EVENT &e : table.events)
        longest = std::max(longest, e.delay);
    std::printf("longest delay: %u steps (%s)\n", longest, seconds(longest).c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    std::string listing, wav, svg;
    int rate = 44100;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", USAGE);
            std::printf("Writes LISTING's table as a WAV (two square waves) and an SVG piano roll,\n"
                        "named after LISTING unless --wav and --svg say otherwise, and prints a summary.\n");
            return 0;
        }
        if (arg == "--wav" || arg == "--svg" || arg == "--rate") {
            if (i + 1 >= argc)
                return usage_error(arg + " needs a value");
            std::string value = argv[++i];
            if (arg == "--wav") {
                wav = value;
            } else if (arg == "--svg") {
                svg = value;
            } else {
                char *end = nullptr;
                long r = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end || r < 1000 || r > 384000)
                    return usage_error("--rate takes a whole number of Hz from 1000 to 384000");
                rate = static_cast<int>(r);
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return usage_error("unknown option " + arg);
        } else if (listing.empty()) {
            listing = arg;
        } else {
            return usage_error("one LISTING only");
        }
    }
    if (listing.empty())
        return usage_error("no LISTING given");
    if (wav.empty())
        wav = with_extension(listing, ".wav");
    if (svg.empty())
        svg = with_extension(listing, ".svg");

    std::ifstream in(listing, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::printf("picduet-preview: can't read %s\n", listing.c_str());
        return 1;
    }
    listing::TABLE table;
    std::string error;
    if (!listing::read_table(text.str(), table, error)) {
        std::printf("picduet-preview: %s: %s\n", listing.c_str(), error.c_str());
        return 1;
    }

    // Both files are written under temporary names and renamed only when both are whole,
    // so a failure leaves no partial output behind.
    std::string wav_tmp = wav + ".part", svg_tmp = svg + ".part";
    bool ok = preview::write_wav(table, wav_tmp, rate, error) &&
              preview::write_svg(table, listing, svg_tmp, error) &&
              std::rename(wav_tmp.c_str(), wav.c_str()) == 0 &&
              (std::rename(svg_tmp.c_str(), svg.c_str()) == 0 || (std::remove(wav.c_str()), false));
    if (!ok) {
        std::remove(wav_tmp.c_str());
        std::remove(svg_tmp.c_str());
        std::printf("picduet-preview: %s\n", error.empty() ? "can't write the output files" : error.c_str());
        return 1;
    }
    print_summary(listing, table);
    std::printf("wrote %s (%d Hz) and %s\n", wav.c_str(), rate, svg.c_str());
    return 0;
}
