// picduet-arrange: see what a MIDI file holds, and fit it to picduet's two PIC voices before
// converting. Without -o or --wav it prints the report; with -o it writes the arranged file,
// with --wav the arranged voices as the chip plays them.
#include <cstdio>
#include <filesystem>

#include "arrange.h"
#include "cleanup.h"
#include "files.h"
#include "options.h"
#include "output.h"
#include "table.h"
#include "text.h"
#ifdef PICDUET_WAV
#include "wav.h"
#endif

namespace arrange {

namespace {

// Hands the reason to the shared options::usage_error together with this tool's COMMAND; callers
// return the result as the exit status.
int usage_error(const std::string &why)
{
    return options::usage_error(COMMAND, why);
}

// For failures of the input or the output, not of the command line: one line on standard output
// and exit status 1. The message passes through text::printable because it can carry file names as
// the user typed them.
int bad_input(const std::string &message)
{
    std::printf("picduet-arrange: %s\n", text::printable(message).c_str());
    return 1;
}

// The arranged voices as the chip plays them: the listing picduet writes of the arranged file,
// rendered as picduet-preview renders a listing, into an open output.
bool write_arranged_wav(const std::string &midi, output::OUTPUT &out, bool long_wav, std::uint64_t &us,
                        std::string &error)
{
    // Reads the arranged bytes back through the same reader as an input song, so the sound comes
    // from what the file really encodes, not from the events it was made of.
    SONG arranged;
    if (!read_song(reinterpret_cast<const std::uint8_t *>(midi.data()), midi.size(), arranged, error))
        return false;
    const int track[2] = {0, 0}, channel[2] = {1, 2};  // picduet's empty replies
    table::TABLE listing;
    simulate_picduet(arranged, track_maps(arranged), track, channel, &listing);
    // Widened to 64 bits before the multiplication: a listing of 250 steps gives 250 * 8000 =
    // 2000000 us. Set ahead of the size checks, since both messages quote it; on success the
    // caller prints it.
    us = std::uint64_t(listing.duration) * STEP_US;
#ifdef PICDUET_WAV
    // The whole tune, as picduet-preview renders a listing without --from and --to. A WAV's
    // sizes are 32-bit numbers: a file of 4 GiB or more would get sizes that wrap.
    render::WINDOW whole{0, listing.duration * STEP_SECONDS};
    // 44 bytes of header and two per sample: an hour at 44100 Hz is 158760000 samples, so
    // 317520044 bytes. The 32-bit limit comes after about 13.5 hours.
    unsigned long long bytes = 44 + 2ull * static_cast<unsigned long long>(render::window_samples(listing, whole, 44100));
    if (bytes > 0xFFFFFFFFull) {
        error = text::format("the WAV would take %.2f GB (%s s of sound), and a WAV file holds 4 GiB at most: "
                             "hear part of the tune with --from and --to",
                             static_cast<double>(bytes) / 1e9, seconds(us).c_str());
        return false;
    }
    // Checked after the 4 GiB limit, which --long can't lift; this one asks only for consent.
    if (render::long_wav(render::window_samples(listing, whole, 44100), 44100) && !long_wav) {
        error = text::format("the WAV would hold %s s of sound (%.2f GB), more than an hour: arrange part of the "
                             "song with --from and --to, or give --long to write it whole",
                             seconds(us).c_str(), static_cast<double>(bytes) / 1e9);
        return false;
    }
    return render::write_wav(listing, whole, out, 44100, error);
#else
    (void)out;
    (void)long_wav;
    error = "can't write " + out.name + ": this build writes no WAV";
    return false;
#endif
}

// Writes the arranged file and the WAV that were asked for: both land, or neither does and
// every existing file stays as it was.
bool write_outputs(const std::string &input, const std::string &midi_name, const std::string &wav_name,
                   const std::string &midi, bool long_wav, std::uint64_t &us, std::string &error)
{
    // Both outputs live until the end of this function because outs holds pointers to them. An
    // output enters outs only once it is open, so give_up discards just those that were begun.
    output::OUTPUT mid, wav;
    std::vector<output::OUTPUT *> outs;
    // Returns false so that each failing step can return it directly; error already holds that
    // step's message.
    auto give_up = [&]() {
        for (output::OUTPUT *o : outs)
            output::discard(*o);
        return false;
    };
    if (!midi_name.empty()) {
        if (!output::open(mid, midi_name, output::MIDI_FILE, {input, wav_name}, error))
            return give_up();
        // Listed before the write, so that a failed write discards this output too.
        outs.push_back(&mid);
        if (!output::write(mid, midi.data(), midi.size(), error))
            return give_up();
    }
    if (!wav_name.empty()) {
        if (!output::open(wav, wav_name, output::WAV_FILE, {input, midi_name}, error))
            return give_up();
        outs.push_back(&wav);
        // Rendered from the bytes in memory, so --wav works without -o.
        if (!write_arranged_wav(midi, wav, long_wav, us, error))
            return give_up();
    }
    // Landing waits until every output is completely written; a WAV that fails to render therefore
    // leaves no new MIDI file behind.
    return output::land(outs, error);
}

}  // namespace

// The two steps differ in their messages: load_song_file already names the file, read_song does
// not, so only the latter's error gets the name put in front.
bool load_song(const std::string &input, SONG &song, std::string &error)
{
    std::string bytes;
    if (!load_song_file(input, bytes, error))
        return false;
    if (read_song(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), song, error))
        return true;
    error = input + ": " + error;
    return false;
}

// Meant for an arrangement that kept nothing. The causes are tested in the order the notes pass
// through: none taken from the parts, none left by the window, and last none that fit.
std::string nothing_kept(const SONG &song, const ARRANGEMENT &a)
{
    bool taken = a.voice[0].taken + a.voice[1].taken > 0;
    bool windowed = !a.voice[0].notes.empty() || !a.voice[1].notes.empty();
    // Ends as the track of the first drum note in file order, or -1 without one: once set, it
    // stays. The message offers that track as a ready --voice1 value.
    int drums = -1;
    for (const NOTE &n : song.notes)
        drums = drums < 0 && n.channel == DRUMS ? n.track : drums;
    return !taken && drums >= 0 ? "no notes to arrange: the file holds none outside the drums (take the drums as "
                                  "notes with --voice1 " +
                                      std::to_string(drums) + ":10)"
           : !taken             ? std::string("no notes to arrange: the file holds none")
           : !windowed          ? std::string("no note of the voices starts inside the window")
                                : std::string("not even the first note fits what --fit allows");
}

}  // namespace arrange

// Command-line checks that need no song come first, then loading, then checks against the song,
// and only then output. Returns 0 on success, 1 from bad_input, or what usage_error gives.
int arrange_main(int argc, char **argv)
{
    cleanup::install();  // afresh: no mark of an earlier call's landing
    using namespace arrange;
    OPTIONS o;
    std::string error;
    if (!parse_options(argc, argv, o, error))
        return usage_error(error);
    if (o.help) {
        std::printf("%s\n"
                    "Without -o or --wav, prints what SONG holds: every track and channel with notes, the tempo\n"
                    "map, the suggested voices and how picduet would take SONG. With -o, writes OUT.mid, a format\n"
                    "0 file that picduet converts with empty replies: voice 1 on MIDI channel 1, voice 2 on 2.\n"
                    "With --wav, writes OUT.wav: the arranged voices as the chip plays them (longer than an\n"
                    "hour only with --long). With --notes, first shows the first notes of each part named,\n"
                    "with their times.\n",
                    USAGE);
        return 0;
    }
    // Extensions are completed before the names are compared below, so "song" and "song.mid" count
    // as the same file.
    std::string input = files::with_default_extension(o.input, ".mid");
    // A folder would get .mid added and the file written beside it, under a name nobody gave.
    std::error_code ec;
    // With the error code passed in, a path that can't be examined counts as no folder instead of
    // throwing.
    if (!o.output.empty() && std::filesystem::is_directory(o.output, ec))
        return usage_error("-o " + o.output + " is a folder: give the arranged file's name, such as " +
                           (std::filesystem::path(o.output) / "song-duet.mid").generic_string());
    if (!o.wav.empty() && std::filesystem::is_directory(o.wav, ec))
        return usage_error("--wav " + o.wav + " is a folder: give the WAV's name, such as " +
                           (std::filesystem::path(o.wav) / "song-duet.wav").generic_string());
    // An empty name stays empty, because from here on empty means that this output was not asked
    // for.
    std::string output = o.output.empty() ? "" : files::with_default_extension(o.output, ".mid");
    std::string wav = o.wav.empty() ? "" : files::with_default_extension(o.wav, ".wav");
    if (!output.empty() && files::same_file(input, output))
        return usage_error("-o " + output + " is the input file; the arranged file needs a name of its own");
    if (!wav.empty() && files::same_file(input, wav))
        return usage_error("--wav " + wav + " is the input file; the WAV needs a name of its own");
    if (!wav.empty() && !output.empty() && files::same_file(output, wav))
        return usage_error("-o and --wav name the same file " + wav);
#ifndef PICDUET_WAV
    if (!wav.empty())
        return bad_input("this build writes no WAV: it was built without libsndfile (--wav " + wav + ")");
#endif

    SONG song;
    if (!load_song(input, song, error))
        return bad_input(error);
    std::vector<TEMPO_MAP> maps = track_maps(song);
    SETTINGS &settings = o.settings;
    // These need the song's tracks, so they can't run earlier, yet a wrong part is still a usage
    // error.
    if (!check_voices(song, settings, error) || !check_parts(song, o.notes, "--notes", error))
        return usage_error(error);
    // Worked out even when both voices are chosen, since the report shows the suggestion beside
    // them.
    SUGGESTION suggested = suggest(song, maps);
    // Goes by chosen, not by an empty part list: a voice deliberately given no parts must stay
    // empty.
    for (int v = 0; v < 2; v++)
        if (!settings.chosen[v])
            settings.voice[v] = suggested.voice[v];

    // Printed ahead of either path, so --notes works with the report and with -o or --wav.
    if (!o.notes.empty())
        std::fputs(first_notes(song, maps, o.notes).c_str(), stdout);
    if (output.empty() && wav.empty()) {
        std::fputs(report(input, song, maps, settings, suggested).c_str(), stdout);
        return 0;
    }
    ARRANGEMENT a = arrange_song(song, maps, settings);
    if (a.kept[0] + a.kept[1] == 0)
        return bad_input(input + ": " + nothing_kept(song, a));
    // Filled in only when a WAV is written, and printed only then.
    std::uint64_t duration = 0;
    if (!write_outputs(input, output, wav, midi_bytes(a.events, song.song_name), o.long_wav, duration, error))
        return bad_input(error);
    // Printed only after the outputs have landed, so a failed run never reports a result.
    std::fputs(outcome(a, settings).c_str(), stdout);
    if (!output.empty())
        std::printf("wrote %s: picduet converts it with empty replies to both questions "
                    "(MIDI channels 1 and 2 of track 0)\n",
                    text::printable(output).c_str());
    if (!wav.empty())
        std::printf("wrote %s: the arranged voices as the chip plays them, %s s at 44100 Hz\n", text::printable(wav).c_str(),
                    seconds(duration).c_str());
    return 0;
}

