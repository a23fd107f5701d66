// picduet-preview: hear and see a picduet listing before it goes into the chip. Reads the
// dt table, writes a WAV of both PIC channels and an SVG piano roll, prints a summary.
// The whole command is preview_main, which main (main.cpp) or a harness calls.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files.h"
#include "options.h"
#include "render.h"
#include "table.h"
#include "text.h"

namespace {

const char USAGE[] =
    "usage: picduet-preview LISTING [--wav FILE] [--svg FILE] [--rate HZ] [--from SECONDS] [--to SECONDS]";
const char *const OPTION_NAMES[] = {"--wav", "--svg", "--rate", "--from", "--to"};
const options::COMMAND COMMAND = {"picduet-preview", USAGE, "LISTING", OPTION_NAMES,
                                  sizeof OPTION_NAMES / sizeof OPTION_NAMES[0]};

// What the command line asks for, its values checked.
struct REQUEST {
    std::string listing_name, wav, svg;
    int rate = 44100;
    double from = 0, to = -1;  // to -1: the end of the tune
    bool windowed = false;
};

// A time of the table, exact, and a time of a window, as the options gave it.
std::string seconds(unsigned long steps)
{
    return text::seconds(std::uint64_t(steps) * STEP_US, 3) + " s";
}

std::string seconds(double s)
{
    return text::format("%.3f s", s);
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

void print_summary(const std::string &listing_name, const table::TABLE &table, const preview::WINDOW *window)
{
    std::printf("%s: %zu table bytes (one RETLW word of program memory each)\n", listing_name.c_str(),
                table.operands.size());
    std::printf("duration: %s\n", seconds(table.duration).c_str());
    if (window)
        std::printf("window: %s to %s\n", seconds(window->from).c_str(), seconds(window->to).c_str());
    for (int c = 1; c <= 2; c++) {
        int starts = 0, rests = 0, low = 128, high = -1;
        for (const table::EVENT &e : table.events) {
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
                        table::note_name(low).c_str(), table::note_name(high).c_str());
    }
    unsigned longest = 0;
    for (const table::EVENT &e : table.events)
        longest = std::max(longest, e.delay);
    std::printf("longest delay: %u steps (%s)\n", longest, seconds(static_cast<unsigned long>(longest)).c_str());
}

// The values of the options, checked; false after the usage error, with its status.
bool read_request(const options::GIVEN &given, REQUEST &r, int &status)
{
    r.listing_name = given.operand;
    if (const std::string *wav = options::value(given, "--wav"))
        r.wav = *wav;
    if (const std::string *svg = options::value(given, "--svg"))
        r.svg = *svg;
    if (const std::string *rate = options::value(given, "--rate")) {
        char *end = nullptr;
        long hz = std::strtol(rate->c_str(), &end, 10);
        if (*end || hz < 1000 || hz > 384000) {
            status = options::usage_error(COMMAND, "--rate takes a whole number of Hz from 1000 to 384000");
            return false;
        }
        r.rate = static_cast<int>(hz);
    }
    for (const char *name : {"--from", "--to"}) {
        const std::string *value = options::value(given, name);
        if (!value)
            continue;
        if (!parse_seconds(*value, std::string(name) == "--from" ? r.from : r.to)) {
            status = options::usage_error(COMMAND, std::string(name) + " takes a number of seconds, such as 12.5");
            return false;
        }
        r.windowed = true;
    }
    if (r.to >= 0 && r.to <= r.from) {
        status = options::usage_error(COMMAND, "--to must be later than --from");
        return false;
    }
    r.listing_name = files::with_default_extension(r.listing_name, ".asm");
    if (r.wav.empty())
        r.wav = files::replace_extension(r.listing_name, ".wav");
    if (r.svg.empty())
        r.svg = files::replace_extension(r.listing_name, ".svg");
    // Writing either picture over the listing, or both into one file, would lose a file.
    std::string why = files::same_file(r.wav, r.listing_name) ? "--wav " + r.wav + " is the listing itself"
                      : files::same_file(r.svg, r.listing_name) ? "--svg " + r.svg + " is the listing itself"
                      : files::same_file(r.wav, r.svg)          ? "--wav and --svg name the same file " + r.wav
                                                                : "";
    if (!why.empty()) {
        status = options::usage_error(COMMAND, why);
        return false;
    }
    return true;
}

// Reads the listing's table; false after its message, status 1.
bool load_table(const std::string &listing_name, table::TABLE &t)
{
    std::error_code ec;
    if (std::filesystem::is_directory(listing_name, ec)) {
        std::printf("picduet-preview: %s: %s\n", listing_name.c_str(), table::NOT_A_LISTING);
        return false;
    }
    std::string text, error;
    if (files::read_whole(listing_name, text) != files::READ) {
        std::printf("picduet-preview: can't read %s\n", listing_name.c_str());
        return false;
    }
    if (!table::read_table(text, t, error)) {
        std::printf("picduet-preview: %s: %s\n", listing_name.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Writes both pictures of the window. Both files are written under temporary names and
// renamed only when both are whole, so a failure leaves no partial output behind.
bool write_pictures(const REQUEST &r, const table::TABLE &t, const preview::WINDOW &window)
{
    std::string error;
    std::string title = r.windowed ? r.listing_name + ", " + seconds(window.from) + " to " + seconds(window.to)
                                   : r.listing_name;
    std::string wav_tmp = files::part_name(r.wav), svg_tmp = files::part_name(r.svg);
    bool ok = preview::write_wav(t, window, wav_tmp, r.rate, error) &&
              preview::write_svg(t, window, title, svg_tmp, error) &&
              std::rename(wav_tmp.c_str(), r.wav.c_str()) == 0 &&
              (std::rename(svg_tmp.c_str(), r.svg.c_str()) == 0 || (std::remove(r.wav.c_str()), false));
    if (!ok) {
        std::remove(wav_tmp.c_str());
        std::remove(svg_tmp.c_str());
        std::printf("picduet-preview: %s\n", error.empty() ? "can't write the output files" : error.c_str());
    }
    return ok;
}

}  // namespace

int preview_main(int argc, char **argv)
{
    options::GIVEN given;
    std::string error;
    if (!options::parse(COMMAND, argc, argv, given, error))
        return options::usage_error(COMMAND, error);
    if (given.help) {
        std::printf("%s\n", USAGE);
        std::printf("Writes LISTING's table as a WAV (two square waves) and an SVG piano roll,\n"
                    "named after LISTING unless --wav and --svg say otherwise, and prints a summary.\n"
                    "--from and --to render only that stretch of the tune.\n");
        return 0;
    }
    REQUEST r;
    int status = 0;
    if (!read_request(given, r, status))
        return status;
    table::TABLE t;
    if (!load_table(r.listing_name, t))
        return 1;
    const double duration = t.duration * STEP_SECONDS;
    if (r.windowed && r.from > 0 && r.from >= duration) {
        std::printf("picduet-preview: the window starts at %s, but the tune ends at %s\n", seconds(r.from).c_str(),
                    seconds(duration).c_str());
        return 1;
    }
    preview::WINDOW window{r.from, r.to < 0 || r.to > duration ? duration : r.to};
    if (!write_pictures(r, t, window))
        return 1;
    print_summary(r.listing_name, t, r.windowed ? &window : nullptr);
    std::printf("wrote %s (%d Hz) and %s\n", r.wav.c_str(), r.rate, r.svg.c_str());
    return 0;
}
