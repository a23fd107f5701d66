// picduet-arrange: what a MIDI file holds, and how it becomes two voices that picduet
// converts as meant. The plain data that the reader, tempo map, report, arranger and writer
// share, and their procedures, each defined in the file its comment names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "table_format.h"

namespace chips {
struct CHIP;
}
namespace store {
struct STORE;
}
namespace options {
struct COMMAND;
}

namespace table {
struct TABLE;
}

namespace arrange {

// The table's facts (table_format.h): LOW_NOTE to HIGH_NOTE, the notes picduet plays; STEP_US;
// MAX_DELAY, the longest delay in steps; MAX_RECORDS, the note events one of picduet's lists
// holds.
constexpr int DRUMS = 10;                 // the General MIDI drum channel
constexpr std::uint64_t CHORD_US = 30000; // notes starting this close together form a chord
constexpr std::uint64_t HELD_US = 100000; // a note held this long past another's start sounds over it
constexpr int OUT_DIVISION = 96;          // the arranged file: 96 ticks per quarter note
constexpr std::uint32_t OUT_TEMPO = OUT_DIVISION * STEP_US;  // 768000 us per quarter: one tick, one step
constexpr std::uint64_t NEVER = 1ull << 53;  // us; a time this late lies beyond any tune
constexpr std::uint64_t BREATH_US = 1000000; // a rest this long parts a line's phrases
constexpr std::size_t TUNE_NOTES = 8;        // a line is judged as a tune on this many notes at least

// ---- read.cpp: the MIDI file as picduet reads it, with every read bounded ----

struct NOTE {
    int track;          // chunk number behind the header, from 0, as picduet counts
    int channel;        // 1 to 16
    int pitch;
    int velocity;
    std::uint64_t start, stop;  // ticks from the start of the track
    long order;         // place in the file, for the chord rule "first"
};

struct PROGRAM {
    int track, channel;
    std::uint64_t tick;
    int program;        // 0 to 127
};

struct TEMPO_EVENT {
    int track;
    std::uint64_t tick;
    std::uint32_t tempo;  // us per quarter note
};

struct TRACK {
    bool is_track;        // an MTrk chunk; other chunks take a number and hold nothing
    std::string name;     // its first non-empty name
    long note_events[16]; // note starts and stops per channel: what picduet's list takes
};

// A note start or stop as picduet's list records it: the tick counted in 32 bits, the note
// byte unchanged.
struct NOTE_EVENT {
    int track, channel;
    std::uint32_t tick;
    bool start;
    int note;
};

// A lyric event (meta 0x05), or a text event (0x01), which karaoke files use for lyrics.
struct LYRIC {
    int track;
    std::uint64_t tick;
    bool lyric;  // meta 0x05, else a text event
};

// A time signature (meta 0x58): beats a bar, each a 1/unit note (6 and 8: 6/8).
struct METER {
    int track;
    std::uint64_t tick;
    int beats, unit;
};

struct SONG {
    int format = 0, declared = 0, division = 0;
    std::vector<TRACK> tracks;  // every chunk behind the header
    std::vector<NOTE> notes;    // in file order
    std::vector<NOTE_EVENT> note_events;  // every note start and stop, in file order
    std::vector<PROGRAM> programs;
    std::vector<TEMPO_EVENT> tempos;  // in file order: picduet uses the last one
    std::vector<LYRIC> lyrics;        // every lyric and text event but karaoke's headers
    std::vector<METER> meters;        // in file order
    std::string song_name;            // the name picduet writes into the listing
    std::size_t bytes = 0;            // the file's size
};

// Reads a whole MIDI file. On a bad file returns false with one line saying what is wrong.
bool read_song(const std::uint8_t *data, std::size_t size, SONG &song, std::string &error);

// The largest file read. The report, the arrangement and the WAV take up to 75 bytes of memory
// for each byte of the file (a file of nothing but notes, 3 bytes a note start), so a file at
// the limit is worked in about 310 MB; picduet itself reads files below 256 KiB, and a MIDI
// tune is rarely a tenth of the limit.
const std::size_t MAX_SONG = 4u << 20;

// Loads the file named input into bytes, up to MAX_SONG. False with error set to one line
// naming it: no such file, a folder, unreadable, or larger than the limit, which it gives.
bool load_song_file(const std::string &input, std::string &bytes, std::string &error);

// ---- tempo.cpp: exact times through the tempo map ----

struct SEGMENT {
    std::uint64_t tick;
    std::uint32_t tempo;
    std::uint64_t us;   // time of the segment's start: us + rem / division, exactly
    std::uint32_t rem;
};

struct TEMPO_MAP {
    std::uint32_t division = 96;
    std::vector<SEGMENT> segments;
};

// The map of the given tempo events, the default tempo 500000 in force before the first.
TEMPO_MAP tempo_map(std::uint32_t division, std::vector<TEMPO_EVENT> events);
// In a format 2 file each track has its own tempo events (one map per track); in the others
// every track's tempo events make one map (the only one).
std::vector<TEMPO_MAP> track_maps(const SONG &song);
const TEMPO_MAP &map_of(const std::vector<TEMPO_MAP> &maps, int track);
// The whole microseconds of a tick's exact time, NEVER at the most.
std::uint64_t micros(const TEMPO_MAP &map, std::uint64_t tick);
// The step nearest to a time, counted from origin (us >= origin); halves round up.
std::uint64_t nearest_step(std::uint64_t us, std::uint64_t origin);

// ---- parts.cpp: what each track and channel holds ----

struct PART_FACTS {
    int track, channel;
    long notes, outside, events;  // events: note starts and stops, as picduet's list counts
    int low, high, most, program; // program -1: none
    std::uint64_t first_us, last_us;
};

std::vector<PART_FACTS> song_parts(const SONG &song, const std::vector<TEMPO_MAP> &maps);
// Most notes that sound at once on a channel of a track, or on all of them (channel 0).
int polyphony(const SONG &song, int track, int channel);

// ---- picduet.cpp: what picduet makes of the original file ----

struct PICDUET_RUN {
    bool refused = false;         // a list overflows: picduet stops before the listing
    bool too_long = false;        // a delay over MAX_DELAY steps: picduet stops inside the listing
    unsigned long emitted = 0;    // event lines
    std::uint64_t listing_us = 0; // time of the last event line, as the listing plays it
    std::uint64_t real_us = 0;    // its real time through the tempo map
};

// picduet's lists, merge and delay scaling for this mapping (channel 0: every channel). With
// a listing, also the events of the listing picduet writes, as the listing reader decodes them
// (its events and duration, without operands or line numbers).
PICDUET_RUN simulate_picduet(const SONG &song, const std::vector<TEMPO_MAP> &maps, const int track[2],
                             const int channel[2], table::TABLE *listing = nullptr);

// ---- gm.cpp ----

// The General MIDI name of a program (0 to 127).
const char *gm_name(int program);

// ---- the parts a voice takes ----

// One part: a channel of a track; channel 0: every channel of the track but drums.
struct PART_ID {
    int track = -1;
    int channel = 0;
    bool operator==(const PART_ID &o) const { return track == o.track && channel == o.channel; }
};

// A voice takes one part or several, merged by the chord rule; none when empty.
using PART_IDS = std::vector<PART_ID>;

// ---- arrange.cpp: one note at a time per voice, in range, on the step grid ----

enum CHORDS { TOP, BOTTOM, FIRST };

struct SETTINGS {
    PART_IDS voice[2];
    bool chosen[2] = {false, false};     // given by --voice1, --voice2, else suggested
    bool auto_shift[2] = {true, true};
    int shift[2] = {0, 0};
    CHORDS chords = TOP;
    std::uint64_t from_us = 0, to_us = NEVER;
    const chips::CHIP *chip = nullptr;  // --fit CHIP
    unsigned long fit_bytes = 0;        // --fit BYTES, 0: none
};

struct ANOTE {
    int pitch, original, velocity;
    std::uint64_t start_us, stop_us;  // exact time in the original file, whole us
    long order;
    std::uint64_t start, stop;        // steps of the arranged file; stop not yet cut by the next note
    long members = 1;                 // the part's notes it stands for: itself and its chord's others
};

struct VOICE {
    PART_IDS parts;
    int shift = 0;                // octaves
    std::vector<ANOTE> notes;     // in time order, one at a time
    long taken = 0;               // notes of its parts
    long outside_window = 0, chords_dropped = 0;
    long beside_tune = 0;         // notes of a part that gave way to another's tune (give_way)
};

struct STEP_EVENT {
    std::uint64_t step;
    int voice;          // 0 or 1
    bool start;
    int pitch, velocity;
    bool bridge;        // repeats the voice's state to bridge a silence too long for a delay
};

struct TABLE_SIZE {
    unsigned long bytes = END_MARK_BYTES;  // every dt operand of the listing, the end marker included
    unsigned long records = 0;  // event lines
    unsigned long voice_events[2] = {0, 0};
};

struct ARRANGEMENT {
    VOICE voice[2];
    std::uint64_t origin_us = 0;       // the time that becomes step 0
    std::size_t kept[2] = {0, 0};      // notes of each voice before the cut
    bool cut = false;
    std::uint64_t cut_us = 0;          // start of the first note left out
    bool cut_by_list = false;          // the cut keeps a list within MAX_RECORDS
    std::vector<STEP_EVENT> events;
    TABLE_SIZE size;
    long bridges[2] = {0, 0};
};

// A part of a voice whose notes, where it plays at once with another, are below this share of
// the other's tunefulness gives way to it there.
constexpr double YIELD = 0.6;

// The notes of a voice's parts, windowed, one at a time, shifted and folded into range (in us);
// where its parts play at once, a part clearly less of a tune there than another gives way.
VOICE pick_voice(const SONG &song, const std::vector<TEMPO_MAP> &maps, const PART_IDS &parts,
                 const SETTINGS &settings, int index);
// The same of the notes of the parts, given in file order.
VOICE voice_of(const std::vector<const NOTE *> &notes, const std::vector<TEMPO_MAP> &maps, const PART_IDS &parts,
               const SETTINGS &settings, int index);
// Shifts a voice's notes by octaves and folds those still outside into C3 to B6.
void shift_voice(VOICE &v, int shift);
// True when a note belongs to one of the parts.
bool takes(const PART_IDS &parts, const NOTE &note);
// Both voices on the step grid, cut to fit, as the events of the arranged file.
ARRANGEMENT arrange_song(const SONG &song, const std::vector<TEMPO_MAP> &maps, const SETTINGS &settings);

// ---- suggest.cpp: which parts make the two voices, and each voice's octave shift ----

struct SUGGESTION {
    PART_IDS voice[2];
    std::string why[2];  // in a few words: "a moving line through 92 % of the tune"
    // How sure each choice is: the next best choice (none when there is none) and how near it
    // comes (0 to 1); where the choice is weak, why in a few words ("two parts are close").
    PART_IDS next[2];
    double near[2] = {0, 0};
    std::string doubt[2];
    std::uint64_t behind = 0;  // us: voice 1's next best follows it this late (an echo, a round)
    bool no_low = false;       // voice 2 is the bass, and its next best no other low line
};

// Voice 1 the melody, voice 2 the bass when it moves, else the most melodic other line.
SUGGESTION suggest(const SONG &song, const std::vector<TEMPO_MAP> &maps);

// The measures of a line (its notes in time order, one at a time) that tell a tune from a
// figure. repeat_share: of its intervals, the share equal to the interval a fixed number of
// notes (2 to 16) before, for the number where most are, within stretches without a rest of a
// second; chord_share: the share of its stretches of 8 notes on three pitch classes or fewer;
// rhythm_share: the share of its notes whose time from the note before differs from the time
// before that by more than 30 % and 45 ms (1 for fewer than 3 notes).
double repeat_share(const std::vector<ANOTE> &notes);
// How much a line moves as a tune does (0 to 1): by steps and small leaps (motion), times one
// less its repeats, times one less 0.8 of its chords, times 0.75 to 1 by its rhythm.
double tunefulness(const std::vector<ANOTE> &notes);
// Stretches of time, sorted and apart.
using SPANS = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
// Where a line (its notes in time order, one at a time) plays runs of notes, each within twice
// its usual time from note to note (600 ms at least) of the one before, neither held longer,
// from a breath (us) before the first to a breath after the last: where it has a tune or a
// figure, not where it holds a note alone.
SPANS runs(const std::vector<ANOTE> &notes, std::uint64_t breath);
// True when the time lies inside one of the spans.
bool inside(const SPANS &spans, std::uint64_t us);
double chord_share(const std::vector<ANOTE> &notes);
double rhythm_share(const std::vector<ANOTE> &notes);
// How late line b echoes line a (us): nearly all of b's notes that sound while a is inside a
// phrase (two in five of them at least) start a fixed delay after a note of a with the same
// pitch class; 0 when b does not echo a.
std::uint64_t echo_delay(const std::vector<ANOTE> &b, const std::vector<ANOTE> &a);
// How well syllables (times in us, sorted) fall on the notes' starts (0 to 1): the harmonic
// mean of the share of syllables on a note's start and the share of notes that start on one.
double sung_share(const std::vector<ANOTE> &notes, const std::vector<std::uint64_t> &syllables);

// The strong beats of a track, in us: the first beat of each bar and, where a bar splits into two
// equal halves of two beats or more (4/4, 6/8, 12/8), its middle, by the time signatures (4/4
// before the first; in formats 0 and 1 every track's, in format 2 the track's own), up to the
// last note, MOST_BEATS of them at most.
std::vector<std::uint64_t> strong_beats(const SONG &song, const std::vector<TEMPO_MAP> &maps, int track);
// How a line is heard on the strong beats (0 to 1): of the strong beats while it plays (inside
// its phrases), the share on which one of its notes starts, within a hand's unevenness; 0 for
// a line that plays through fewer than 8 of them.
double beat_share(const std::vector<ANOTE> &notes, const std::vector<std::uint64_t> &beats);

// The octave shift (-10 to 10) for a voice's notes: none unless a shift keeps clearly more of
// them inside C3 to B6; the few notes still outside are folded.
int best_shift(const std::vector<ANOTE> &notes);
constexpr double CROSSING = 0.1;  // voice 2 above voice 1 at this share of its notes: the two cross
// Share of voice 2's notes that start above the note voice 1 sounds then, of those that start
// while it sounds one: how much the two cross.
double crossing_share(const VOICE voice[2]);
// Voice 2 below voice 1 wherever it can: when the shifts chosen for each voice alone make them
// cross, voice 2 an octave lower or voice 1 an octave higher, if that crosses clearly less.
void keep_below(VOICE voice[2]);

// ---- fit.cpp: the listing picduet will write, and the cut that makes it fit ----

// The events of the first kept[v] notes of each voice: stops before starts, voice 1 first at
// a shared step, and silences longer than a delay bridged.
std::vector<STEP_EVENT> voice_events(const VOICE voice[2], const std::size_t kept[2], long bridges[2]);
TABLE_SIZE table_size(const std::vector<STEP_EVENT> &events);
// The store picduet-player writes for the listing of these events on the chip, and the words
// of program memory it takes there: the player's own count.
store::STORE chip_store(const std::vector<STEP_EVENT> &events, const chips::CHIP &chip);
unsigned chip_words(const std::vector<STEP_EVENT> &events, const chips::CHIP &chip);
bool fits(const std::vector<STEP_EVENT> &events, const TABLE_SIZE &size, const SETTINGS &settings, bool &by_list);
void cut_to_fit(ARRANGEMENT &a, const SETTINGS &settings);

// ---- options.cpp ----

struct OPTIONS {
    std::string input, output, wav;
    SETTINGS settings;
    PART_IDS notes;  // --notes: the parts whose first notes are shown
    bool help = false;
    bool long_wav = false;  // --long: a WAV longer than an hour asked for
};

// What an option's value is: a file's name; parts, as TRACK:CHANNEL; octaves; one of a few
// words; seconds; a chip or a number of table bytes.
enum VALUE_KIND { VALUE_FILE, VALUE_PARTS, VALUE_OCTAVES, VALUE_WORD, VALUE_SECONDS, VALUE_FIT };

// An option of picduet-arrange and the forms its value takes. The command line reads every
// value by this table, and the web page offers these forms and no others.
struct OPTION {
    const char *name;      // "--voice1"
    VALUE_KIND kind;
    bool several;          // parts: several joined by commas
    int lowest, highest;   // octaves: the whole numbers it takes
    // The words it takes: of a VALUE_WORD, each at the index of its meaning (CHORDS); of parts
    // and octaves, one word besides ("none", "auto"). nullptr after the last.
    const char *words[3];
};
extern const OPTION OPTION_TABLE[];
extern const std::size_t OPTION_COUNT;

extern const char USAGE[];
extern const options::COMMAND COMMAND;
// The options that choose and shape the voices, --voice1 to --to, in the usage's order (each
// takes a value): picduet-player's one command passes them on, and the web page offers them.
extern const char *const *const VOICE_OPTIONS;
extern const std::size_t VOICE_OPTION_COUNT;
// Reads the command line. On an error returns false with one line saying what is wrong.
bool parse_options(int argc, char **argv, OPTIONS &options, std::string &error);
// Checks the chosen voices against the file: a voice must name notes that it holds; and the
// same of the parts an option names.
bool check_voices(const SONG &song, const SETTINGS &settings, std::string &error);
bool check_parts(const SONG &song, const PART_IDS &parts, const std::string &option, std::string &error);

// ---- write.cpp ----

// The arranged file: format 0, voice 1 on MIDI channel 1, voice 2 on channel 2.
std::string midi_bytes(const std::vector<STEP_EVENT> &events, const std::string &name);

// ---- report.cpp ----

std::string seconds(std::uint64_t us);  // "61.3"
// A listing whose time by the last note is this far off the real time plays at a tempo one
// hears as another: tempo differences below about 3 % pass unnoticed.
const unsigned AUDIBLE_DRIFT_PERCENT = 3;
// A track and channel (1 to 16) that hold no note, within the tracks picduet's questions
// offer: the replies that leave a PIC channel silent. False (with track 0, channel 1) when
// every one holds notes.
bool silent_reply(const SONG &song, int &track, int &channel);
// The report's line after the arrangement: how to write it, or why there is nothing to write.
std::string next_step(const SONG &song, const ARRANGEMENT &a);
// The report; the parts table marks the suggested voices, and the voices say why and how sure
// the suggestion is.
std::string report(const std::string &file, const SONG &song, const std::vector<TEMPO_MAP> &maps,
                   const SETTINGS &settings, const SUGGESTION &suggested);
// The first notes of each part (--notes), with their times.
std::string first_notes(const SONG &song, const std::vector<TEMPO_MAP> &maps, const PART_IDS &parts);
// A voice's parts as an option takes them: "2:1,3:4".
std::string option_value(const PART_IDS &parts);
// What arranging did to each voice, and the replies for picduet.
std::string outcome(const ARRANGEMENT &a, const SETTINGS &settings);
std::string voice_line(const ARRANGEMENT &a, int v);
// What the report's instrument column says of a part: its program's name, or drums.
std::string part_instrument(int channel, int program);

// ---- cli.cpp: the whole command, as main runs it; each call starts afresh ----

// Reads the MIDI file as picduet-arrange does, up to 64 MiB; false with its one-line message,
// which names the file.
bool load_song(const std::string &input, SONG &song, std::string &error);
// Why an arrangement keeps no note at all, in one line: what to do instead.
std::string nothing_kept(const SONG &song, const ARRANGEMENT &a);

}  // namespace arrange

int arrange_main(int argc, char **argv);
