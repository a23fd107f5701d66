// picduet-preview: hear and see a picduet listing before it goes into the chip. Reads the
// dt table, writes a WAV of both PIC channels and an SVG piano roll, prints a summary.
// The whole command is preview_main, which main (main.cpp) or a harness calls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cleanup.h"
#include "files.h"
#include "options.h"
#include "output.h"
#include "preview.h"
#include "table.h"
#include "text.h"
#include "wav.h"

namespace {

const char USAGE[] =
    "usage: picduet-preview LISTING [--wav FILE] [--svg FILE] [--rate HZ] [--from SECONDS] [--to SECONDS] [--long]";
const char *const OPTION_NAMES[] = {"--wav", "--svg", "--rate", "--from", "--to"};
const char *const FLAG_NAMES[] = {"--long"};
const options::COMMAND COMMAND = {"picduet-preview",
                                  USAGE,
                                  "LISTING",
                                  OPTION_NAMES,
                                  sizeof OPTION_NAMES / sizeof OPTION_NAMES[0],
                                  FLAG_NAMES,
                                  sizeof FLAG_NAMES / sizeof FLAG_NAMES[0]};

// What the command line asks for, its values checked.
struct REQUEST {
    std::string listing_name, wav, svg;
    output::NAMED wav_named = output::BY_USER, svg_named = output::BY_USER;
    int rate = 44100;
    double from = 0, to = -1;  // to -1: the end of the tune
    bool windowed = false;
    bool long_wav = false;  // a WAV longer than an hour asked for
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
    std::printf("%s: %zu table bytes (one RETLW word of program memory each)\n", text::printable(listing_name).c_str(),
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

// True for a name that leads to something other than a file or a folder: a device such as
// /dev/null takes both pictures as well as one.
bool is_device(const std::string &name)
{
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(name, ec);
    return std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) && !std::filesystem::is_directory(st);
}

// The values of the options, checked; false after the usage error, with its status.
bool read_request(const options::GIVEN &given, REQUEST &r, int &status)
{
    r.listing_name = given.operand;
    r.long_wav = options::flag(given, "--long");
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
    if (r.wav.empty()) {
        r.wav = files::replace_extension(r.listing_name, ".wav");
        r.wav_named = output::MADE_UP;
    }
    if (r.svg.empty()) {
        r.svg = files::replace_extension(r.listing_name, ".svg");
        r.svg_named = output::MADE_UP;
    }
    // Writing either picture over the listing, or both into one file, would lose a file.
    std::string why = files::same_file(r.wav, r.listing_name) ? "--wav " + r.wav + " is the listing itself"
                      : files::same_file(r.svg, r.listing_name) ? "--svg " + r.svg + " is the listing itself"
                      : files::same_file(r.wav, r.svg) && !is_device(r.wav) ? "--wav and --svg name the same file " + r.wav
                                                                : "";
    if (!why.empty()) {
        status = options::usage_error(COMMAND, why);
        return false;
    }
    return true;
}

// Refuses a WAV that the format cannot hold: its sizes are 32-bit numbers, so a whole file
// of 4 GiB or more would get sizes that wrap; and one longer than an hour unless --long asks
// for it. False after its message, status 1.
bool wav_fits(const table::TABLE &t, const preview::WINDOW &window, int rate, bool long_wav)
{
    const long long last = std::min(render::sample_at_seconds(window.to, rate), render::sample_at(t.duration, rate));
    const long long samples = std::max(0LL, last - render::sample_at_seconds(window.from, rate));
    const unsigned long long bytes = 44ull + 2ull * static_cast<unsigned long long>(samples);
    const std::string length = text::seconds(static_cast<std::uint64_t>(samples) * 1000000 / rate, 0);
    if (bytes > 0xFFFFFFFFull) {
        std::printf("picduet-preview: the WAV would take %.2f GB (%s s of sound at %d Hz), and a WAV file holds 4 GiB "
                    "at most: render part of the tune with --from and --to, or use a lower --rate\n",
                    static_cast<double>(bytes) / 1e9, length.c_str(), rate);
        return false;
    }
    if (render::long_wav(samples, rate) && !long_wav) {
        std::printf("picduet-preview: the WAV would hold %s s of sound (%.2f GB), more than an hour: render part of the "
                    "tune with --from and --to, or give --long to write it whole\n",
                    length.c_str(), static_cast<double>(bytes) / 1e9);
        return false;
    }
    return true;
}

// Writes both pictures of the window. Each goes through a temporary file of its own, and both
// land together or neither does, so a failure leaves every existing file as it was.
bool write_pictures(const REQUEST &r, const table::TABLE &t, const preview::WINDOW &window)
{
    std::string error;
    std::string title = r.windowed ? r.listing_name + ", " + seconds(window.from) + " to " + seconds(window.to)
                                   : r.listing_name;
    output::OUTPUT wav, svg;
    bool ok = output::open(wav, r.wav, output::WAV_FILE, {r.listing_name, r.svg}, error, r.wav_named);
    if (ok && !output::open(svg, r.svg, output::SVG_FILE, {r.listing_name, r.wav}, error, r.svg_named)) {
        output::discard(wav);
        ok = false;
    }
    if (ok && !(render::write_wav(t, window, wav, r.rate, error) && preview::write_svg(t, window, title, svg, error))) {
        output::discard(wav);
        output::discard(svg);
        ok = false;
    }
    ok = ok && output::land({&wav, &svg}, error);
    if (!ok)
        std::printf("picduet-preview: %s\n", text::printable(error).c_str());
    return ok;
}

}  // namespace

int preview_main(int argc, char **argv)
{
    cleanup::install();  // afresh: no mark of an earlier call's landing
    options::GIVEN given;
    std::string error;
    if (!options::parse(COMMAND, argc, argv, given, error))
        return options::usage_error(COMMAND, error);
    if (given.help) {
        std::printf("%s\n", USAGE);
        std::printf("Writes LISTING's table as a WAV (two square waves) and an SVG piano roll,\n"
                    "named after LISTING unless --wav and --svg say otherwise, and prints a summary.\n"
                    "--from and --to render only that stretch of the tune; a WAV longer than an hour is\n"
                    "written only with --long.\n");
        return 0;
    }
    REQUEST r;
    int status = 0;
    if (!read_request(given, r, status))
        return status;
    table::TABLE t;
    if (!table::load_listing(r.listing_name, t, error)) {
        std::printf("picduet-preview: %s\n", text::printable(error).c_str());
        return 1;
    }
    const double duration = t.duration * STEP_SECONDS;
    if (r.windowed && r.from > 0 && r.from >= duration) {
        std::printf("picduet-preview: the window starts at %s, but the tune ends at %s\n", seconds(r.from).c_str(),
                    seconds(duration).c_str());
        return 1;
    }
    preview::WINDOW window{r.from, r.to < 0 || r.to > duration ? duration : r.to};
    if (!wav_fits(t, window, r.rate, r.long_wav) || !write_pictures(r, t, window))
        return 1;
    print_summary(r.listing_name, t, r.windowed ? &window : nullptr);
    std::printf("wrote %s (%d Hz) and %s\n", text::printable(r.wav).c_str(), r.rate, text::printable(r.svg).c_str());
    return 0;
}
