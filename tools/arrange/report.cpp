// picduet-arrange: the report of a MIDI file (its tracks and channels, its tempo map, the
// voices suggested or chosen and how sure the suggestion is, what arranging them does and on
// which chips it fits, and how picduet would take the original), the lines that say what an
// arrangement did, and the first notes of a part.
#include <algorithm>
#include <cmath>

#include "arrange.h"
#include "chips.h"
#include "store.h"
#include "table.h"
#include "text.h"
#include "types.h"

namespace arrange {

using text::format;

namespace {

// A name as one column: printable, at most width characters.
std::string column(const std::string &text, std::size_t width)
{
    return text::printable(text, width);
}

// Both forms are passed in whole so that a verb can follow the count too, as in "note lies" and
// "notes lie". Zero takes the plural.
std::string plural(long n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Builds the label from the numbers first and adds the track's name only where it has one, cut to
// 40 characters. The track number indexes song.tracks unchecked, so the part must be of a track
// the song has, not a silent placeholder with a negative track.
std::string part_name(const SONG &song, const PART_ID &c)
{
    std::string s = "track " + std::to_string(c.track) + " channel " + std::to_string(c.channel);
    if (c.channel == 0)
        s += " (every channel but drums)";
    const std::string &name = song.tracks[static_cast<std::size_t>(c.track)].name;
    if (!name.empty())
        s += " \"" + column(name, 40) + "\"";
    return s;
}

// The parts of a voice, joined: "track 2 channel 1 "Violin" + track 3 channel 4 "Flute"".
std::string parts_name(const SONG &song, const PART_IDS &parts)
{
    std::string s;
    for (const PART_ID &c : parts)
        s += (s.empty() ? "" : " + ") + part_name(song, c);
    return s;
}

// Whether a voice takes the notes of one track and channel. A part with channel 0 stands for its
// whole track without the drums: 2:0 covers track 2 channel 4 but not the drum channel, which
// matches only a part that names it.
bool in_voice(const PART_IDS &voice, int track, int channel)
{
    return std::any_of(voice.begin(), voice.end(), [&](const PART_ID &c) {
        return c.track == track && (c.channel == channel || (c.channel == 0 && channel != DRUMS));
    });
}

// Appends one row for each part that holds notes. The last column marks the suggestion, even where
// the settings choose other voices, so the two can be compared.
void parts_table(std::string &out, const SONG &song, const std::vector<PART_FACTS> &parts, const SUGGESTION &suggested)
{
    if (parts.empty()) {
        out += "No track holds notes.\n";
        return;
    }
    out += "track ch  name             instrument               notes lowest highest outside most  first s   last s"
           "  suggested\n";
    for (const PART_FACTS &p : parts) {
        out += format("%5d %2d  %s %-23s %6ld %-6s %-7s %7ld %4d %8s %8s", p.track, p.channel,
                      text::padded(column(song.tracks[static_cast<std::size_t>(p.track)].name, 16), 16).c_str(),
                      column(part_instrument(p.channel, p.program), 23).c_str(), p.notes,
                      table::note_name(p.low).c_str(), table::note_name(p.high).c_str(), p.outside,
                      p.most, seconds(p.first_us).c_str(), seconds(p.last_us).c_str());
        // Both voices are tested for each row, so a part that is in neither leaves the column
        // empty.
        for (int v = 0; v < 2; v++)
            if (in_voice(suggested.voice[v], p.track, p.channel))
                out += format("  voice %d", v + 1);
        out += "\n";
    }
    out += "Notes C3 to B6 play; \"outside\" counts those that picduet drops, \"most\" the notes that sound at once.\n";
}

// The tempo is in microseconds per quarter note, so 500000 gives 60000000 / 500000 = 120.0. Zero
// has no rate and shows as "-" instead of being divided by.
std::string bpm(std::uint32_t tempo)
{
    return tempo ? format("%.1f", 60e6 / tempo) : std::string("-");
}

// Lists the first tempo events with the time each takes effect, then the single tempo that picduet
// applies to everything. A song without tempo events gets one line and no table.
void tempo_section(std::string &out, const SONG &song, const std::vector<TEMPO_MAP> &maps)
{
    // The last event in the list's own order counts here, not the one in force at some time. An
    // empty list has no back(), so it takes MIDI's default of 500000.
    std::uint32_t used = song.tempos.empty() ? 500000 : song.tempos.back().tempo;
    if (song.tempos.empty()) {
        out += "Tempo: none set, so 500000 us per quarter note (120.0 bpm) throughout; picduet uses it.\n";
        return;
    }
    out += "Tempo events: " + std::to_string(song.tempos.size()) + "\n";
    out += "track     tick   time s     tempo    bpm\n";
    const std::size_t shown = 20;
    // Stops at 20 rows to keep the report short: with 23 events, 20 are listed and the line below
    // says "and 3 more".
    for (std::size_t i = 0; i < song.tempos.size() && i < shown; i++) {
        const TEMPO_EVENT &t = song.tempos[i];
        // The tick becomes a time through the map of the event's own track, since map_of picks the
        // map by track. The casts match the arguments to %llu and %lu on platforms where the
        // fixed-width types differ.
        out += format("%5d %8llu %8s %9lu %6s\n", t.track, static_cast<unsigned long long>(t.tick),
                      seconds(micros(map_of(maps, t.track), t.tick)).c_str(), static_cast<unsigned long>(t.tempo),
                      bpm(t.tempo).c_str());
    }
    if (song.tempos.size() > shown)
        out += "... and " + std::to_string(song.tempos.size() - shown) + " more\n";
    out += format("picduet uses the last one it reads, %lu (%s bpm), for the whole tune.\n",
                  static_cast<unsigned long>(used), bpm(used).c_str());
}

// True when the notes start under more than one tempo: a tempo set once just after the
// start, before any note, changes nothing.
bool tempo_varies(const SONG &song, const std::vector<TEMPO_MAP> &maps)
{
    // -1 means that no note has been seen yet, as no tempo is negative. Later it holds the tempo
    // of the notes so far, all equal as long as the loop goes on.
    long first = -1;
    for (const NOTE &n : song.notes) {
        const std::vector<SEGMENT> &segments = map_of(maps, n.track).segments;
        // Finds the first segment that begins after the note's start; the one before it is in
        // force. With segments at ticks 0, 480 and 960, a note at 480 finds the one at 960 and
        // takes the tempo of the one at 480. The segments must be sorted by tick and the first
        // must begin no later than any note, or there is nothing to step back to.
        auto after = std::upper_bound(segments.begin(), segments.end(), n.start,
                                      [](std::uint64_t t, const SEGMENT &s) { return t < s.tick; });
        long tempo = static_cast<long>((after - 1)->tempo);
        if (first >= 0 && tempo != first)
            return true;
        first = tempo;
    }
    return false;
}

// What picduet makes of the original file with these voices: its replies, and what goes wrong.
void picduet_section(std::string &out, const std::string &file, const SONG &song, const std::vector<PART_FACTS> &parts,
                     const std::vector<TEMPO_MAP> &maps, const PART_IDS voices[2])
{
    // One track and channel feed a PIC channel: a voice of several parts exists only in the
    // arranged file.
    for (int v = 0; v < 2; v++)
        if (voices[v].size() > 1) {
            // The first voice of several parts settles the matter: the checks further down work on
            // one track and channel for each voice, so the section ends here.
            out += format("picduet on %s cannot take these voices: voice %d joins %zu parts, and picduet takes one "
                          "track and channel for a PIC channel.\n",
                          file.c_str(), v + 1, voices[v].size());
            out += "picduet on the arranged file (-o OUT.mid): empty replies to both questions (MIDI channels 1 and 2 "
                   "of track 0).\n";
            return;
        }
    // An empty voice keeps the default PART_ID. The tests for a track below 0 further down take
    // that as a PIC channel that is to stay silent.
    PART_ID voice[2];
    for (int v = 0; v < 2; v++)
        if (!voices[v].empty())
            voice[v] = voices[v][0];
    // Each check adds its own line, so the reader sees all that is wrong at once and not just the
    // first obstacle.
    std::vector<std::string> problems;
    std::string replies;
    if (song.bytes >= IBUFFER)
        problems.push_back(format("the file is %zu bytes, and picduet refuses files of %lu bytes or more (\"Input "
                                  "buffer overflow\"); the arranged file (-o) converts",
                                  song.bytes, static_cast<unsigned long>(IBUFFER)));
    // A silent PIC channel takes a track and channel that hold no note, within the ranges
    // picduet's questions name.
    int track[2], channel[2];
    // For a silent voice, silent_reply puts a free track and channel into track[v] and channel[v].
    // The voice itself keeps its negative track, which is how the later loop knows to skip it. Two
    // silent voices may get the same pair, as it holds no notes for either.
    for (int v = 0; v < 2; v++) {
        track[v] = voice[v].track;
        channel[v] = voice[v].channel;
        if (voice[v].track < 0 && !silent_reply(song, track[v], channel[v]))
            problems.push_back(format("picduet cannot leave PIC channel #%d silent: every track and channel its "
                                      "questions offer holds notes; the arranged file (-o) can",
                                      v + 1));
    }
    // In format 0 the replies name channels alone, so a voice on another track cannot be asked for
    // and is listed as a problem.
    if (song.format == 0) {
        replies = format("%d, %d (a MIDI channel for each PIC channel)", channel[0], channel[1]);
        for (int v = 0; v < 2; v++)
            if (track[v] != 0)
                problems.push_back(format("picduet maps only track 0 of a format 0 file, not track %d", track[v]));
    } else if (song.format == 1 || song.format == 2) {
        replies = format("%d, %d, %d, %d (track and channel for PIC channel #1, then #2)", track[0], channel[0],
                         track[1], channel[1]);
    } else {
        // With no questions there are no replies: the string stays empty, and the heading below
        // tests for that.
        problems.push_back(format("picduet asks nothing for a file of format %d: both PIC channels take every "
                                  "channel of track 0",
                                  song.format));
    }
    // What picduet ends up mapping, which is not always what the voices ask for. Only formats 1
    // and 2 ask for a track, so the others get track 0. Voices 0:3 and 0:4 of a format 0 file give
    // tracks 0, 0 and channels 3, 4.
    int mapped_track[2] = {song.format == 1 || song.format == 2 ? track[0] : 0,
                           song.format == 1 || song.format == 2 ? track[1] : 0};
    // Channel 0 means every channel, which is what both PIC channels get in a format above 2,
    // where nothing is asked.
    int mapped_channel[2] = {song.format <= 2 ? channel[0] : 0, song.format <= 2 ? channel[1] : 0};
    // Where a track number is too high for a reply, no simulation runs, and the checks of delay
    // and drift below read the default values of this struct.
    PICDUET_RUN run;
    if (mapped_track[0] > 255 || mapped_track[1] > 255)
        problems.push_back("picduet keeps the low 8 bits of a reply: it maps tracks 0 to 255 only");
    else
        run = simulate_picduet(song, maps, mapped_track, mapped_channel);
    // The step count is widened to 64 bits before it is multiplied, so that the product in
    // microseconds cannot overflow a 32-bit type.
    if (run.too_long)
        problems.push_back(format("a delay is longer than %u steps (%s s): picduet stops with \"Delta-time too long\"",
                                  MAX_DELAY, text::seconds(std::uint64_t(MAX_DELAY) * STEP_US, 3).c_str()));
    // A listing that drifts plays at another tempo as a whole: said where one would hear it.
    std::uint64_t off = run.real_us > run.listing_us ? run.real_us - run.listing_us : run.listing_us - run.real_us;
    // The share is compared in whole numbers, and a real time of zero is ruled out before the
    // division in the message. With 100 s of real time and a listing of 97 s, off is 3 s: the
    // listing is "ahead of" the real time and plays 3 % too fast. A run that was refused or
    // stopped has no complete listing to compare.
    if (run.emitted && !run.refused && !run.too_long && run.real_us > 0 &&
        off * 100 >= run.real_us * AUDIBLE_DRIFT_PERCENT)
        problems.push_back(format("by the last note its listing is %s s %s the real time, so it plays %.0f %% too %s: "
                                  "one tempo for the whole tune, and each delay cut to whole 8 ms steps on its own",
                                  seconds(off).c_str(), run.listing_us < run.real_us ? "ahead of" : "behind",
                                  100.0 * static_cast<double>(off) / static_cast<double>(run.real_us),
                                  run.listing_us < run.real_us ? "fast" : "slow"));
    // The message reads the last tempo event, so this relies on tempo_varies being true only for a
    // song that has one.
    if (tempo_varies(song, maps))
        problems.push_back(format("the tempo changes under the notes; picduet plays the whole tune at the last "
                                  "tempo it reads, %lu",
                                  static_cast<unsigned long>(song.tempos.back().tempo)));
    for (int v = 0; v < 2; v++) {
        if (voice[v].track < 0)
            continue;
        // Totals over every part that the reply reaches, as a reply of channel 0 gathers several
        // channels into one PIC channel.
        long events = 0, outside = 0;
        int most = polyphony(song, voice[v].track, voice[v].channel);
        bool drums = false;
        for (const PART_FACTS &p : parts) {
            // Channel 0 matches every channel of the track here, the drums included, because this
            // follows picduet's own reading of the reply. That differs from in_voice, where
            // channel 0 leaves the drums out.
            if (p.track != voice[v].track || (voice[v].channel && p.channel != voice[v].channel))
                continue;
            events += p.events;
            outside += p.outside;
            drums = drums || p.channel == DRUMS;
        }
        std::string who = format("voice %d", v + 1);
        // Only channel 0 brings the drums in unasked; a voice that names the drum channel was
        // chosen that way.
        if (drums && voice[v].channel == 0)
            problems.push_back(who + ": picduet's channel 0 takes the drums of track " +
                               std::to_string(voice[v].track) + " too");
        if (outside)
            problems.push_back(who + ": " + plural(outside, "note lies", "notes lie") +
                               " outside C3 to B6, and picduet drops " + (outside == 1 ? "it" : "them"));
        // Counts note events and not notes, since the limit is on the records of a list.
        if (events > static_cast<long>(MAX_RECORDS))
            problems.push_back(who + ": " + std::to_string(events) + " note events, more than the " +
                               std::to_string(MAX_RECORDS) + " a list holds: picduet refuses the file");
        if (most > 1)
            problems.push_back(who + format(": up to %d notes sound at once; picduet keeps the note that comes "
                                            "first in the file, often the bottom of a chord",
                                            most));
    }
    out += "picduet on " + file + " with these voices";
    out += replies.empty() ? ": no questions asked.\n" : ": replies " + replies + ".\n";
    if (problems.empty()) {
        out += "picduet converts them as they are.\n";
        return;
    }
    out += "It cannot convert them well:\n";
    for (const std::string &p : problems)
        out += "  - " + p + "\n";
}

// A voice and why: "track 1 channel 1 "Lead", a moving line through 92 % of the tune". Drums,
// which only a choice by hand takes, are said to be drums.
std::string voice_and_why(const SONG &song, const PART_IDS &parts, const std::string &why)
{
    // Covers a voice left silent by choice as well as a suggestion that found no part.
    if (parts.empty())
        return "none";
    std::string s = parts_name(song, parts) + (why.empty() ? "" : ", " + why);
    if (std::any_of(parts.begin(), parts.end(), [](const PART_ID &c) { return c.channel == DRUMS; }))
        s += ", drums, which picduet plays as notes of their key numbers";
    return s;
}

// How sure the suggestion of a voice is, and where it is weak, why and what to try instead.
std::string sureness(const SUGGESTION &s, int v)
{
    // The next best choice, written as the option to type, such as "--voice1 1:1,3:2". Where
    // s.next[v] is empty the text has no value after the option, so the lines below test for that
    // before they show it, or rest on a field that suggest() sets only with a next best.
    std::string option = std::string(v ? "--voice2 " : "--voice1 ") + option_value(s.next[v]);
    int near = int(std::lround(100 * s.near[v]));
    // A next best that echoes the tune is described by its delay. This comes before the line with
    // the percentage, which would make an echo look like a rival.
    if (s.doubt[v].empty() && v == 0 && s.behind)
        return format("    sure: the next best, %s, follows it %s s behind\n", option.c_str(),
                      text::seconds(s.behind, 2).c_str());
    // suggest() sets no_low where the next best is of another kind than the bass, and leaves near
    // at 0 there. Without this test first, the line below would say that it comes to 0 % of the
    // bass.
    if (s.doubt[v].empty() && v == 1 && s.no_low)
        return format("    sure: no other low line; the next best, %s, is the most melodic other line\n",
                      option.c_str());
    if (s.doubt[v].empty())
        return s.next[v].empty() ? "    sure: no other part could take it\n"
                                 : format("    sure: the next best, %s, comes to %d %% of it\n", option.c_str(), near);
    std::string line = "    not sure: " + s.doubt[v];
    // These strings must stay word for word the ones suggest() puts into doubt, or the percentage
    // silently goes missing. The other doubts, a tune with little movement or a part that enters
    // late, are not about closeness and get no figure.
    if (s.doubt[v] == "two parts are close" || s.doubt[v] == "two low parts are close")
        line += format(", the next best coming to %d %% of it", near);
    return line + (s.next[v].empty() ? "" : ": try " + option) + "\n";
}

// Voice 2 above voice 1: how often, and the octave shift that keeps it lower, if one does.
std::string crossing_line(const SONG &song, const std::vector<TEMPO_MAP> &maps, const SETTINGS &settings,
                          const ARRANGEMENT &a)
{
    // Measured on the arrangement's final pitches, so shifts and folding already count. A share
    // below CROSSING is not worth a line, and the empty string adds nothing to the report.
    double crossing = crossing_share(a.voice);
    if (a.voice[0].notes.empty() || a.voice[1].notes.empty() || crossing < CROSSING)
        return "";
    std::string line = format("Voice 2 lies above voice 1 at %d %% of its notes", int(std::lround(100 * crossing)));
    if (a.voice[1].shift > 0)
        line += format(" (shifted up %s)", plural(a.voice[1].shift, "octave", "octaves").c_str());
    // The smallest shift, of voice 2 down or else voice 1 up, by up to three octaves, that
    // keeps voice 2 below; else the one that crosses least, if it halves the crossing.
    std::string best;
    double least = crossing;
    // The distance is the outer loop and voice 2 comes first, so the order is voice 2 down one,
    // voice 1 up one, voice 2 down two, and so on. The search ends as soon as a shift brings the
    // crossing below CROSSING.
    for (int d = 1; d <= 3 && least >= CROSSING; d++)
        for (int v = 1; v >= 0 && least >= CROSSING; v--) {
            // Each trial starts from a fresh copy with both shifts fixed at what the arrangement
            // uses, so that only one voice moves. With the automatic shift left on, the trial
            // could settle on another shift than the one the hint would name.
            SETTINGS tried = settings;
            tried.fit_bytes = 0;
            tried.chip = nullptr;
            for (int w = 0; w < 2; w++) {
                tried.auto_shift[w] = false;
                tried.shift[w] = a.voice[w].shift;
            }
            tried.shift[v] += v ? -d : d;
            // The same limit of ten octaves either way that best_shift and keep_below work within.
            if (tried.shift[v] < -10 || tried.shift[v] > 10)
                continue;
            // The voices are picked anew for each trial, because notes pushed out of range can
            // fold back in: the crossing after a shift has to be measured and cannot be worked out
            // from the distance.
            VOICE voice[2] = {pick_voice(song, maps, tried.voice[0], tried, 0),
                              pick_voice(song, maps, tried.voice[1], tried, 1)};
            double c = crossing_share(voice);
            // A trial must halve the best share so far, or improve on it and fall below CROSSING.
            // From 0.40, a trial at 0.25 that is still above CROSSING is passed over, while one at
            // 0.15 is taken and becomes the share to beat.
            if (c < least / 2 || (c < least && c < CROSSING)) {
                least = c;
                best = format("--shift%d %d", v + 1, tried.shift[v]);
            }
        }
    return line + (best.empty() ? "" : format(": %s keeps it below at %d %% of them", best.c_str(),
                                              int(std::lround(100 * (1 - least))))) +
           ".\n";
}

}  // namespace

// Writes parts in the form the --voice options take, track and channel joined by a colon and parts
// by commas: "2:1,3:4". No parts give an empty string.
std::string option_value(const PART_IDS &parts)
{
    std::string s;
    for (const PART_ID &c : parts)
        s += (s.empty() ? "" : ",") + std::to_string(c.track) + ":" + std::to_string(c.channel);
    return s;
}

// Each part gets its own block, even when the parts form one voice, so that they can be told
// apart.
std::string first_notes(const SONG &song, const std::vector<TEMPO_MAP> &maps, const PART_IDS &parts)
{
    const std::size_t shown = 16;  // onsets: a few bars, enough to tell a tune from a figure
    std::string out;
    for (const PART_ID &c : parts) {
        std::vector<std::pair<std::uint64_t, int>> notes;  // start (us), pitch
        for (const NOTE &n : song.notes)
            if (takes({c}, n))
                notes.push_back({micros(map_of(maps, n.track), n.start), n.pitch});
        // Pairs sort by start and then by pitch, so notes that start at the same microsecond are
        // listed from the lowest up.
        std::stable_sort(notes.begin(), notes.end());
        out += "The first notes of " + part_name(song, c) + format(" (%zu in all):\n", notes.size());
        out += "  time s  notes\n";
        std::size_t onsets = 0;
        // The header counts lines only; i moves on in the body, past all the notes that went onto
        // the line.
        for (std::size_t i = 0; i < notes.size() && onsets < shown; onsets++) {
            // Notes that start together, as the chord rule takes them, on one line.
            std::string line = format("%8s ", text::seconds(notes[i].first, 3).c_str());
            std::size_t j = i;
            // The window is measured from the first note of the line, not from the note before, so
            // a fast run cannot chain itself into one chord. The first note always passes, so each
            // line uses up at least one note and the loop ends.
            for (; j < notes.size() && notes[j].first <= notes[i].first + CHORD_US; j++)
                line += " " + table::note_name(notes[j].second);
            out += line + "\n";
            i = j;
        }
        if (onsets < notes.size())
            out += "  ...\n";
        out += "\n";
    }
    return out;
}

// The drum channel is tested first, as its program does not name a melodic instrument. A negative
// program means that none was set.
std::string part_instrument(int channel, int program)
{
    if (channel == DRUMS)
        return "drums";
    return program < 0 ? "(no program)" : gm_name(program);
}

// Searches track by track, channels 1 to 16, for the first pair without a note event. If track 0
// has notes on channel 1 alone, the answer is 0:2. When every pair is taken it returns false and
// still sets 0:1, so the caller has numbers to show.
bool silent_reply(const SONG &song, int &track, int &channel)
{
    // Only formats 1 and 2 let a reply name a track, and a reply keeps 8 bits, hence at most 256
    // tracks. The other formats offer track 0 alone.
    int tracks = song.format == 1 || song.format == 2 ? std::min<int>(static_cast<int>(song.tracks.size()), 256) : 1;
    for (int t = 0; t < std::max(tracks, 1); t++)
        for (int c = 1; c <= 16; c++) {
            bool holds = false;
            for (const NOTE_EVENT &e : song.note_events)
                holds = holds || (e.track == t && e.channel == c);
            if (!holds) {
                track = t;
                channel = c;
                return true;
            }
        }
    track = 0;
    channel = 1;
    return false;
}

// The tests run from success to the narrowest cause, and each relies on those before it: notes
// kept, then no notes taken at all, then none inside the window. What remains is a voice with
// notes of which the limit kept none.
std::string next_step(const SONG &song, const ARRANGEMENT &a)
{
    if (a.kept[0] + a.kept[1] > 0)
        return "To write the arranged file, add -o OUT.mid to this command; to hear it first, --wav OUT.wav.";
    if (a.voice[0].taken + a.voice[1].taken == 0) {
        for (const NOTE &n : song.notes)
            if (n.channel == DRUMS)
                return format("Nothing to arrange: the file holds no notes outside the drums; to take the drums as "
                              "notes, choose them: --voice1 %d:%d.",
                              n.track, DRUMS);
        return "Nothing to arrange: the file holds no notes.";
    }
    if (a.voice[0].notes.empty() && a.voice[1].notes.empty())
        return "No note of the voices starts inside the window: choose another --from and --to.";
    return "Not even the first note fits what --fit allows: allow more.";
}

// NEVER marks a time that does not come and prints as "-" where a number would mislead.
std::string seconds(std::uint64_t us)
{
    return us >= NEVER ? "-" : text::seconds(us, 1);
}

// One line on what became of a voice's notes. The first kept[v] entries of voice.notes are the
// ones that play, and the rest were cut, so the counts below split the list at that index.
std::string voice_line(const ARRANGEMENT &a, int v)
{
    const VOICE &voice = a.voice[v];
    std::string line = format("voice %d: ", v + 1);
    if (voice.parts.empty())
        return line + "none";
    for (std::size_t i = 0; i < voice.parts.size(); i++)
        line += format("%strack %d channel %d", i ? " + " : "", voice.parts[i].track, voice.parts[i].channel);
    line += ", " + plural(static_cast<long>(a.kept[v]), "note", "notes");
    if (voice.shift)
        line += format(", shifted %s %s", voice.shift > 0 ? "up" : "down",
                       plural(std::abs(voice.shift), "octave", "octaves").c_str());
    // Any difference from the original pitch moved by the voice's shift is folding. An original 40
    // shifted down one octave should be 28; below C3 (36), it plays as 40 and counts as folded up.
    long up = 0, down = 0;
    for (std::size_t i = 0; i < a.kept[v]; i++) {
        const ANOTE &n = voice.notes[i];
        up += n.pitch > n.original + 12 * voice.shift;
        down += n.pitch < n.original + 12 * voice.shift;
    }
    if (up)
        line += ", " + std::to_string(up) + " folded up into C3 to B6";
    if (down)
        line += ", " + std::to_string(down) + " folded down into C3 to B6";
    // Every count is of the part's own notes: a kept note stands for itself and the chord
    // notes it won over, a part that gave way to another's tune drops its notes there, and the
    // cut leaves out whole chords.
    long chord_notes = 0, left_out = 0;
    // members counts all the notes of a chord, the one that plays included. A kept chord of three
    // adds 2 to the dropped chord notes; the same chord after the cut adds 3 to those left out.
    for (std::size_t i = 0; i < voice.notes.size(); i++) {
        if (i < a.kept[v])
            chord_notes += voice.notes[i].members - 1;
        else
            left_out += voice.notes[i].members;
    }
    if (chord_notes)
        line += ", " + plural(chord_notes, "chord note", "chord notes") + " dropped";
    if (voice.beside_tune)
        line += ", " + plural(voice.beside_tune, "note", "notes") + " beside another part's tune dropped";
    if (voice.outside_window)
        line += ", " + std::to_string(voice.outside_window) + " outside the window";
    if (a.bridges[v])
        line += ", " + plural(a.bridges[v], "silence", "silences") + " bridged";
    if (left_out)
        line += ", cut at " + seconds(a.cut_us) + " s (" + std::to_string(left_out) + " left out)";
    return line;
}

std::string outcome(const ARRANGEMENT &a, const SETTINGS &settings)
{
    std::string out;
    for (int v = 0; v < 2; v++)
        out += voice_line(a, v) + "\n";
    out += format("listing: %lu table bytes, %lu event lines", a.size.bytes, a.size.records);
    if (settings.chip)
        out += format("; %u of the %u words of the %s", chip_words(a.events, *settings.chip), settings.chip->words,
                      settings.chip->name);
    // The limit on a list comes first, as it can be what cut the tune even when a chip or a size
    // was asked for. Without it, a chip is named before a byte limit.
    if (a.cut)
        out += a.cut_by_list ? format(" (cut so that a list holds %u note events at most)", MAX_RECORDS)
               : settings.chip ? std::string(" (cut to fit)")
                               : format(" (cut to fit %lu table bytes)", settings.fit_bytes);
    out += "\n";
    return out;
}

// The time of an arrangement's listing, to its last event.
std::uint64_t listing_us(const ARRANGEMENT &a)
{
    // Reads the last event alone, so the events must be in order of time.
    return a.events.empty() ? 0 : a.events.back().step * STEP_US;
}

// The chips picduet-player builds for: whether the whole arranged tune fits each, and in how
// many words of program memory, counted with the store the player writes for it; for a chip
// it does not fit, how much of it --fit keeps (the same cut).
void chips_section(std::string &out, const SONG &song, const std::vector<TEMPO_MAP> &maps, const SETTINGS &settings,
                   const ARRANGEMENT &a)
{
    // Lifts the chip and byte limits and keeps everything else, such as the voices and the window,
    // so that each chip is measured against the whole arrangement.
    SETTINGS whole = settings;
    whole.chip = nullptr;
    whole.fit_bytes = 0;
    // Arranging again is needed only where a limit may have cut the tune; otherwise the
    // arrangement at hand is already the whole.
    ARRANGEMENT all = settings.chip || settings.fit_bytes ? arrange_song(song, maps, whole) : a;
    out += "On the chips, the whole tune with the store picduet-player writes:\n";
    for (int i = 0; i < chips::CHIP_COUNT; i++) {
        const chips::CHIP &chip = chips::CHIPS[i];
        store::STORE s = chip_store(all.events, chip);
        unsigned words = chips::words_needed(chip, s);
        const char *kind = s.kind == store::COMPACT ? "compact" : "raw";
        // Both tests matter: a tune cut at the length of a list may be small enough for the chip,
        // yet it is not the whole tune.
        if (words <= chip.words && !all.cut_by_list) {
            out += format("  %s: fits, %u of %u words (%s store)\n", chip.name, words, chip.words, kind);
            continue;
        }
        // Built from the settings without limits, so that this chip alone decides the cut. The
        // pointer goes into the CHIPS table, which outlives the call.
        SETTINGS fitted = whole;
        fitted.chip = &chip;
        ARRANGEMENT cut = arrange_song(song, maps, fitted);
        out += format("  %s: does not fit, %u words of %u (%s store); ", chip.name, words, chip.words, kind) +
               (cut.kept[0] + cut.kept[1] == 0
                    ? std::string("not even its first note fits\n")
                    : format("--fit %s keeps %s of %s s\n", chip.name, seconds(listing_us(cut)).c_str(),
                             seconds(listing_us(all)).c_str()));
    }
}

// Puts the sections together in reading order. settings.voice must already hold the voices to
// arrange, the suggested ones included: where chosen[v] is false, voice[v] is printed with the
// suggestion's reason beside it.
std::string report(const std::string &file, const SONG &song, const std::vector<TEMPO_MAP> &maps,
                   const SETTINGS &settings, const SUGGESTION &suggested)
{
    // Worked out once for both the table of parts and the checks of what picduet would make of the
    // file.
    std::vector<PART_FACTS> parts = song_parts(song, maps);
    const std::string name = text::printable(file);
    std::string out = format("%s: format %d, %zu %s, division %d", name.c_str(), song.format, song.tracks.size(),
                             song.tracks.size() == 1 ? "track" : "tracks", song.division);
    if (!song.song_name.empty())
        out += ", \"" + column(song.song_name, 60) + "\"";
    out += "\n\n";
    parts_table(out, song, parts, suggested);
    out += "\n";
    tempo_section(out, song, maps);
    out += "\n";

    const PART_IDS *voice = settings.voice;
    out += "Voices:\n";
    ARRANGEMENT a = arrange_song(song, maps, settings);
    for (int v = 0; v < 2; v++) {
        out += format("  voice %d: ", v + 1);
        // Only a voice left to the suggestion gets the line on how sure it is, as a choice by hand
        // needs no alternative.
        if (!settings.chosen[v]) {
            out += voice_and_why(song, voice[v], suggested.why[v]) + " (suggested)\n";
            if (!voice[v].empty())
                out += sureness(suggested, v);
            continue;
        }
        // A choice that equals the suggestion can borrow its reason. The parts are compared in
        // order, so the same parts listed the other way round count as a different choice and show
        // both.
        if (voice[v] == suggested.voice[v]) {
            out += voice_and_why(song, voice[v], suggested.why[v]) +
                   (voice[v].empty() ? " (as chosen)\n" : " (as chosen, and suggested)\n");
            continue;
        }
        out += voice_and_why(song, voice[v], "") + " (as chosen)\n";
        out += "    suggested: " + voice_and_why(song, suggested.voice[v], suggested.why[v]) + "\n";
    }
    out += "Arranged, they give:\n";
    std::string lines = outcome(a, settings);
    // Indents each line by two spaces. Every line must end in a newline, as outcome() makes sure:
    // without one, find would return npos, end + 1 would wrap to 0, and the loop would start over
    // for ever.
    for (std::size_t p = 0; p < lines.size();) {
        std::size_t end = lines.find('\n', p);
        out += "  " + lines.substr(p, end - p + 1);
        p = end + 1;
    }
    out += crossing_line(song, maps, settings, a);
    // With nothing kept there is no tune to measure against the chips, and next_step below says
    // why.
    if (a.kept[0] + a.kept[1] > 0)
        chips_section(out, song, maps, settings, a);
    out += next_step(song, a) + "\n\n";
    picduet_section(out, name, song, parts, maps, voice);
    return out;
}

}  // namespace arrange
