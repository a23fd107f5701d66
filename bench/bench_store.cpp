// The tune store, measured: the words each of the project's generated songs takes on the
// PIC16F628A raw and compact, converted by picduet as it stands and through picduet-arrange
// (where a tempo that is no whole number of steps a beat makes the rhythm uneven); what two
// store bytes a word gain on the PIC18F2620; the time to encode the largest table a list
// holds; and, on gpsim, the main program's cycles for every group of the song and of a tune
// of deep references a step apart, against the cycles a step gives it. Prints Markdown
// tables for the guide's page of picduet-player (docs/picduet-player.md).
// Usage: build/bench/bench_store BUILD_DIR [FIRMWARE_DIR]   (gpsim and gpasm on PATH for the
// cycles; without them that table is left out)
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "chips.h"
#include "files.h"
#include "process.h"
#include "duets.h"
#include "store.h"
#include "table.h"

namespace {

std::string build_dir, firmware_dir;

bool write(const std::string &path, const std::string &text)
{
    return smf::write_file(path, smf::Bytes(text.begin(), text.end()));
}

table::TABLE read_listing(const std::string &path)
{
    std::string text, error;
    files::read_whole(path, text);
    table::TABLE t;
    if (!table::read_table(text, t, error))
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return t;
}

std::vector<int> bytes_of(const table::TABLE &t)
{
    std::vector<int> out;
    for (const table::OPERAND &o : t.operands)
        out.push_back(o.value);
    return out;
}

// The song's listing through picduet (empty replies), or through picduet-arrange first.
table::TABLE listing_of(const std::string &dir, const duets::STYLE &style, bool arranged)
{
    smf::write_file(dir + "/song.mid", duets::song(style, 480));
    std::string mid = "song";
    if (arranged) {
        run_program({build_dir + "/picduet-arrange", "song.mid", "--voice1", "1:1", "--voice2", "2:2", "-o",
                     "arranged.mid"},
                    dir, "");
        mid = "arranged";
    }
    std::string replies = arranged ? mid + "\n\n\nout\n" : mid + "\n\n\n\n\nout\n";
    run_program({build_dir + "/picduet"}, dir, replies.c_str());
    return read_listing(dir + "/out.asm");
}

void words_table()
{
    std::string dir = temp_dir();
    const chips::CHIP &chip = *chips::find_chip("16f628a");
    std::printf("| Song | Tempo | Path | Length | Events | Raw words | Compact words | Music per word |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    const duets::STYLE *styles[] = {&duets::POP, &duets::BALLAD, &duets::REEL, &duets::GAME};
    for (const duets::STYLE *style : styles)
        for (bool arranged : {false, true}) {
            table::TABLE t = listing_of(dir, *style, arranged);
            std::vector<int> bytes = bytes_of(t);
            unsigned raw = chips::words_needed(chip, store::choose(bytes, t.events, chip, store::ONLY_RAW));
            unsigned compact = chips::words_needed(chip, store::choose(bytes, t.events, chip, store::ONLY_COMPACT));
            // Music per word: the table's own words (what the chip holds of it) raw over compact.
            double ratio = static_cast<double>(raw - chip.player_words[store::RAW]) / (compact - chip.player_words[store::COMPACT]);
            std::printf("| %s | %d bpm | %s | %lu:%02lu | %zu | %u | %u | %.1f times |\n", style->name, style->bpm,
                        arranged ? "picduet-arrange, picduet" : "picduet", t.duration * 8 / 60000,
                        t.duration * 8 / 1000 % 60, t.events.size(), raw, compact, ratio);
        }
    std::printf("\n");
}

// What two store bytes a word gain on the PIC18F2620: each song's stores in words there at a
// byte a word and at two, and the minutes of music like it that the room behind each store's
// player holds, at each.
void packing_table()
{
    std::string dir = temp_dir();
    const chips::CHIP &chip = *chips::find_chip("18f2620");
    chips::CHIP one = chip;
    one.bytes_per_word = 1;
    std::printf("| Song | Path | Length | Raw store, words at a byte / two bytes a word | Compact store, the same | "
                "Minutes of such music the chip holds raw, at a byte / two bytes a word | Compact, the same |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    const duets::STYLE *styles[] = {&duets::POP, &duets::BALLAD, &duets::REEL, &duets::GAME};
    for (const duets::STYLE *style : styles)
        for (bool arranged : {false, true}) {
            table::TABLE t = listing_of(dir, *style, arranged);
            std::vector<int> bytes = bytes_of(t);
            const double minutes = t.duration * 0.008 / 60;
            std::string words, held;
            for (store::CHOICE choice : {store::ONLY_RAW, store::ONLY_COMPACT}) {
                store::STORE s = store::choose(bytes, t.events, chip, choice);
                unsigned at_one = chips::store_words(one, s.bytes.size()), at_two = chips::store_words(chip, s.bytes.size());
                const double room = chip.words - chip.player_words[s.kind];
                char cell[64];
                std::snprintf(cell, sizeof cell, " %u / %u |", at_one, at_two);
                words += cell;
                std::snprintf(cell, sizeof cell, " %.0f / %.0f |", room / at_one * minutes, room / at_two * minutes);
                held += cell;
            }
            std::printf("| %s | %s | %lu:%02lu |%s\n", style->name, arranged ? "picduet-arrange, picduet" : "picduet",
                        t.duration * 8 / 60000, t.duration * 8 / 1000 % 60, (words + held).c_str());
        }
    std::printf("\n");
}

// The largest tables a list holds: 10922 note events on each channel.
std::vector<table::EVENT> largest(bool repeats)
{
    std::vector<table::EVENT> out;
    std::mt19937 rng(4);
    unsigned long time = 0;
    std::vector<unsigned> bar;
    for (int i = 0; i < 2 * 10922; i++) {
        unsigned delay = rng() % 3 ? 1 + static_cast<unsigned>(rng() % 6) : 0;
        int channel = 1 + i % 2;
        int note = i % 4 == 3 ? -1 : 36 + static_cast<int>(rng() % 48);
        // A song's table comes back every 64 events, but for a note in eight.
        if (repeats && i >= 64 && i % 8) {
            const table::EVENT &e = out[static_cast<std::size_t>(i - 64)];
            delay = e.delay;
            note = e.note;
        }
        time += delay;
        int code = note < 0 ? 0 : note_code(static_cast<unsigned>(channel - 1), static_cast<unsigned>(note) / KEYS,
                                            static_cast<unsigned>(note) % KEYS);
        out.push_back({delay, time, channel, note, 0, code});
    }
    return out;
}

void encoding_table()
{
    std::printf("| Table (10922 note events on each channel) | Compact store | Encoding time (median of 11) |\n");
    std::printf("|---|---|---|\n");
    for (bool repeats : {false, true}) {
        std::vector<table::EVENT> events = largest(repeats);
        const chips::CHIP &chip = *chips::find_chip("18f2620");
        std::vector<double> ms;
        store::STORE s;
        for (int run = 0; run < 11; run++) {
            auto start = std::chrono::steady_clock::now();
            store::compact_store(events, chip.decoder, s);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("| %s | %zu bytes | %.0f ms |\n", repeats ? "a song's, coming back" : "random notes, no repeat",
                    s.bytes.size(), ms[5]);
    }
    std::printf("\n");
}

// The main program's cycles for each group on gpsim, with the interrupts off once the tune
// has started, as the player's test measures them; false when gpasm or gpsim are missing.
bool measure(const chips::CHIP &chip, const store::STORE &s, const store::DECODED &d, std::vector<unsigned long> &out)
{
    if (!have_tool("gpasm") || !have_tool("gpsim"))
        return false;
    std::string dir = temp_dir();
    for (const auto &f : std::filesystem::directory_iterator(firmware_dir))
        std::filesystem::copy_file(f.path(), dir + "/" + f.path().filename().string());
    // The store in the chip's words, as picduet-player's tune.inc has it: a RETLW word a byte,
    // or db lines of an even count, two bytes a word.
    const std::string directive = chip.bytes_per_word == 1 ? "\tdt\t" : "\tdb\t";
    std::string inc;
    for (std::size_t i = 0; i < s.bytes.size(); i++)
        inc += (i % 16 ? "," : i ? "\n" + directive : directive) + std::to_string(s.bytes[i]);
    write(dir + "/tune.inc", inc + "\n");
    // A family's source takes its chip from a define, CHIP_ and the chip's name in capitals.
    std::string define = "-DCHIP_";
    for (const char *c = chip.name; *c; c++)
        define += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (run_program({"gpasm", define, "-DSTORE_KIND=1", "-o", "player.hex", chip.firmware}, dir, nullptr).status != 0)
        return false;
    std::size_t n = d.cycles.size();
    std::string script = std::string("processor ") + chip.processor + "\nload player.cod\nbreak e compact_group\n" +
                         "break e hand_over\nbreak c 2000000000\nrun\nrun\nrun\nintcon = 0\n";
    for (std::size_t k = 1; k < n; k++)
        script += k + 1 < n ? "run\nflags = 0\nrun\n" : "run\n";
    write(dir + "/m.stc", script + "quit\n");
    RESULT sim = run_program({"gpsim", "-i", "-c", "m.stc"}, dir, nullptr);
    std::vector<unsigned long long> at;
    std::istringstream lines(sim.out);
    bool next = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Execution at") != std::string::npos)
            next = true;
        else if (next && line.rfind("0x", 0) == 0) {
            at.push_back(std::stoull(line, nullptr, 16));
            next = false;
        }
    }
    if (at.size() != 2 * n)
        return false;
    // The cycles of each group outside the two breaks, 37 on the PIC16 chips and 40 on the
    // PIC18 (the player's test counts them).
    const unsigned long outside = std::string(chip.processor).compare(0, 3, "p18") == 0 ? 40 : 37;
    for (std::size_t k = 1; k < n; k++)
        out.push_back(static_cast<unsigned long>(at[2 * k + 1] - at[2 * k] + outside));
    return true;
}

void cycles_table()
{
    std::string dir = temp_dir();
    table::TABLE song = listing_of(dir, duets::POP, false);
    // Deep references a step apart: a motif, then the tune so far and a note, twelve times.
    std::vector<table::EVENT> deep;
    unsigned long time = 0;
    std::vector<int> grown = {60, 64, -1};
    for (int level = 0; level < 12; level++) {
        for (int note : grown) {
            time += 1;
            int code = note < 0 ? 0 : note_code(0, static_cast<unsigned>(note) / KEYS, static_cast<unsigned>(note) % KEYS);
            deep.push_back({1, time, 1, note, 0, code});
        }
        grown.push_back(48 + level);
    }
    std::printf("| Chip | Tune | Groups | Slowest group, on gpsim | Its events | Slowest per event | The encoder's count of it | A step's cycles for the main program |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < chips::CHIP_COUNT; i++) {
        const chips::CHIP &chip = chips::CHIPS[i];
        struct {
            const char *name;
            const std::vector<table::EVENT> *events;
        } tunes[] = {{"Pop (picduet)", &song.events}, {"deep references", &deep}};
        for (const auto &tune : tunes) {
            store::STORE s;
            store::DECODED d;
            std::string error;
            if (!store::compact_store(*tune.events, chip.decoder, s) || !store::decode_compact(s.bytes, chip.decoder, d, error))
                continue;
            std::vector<unsigned long> cycles;
            if (!measure(chip, s, d, cycles)) {
                std::printf("| %s | %s | gpasm or gpsim missing | | | | | |\n", chip.name, tune.name);
                continue;
            }
            // The slowest group, and the most a group takes for each of its events.
            std::size_t worst = 0;
            double per_event = 0;
            for (std::size_t k = 0; k < cycles.size(); k++) {
                if (cycles[k] > cycles[worst])
                    worst = k;
                per_event = std::max(per_event, static_cast<double>(cycles[k]) / std::max(1u, d.events[k + 1]));
            }
            unsigned n = d.events[worst + 1];
            std::printf("| %s | %s | %zu | %lu cycles | %u | %.0f cycles | %lu cycles | %u cycles |\n", chip.name,
                        tune.name, cycles.size(), cycles[worst], n, per_event, d.cycles[worst + 1],
                        chip.decoder.main_cycles);
        }
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_store BUILD_DIR [FIRMWARE_DIR]\n");
        return 2;
    }
    build_dir = std::filesystem::absolute(argv[1]).string();
    firmware_dir = argc > 2 ? argv[2] : std::string(SOURCE_DIR) + "/firmware";
    words_table();
    packing_table();
    encoding_table();
    cycles_table();
    return 0;
}
