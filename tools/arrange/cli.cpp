// picduet-arrange: see what a MIDI file holds, and fit it to picduet's two PIC voices before
// converting. Without -o it prints the report; with -o it writes the arranged file.
#include <cstdio>
#include <filesystem>

#include "arrange.h"
#include "files.h"
#include "options.h"
#include "output.h"

namespace arrange {

namespace {

const std::size_t MAX_INPUT = 64u << 20;  // far above any tune; a bound on what is loaded

int usage_error(const std::string &why)
{
    return options::usage_error(COMMAND, why);
}

int bad_input(const std::string &message)
{
    std::printf("picduet-arrange: %s\n", message.c_str());
    return 1;
}

}  // namespace

}  // namespace arrange

int arrange_main(int argc, char **argv)
{
    using namespace arrange;
    OPTIONS o;
    std::string error;
    if (!parse_options(argc, argv, o, error))
        return usage_error(error);
    if (o.help) {
        std::printf("%s\n"
                    "Without -o, prints what SONG holds: every track and channel with notes, the tempo map,\n"
                    "the suggested voices and how picduet would take SONG. With -o, writes OUT.mid, a format 0\n"
                    "file that picduet converts with empty replies: voice 1 on MIDI channel 1, voice 2 on 2.\n",
                    USAGE);
        return 0;
    }
    std::string input = files::with_default_extension(o.input, ".mid");
    // A folder would get .mid added and the file written beside it, under a name nobody gave.
    std::error_code ec;
    if (!o.output.empty() && std::filesystem::is_directory(o.output, ec))
        return usage_error("-o " + o.output + " is a folder: give the arranged file's name, such as " +
                           (std::filesystem::path(o.output) / "song-duet.mid").generic_string());
    std::string output = o.output.empty() ? "" : files::with_default_extension(o.output, ".mid");
    if (!output.empty() && files::same_file(input, output))
        return usage_error("-o " + output + " is the input file; the arranged file needs a name of its own");

    std::string bytes;
    switch (files::read_whole(input, bytes, MAX_INPUT)) {
    case files::READ:
        break;
    case files::NOT_OPENED:
        return bad_input("can't open " + input + (std::filesystem::exists(input, ec) ? "" : ": no such file"));
    case files::NOT_READ:
        return bad_input(std::filesystem::is_directory(input, ec) ? input + " is a folder, not a MIDI file"
                                                                  : "can't read " + input);
    case files::TOO_LARGE:
        return bad_input(input + ": larger than 64 MiB, far more than a MIDI tune");
    }

    SONG song;
    if (!read_song(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), song, error))
        return bad_input(input + ": " + error);
    std::vector<TEMPO_MAP> maps = track_maps(song);
    SETTINGS &settings = o.settings;
    if (!check_voices(song, settings, error))
        return usage_error(error);
    CHOICE suggested[2];
    suggest(song_parts(song, maps), suggested);
    for (int v = 0; v < 2; v++)
        if (!settings.chosen[v])
            settings.voice[v] = suggested[v];

    if (output.empty()) {
        std::fputs(report(input, song, maps, settings).c_str(), stdout);
        return 0;
    }
    ARRANGEMENT a = arrange_song(song, maps, settings);
    if (a.kept[0] + a.kept[1] == 0) {
        bool taken = a.voice[0].taken + a.voice[1].taken > 0;
        bool windowed = !a.voice[0].notes.empty() || !a.voice[1].notes.empty();
        int drums = -1;
        for (const NOTE &n : song.notes)
            drums = drums < 0 && n.channel == DRUMS ? n.track : drums;
        return bad_input(input + ": " +
                         (!taken && drums >= 0 ? "no notes to arrange: the file holds none outside the drums (take "
                                                 "the drums as notes with --voice1 " +
                                                     std::to_string(drums) + ":10)"
                          : !taken             ? std::string("no notes to arrange: the file holds none")
                          : !windowed          ? std::string("no note of the voices starts inside the window")
                                               : std::string("not even the first note fits what --fit allows")));
    }
    if (!output::write_whole(output, midi_bytes(a.events, song.song_name), output::MIDI_FILE, {input}, error))
        return bad_input(error);
    std::fputs(outcome(a, settings).c_str(), stdout);
    std::printf("wrote %s: picduet converts it with empty replies to both questions "
                "(MIDI channels 1 and 2 of track 0)\n",
                output.c_str());
    return 0;
}

