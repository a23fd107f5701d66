// picduet-arrange finds the melody and the bass: a table of songs, one for each way a rule goes
// wrong and each kind of part, the labelled families held to their figures, the measures of a
// line on cases of their own, the lyrics as read, the octave shift, voices of several parts,
// and --wav against picduet-preview's WAV of the same listing.
#include <filesystem>
#include <functional>

#include "arrange.h"
#include "arrange_support.h"
#include "melody.h"
#include "support.h"
#include "table.h"

namespace {

using songs::RECIPE;

// The kind of the song's part that a voice takes ("" for a voice of no part or of several).
std::string kind_of(const songs::SONG &s, const arrange::PART_IDS &voice)
{
    if (voice.size() != 1)
        return "";
    for (const songs::PART &p : s.parts)
        if (p.track == voice[0].track && p.channel == voice[0].channel)
            return p.kind;
    return "";
}

bool same_parts(const arrange::PART_IDS &a, const arrange::PART_IDS &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (a[i].track != b[i].track || a[i].channel != b[i].channel)
            return false;
    return true;
}

std::string parts_text(const arrange::PART_IDS &parts)
{
    std::string out;
    for (const arrange::PART_ID &c : parts)
        out += (out.empty() ? "" : ",") + std::to_string(c.track) + ":" + std::to_string(c.channel);
    return out.empty() ? "none" : out;
}

// What a usage error prints on standard error.
std::string usage_error(const std::string &why)
{
    return "picduet-arrange: " + why + "\n" + arrange::USAGE + "\n";
}

std::string described(const songs::SONG &s)
{
    std::string out;
    for (const songs::PART &p : s.parts)
        out += " " + std::to_string(p.track) + ":" + std::to_string(p.channel) + "=" + p.kind + " \"" + p.name + "\"";
    return out;
}

// A plain song of a meter, tempo, division and format that the seed picks, tracks in any
// order; each case of the table adds what it is about.
RECIPE plain(unsigned seed)
{
    std::mt19937 rng(seed);
    RECIPE r;
    r.family = "case";
    r.meter = songs::detail::pick(rng, std::vector<int>{4, 4, 3, 6});
    r.bpm = songs::detail::between(rng, 80, 150);
    r.division = songs::detail::pick(rng, std::vector<int>{96, 120, 192, 384, 480});
    r.format = seed % 4 == 0 ? 0 : 1;
    r.form = "AABA";
    r.intro = int(seed % 3);
    r.shuffle = true;
    return r;
}

}  // namespace

// For each way a rule goes wrong and each kind of part, a song that has it. Voice 1 must be the
// melody's parts, hold nearly all of the melody and little else; voice 2 what the case says,
// holding nearly all of a bass line and below voice 1; the drums never.
TEST(ArrangeMelody, EachKindOfPartAndEachPitfall)
{
    struct CASE {
        const char *name;
        std::function<void(RECIPE &)> add;
        std::function<bool(const std::string &)> voice2;  // the kind of part voice 2 may take
        const char *wanted;                                // says what voice 2 should be
    };
    auto kind = [](const char *k) { return [k](const std::string &v) { return v == k; }; };
    auto bass = [](const std::string &v) { return v == "bass" || v == "walking" || v == "octave-bass"; };
    auto any = [](const std::string &) { return true; };
    const CASE cases[] = {
        {"a melody played with chords beside a single-note bass",
         [](RECIPE &r) { r.melody_chords = true, r.others = {"bass"}; }, kind("bass"), "the bass"},
        {"a descant of a dozen long notes above the tune",
         [](RECIPE &r) { r.others = {"descant", "block", "bass"}; }, kind("bass"), "the bass"},
        {"a string pad of one note a bar, high", [](RECIPE &r) { r.others = {"pad-high", "walking"}; },
         kind("walking"), "the bass"},
        {"a high part of 28 notes heard only from 58 % to 78 % of the tune",
         [](RECIPE &r) { r.others = {"high-part", "strum", "bass"}; }, kind("bass"), "the bass"},
        {"an Alberti bass", [](RECIPE &r) { r.others = {"alberti"}; }, kind("alberti"), "the Alberti figure"},
        {"an ostinato", [](RECIPE &r) { r.others = {"ostinato", "bass"}; }, kind("bass"), "the bass"},
        {"arpeggios above the tune", [](RECIPE &r) { r.others = {"arpeggio-high", "octave-bass"}; },
         kind("octave-bass"), "the bass"},
        {"a riff", [](RECIPE &r) { r.busy = true, r.others = {"riff", "bass", "drums"}; }, kind("bass"), "the bass"},
        {"a counter-line", [](RECIPE &r) { r.others = {"counter", "strum", "walking"}; }, kind("walking"),
         "the bass"},
        {"a counter-line and no bass", [](RECIPE &r) { r.others = {"counter", "strum"}; }, kind("counter"),
         "the counter-line"},
        {"the melody handed from one part to another half way",
         [](RECIPE &r) { r.handoff = 2, r.others = {"block", "bass"}; }, bass, "the bass"},
        {"a lead that changes instruments between verses",
         [](RECIPE &r) { r.handoff = 3, r.handoff_alternate = true, r.others = {"strum", "bass"}; }, bass,
         "the bass"},
        {"names that mislead: the melody named Bass, the others Melody",
         [](RECIPE &r) { r.names_mislead = true, r.others = {"strum", "bass", "drums"}; }, kind("bass"), "the bass"},
        {"a pedal bass, one note throughout, and a counter-line",
         [](RECIPE &r) { r.others = {"pedal", "counter", "block"}; }, kind("counter"), "the counter-line"},
        {"the tune doubled an octave lower",
         [](RECIPE &r) { r.others = {"doubling", "strum", "bass"}; }, kind("bass"), "the bass"},
        {"the tune doubled and no bass", [](RECIPE &r) { r.others = {"doubling", "counter", "pad"}; },
         kind("counter"), "the counter-line, not the doubling"},
        {"an echo of the tune an eighth later",
         [](RECIPE &r) { r.busy = true, r.others = {"echo", "octave-bass", "drums"}; }, kind("octave-bass"),
         "the bass"},
        {"an echo of the tune and no bass", [](RECIPE &r) { r.busy = true, r.others = {"echo", "counter"}; },
         kind("counter"), "the counter-line, not the echo"},
        {"a harmony in the tune's rhythm", [](RECIPE &r) { r.others = {"harmony", "walking"}; }, kind("walking"),
         "the bass"},
        {"an obbligato above the tune", [](RECIPE &r) { r.others = {"obbligato", "block", "bass"}; }, kind("bass"),
         "the bass"},
        {"a low tune under a high tremolo",
         [](RECIPE &r) { r.melody_low = 50, r.others = {"tremolo", "walking"}; }, kind("walking"), "the bass"},
        {"drums, and only a bass beside the tune", [](RECIPE &r) { r.others = {"drums", "bass"}; }, kind("bass"),
         "the bass"},
        {"played by hand: uneven timing and tempo changes",
         [](RECIPE &r) { r.humanize = true, r.tempo_changes = true, r.others = {"strum", "bass", "counter"}; },
         kind("bass"), "the bass"},
        {"a score's accompaniment in one track: the bass on the beat, the chord after it on a channel beside",
         [](RECIPE &r) {
             r.one_track_accomp = true, r.melody_low = 57, r.bass_low = 43, r.others = {"offbeat-chords", "beat-bass"};
         },
         kind("beat-bass"), "the bass, not the chord channel"},
        {"lyric events on a tenor's tune under a descant that moves",
         [](RECIPE &r) { r.lyrics = 1, r.melody_low = 50, r.others = {"obbligato", "block", "bass"}; }, kind("bass"),
         "the bass"},
        {"a karaoke file's text events on the tune, in a track of their own",
         [](RECIPE &r) { r.lyrics = 2, r.melody_low = 52, r.others = {"obbligato", "strum", "walking"}; },
         kind("walking"), "the bass"},
        {"a cello's tune under arpeggios and a tremolo",
         [](RECIPE &r) { r.melody_low = 48, r.bass_low = 28, r.others = {"arpeggio-high", "tremolo", "bass"}; },
         kind("bass"), "the bass"},
        {"the tune entering after two sections of its accompaniment's figure",
         [](RECIPE &r) { r.late = 2, r.form = "AABBAB", r.others = {"arpeggio", "walking"}; }, kind("walking"),
         "the bass"},
        {"two leads in turn every two bars, each holding a note under the other's turn",
         [](RECIPE &r) { r.handoff = 2, r.turn_bars = 2, r.turn_fills = true, r.others = {"strum", "bass"}; }, bass,
         "the bass"},
        {"the tune taken over from a part that goes on with an Alberti figure under it",
         [](RECIPE &r) {
             r.handoff = 2, r.late_figure = "alberti", r.form = "AABBAB", r.others = {"block", "bass"};
         },
         kind("bass"), "the bass"},
        {"the tune taken over from a part that goes on with arpeggios reaching above it",
         [](RECIPE &r) {
             r.handoff = 2, r.late_figure = "arpeggio", r.form = "ABABAB", r.others = {"pad", "walking"};
         },
         kind("walking"), "the bass"},
        {"a score's bass on the strong beats beside its chord channel after them, a counter-line going lower",
         [](RECIPE &r) {
             r.meter = r.meter == 3 ? 4 : r.meter;  // in 3/4 a counter-line is heard on each strong beat too
             r.time_signature = 1, r.one_track_accomp = true, r.melody_low = 58, r.bass_low = 40;
             r.others = {"offbeat-chords", "beat-bass", "counter"};
         },
         kind("beat-bass"), "the bass on the strong beats, not the counter-line"},
        {"the tune handed from a busy part to one that plays it plainly",
         [](RECIPE &r) { r.handoff = 2, r.second_plain = true, r.others = {"block", "bass"}; }, bass, "the bass"},
        {"a bass that doubles the tune in one section, and fills above it",
         [](RECIPE &r) { r.form = "AABA", r.others = {"unison-bass", "fills", "block"}; }, kind("unison-bass"),
         "the bass, not the fills"},
        {"a low tune over a bass written below the range",
         [](RECIPE &r) { r.melody_low = 50, r.bass_low = 26, r.others = {"strum", "bass"}; }, kind("bass"),
         "the bass, below the tune"},
        {"the tune alone", [](RECIPE &r) { r.others = {}; }, any, "none"},
    };
    for (const CASE &c : cases)
        for (unsigned seed = 1; seed <= 6; seed++) {
            RECIPE r = plain(seed);
            c.add(r);
            songs::SONG s = songs::compose(r, seed * 7919);
            arrange::SONG song = melody::read(s);
            arrange::SUGGESTION g = arrange::suggest(song, arrange::track_maps(song));
            std::string where = std::string(c.name) + ", seed " + std::to_string(seed) + ":" + described(s) +
                                "\n  voice 1 " + parts_text(g.voice[0]) + " (" + g.why[0] + "), voice 2 " +
                                parts_text(g.voice[1]) + " (" + g.why[1] + ")";
            EXPECT_TRUE(same_parts(g.voice[0], melody::melody_parts(s))) << where;
            arrange::ARRANGEMENT a = melody::arranged(song, g.voice[0], g.voice[1]);
            melody::SHARES sh = melody::shares(s, song, a);
            EXPECT_GE(sh.recall(), 0.93) << where;
            EXPECT_GE(sh.precision(), 0.9) << where;
            std::string second = kind_of(s, g.voice[1]);
            if (r.others.empty())
                EXPECT_TRUE(g.voice[1].empty()) << where;
            else
                EXPECT_TRUE(c.voice2(second)) << where << "\n  voice 2 should be " << c.wanted;
            if (sh.bass) {
                EXPECT_GE(sh.bass_share(), 0.9) << where;
            }
            EXPECT_LT(arrange::crossing_share(a.voice), 0.1) << where << "\n  voice 2 crosses voice 1";
            for (const arrange::PART_IDS &v : g.voice)
                for (const arrange::PART_ID &p : v)
                    EXPECT_NE(p.channel, arrange::DRUMS) << where;
        }
}

// Over each family of labelled songs, voice 1 holds the melody and voice 2 the bass line as
// well as the suggestion does on these seeds, less half a point: a change that costs a point
// on a family fails here (one that gains updates the figures on purpose).
TEST(ArrangeMelody, TheFamiliesKeepTheirFigures)
{
    struct FAMILY {
        const char *name;
        std::function<songs::SONG(unsigned)> make;
        int songs;
        double recall, precision, bass;  // as measured on seeds 1 to songs
    };
    const FAMILY families[] = {
        {"folk", songs::folk, 100, 0.9989, 0.9537, 1.0000},
        {"game", songs::game, 100, 0.9806, 0.9815, 0.9876},
        {"mislead", songs::mislead, 100, 0.9912, 0.9914, 0.9802},
        {"score", songs::score, 60, 0.9999, 1.0000, 0.9851},
        {"lyrics", songs::lyrics, 60, 0.9999, 1.0000, 0.9862},
        {"inner", songs::inner, 60, 0.9992, 1.0000, 1.0000},
        {"late", songs::late, 60, 0.9987, 0.9862, 1.0000},
        {"turns", songs::turns, 60, 0.9999, 1.0000, 1.0000},
        {"crossing", songs::crossing, 60, 0.9985, 0.9838, 1.0000},
        {"long", songs::long_game, 6, 1.0000, 1.0000, 1.0000},
    };
    const double margin = 0.005;
    for (const FAMILY &f : families) {
        double recall = 0, precision = 0, bass = 0;
        int with_bass = 0;
        for (unsigned seed = 1; seed <= unsigned(f.songs); seed++) {
            songs::SONG s = f.make(seed);
            arrange::SONG song = melody::read(s);
            arrange::SUGGESTION g = arrange::suggest(song, arrange::track_maps(song));
            melody::SHARES sh = melody::shares(s, song, melody::arranged(song, g.voice[0], g.voice[1]));
            recall += sh.recall();
            precision += sh.precision();
            if (sh.bass) {
                bass += sh.bass_share();
                with_bass++;
            }
        }
        EXPECT_GE(recall / f.songs, f.recall - margin) << f.name;
        EXPECT_GE(precision / f.songs, f.precision - margin) << f.name;
        ASSERT_GT(with_bass, 0) << f.name;
        EXPECT_GE(bass / with_bass, f.bass - margin) << f.name;
    }
}

namespace {

// A line of notes from pitches, one every step_ms, each held for most of its step; a pitch of
// -1 is a rest of one step.
std::vector<arrange::ANOTE> line_of(const std::vector<int> &pitches, std::uint64_t step_ms = 250)
{
    std::vector<arrange::ANOTE> out;
    for (std::size_t i = 0; i < pitches.size(); i++) {
        if (pitches[i] < 0)
            continue;
        arrange::ANOTE n{};
        n.pitch = n.original = pitches[i];
        n.start_us = i * step_ms * 1000;
        n.stop_us = n.start_us + step_ms * 900;
        out.push_back(n);
    }
    return out;
}

std::vector<int> repeated(const std::vector<int> &cell, int times)
{
    std::vector<int> out;
    for (int i = 0; i < times; i++)
        out.insert(out.end(), cell.begin(), cell.end());
    return out;
}

}  // namespace

// The measures that tell a tune from a figure, each on cases of its own.
TEST(ArrangeMelody, TheMeasuresOfALine)
{
    const std::vector<int> phrase = {60, 62, 64, 65, 67, 65, 64, 60, 62, 59, 60};  // a tune's phrase
    // repeat_share: a figure comes round again and again; a phrase played twice, or played
    // again after each rest, is not repeated as a figure is.
    EXPECT_DOUBLE_EQ(arrange::repeat_share(line_of(repeated({48, 55, 52, 55}, 8))), 1.0);  // Alberti
    EXPECT_LT(arrange::repeat_share(line_of(phrase)), 0.3);
    EXPECT_LT(arrange::repeat_share(line_of(repeated(phrase, 2))), 0.5);
    EXPECT_GT(arrange::repeat_share(line_of(repeated(phrase, 3))), 0.9);
    std::vector<int> apart;
    for (int i = 0; i < 3; i++) {
        apart.insert(apart.end(), phrase.begin(), phrase.end());
        apart.insert(apart.end(), {-1, -1, -1, -1, -1});  // a rest of 1.25 s
    }
    EXPECT_LT(arrange::repeat_share(line_of(apart)), 0.3);
    EXPECT_DOUBLE_EQ(arrange::repeat_share(line_of({60, 62})), 0.0);

    // chord_share: stretches of 8 notes on three pitch classes or fewer.
    EXPECT_DOUBLE_EQ(arrange::chord_share(line_of(repeated({60, 64, 67, 72}, 4))), 1.0);
    EXPECT_DOUBLE_EQ(arrange::chord_share(line_of({60, 62, 64, 65, 67, 69, 71, 72, 74})), 0.0);
    EXPECT_DOUBLE_EQ(arrange::chord_share(line_of({60, 64, 67})), 0.0);  // fewer than 8 notes
    // Eight notes on C, E, G, then one on A: of the two stretches, the first spells the chord.
    EXPECT_DOUBLE_EQ(arrange::chord_share(line_of({60, 64, 67, 64, 60, 67, 64, 60, 69})), 0.5);

    // rhythm_share: even notes do not change; long and short in turn do; a hand's unevenness
    // of a few milliseconds is no change.
    EXPECT_DOUBLE_EQ(arrange::rhythm_share(line_of(repeated({60, 62}, 8))), 0.0);
    std::vector<arrange::ANOTE> dotted = line_of(repeated({60, 62}, 8));
    for (std::size_t i = 0; i < dotted.size(); i++)
        dotted[i].start_us = i / 2 * 500000 + (i % 2) * 375000;
    EXPECT_DOUBLE_EQ(arrange::rhythm_share(dotted), 1.0);
    std::vector<arrange::ANOTE> uneven = line_of(repeated({60, 62}, 8));
    for (std::size_t i = 0; i < uneven.size(); i++)
        uneven[i].start_us += (i % 2) * 30000;
    EXPECT_DOUBLE_EQ(arrange::rhythm_share(uneven), 0.0);
    EXPECT_DOUBLE_EQ(arrange::rhythm_share(line_of({60, 62})), 1.0);

    // echo_delay: the same notes a fixed time later, while the leader still plays; not another
    // pitch class, not a part that only takes up the tune after it, not a line ahead of it.
    std::vector<arrange::ANOTE> leader = line_of(repeated(phrase, 3));
    auto later = [&](std::uint64_t us, int transpose) {
        std::vector<arrange::ANOTE> out = leader;
        for (arrange::ANOTE &n : out) {
            n.start_us += us, n.stop_us += us;
            n.original += transpose, n.pitch += transpose;
        }
        return out;
    };
    std::uint64_t eighth = arrange::echo_delay(later(125000, 0), leader);
    EXPECT_GE(eighth, 115000u);
    EXPECT_LE(eighth, 135000u);
    std::uint64_t round = arrange::echo_delay(later(2000000, -12), leader);  // an octave lower, 2 s on
    EXPECT_GE(round, 1990000u);
    EXPECT_LE(round, 2010000u);
    EXPECT_EQ(arrange::echo_delay(later(125000, 4), leader), 0u);    // a third above: a harmony
    EXPECT_EQ(arrange::echo_delay(later(40000000, 0), leader), 0u);  // after the leader ends
    EXPECT_EQ(arrange::echo_delay(leader, later(125000, 0)), 0u);    // the leader echoes nothing

    // sung_share: syllables on every note, on every other note, on none.
    std::vector<arrange::ANOTE> tune = line_of(repeated(phrase, 2));
    std::vector<std::uint64_t> every, half, off;
    for (std::size_t i = 0; i < tune.size(); i++) {
        every.push_back(tune[i].start_us + 20000);  // close enough to be sung on it
        if (i % 2 == 0)
            half.push_back(tune[i].start_us);
        off.push_back(tune[i].start_us + 125000);
    }
    EXPECT_DOUBLE_EQ(arrange::sung_share(tune, every), 1.0);
    EXPECT_NEAR(arrange::sung_share(tune, half), 2 * 1.0 * 0.5 / 1.5, 0.03);  // all syllables sung, half the notes
    EXPECT_DOUBLE_EQ(arrange::sung_share(tune, off), 0.0);
    EXPECT_DOUBLE_EQ(arrange::sung_share(tune, {}), 0.0);
}

// The strong beats by the time signatures (4/4 without one, each track's own in format 2), and
// how a line is heard on them: a bass on every strong beat, a line that holds its notes across
// the half bar on half of them, a line through fewer than eight of them not at all.
TEST(ArrangeMelody, TheStrongBeatsAndALineHeardOnThem)
{
    auto meter = [](std::uint32_t tick, int beats, int power) {
        return bands::TEXT{tick, 0x58, std::string{char(beats), char(power), 24, 8}};
    };
    PART notes{1, -1, {{0, 96, 60}, {4000, 96, 62}}};  // a quarter note is 500 ms, 96 ticks
    struct CASE {
        const char *name;
        Bytes file;
        int track;
        std::vector<std::uint64_t> first;  // the first strong beats, in ms
    };
    const CASE cases[] = {
        {"no time signature: 4/4, its first beat and its third",
         smf::cat({smf::header(1, 1, 96), bands::track_of("", {notes})}), 0, {0, 1000, 2000, 3000}},
        {"3/4, then 6/8: the first beat, then the first and the fourth eighth",
         smf::cat({smf::header(1, 2, 96), bands::track_of("", {}, {}, {meter(0, 3, 2), meter(576, 6, 3)}),
                   bands::track_of("", {notes})}),
         1, {0, 1500, 3000, 3750, 4500, 5250}},
        {"2/4 and 12/8",
         smf::cat({smf::header(1, 1, 96), bands::track_of("", {notes}, {}, {meter(0, 2, 2), meter(384, 12, 3)})}), 0,
         {0, 1000, 2000, 3500, 5000}},
        {"format 2: the track's own, not another's",
         smf::cat({smf::header(2, 2, 96), bands::track_of("", {}, {}, {meter(0, 3, 2)}), bands::track_of("", {notes})}),
         1, {0, 1000, 2000, 3000}},
    };
    for (const CASE &c : cases) {
        arrange::SONG song = song_of(c.file);
        std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
        std::vector<std::uint64_t> beats = arrange::strong_beats(song, maps, c.track);
        ASSERT_GE(beats.size(), c.first.size()) << c.name;
        for (std::size_t i = 0; i < c.first.size(); i++)
            EXPECT_EQ(beats[i], 1000 * c.first[i]) << c.name << ", beat " << i;
        std::uint64_t last = arrange::micros(arrange::map_of(maps, c.track), 4096);
        EXPECT_LE(beats.back(), last) << c.name << ": up to the last note";
        EXPECT_GT(beats.back() + 3000000, last) << c.name << ": up to the last note";
    }
    // In 4/4 at 120 bpm, strong beats every second.
    std::vector<std::uint64_t> strong;
    for (std::uint64_t s = 0; s < 20; s++)
        strong.push_back(s * 1000000);
    EXPECT_DOUBLE_EQ(arrange::beat_share(line_of(repeated({36, 43, 48, 43}, 10), 500), strong), 1.0);
    std::vector<arrange::ANOTE> held = line_of(repeated({48, 50}, 10), 500);  // a dotted half and a quarter a bar
    for (std::size_t i = 0; i < held.size(); i++) {
        held[i].start_us = i / 2 * 2000000 + (i % 2) * 1500000;
        held[i].stop_us = held[i].start_us + (i % 2 ? 450000 : 1450000);
    }
    EXPECT_DOUBLE_EQ(arrange::beat_share(held, strong), 0.5);
    std::vector<arrange::ANOTE> late = line_of(repeated({36, 43, 48, 43}, 10), 500);
    for (arrange::ANOTE &n : late)
        n.start_us += 60000;  // later than a hand's unevenness
    EXPECT_DOUBLE_EQ(arrange::beat_share(late, strong), 0.0);
    EXPECT_DOUBLE_EQ(arrange::beat_share(line_of({36, 43, 48, 43, 36, 43, 48, 43}, 500), strong), 0.0);
}

// A song's lyrics and time signatures as the reader finds them: lyric events and text events,
// not a karaoke file's headers; a time signature of beats and the power of two of their unit.
TEST(ArrangeMelody, TheReaderKeepsTheLyrics)
{
    std::vector<bands::TEXT> texts = {{0, 0x01, "@KMIDI KARAOKE FILE"}, {0, 0x01, "@TTitle"}, {96, 0x01, "/Twin"},
                                      {192, 0x01, "kle "}, {288, 0x05, "star"}};
    Bytes file = smf::cat({smf::header(1, 2, 96), bands::track_of("Tune", {{1, 0, {{96, 90, 60}, {192, 90, 62}}}}),
                           bands::track_of("Words", {}, {}, texts)});
    arrange::SONG song = song_of(file);
    ASSERT_EQ(song.lyrics.size(), 3u);
    EXPECT_EQ(song.lyrics[0].track, 1);
    EXPECT_EQ(song.lyrics[0].tick, 96u);
    EXPECT_FALSE(song.lyrics[0].lyric);
    EXPECT_EQ(song.lyrics[2].tick, 288u);
    EXPECT_TRUE(song.lyrics[2].lyric);
    EXPECT_TRUE(song.meters.empty());
    // 6/8 at tick 0 and 3/4 later; one of no beats and one of a unit finer than 1/64 are none.
    std::vector<bands::TEXT> meters = {{0, 0x58, std::string{6, 3, 36, 8}},
                                       {576, 0x58, std::string{3, 2, 24, 8}},
                                       {600, 0x58, std::string{0, 2, 24, 8}},
                                       {700, 0x58, std::string{4, 7, 24, 8}}};
    song = song_of(smf::cat({smf::header(1, 2, 96), bands::track_of("", {}, {}, meters),
                             bands::track_of("Tune", {{1, 0, {{96, 90, 60}}}})}));
    ASSERT_EQ(song.meters.size(), 2u);
    EXPECT_EQ(song.meters[0].track, 0);
    EXPECT_EQ(song.meters[0].beats, 6);
    EXPECT_EQ(song.meters[0].unit, 8);
    EXPECT_EQ(song.meters[1].tick, 576u);
    EXPECT_EQ(song.meters[1].beats, 3);
    EXPECT_EQ(song.meters[1].unit, 4);
}

// The measure itself: a voice of the melody's own part holds it all; a voice of another part
// holds none of it; the skyline of every part holds the melody and much besides (a format 0
// file's one track, channel 0: one part, whose chords keep their top note).
TEST(ArrangeMelody, TheMeasureCountsNotesOnTheirStepAndPitchClass)
{
    RECIPE r = plain(3);
    r.format = 0;
    r.others = {"bass", "block"};
    songs::SONG s = songs::compose(r, 11);
    arrange::SONG song = melody::read(s);
    arrange::PART_IDS tune = melody::melody_parts(s), bass, all = {{0, 0}};
    for (const songs::PART &p : s.parts)
        if (p.kind == "bass")
            bass.push_back({p.track, p.channel});
    melody::SHARES own = melody::shares(s, song, melody::arranged(song, tune, {}));
    EXPECT_EQ(own.played, own.melody);
    EXPECT_EQ(own.right, own.voice);
    EXPECT_GT(own.melody, 50);
    melody::SHARES other = melody::shares(s, song, melody::arranged(song, bass, {}));
    EXPECT_LT(other.recall(), 0.3);
    EXPECT_LT(other.precision(), 0.3);
    // Shifted by two octaves, the melody is still played: pitch classes match.
    arrange::SETTINGS settings;
    settings.voice[0] = tune;
    settings.auto_shift[0] = false;
    settings.shift[0] = -2;
    melody::SHARES low = melody::shares(s, song, arrange::arrange_song(song, arrange::track_maps(song), settings));
    EXPECT_EQ(low.played, low.melody);
    melody::SHARES top = melody::shares(s, song, melody::arranged(song, all, {}));
    EXPECT_GT(top.recall(), 0.8);
    EXPECT_LT(top.precision(), 0.95);
}

// A voice moves by octaves only when that keeps clearly more of it in range (a tenth of its
// notes more than the smaller shift); the few notes still outside are folded.
TEST(ArrangeMelody, AShiftOnlyForClearlyMoreInRange)
{
    struct CASE {
        const char *name;
        int notes, low, high;  // notes spread evenly from low to high
        int above;             // of them, notes moved just above B6
        int shift;
    };
    const CASE cases[] = {
        {"a long melody with one note above the range", 8587, 60, 80, 1, 0},
        {"a melody with a few notes above", 200, 62, 81, 15, 0},
        {"a melody with a tenth of its notes above", 200, 62, 81, 20, -1},
        {"a bass partly below C3", 150, 28, 45, 0, 1},
        {"a descant entirely above", 12, 86, 98, 0, -2},
        {"a voice in range", 100, 40, 80, 0, 0},
    };
    for (const CASE &c : cases) {
        std::vector<arrange::ANOTE> notes;
        for (int i = 0; i < c.notes; i++) {
            arrange::ANOTE n{};
            n.original = i < c.above ? 84 + i % 5 : c.low + (c.high - c.low) * i / std::max(1, c.notes - 1);
            notes.push_back(n);
        }
        EXPECT_EQ(arrange::best_shift(notes), c.shift) << c.name;
    }
}

// --voice1 T:C,T:C,... joins parts into one voice by the chord rule; the report says that
// picduet takes such a voice only from the arranged file, and marks the suggested parts.
TEST(ArrangeMelody, AVoiceOfSeveralParts)
{
    std::string dir = temp_dir();
    RECIPE r = plain(5);
    r.format = 1;
    r.handoff = 2;
    r.others = {"strum", "bass"};
    songs::SONG s = songs::compose(r, 5);
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", s.file));
    arrange::PART_IDS tune = melody::melody_parts(s);
    ASSERT_EQ(tune.size(), 2u);
    std::string list = parts_text(tune);

    RESULT report = run_arrange(dir, {"song.mid"});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("voice 1: track " + std::to_string(tune[0].track) + " channel " +
                              std::to_string(tune[0].channel)),
              std::string::npos)
        << report.out;
    EXPECT_NE(report.out.find(", the tune as it passes between 2 parts, through "), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("picduet on song.mid cannot take these voices: voice 1 joins 2 parts, and picduet "
                              "takes one track and channel for a PIC channel.\n"
                              "picduet on the arranged file (-o OUT.mid): empty replies to both questions (MIDI "
                              "channels 1 and 2 of track 0).\n"),
              std::string::npos)
        << report.out;
    // Both melody parts, and only they, are marked as voice 1 in the table.
    std::size_t marked = 0;
    for (std::size_t at = 0; (at = report.out.find("  voice 1\n", at)) != std::string::npos; at++)
        marked++;
    EXPECT_EQ(marked, 2u) << report.out;

    // Chosen by hand, the same two parts arrange into one voice that picduet converts.
    RESULT arranged = run_arrange(dir, {"song.mid", "-o", "duet.mid", "--voice1", list, "--voice2", "none"});
    ASSERT_EQ(arranged.status, 0) << arranged.out << arranged.err;
    EXPECT_NE(arranged.out.find("voice 1: track " + std::to_string(tune[0].track) + " channel " +
                                std::to_string(tune[0].channel) + " + track " + std::to_string(tune[1].track) +
                                " channel " + std::to_string(tune[1].channel) + ", "),
              std::string::npos)
        << arranged.out;
    std::string out;
    ASSERT_EQ(run_picduet(dir, "duet\n\n\nduet\n", out), 0) << out;
    table::TABLE listing;
    std::string error;
    ASSERT_TRUE(table::read_table(file_text(dir + "/duet.asm"), listing, error)) << error;
    arrange::SONG song = melody::read(s);
    arrange::ARRANGEMENT a = melody::arranged(song, tune, {});
    std::vector<int> heard, wanted;
    for (const table::EVENT &e : listing.events)
        if (e.channel == 1 && e.note >= 0)
            heard.push_back(e.note);
    for (std::size_t i = 0; i < a.kept[0]; i++)
        wanted.push_back(a.voice[0].notes[i].pitch);
    EXPECT_EQ(heard, wanted);
    melody::SHARES sh = melody::shares(s, song, a);
    EXPECT_EQ(sh.played, sh.melody);

    // The report of a chosen voice says what the suggestion would have been.
    RESULT chosen = run_arrange(dir, {"song.mid", "--voice1", parts_text({tune[0]})});
    EXPECT_NE(chosen.out.find(" (as chosen)\n    suggested: track "), std::string::npos) << chosen.out;

    // A list must be parts, each of them holding notes.
    const std::pair<std::string, std::string> bad[] = {
        {"1:1,", "--voice1 takes TRACK:CHANNEL, or several joined by commas (channel 1 to 16, or 0 for every channel "
                 "but drums), not \"1:1,\""},
        {",1:1", "--voice1 takes TRACK:CHANNEL, or several joined by commas (channel 1 to 16, or 0 for every channel "
                 "but drums), not \",1:1\""},
        {list + ",9:1", "--voice1 9:1: track 9 holds no notes on channel 1 (the report lists the tracks and channels "
                        "that do)"},
    };
    for (const auto &b : bad) {
        RESULT e = run_arrange(dir, {"song.mid", "--voice1", b.first});
        EXPECT_EQ(e.status, 2) << b.first;
        EXPECT_EQ(e.err, usage_error(b.second)) << b.first;
    }
}

// A tune taken over from a part that goes on with arpeggios reaching above it: the suggestion
// joins both parts, and the voice of both plays the part with the tune where they play at once,
// the same chosen by hand as suggested, and in picduet-player's one command; the report counts
// the notes given way among the parts' own.
TEST(ArrangeMelody, APartGivesWayTheSameByHandAsSuggestedAndInThePlayer)
{
    std::string dir = temp_dir();
    RECIPE r = plain(1);
    r.handoff = 2, r.late_figure = "arpeggio", r.form = "ABAB", r.others = {"pad", "walking"};
    songs::SONG s = songs::compose(r, 7919);
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", s.file));
    arrange::PART_IDS tune = melody::melody_parts(s), bass;
    long own = 0;  // the notes of the tune's two parts
    for (const songs::PART &p : s.parts) {
        if (p.kind == "walking")
            bass.push_back({p.track, p.channel});
        if (p.kind == "melody")
            own += long(p.notes.size());
    }
    ASSERT_EQ(tune.size(), 2u);
    arrange::SONG song = melody::read(s);
    arrange::SUGGESTION g = arrange::suggest(song, arrange::track_maps(song));
    ASSERT_TRUE(same_parts(g.voice[0], tune)) << parts_text(g.voice[0]);
    arrange::ARRANGEMENT a = melody::arranged(song, g.voice[0], g.voice[1]);
    melody::SHARES sh = melody::shares(s, song, a);
    EXPECT_GE(sh.recall(), 0.95);
    EXPECT_GE(sh.precision(), 0.95);

    RESULT suggested = run_arrange(dir, {"song.mid", "-o", "suggested.mid"});
    ASSERT_EQ(suggested.status, 0) << suggested.out << suggested.err;
    RESULT hand = run_arrange(dir, {"song.mid", "-o", "hand.mid", "--voice1", parts_text(tune), "--voice2",
                                    parts_text(bass)});
    ASSERT_EQ(hand.status, 0) << hand.out << hand.err;
    EXPECT_EQ(file_bytes(dir + "/hand.mid"), file_bytes(dir + "/suggested.mid"));
    EXPECT_EQ(std::regex_replace(hand.out, std::regex("hand\\.mid"), "suggested.mid"), suggested.out);
    static const std::regex voice(R"(voice 1: track \d+ channel \d+ \+ track \d+ channel \d+, (\d+) notes(, (\d+) chord notes? dropped)?, (\d+) notes beside another part's tune dropped\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(suggested.out, m, voice)) << suggested.out;
    long chord_notes = m[3].matched ? std::stol(m[3]) : 0;
    EXPECT_EQ(std::stol(m[1]) + chord_notes + std::stol(m[4]), own) << "every note of the parts counted once";
    EXPECT_EQ(std::stol(m[4]), a.voice[0].beside_tune);
    EXPECT_GT(a.voice[0].beside_tune, 50);

    std::vector<std::string> player = built(PLAYER_BIN);
    player.push_back("song.mid");
    RESULT one = run_program(player, dir, "");
    ASSERT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_EQ(file_bytes(dir + "/song-duet.mid"), file_bytes(dir + "/suggested.mid")) << one.out;
    std::string first = suggested.out.substr(0, suggested.out.find('\n'));
    EXPECT_EQ(one.out.find("arranged: " + first + "; "), 0u) << one.out;
}

// --wav writes the arranged voices as the chip plays them: exactly the WAV picduet-preview
// writes of the listing picduet makes of the arranged file. A build without libsndfile
// refuses it in one line.
TEST(ArrangeMelody, TheWavIsThePreviewsOfTheArrangedListing)
{
    std::string dir = temp_dir();
    RECIPE r = plain(2);
    r.others = {"strum", "bass", "drums"};
    r.tempo_changes = true;
    songs::SONG s = songs::compose(r, 2);
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", s.file));
#ifdef PICDUET_WAV
    RESULT both = run_arrange(dir, {"song.mid", "-o", "duet", "--wav", "duet"});
    ASSERT_EQ(both.status, 0) << both.out << both.err;
    EXPECT_NE(both.out.find("wrote duet.mid: "), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("wrote duet.wav: the arranged voices as the chip plays them, "), std::string::npos)
        << both.out;
    Bytes wav = file_bytes(dir + "/duet.wav");
    ASSERT_GT(wav.size(), 44u);
    // --wav alone writes the same WAV and no MIDI file.
    RESULT alone = run_arrange(dir, {"song.mid", "--wav", "alone.wav"});
    ASSERT_EQ(alone.status, 0) << alone.out << alone.err;
    EXPECT_EQ(file_bytes(dir + "/alone.wav"), wav);
    EXPECT_EQ(alone.out.find("wrote alone.mid"), std::string::npos);

    std::string out;
    ASSERT_EQ(run_picduet(dir, "duet\n\n\nduet\n", out), 0) << out;
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "picduet-preview is not built (libsndfile missing)";
    std::vector<std::string> preview = built(PREVIEW_BIN);
    for (const char *arg : {"duet.asm", "--wav", "preview.wav", "--svg", "preview.svg"})
        preview.push_back(arg);
    RESULT p = run_program(preview, dir, "");
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_EQ(file_bytes(dir + "/preview.wav"), wav) << "picduet-preview's WAV of picduet's listing";

    // The WAV never replaces the input, nor the arranged file, and a failure leaves nothing.
    RESULT self = run_arrange(dir, {"song.mid", "--wav", "./song.mid"});
    EXPECT_EQ(self.status, 2);
    EXPECT_EQ(self.err, usage_error("--wav ./song.mid is the input file; the WAV needs a name of its own"));
    RESULT same = run_arrange(dir, {"song.mid", "-o", "x.mid", "--wav", "x.mid"});
    EXPECT_EQ(same.status, 2);
    EXPECT_EQ(same.err, usage_error("-o and --wav name the same file x.mid"));
    RESULT nowhere = run_arrange(dir, {"song.mid", "-o", "kept.mid", "--wav", "nowhere/x.wav"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.out, "picduet-arrange: can't write nowhere/x.wav: no such folder\n");
    EXPECT_FALSE(exists(dir + "/kept.mid"));
    // An arranged file that cannot be written takes the WAV with it.
    ASSERT_TRUE(smf::write_file(dir + "/notes.mid", Bytes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));
    auto listing_of_dir = [&]() {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> before = listing_of_dir();
    RESULT kept = run_arrange(dir, {"song.mid", "-o", "notes.mid", "--wav", "fresh.wav"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.out, "picduet-arrange: notes.mid is not a MIDI file, so it is kept: give -o another name\n");
    EXPECT_EQ(listing_of_dir(), before) << "no WAV, and no temporary file left";
    EXPECT_EQ(file_bytes(dir + "/notes.mid"), (Bytes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));
    EXPECT_EQ(file_bytes(dir + "/song.mid"), s.file);
#else
    RESULT r2 = run_arrange(dir, {"song.mid", "--wav", "x.wav"});
    EXPECT_EQ(r2.status, 1);
    EXPECT_EQ(r2.out, "picduet-arrange: this build writes no WAV: it was built without libsndfile (--wav x.wav)\n");
    EXPECT_FALSE(exists(dir + "/x.wav"));
#endif
}
