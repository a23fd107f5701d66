// picduet's WebAssembly module: the facts the page shows beside the tools' own output, worked
// out by the tools' own code: picduet-arrange's parts, suggestion, options and word count, and
// the preview's roll. Written as JSON, one object on standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "arrange.h"
#include "chips.h"
#include "files.h"
#include "preview.h"
#include "table.h"
#include "text.h"
#include "web.h"

namespace {

// A JSON string. Names come from MIDI files in any encoding: as in the report, only printable
// ASCII is shown, every other byte as '?'.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return out + "\"";
}

// A JSON string of a text as it stands, byte for byte: the report and the arranger's
// messages, whose file names are the UTF-8 the browser gave (the report itself shows every
// byte of a track name outside printable ASCII as '?').
std::string quoted_whole(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (u < 0x20 || u == 0x7F)
            out += text::format("\\u%04x", u);
        else
            out += c;
    }
    return out + "\"";
}

std::string number(double value)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

std::string truth(bool value)
{
    return value ? "true" : "false";
}

// picduet-arrange's options and the forms of their values, from its own table: the page offers
// these and no others.
std::string option_forms()
{
    static const char *const KINDS[] = {"file", "parts", "octaves", "word", "seconds", "fit"};
    std::string out = "[";
    for (std::size_t i = 0; i < arrange::OPTION_COUNT; i++) {
        const arrange::OPTION &option = arrange::OPTION_TABLE[i];
        out += std::string(i ? "," : "") + "{\"name\":" + quoted(option.name) + ",\"kind\":" + quoted(KINDS[option.kind]) +
               ",\"several\":" + truth(option.several) + ",\"lowest\":" + std::to_string(option.lowest) +
               ",\"highest\":" + std::to_string(option.highest) + ",\"words\":[";
        for (int w = 0; w < 3 && option.words[w]; w++)
            out += std::string(w ? "," : "") + quoted(option.words[w]);
        out += "]}";
    }
    return out + "]";
}

// An option of picduet-arrange's table by its name, which is one of the table's (the last
// entry is the one left).
const arrange::OPTION &option_named(const std::string &name)
{
    for (std::size_t i = 0; i + 1 < arrange::OPTION_COUNT; i++)
        if (name == arrange::OPTION_TABLE[i].name)
            return arrange::OPTION_TABLE[i];
    return arrange::OPTION_TABLE[arrange::OPTION_COUNT - 1];
}

// The option values picduet-arrange takes when none is given, in the words of its table: the
// page starts from them and gives only the options that differ.
std::string defaults()
{
    const arrange::SETTINGS s;
    std::string out = "{\"chords\":" + quoted(option_named("--chords").words[s.chords]);
    for (int v = 0; v < 2; v++) {
        std::string name = "--shift" + std::to_string(v + 1);
        out += ",\"shift" + std::to_string(v + 1) + "\":" +
               quoted(s.auto_shift[v] ? option_named(name).words[0] : std::to_string(s.shift[v]));
    }
    return out + "}";
}

// A voice: the parts it takes, none for a silent voice.
std::string parts_of(const arrange::PART_IDS &parts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < parts.size(); i++)
        out += std::string(i ? "," : "") + "{\"track\":" + std::to_string(parts[i].track) +
               ",\"channel\":" + std::to_string(parts[i].channel) + "}";
    return out + "]";
}

int fail(const std::string &message)
{
    std::fprintf(stderr, "facts: %s\n", message.c_str());
    return 1;
}

// What picduet-arrange says of a mistake, as its command line says it: a usage error on
// standard error ("picduet-arrange: WHY" and the usage), bad input on standard output.
int arrange_says(const std::string &why, int status)
{
    std::string line = "picduet-arrange: " + text::printable(why);
    std::printf("{\"status\":%d,\"message\":%s}\n", status, quoted_whole(line).c_str());
    return 0;
}

// Notes of a part outside C3 to B6 once the part, as a voice of its own, takes its own octave
// shift: those the arrangement folds into the range one by one.
long outside_after_shift(const arrange::SONG &song, const std::vector<arrange::TEMPO_MAP> &maps,
                         const arrange::PART_FACTS &p)
{
    arrange::SETTINGS alone;
    arrange::VOICE v = arrange::pick_voice(song, maps, {{p.track, p.channel}}, alone, 0);
    long folded = 0;
    for (const arrange::ANOTE &n : v.notes)
        folded += n.pitch != n.original + 12 * v.shift;
    return folded;
}

// Why an arrangement keeps no note, as a word the page turns into its own sentence.
const char *why_empty(const arrange::SONG &song, const arrange::ARRANGEMENT &a)
{
    if (a.kept[0] + a.kept[1] > 0)
        return "";
    std::string said = arrange::nothing_kept(song, a);
    return said.find("drums") != std::string::npos ? "drums"
           : said.find("window") != std::string::npos ? "window"
           : said.find("--fit") != std::string::npos  ? "fit"
                                                      : "none";
}

// argv: "song", then picduet-arrange's operand and options. One run gives what the page
// shows for a choice: picduet-arrange's report for it, as the command line prints it, and the
// facts; or picduet-arrange's message where it refuses the choice or the file.
int song_facts(int argc, char **argv)
{
    using namespace arrange;
    OPTIONS o;
    std::string error;
    if (!parse_options(argc, argv, o, error))
        return arrange_says(error, 2);
    std::string input = files::with_default_extension(o.input, ".mid");
    SONG song;
    if (!load_song(input, song, error))
        return arrange_says(error, 1);
    std::vector<TEMPO_MAP> maps = track_maps(song);
    std::vector<PART_FACTS> parts = song_parts(song, maps);
    SETTINGS &settings = o.settings;
    if (!check_voices(song, settings, error))
        return arrange_says(error, 2);
    SUGGESTION suggested = suggest(song, maps);
    for (int v = 0; v < 2; v++)
        if (!settings.chosen[v])
            settings.voice[v] = suggested.voice[v];
    std::string told = report(input, song, maps, settings, suggested);

    std::string out = "{\"status\":0,\"report\":" + quoted_whole(told) + ",\"facts\":{\"format\":" + std::to_string(song.format) + ",\"tracks\":" +
                      std::to_string(song.tracks.size()) + ",\"division\":" + std::to_string(song.division) +
                      ",\"name\":" + quoted(song.song_name) + ",\"parts\":[";
    for (std::size_t i = 0; i < parts.size(); i++) {
        const PART_FACTS &p = parts[i];
        out += std::string(i ? "," : "") + "{\"track\":" + std::to_string(p.track) +
               ",\"channel\":" + std::to_string(p.channel) +
               ",\"name\":" + quoted(song.tracks[static_cast<std::size_t>(p.track)].name) +
               ",\"instrument\":" + quoted(part_instrument(p.channel, p.program)) +
               ",\"notes\":" + std::to_string(p.notes) + ",\"lowest\":" + quoted(table::note_name(p.low)) +
               ",\"highest\":" + quoted(table::note_name(p.high)) + ",\"outside\":" + std::to_string(p.outside) +
               ",\"outside_shifted\":" + std::to_string(outside_after_shift(song, maps, p)) +
               ",\"most\":" + std::to_string(p.most) + ",\"first\":" + quoted(seconds(p.first_us)) +
               ",\"last\":" + quoted(seconds(p.last_us)) + ",\"drums\":" + truth(p.channel == DRUMS) + "}";
    }
    out += "],\"suggested\":[";
    for (int v = 0; v < 2; v++)
        out += std::string(v ? "," : "") + "{\"parts\":" + parts_of(suggested.voice[v]) + ",\"reason\":" +
               quoted(suggested.why[v]) + "}";
    out += "],\"options\":" + option_forms() + ",\"stem\":" + quoted(files::duet_name(input));
    out += ",\"defaults\":" + defaults();

    // What these options give: the arrangement picduet-arrange -o would write.
    ARRANGEMENT a = arrange_song(song, maps, settings);
    out += ",\"voices\":[" + parts_of(settings.voice[0]) + "," + parts_of(settings.voice[1]) + "]";
    out += ",\"notes\":" + std::to_string(a.kept[0] + a.kept[1]) + ",\"bytes\":" + std::to_string(a.size.bytes) +
           ",\"events\":" + std::to_string(a.size.records) + ",\"cut\":" + truth(a.cut) +
           ",\"cut_at\":" + quoted(a.cut ? seconds(a.cut_us) : "") + ",\"empty\":" + quoted(why_empty(song, a)) +
           ",\"outcome\":[";
    std::string lines = outcome(a, settings);
    for (std::size_t p = 0, n = 0; p < lines.size(); n++) {
        std::size_t end = lines.find('\n', p);
        out += std::string(n ? "," : "") + quoted(lines.substr(p, end - p));
        p = end + 1;
    }
    out += "],\"chips\":[";
    for (int i = 0; i < chips::CHIP_COUNT; i++) {
        const chips::CHIP &chip = chips::CHIPS[i];
        out += std::string(i ? "," : "") + "{\"name\":" + quoted(chip.name) + ",\"family\":" + quoted(chip.family) +
               ",\"capacity\":" +
               std::to_string(chip.words) + ",\"words\":" + std::to_string(chip_words(a.events, chip)) + "}";
    }
    out += "]}}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

int roll_facts(const std::string &name)
{
    std::string listing = files::with_default_extension(name, ".asm"), text, error;
    table::TABLE table;
    if (files::read_whole(listing, text) != files::READ)
        return fail("can't read " + listing);
    if (!table::read_table(text, table, error))
        return fail(error);
    const double duration = table.duration * 0.008;
    preview::WINDOW whole{0, duration};
    std::printf("{\"duration\":%s,\"x_from\":%s,\"x_to\":%s,\"y_from\":%s}\n", number(duration).c_str(),
                number(preview::roll_x(whole, 0)).c_str(), number(preview::roll_x(whole, duration)).c_str(),
                number(preview::ROLL_TOP).c_str());
    return 0;
}

}  // namespace

int facts_main(int argc, char **argv)
{
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "roll" && argc == 3)
        return roll_facts(argv[2]);
    if (what == "song")
        return song_facts(argc - 1, argv + 1);
    return fail("usage: facts song SONG [options] | facts roll LISTING");
}
