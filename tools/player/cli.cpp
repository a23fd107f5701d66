// picduet-player: the tune in a PIC. Reads a picduet listing, makes the store the firmware
// reads it from (the compact one where it is smaller), places it into the chosen chip's
// player program, writes the .hex and prints how much of the chip it uses; --verify plays
// the .hex on gpsim's chip first. Given a MIDI file, it takes the whole way in one command:
// picduet-arrange's suggestion fitted to the chip, picduet with empty replies, then the
// listing's .hex, and it prints the commands that do the same step by step. The whole command
// is player_main, which main (main.cpp) or a harness calls.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "arrange.h"
#include "cleanup.h"
#include "files.h"
#include "options.h"
#include "output.h"
#include "player.h"
#include "text.h"

namespace {

const char USAGE[] =
    "usage: picduet-player LISTING|SONG.mid [--chip NAME] [--store auto|compact|raw] [--verify [--wav FILE]]\n"
    "                      [-o FILE] [--voice1 T:C[,T:C...]] [--voice2 T:C[,T:C...]|none] [--shift1 N|auto]\n"
    "                      [--shift2 N|auto] [--chords top|bottom|first] [--from SECONDS] [--to SECONDS]";
const char *const OWN_OPTIONS[] = {"--chip", "--store", "--wav", "-o"};
const char *const FLAG_NAMES[] = {"--verify"};

// picduet-player's own options, then picduet-arrange's voice options, which a MIDI file's
// arrangement takes.
std::vector<const char *> option_names()
{
    std::vector<const char *> names(std::begin(OWN_OPTIONS), std::end(OWN_OPTIONS));
    names.insert(names.end(), arrange::VOICE_OPTIONS, arrange::VOICE_OPTIONS + arrange::VOICE_OPTION_COUNT);
    return names;
}
const std::vector<const char *> OPTION_NAMES = option_names();
const options::COMMAND COMMAND = {"picduet-player",      USAGE, "LISTING", OPTION_NAMES.data(), OPTION_NAMES.size(),
                                  FLAG_NAMES, sizeof FLAG_NAMES / sizeof FLAG_NAMES[0]};

// What the command line asks for, beside its operand.
struct REQUEST {
    const chips::CHIP *chip = nullptr;
    store::CHOICE choice = store::AUTO;
    bool verify = false;
    std::string wav;       // --wav: the chip's pins as sound, "" for none
    const std::string *hex_name = nullptr;  // -o
};

// Every failure but a usage error: one line on standard output.
int failure(const std::string &why)
{
    std::printf("picduet-player: %s\n", text::printable(why).c_str());
    return 1;
}

// "the 16f648a and the 18f2620"
std::string chip_list(const std::vector<const chips::CHIP *> &list)
{
    std::string out;
    for (std::size_t i = 0; i < list.size(); i++)
        out += std::string(i == 0 ? "" : i + 1 == list.size() ? " and " : ", ") + "the " + list[i]->name;
    return out;
}

// The message for a tune that takes more words of program memory than the chip has, with
// what to do: the chips it fits in the same store, and the cut that makes it fit this one.
std::string too_large(const std::string &listing_name, unsigned long words, const chips::CHIP &chip,
                      const std::vector<int> &bytes, const std::vector<table::EVENT> &events, store::CHOICE choice)
{
    std::vector<const chips::CHIP *> fit;
    for (int i = 0; i < chips::CHIP_COUNT; i++) {
        const chips::CHIP &other = chips::CHIPS[i];
        if (&other != &chip && chips::words_needed(other, store::choose(bytes, events, other, choice)) <= other.words)
            fit.push_back(&other);
    }
    std::string line = listing_name + " needs " + std::to_string(words) + " words of program memory, the " + chip.name +
                       " has " + std::to_string(chip.words);
    if (fit.empty())
        return line + ", and no chip holds it; cut it to fit with picduet-arrange --fit " + chip.name;
    return line + "; it fits " + chip_list(fit) + " (--chip), or cut it to fit with picduet-arrange --fit " +
           chip.name;
}

// A listing picduet-player writes beside the song: a text file (any existing file that holds
// bytes other than text is kept); and the arranged MIDI file. Neither has an option of its
// own: both are named after the song.
bool holds_text(const std::string &start)
{
    for (char c : start)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return false;
    return !output::MIDI_FILE.holds(start);
}
// True when the file at name is a regular file that starts as a MIDI file does.
bool holds_midi(const std::string &name)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec))
        return false;
    std::FILE *f = std::fopen(name.c_str(), "rb");
    char start[4] = {};
    std::size_t n = f ? std::fread(start, 1, sizeof start, f) : 0;
    if (f)
        std::fclose(f);
    return output::MIDI_FILE.holds(std::string(start, n));
}

const output::KIND LISTING_BESIDE = {"a listing", nullptr, holds_text};
const output::KIND MIDI_BESIDE = {"a MIDI file", nullptr, output::MIDI_FILE.holds};

// What building the .hex of a table gives: the file, the player's line and --verify's.
struct BUILT {
    std::string hex, line, verified;
    player::PINS pins;
};

// The table's store, its .hex for the chip and, with --verify, the check on gpsim. False with
// the one-line message.
bool build(const REQUEST &r, const table::TABLE &table, const std::string &listing_name, BUILT &b,
           std::string &error)
{
    bool notes = false;
    for (const table::EVENT &e : table.events)
        notes = notes || e.note >= 0;
    // A chip that plays nothing is never what was meant: the replies took no part's notes.
    if (!notes) {
        error = listing_name + " holds no note: check the track and channel replies; picduet-arrange lists the parts";
        return false;
    }
    const chips::CHIP &chip = *r.chip;
    std::vector<int> bytes;
    for (const table::OPERAND &o : table.operands)
        bytes.push_back(o.value);
    store::STORE chosen = store::choose(bytes, table.events, chip, r.choice);
    unsigned needed = chips::words_needed(chip, chosen);
    if (needed > chip.words) {
        error = too_large(listing_name, needed, chip, bytes, table.events, r.choice);
        return false;
    }
    if (!player::build_hex(chip, chosen, b.hex, error))
        return false;
    // A .hex that plays otherwise than the table says is not written.
    if (r.verify && !player::verify(chip, b.hex, table, listing_name, b.verified, &b.pins)) {
        error = b.verified;
        return false;
    }
    // The other store, for the line: what the choice saved, or what compact would take.
    store::STORE other =
        store::choose(bytes, table.events, chip, chosen.kind == store::RAW ? store::ONLY_COMPACT : store::ONLY_RAW);
    std::string kind = chosen.kind == store::COMPACT ? "compact" : "raw";
    if (other.kind != chosen.kind)
        kind += std::string(" store (") + (other.kind == store::COMPACT ? "compact" : "raw") + ": " +
                std::to_string(chips::words_needed(chip, other)) + ")";
    else
        kind += " store";
    // The words as the file holds them, which chips::words_needed counts beforehand.
    b.line = text::format("%s: %ld of %u words of program memory, %s, %s MHz %s, channel #1 on %s, channel #2 on %s",
                          chip.name, player::program_words(b.hex, chip.words), chip.words, kind.c_str(),
                          text::format("%g", chip.clock_mhz).c_str(), chip.crystal ? "crystal" : "clock", chip.pin1,
                          chip.pin2);
    return true;
}

// Opens the outputs of a run in their order, each kept apart from the inputs and the others;
// on a failure every one opened is given up.
struct PLANNED {
    std::string name;
    const output::KIND *kind;
    output::NAMED named;  // a name the player made up is never followed through a link
};
bool open_all(const std::vector<PLANNED> &planned, const std::vector<std::string> &inputs,
              std::vector<output::OUTPUT> &outs, std::string &error)
{
    outs.resize(planned.size());
    for (std::size_t i = 0; i < planned.size(); i++) {
        std::vector<std::string> avoid = inputs;
        for (const PLANNED &p : planned)
            if (&p != &planned[i])
                avoid.push_back(p.name);
        if (!output::open(outs[i], planned[i].name, *planned[i].kind, avoid, error, planned[i].named)) {
            for (std::size_t j = 0; j < i; j++)
                output::discard(outs[j]);
            return false;
        }
    }
    return true;
}

// Writes the outputs' contents (the last one the pins' WAV, when asked for) and lands them
// all, or none.
bool write_all(std::vector<output::OUTPUT> &outs, const std::vector<const std::string *> &contents,
               const REQUEST &r, const table::TABLE &table, const BUILT &b, std::string &error)
{
    bool ok = true;
    for (std::size_t i = 0; ok && i < contents.size(); i++)
        ok = output::write(outs[i], contents[i]->data(), contents[i]->size(), error);
    if (ok && !r.wav.empty())
        ok = player::write_pins_wav(*r.chip, b.pins, table, outs.back(), error);
    if (!ok) {
        for (output::OUTPUT &o : outs)
            output::discard(o);
        return false;
    }
    std::vector<output::OUTPUT *> all;
    for (output::OUTPUT &o : outs)
        all.push_back(&o);
    return output::land(all, error);
}

int from_listing(const REQUEST &r, const std::string &listing_name)
{
    std::string error;
    table::TABLE table;
    if (!table::load_listing(listing_name, table, error))
        return failure(error);
    std::string output_name = r.hex_name ? *r.hex_name : files::replace_extension(listing_name, ".hex");
    if (files::same_file(listing_name, output_name))
        return failure("the output " + output_name + " is the listing itself");
    if (!r.wav.empty() && files::same_file(listing_name, r.wav))
        return failure("the output " + r.wav + " is the listing itself");
    std::vector<PLANNED> planned = {{output_name, &output::INTEL_HEX, r.hex_name ? output::BY_USER : output::MADE_UP}};
    if (!r.wav.empty())
        planned.push_back({r.wav, &output::WAV_FILE, output::BY_USER});
    std::vector<output::OUTPUT> outs;
    if (!open_all(planned, {listing_name}, outs, error))
        return failure(error);
    BUILT b;
    if (!build(r, table, listing_name, b, error)) {
        for (output::OUTPUT &o : outs)
            output::discard(o);
        return failure(error);
    }
    if (!write_all(outs, {&b.hex}, r, table, b, error))
        return failure(error);
    std::printf("%s\n", b.line.c_str());
    if (r.verify)
        std::printf("%s\n", text::printable(b.verified).c_str());
    return 0;
}

// "the a, the b and the c": the names of the files written.
std::string name_list(const std::vector<std::string> &names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); i++)
        out += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

// The tune's length in steps: its last event's, after the arrangement's cut; before it, the
// end of the last note of either voice.
std::uint64_t arranged_steps(const arrange::ARRANGEMENT &a)
{
    return a.events.empty() ? 0 : a.events.back().step;
}
std::uint64_t whole_steps(const arrange::ARRANGEMENT &a)
{
    std::uint64_t end = 0;
    for (const arrange::VOICE &v : a.voice)
        for (const arrange::ANOTE &n : v.notes)
            end = n.stop > end ? n.stop : end;
    return end;
}

// The one command: the song arranged as picduet-arrange suggests (or as the voice options
// say), fitted to the chip, converted by picduet with empty replies, and the listing's .hex;
// the arranged file, the listing and the .hex land beside the song together, or nothing does.
int from_song(const REQUEST &r, const options::GIVEN &given, const std::string &song_name, const char *program)
{
    // picduet-arrange's own reading of its options, as its command line would give them.
    std::vector<std::string> words = {"picduet-arrange", song_name};
    for (std::size_t i = 0; i < arrange::VOICE_OPTION_COUNT; i++)
        if (const std::string *v = options::value(given, arrange::VOICE_OPTIONS[i])) {
            words.push_back(arrange::VOICE_OPTIONS[i]);
            words.push_back(*v);
        }
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    arrange::OPTIONS o;
    std::string error;
    if (!arrange::parse_options(static_cast<int>(words.size()), argv.data(), o, error))
        return options::usage_error(COMMAND, error);
    arrange::SONG song;
    if (!arrange::load_song(song_name, song, error))
        return failure(error);
    std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
    arrange::SETTINGS &settings = o.settings;
    if (!arrange::check_voices(song, settings, error))
        return options::usage_error(COMMAND, error);
    arrange::SUGGESTION suggested = arrange::suggest(song, maps);
    for (int v = 0; v < 2; v++)
        if (!settings.chosen[v])
            settings.voice[v] = suggested.voice[v];
    arrange::ARRANGEMENT whole = arrange::arrange_song(song, maps, settings);
    settings.chip = r.chip;
    arrange::ARRANGEMENT a = arrange::arrange_song(song, maps, settings);
    if (a.kept[0] + a.kept[1] == 0)
        return failure(song_name + ": " + arrange::nothing_kept(song, a));
    bool cut_to_fit = a.cut && !(whole.cut && whole.kept[0] == a.kept[0] && whole.kept[1] == a.kept[1]);

    std::string duet = files::duet_name(song_name), mid_name = duet + ".mid", asm_name = duet + ".asm";
    std::string hex_name = r.hex_name ? *r.hex_name : duet + ".hex";
    for (const std::string *name : std::vector<const std::string *>{&hex_name, &r.wav})
        if (!name->empty() && (files::same_file(*name, song_name) || files::same_file(*name, mid_name) ||
                               files::same_file(*name, asm_name)))
            return failure("the output " + *name + " is the song or a file built from it: give it another name");
    std::vector<PLANNED> planned = {{mid_name, &MIDI_BESIDE, output::MADE_UP},
                                    {asm_name, &LISTING_BESIDE, output::MADE_UP},
                                    {hex_name, &output::INTEL_HEX, r.hex_name ? output::BY_USER : output::MADE_UP}};
    if (!r.wav.empty())
        planned.push_back({r.wav, &output::WAV_FILE, output::BY_USER});
    std::vector<output::OUTPUT> outs;
    if (!open_all(planned, {song_name}, outs, error))
        return failure(error);
    std::string midi = arrange::midi_bytes(a.events, song.song_name), listing;
    table::TABLE table;
    BUILT b;
    bool ok = player::convert_arranged(midi, listing, error) && table::read_table(listing, table, error) &&
              build(r, table, asm_name, b, error);
    if (!ok) {
        for (output::OUTPUT &out : outs)
            output::discard(out);
        return failure(error);
    }
    if (!write_all(outs, {&midi, &listing, &b.hex}, r, table, b, error))
        return failure(error);

    // One line a step, then what the cut left out, and the same way step by step.
    std::printf("arranged: %s; %s\n", arrange::voice_line(a, 0).c_str(), arrange::voice_line(a, 1).c_str());
    std::printf("converted: %zu table bytes, %zu event lines\n", table.operands.size(), table.events.size());
    std::printf("%s\n", b.line.c_str());
    if (r.verify)
        std::printf("%s\n", text::printable(b.verified).c_str());
    if (cut_to_fit) {
        const chips::CHIP *holds = nullptr;
        for (int i = 0; i < chips::CHIP_COUNT && !holds && !whole.cut; i++)
            if (arrange::chip_words(whole.events, chips::CHIPS[i]) <= chips::CHIPS[i].words)
                holds = &chips::CHIPS[i];
        std::printf("cut to %s of %s s to fit the %s; %s\n", arrange::seconds(arranged_steps(a) * STEP_US).c_str(),
                    arrange::seconds(whole_steps(whole) * STEP_US).c_str(), r.chip->name,
                    holds ? ("the " + std::string(holds->name) + " holds it whole").c_str() : "no chip holds it whole");
    }
    std::vector<std::string> written = {mid_name, asm_name, hex_name};
    if (!r.wav.empty())
        written.push_back(r.wav);
    std::printf("wrote %s\n", text::printable(name_list(written)).c_str());

    // Each command line as a shell takes it: the programs from the folder this one ran from.
    std::string from = program;
    std::size_t slash = from.find_last_of("/\\");
    from = slash == std::string::npos ? "" : from.substr(0, slash + 1);
    auto line = [](std::vector<std::string> args) {
        std::string out;
        for (const std::string &w : args)
            out += (out.empty() ? "" : " ") + text::shell_word(w);
        return out;
    };
    std::vector<std::string> arranging = {from + "picduet-arrange", song_name, "-o", mid_name};
    for (std::size_t i = 2; i < words.size(); i++)
        arranging.push_back(words[i]);
    if (cut_to_fit) {
        arranging.push_back("--fit");
        arranging.push_back(r.chip->name);
    }
    std::vector<std::string> playing = {from + "picduet-player", asm_name};
    for (const char *name : {"--chip", "--store"})
        if (const std::string *v = options::value(given, name)) {
            playing.push_back(name);
            playing.push_back(*v);
        }
    if (r.verify)
        playing.push_back("--verify");
    if (!r.wav.empty()) {
        playing.push_back("--wav");
        playing.push_back(r.wav);
    }
    if (r.hex_name) {
        playing.push_back("-o");
        playing.push_back(hex_name);
    }
    std::printf("step by step, the same:\n  %s\n  printf %s | %s\n  %s\n  %s\n", line(arranging).c_str(),
                text::shell_word(duet + "\\n\\n\\n" + duet + "\\n").c_str(), line({from + "picduet"}).c_str(),
                line({from + "picduet-preview", asm_name}).c_str(), line(playing).c_str());
    return 0;
}

}  // namespace

int player_main(int argc, char **argv)
{
    cleanup::install();  // afresh: no mark of an earlier call's landing
    options::GIVEN given;
    std::string error;
    if (!options::parse(COMMAND, argc, argv, given, error))
        return options::usage_error(COMMAND, error);
    if (given.help) {
        std::printf("%s\n", USAGE);
        std::printf("Builds the PIC program that plays LISTING's table: FILE (LISTING's name with .hex\n"
                    "unless -o names it) for the chip NAME (%s; %s unless --chip says otherwise).\n"
                    "The store is the compact one where it is smaller (auto), unless --store says\n"
                    "otherwise; --verify plays the program on gpsim's chip before writing it, and\n"
                    "--wav writes what the chip's pins played there. Given a MIDI file, it arranges\n"
                    "it as picduet-arrange suggests (or as the voice options say), fitted to the\n"
                    "chip, converts it with picduet and builds its .hex: SONG-duet.mid, .asm and .hex.\n",
                    chips::chip_names().c_str(), chips::CHIPS[0].name);
        return 0;
    }
    REQUEST r;
    const std::string *chip_name = options::value(given, "--chip");
    r.chip = chip_name ? chips::find_chip(*chip_name) : &chips::CHIPS[0];
    if (!r.chip)
        return options::usage_error(COMMAND, "unknown chip " + *chip_name + " (the chips: " + chips::chip_names() + ")");
    if (const std::string *s = options::value(given, "--store")) {
        if (*s == "raw")
            r.choice = store::ONLY_RAW;
        else if (*s == "compact")
            r.choice = store::ONLY_COMPACT;
        else if (*s != "auto")
            return options::usage_error(COMMAND, "--store takes auto, compact or raw, not \"" + *s + "\"");
    }
    r.verify = options::flag(given, "--verify");
    if (const std::string *wav = options::value(given, "--wav")) {
        if (!r.verify)
            return options::usage_error(COMMAND, "--wav writes what the chip's pins play on gpsim: give --verify too");
        r.wav = files::with_default_extension(*wav, ".wav");
    }
    r.hex_name = options::value(given, "-o");

    std::string name = files::with_default_extension(given.operand, ".asm");
    if (holds_midi(name))
        return from_song(r, given, name, argv[0]);
    for (std::size_t i = 0; i < arrange::VOICE_OPTION_COUNT; i++)
        if (options::value(given, arrange::VOICE_OPTIONS[i]))
            return options::usage_error(COMMAND, std::string(arrange::VOICE_OPTIONS[i]) +
                                                     " chooses a voice of a MIDI file, and " + name +
                                                     " is no MIDI file: give the song instead");
    return from_listing(r, name);
}
