// picduet-preview's command line: hear and see a picduet listing before it goes into the chip.
// Reads the dt table, writes a WAV of both PIC channels and an SVG piano roll, prints a summary.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files.h"
#include "render.h"
#include "table.h"

namespace {

const char USAGE[] =
    "usage: picduet-preview LISTING [--wav FILE] [--svg FILE] [--rate HZ] [--from SECONDS] [--to SECONDS]\n";

int usage_error(const std::string &why)
{
    std::fprintf(stderr, "picduet-preview: %s\n%s", why.c_str(), USAGE);
    return 2;
}

std::string seconds(unsigned long steps)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lu.%03lu s", steps * 8 / 1000, steps * 8 % 1000);
    return buf;
}

std::string seconds(double s)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", s);
    return buf;
}

// A time in seconds from an option: a plain decimal number, at least 0.
bool parse_seconds(const std::string &text, double &value)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == 0 && value >= 0 && value < 1e7;
}

void print_summary(const std::string &listing, const listing::TABLE &table, const preview::WINDOW *window)
{
    std::printf("%s: %zu table bytes (one RETLW word of program memory each)\n", listing.c_str(),
                table.operands.size());
    std::printf("duration: %s\n", seconds(table.duration).c_str());
    if (window)
        std::printf("window: %s to %s\n", seconds(window->from).c_str(), seconds(window->to).c_str());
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
        if (starts == 0)
            std::printf("channel %d: silent, no note in the table\n", c);
        else
            std::printf("channel %d: %d note starts, %d rests, lowest %s, highest %s\n", c, starts, rests,
                        listing::note_name(low).c_str(), listing::note_name(high).c_str());
    }
    unsigned longest = 0;
    for (const listing::EVENT &e : table.events)
        longest = std::max(longest, e.delay);
    std::printf("longest delay: %u steps (%s)\n", longest, seconds(static_cast<unsigned long>(longest)).c_str());
}

}  // namespace

int preview_main(int argc, char **argv)
{
    std::string listing, wav, svg;
    int rate = 44100;
    double from = 0, to = -1;
    bool windowed = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", USAGE);
            std::printf("Writes LISTING's table as a WAV (two square waves) and an SVG piano roll,\n"
                        "named after LISTING unless --wav and --svg say otherwise, and prints a summary.\n"
                        "--from and --to render only that stretch of the tune.\n");
            return 0;
        }
        if (arg == "--wav" || arg == "--svg" || arg == "--rate" || arg == "--from" || arg == "--to") {
            if (i + 1 >= argc)
                return usage_error(arg + " needs a value");
            std::string value = argv[++i];
            if (arg == "--wav") {
                wav = value;
            } else if (arg == "--svg") {
                svg = value;
            } else if (arg == "--rate") {
                char *end = nullptr;
                long r = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end || r < 1000 || r > 384000)
                    return usage_error("--rate takes a whole number of Hz from 1000 to 384000");
                rate = static_cast<int>(r);
            } else if (!parse_seconds(value, arg == "--from" ? from : to)) {
                return usage_error(arg + " takes a number of seconds, such as 12.5");
            } else {
                windowed = true;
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
    if (to >= 0 && to <= from)
        return usage_error("--to must be later than --from");
    listing = files::with_default_extension(listing, ".asm");
    if (wav.empty())
        wav = files::replace_extension(listing, ".wav");
    if (svg.empty())
        svg = files::replace_extension(listing, ".svg");
    // Writing either picture over the listing, or both into one file, would lose a file.
    if (files::same_file(wav, listing))
        return usage_error("--wav " + wav + " is the listing itself");
    if (files::same_file(svg, listing))
        return usage_error("--svg " + svg + " is the listing itself");
    if (files::same_file(wav, svg))
        return usage_error("--wav and --svg name the same file " + wav);

    std::error_code ec;
    if (std::filesystem::is_directory(listing, ec)) {
        std::printf("picduet-preview: %s: %s\n", listing.c_str(), listing::NOT_A_LISTING);
        return 1;
    }
    std::string text;
    if (files::read_whole(listing, text) != files::READ) {
        std::printf("picduet-preview: can't read %s\n", listing.c_str());
        return 1;
    }
    listing::TABLE table;
    std::string error;
    if (!listing::read_table(text, table, error)) {
        std::printf("picduet-preview: %s: %s\n", listing.c_str(), error.c_str());
        return 1;
    }

    const double duration = table.duration * 0.008;
    if (windowed && from > 0 && from >= duration) {
        std::printf("picduet-preview: the window starts at %s, but the tune ends at %s\n", seconds(from).c_str(),
                    seconds(duration).c_str());
        return 1;
    }
    preview::WINDOW window{from, to < 0 || to > duration ? duration : to};

    // Both files are written under temporary names and renamed only when both are whole,
    // so a failure leaves no partial output behind.
    std::string wav_tmp = files::part_name(wav), svg_tmp = files::part_name(svg);
    bool ok = preview::write_wav(table, window, wav_tmp, rate, error) &&
              preview::write_svg(table, window, windowed ? listing + ", " + seconds(window.from) + " to " +
                                                               seconds(window.to) : listing,
                                 svg_tmp, error) &&
              std::rename(wav_tmp.c_str(), wav.c_str()) == 0 &&
              (std::rename(svg_tmp.c_str(), svg.c_str()) == 0 || (std::remove(wav.c_str()), false));
    if (!ok) {
        std::remove(wav_tmp.c_str());
        std::remove(svg_tmp.c_str());
        std::printf("picduet-preview: %s\n", error.empty() ? "can't write the output files" : error.c_str());
        return 1;
    }
    print_summary(listing, table, windowed ? &window : nullptr);
    std::printf("wrote %s (%d Hz) and %s\n", wav.c_str(), rate, svg.c_str());
    return 0;
}
