// Labelled songs for picduet-arrange's melody tests and its evaluation: made-up tunes built
// the way MIDI files of real songs are (a melody over a chord progression, accompaniment
// figures, bass lines, pads, counter-lines, drums), with every note of the melody marked.
// Each song varies by seed: key, mode, meter, tempo, form and length, instruments, channels,
// track order and names, and how exactly it is played.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bands.h"
#include "smf.h"

namespace songs {

using smf::Bytes;

struct NOTE {
    std::uint32_t tick, length;
    int pitch;
    bool melody;        // the tune a listener would hum
    bool bass = false;  // the bass line, the lowest line that moves with the harmony
};

struct PART {
    std::string kind;  // what it plays: "melody", "bass", "alberti", ... (see compose)
    std::string name;  // the name of its track, which may mislead
    int track = 0, channel = 1, program = -1;
    std::vector<NOTE> notes;
    std::vector<bands::TEXT> texts;  // the lyrics of its notes, when they are in its track
};

struct SONG {
    std::string family, title;
    int format = 1, division = 96;
    std::vector<bands::TEMPO> tempos;
    Bytes meter;  // the time signature's four bytes in the first track, none when empty
    std::vector<PART> parts;
    Bytes file;
};

// What a song is made of; the families draw it at random, the tests of single faults set it.
struct RECIPE {
    std::string family;
    int meter = 4;  // 4: 4/4, 3: 3/4, 6: 6/8
    int bpm = 100;  // quarter notes a minute
    bool tempo_changes = false;
    int division = 96, format = 1;  // format 0: every part in one track
    std::string form = "AABA";  // one letter per section; equal letters play the same music
    int section_bars = 8, intro = 0, outro = 0;
    bool busy = false;           // game-music rhythms: runs of eighths and sixteenths
    bool leapy = false;          // a tune that leaps along its chords more than it steps
    bool ornaments = false;      // grace notes before some of the tune's notes
    bool swing = false;          // off-beat eighths played late, as in swing
    int melody_low = 64, melody_span = 15;
    bool melody_chords = false;  // thirds and sixths under the tune, in its own part
    std::string left_hand;       // an accompaniment in the tune's own part, as a pianist's left hand
    int handoff = 1;             // parts that take the tune in turn
    bool handoff_alternate = false;  // by section in turn, else each a stretch of the song
    int outliers = 0;            // melody notes an octave or two above the rest
    int turn_bars = 0;           // the parts of a handoff take turns every so many bars
    bool turn_fills = false;     // a lead holds a chord tone a bar while the other has the tune
    int late = 0;                // sections of the form the others play before the tune enters
    std::string late_figure;     // what the tune's first part plays once the second takes it
    int lyrics = 0;              // 1: lyric events in the tune's track; 2: karaoke text events,
                                 // 3: lyric events, in a track of their own
    bool one_track_accomp = false;  // the bass and the first chord part share a track
    int bass_low = 0;            // the bass's lowest root, when it is set
    bool second_plain = false;   // the part that takes the tune second plays every other note
    std::vector<std::string> others;  // the other parts, by kind
    bool names_mislead = false, shuffle = false, humanize = false;
    int time_signature = -1;     // 1: the meter's time signature in the first track, 0: none,
                                 // -1: nine songs in ten, as notation and most sequencers write it
};

namespace detail {

inline int below(std::mt19937 &rng, int n)
{
    return n <= 1 ? 0 : int(rng() % unsigned(n));
}

inline int between(std::mt19937 &rng, int lo, int hi)
{
    return lo + below(rng, hi - lo + 1);
}

inline bool chance(std::mt19937 &rng, double p)
{
    return rng() < p * 4294967296.0;
}

template <typename T> const T &pick(std::mt19937 &rng, const std::vector<T> &v)
{
    return v[std::size_t(below(rng, int(v.size())))];
}

// The harmony of a song: its key and a chord for every bar.
struct MUSIC {
    int tonic = 60;  // the tonic's pitch nearest middle C
    bool minor = false;
    int meter = 4;
    std::uint32_t sixteenth = 24;  // ticks
    int bar16 = 16;                // sixteenths a bar
    std::vector<int> chords;       // each bar's chord: the scale degree of its root, 0 to 6
    std::vector<char> section;     // each bar's section letter; '-' before and after the form
    std::vector<int> occurrence;   // each bar's section in form order, -1 outside the form
    std::vector<bool> last_of_section;
    std::uint32_t bar_ticks() const { return sixteenth * std::uint32_t(bar16); }
};

inline int degree_pitch(const MUSIC &m, int degree)
{
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11}, minor[7] = {0, 2, 3, 5, 7, 8, 10};
    int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    return m.tonic + 12 * octave + (m.minor ? minor : major)[degree - 7 * octave];
}

// The degree whose pitch is nearest (of equals the lower).
inline int degree_near(const MUSIC &m, int pitch)
{
    int best = -35;
    for (int d = -35; d <= 35; d++)
        if (std::abs(degree_pitch(m, d) - pitch) < std::abs(degree_pitch(m, best) - pitch))
            best = d;
    return best;
}

inline bool chord_tone(int degree, int root)
{
    int i = ((degree - root) % 7 + 7) % 7;
    return i == 0 || i == 2 || i == 4;
}

// The pitches of a chord inside [lo, hi], low to high.
inline std::vector<int> chord_pitches(const MUSIC &m, int root, int lo, int hi)
{
    std::vector<int> out;
    for (int d = -35; d <= 35; d++) {
        int p = degree_pitch(m, d);
        if (p >= lo && p <= hi && chord_tone(d, root))
            out.push_back(p);
    }
    return out;
}

// count neighbouring tones of the chord whose middle lies nearest centre.
inline std::vector<int> voicing(const MUSIC &m, int root, int lo, int hi, int count, int centre)
{
    std::vector<int> tones = chord_pitches(m, root, lo, hi);
    if (int(tones.size()) <= count)
        return tones;
    std::size_t best = 0;
    for (std::size_t i = 0; i + std::size_t(count) <= tones.size(); i++)
        if (std::abs(tones[i + std::size_t(count) / 2] - centre) < std::abs(tones[best + std::size_t(count) / 2] - centre))
            best = i;
    return std::vector<int>(tones.begin() + long(best), tones.begin() + long(best) + count);
}

// The chord tone nearest a pitch, inside [lo, hi].
inline int nearest_tone(const MUSIC &m, int root, int pitch, int lo, int hi)
{
    std::vector<int> tones = chord_pitches(m, root, lo, hi);
    int best = tones.empty() ? pitch : tones[0];
    for (int t : tones)
        if (std::abs(t - pitch) < std::abs(best - pitch))
            best = t;
    return best;
}

inline MUSIC plan_music(std::mt19937 &rng, const RECIPE &r)
{
    MUSIC m;
    m.tonic = 54 + below(rng, 12);
    m.minor = chance(rng, 0.35);
    m.meter = r.meter;
    m.bar16 = r.meter == 4 ? 16 : 12;
    m.sixteenth = std::uint32_t(r.division / 4);
    static const std::vector<std::vector<int>> phrases = {
        {0, 3, 4, 0}, {0, 5, 3, 4}, {0, 4, 5, 3}, {0, 0, 3, 4}, {5, 3, 0, 4},
        {0, 3, 0, 4}, {0, 1, 4, 0}, {0, 4, 0, 4}, {3, 4, 0, 0}, {0, 5, 1, 4}};
    std::vector<std::vector<int>> by_letter(26);
    auto chords_of = [&](char letter) -> const std::vector<int> & {
        std::vector<int> &c = by_letter[std::size_t(letter - 'A')];
        while (int(c.size()) < r.section_bars) {
            const std::vector<int> &p = pick(rng, phrases);
            c.insert(c.end(), p.begin(), p.end());
        }
        c.resize(std::size_t(r.section_bars));
        c.back() = 0;  // a section closes on the tonic
        return c;
    };
    for (int i = 0; i < r.intro; i++) {
        m.chords.push_back(i % 2 ? 4 : 0);
        m.section.push_back('-');
        m.occurrence.push_back(-1);
        m.last_of_section.push_back(false);
    }
    int occurrence = 0;
    for (char letter : r.form) {
        const std::vector<int> &c = chords_of(letter);
        for (int b = 0; b < r.section_bars; b++) {
            m.chords.push_back(c[std::size_t(b)]);
            m.section.push_back(letter);
            m.occurrence.push_back(occurrence);
            m.last_of_section.push_back(b + 1 == r.section_bars);
        }
        occurrence++;
    }
    for (int i = 0; i < r.outro; i++) {
        m.chords.push_back(0);
        m.section.push_back('-');
        m.occurrence.push_back(-1);
        m.last_of_section.push_back(false);
    }
    return m;
}

// The rhythms of one bar, in sixteenths; a negative length is a rest.
inline std::vector<int> bar_rhythm(std::mt19937 &rng, int meter, bool busy, bool closing)
{
    static const std::vector<std::vector<int>> four = {
        {4, 4, 4, 4}, {4, 4, 8}, {6, 2, 4, 4}, {2, 2, 4, 4, 4}, {4, 2, 2, 4, 4}, {8, 4, 4},
        {2, 2, 2, 2, 4, 4}, {4, 4, 2, 2, 4}, {3, 1, 4, 4, 4}, {4, 4, 4, 2, 2}};
    static const std::vector<std::vector<int>> four_busy = {
        {2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 4, 2, 2, 4}, {4, 2, 2, 2, 2, 4}, {1, 1, 2, 2, 2, 4, 4},
        {3, 3, 2, 4, 4}, {2, 2, 2, 2, 8}, {2, 2, -2, 2, 4, 4}, {1, 1, 1, 1, 2, 2, 4, 4}};
    static const std::vector<std::vector<int>> three = {
        {4, 4, 4}, {6, 2, 4}, {8, 4}, {2, 2, 4, 4}, {4, 2, 2, 4}, {4, 4, 2, 2}, {2, 2, 2, 2, 4}};
    static const std::vector<std::vector<int>> six = {
        {4, 2, 4, 2}, {2, 2, 2, 2, 2, 2}, {6, 4, 2}, {4, 2, 6}, {6, 2, 2, 2}, {3, 1, 2, 4, 2}};
    static const std::vector<std::vector<int>> four_end = {{4, 4, 8}, {8, 8}, {12, -4}, {4, 4, 4, -4}, {16}};
    static const std::vector<std::vector<int>> three_end = {{12}, {8, -4}, {4, 8}};
    static const std::vector<std::vector<int>> six_end = {{12}, {6, 6}, {4, 2, 6}, {6, -6}};
    if (closing)
        return pick(rng, meter == 4 ? four_end : meter == 3 ? three_end : six_end);
    if (meter == 4)
        return pick(rng, busy && chance(rng, 0.75) ? four_busy : four);
    return pick(rng, meter == 3 ? three : six);
}

struct STEP {
    std::uint32_t at16;  // from the start of the section
    int length16;
    int degree;
};

// The tune of one section: a walk over the scale, mostly by steps and small leaps, on chord
// tones at the strong beats, a long note or a rest at its end.
inline std::vector<STEP> section_tune(std::mt19937 &rng, const MUSIC &m, const std::vector<int> &chords, int lo,
                                      int hi, bool busy, bool leapy, int &degree)
{
    std::vector<STEP> out;
    std::uint32_t at = 0;
    for (std::size_t b = 0; b < chords.size(); b++) {
        std::vector<int> rhythm = bar_rhythm(rng, m.meter, busy, b + 1 == chords.size() || (b % 4 == 3 && chance(rng, 0.5)));
        int pos = 0;
        for (int len : rhythm) {
            if (len < 0 || (pos > 0 && chance(rng, 0.04))) {
                at += std::uint32_t(std::abs(len));
                pos += std::abs(len);
                continue;
            }
            int r = below(rng, 100);
            int move = r < (busy ? 20 : 12) ? 0 : r < (leapy ? 40 : 62) ? 1 : r < 82 ? 2 : r < 93 ? between(rng, 3, 4) : between(rng, 5, 7);
            int dir = chance(rng, 0.5) ? 1 : -1;
            if (degree + dir * move > hi || degree + dir * move < lo)
                dir = -dir;
            int next = std::min(hi, std::max(lo, degree + dir * move));
            bool strong = pos == 0 || pos * 2 == m.bar16;
            if (strong && !chord_tone(next, chords[b]) && chance(rng, 0.7))
                next += next + 1 <= hi && (dir > 0 || next - 1 < lo) ? 1 : -1;
            if (!chord_tone(next, chords[b]) && strong && next + 1 <= hi && chord_tone(next + 1, chords[b]))
                next++;
            degree = next;
            out.push_back({at, len, degree});
            at += std::uint32_t(len);
            pos += len;
        }
    }
    return out;
}

inline std::uint32_t ms_ticks(const RECIPE &r, double ms)
{
    return std::uint32_t(ms * r.division * r.bpm / 60000.0);
}

// The melody over the whole form: each section letter's tune played at each of its places.
inline std::vector<NOTE> melody(std::mt19937 &rng, const RECIPE &r, const MUSIC &m, std::vector<int> &part_of)
{
    int lo = degree_near(m, r.melody_low), hi = degree_near(m, r.melody_low + r.melody_span);
    std::vector<std::vector<STEP>> tunes(26);
    std::vector<bool> made(26, false);
    int degree = (lo + hi) / 2;
    std::vector<NOTE> out;
    part_of.clear();
    int sections = int(r.form.size());
    for (std::size_t bar = 0; bar < m.chords.size(); bar++) {
        if (m.section[bar] == '-' || (bar > 0 && m.occurrence[bar] == m.occurrence[bar - 1]))
            continue;
        std::size_t letter = std::size_t(m.section[bar] - 'A');
        std::vector<int> chords(m.chords.begin() + long(bar), m.chords.begin() + long(bar) + r.section_bars);
        if (!made[letter]) {
            tunes[letter] = section_tune(rng, m, chords, lo, hi, r.busy, r.leapy, degree);
            made[letter] = true;
        }
        int occurrence = m.occurrence[bar];
        int part = r.handoff_alternate ? occurrence % r.handoff : occurrence * r.handoff / sections;
        std::uint32_t start = std::uint32_t(bar) * m.bar_ticks();
        bool staccato = chance(rng, 0.3);
        if (occurrence < r.late)
            continue;
        for (const STEP &s : tunes[letter]) {
            if (r.turn_bars > 0)
                part = int((bar - std::size_t(r.intro) + s.at16 / std::uint32_t(m.bar16)) / std::size_t(r.turn_bars)) %
                       r.handoff;
            std::uint32_t length = std::uint32_t(s.length16) * m.sixteenth;
            length -= staccato ? length / 3 : std::max<std::uint32_t>(1, length / 10);
            std::uint32_t at = start + s.at16 * m.sixteenth;
            int pitch = degree_pitch(m, s.degree);
            // A grace note, a step above, just before the note: part of the tune as played.
            std::uint32_t grace = std::max<std::uint32_t>(1, ms_ticks(r, 40));
            if (r.ornaments && s.length16 >= 4 && at >= grace && chance(rng, 0.15)) {
                out.push_back({at - grace, grace * 3 / 4, degree_pitch(m, s.degree + 1), true});
                part_of.push_back(part);
            }
            out.push_back({at, length, pitch, true});
            part_of.push_back(part);
        }
    }
    // A few notes far above the rest: the tune's climax written an octave up.
    for (int i = 0; i < r.outliers && !out.empty(); i++)
        out[std::size_t(below(rng, int(out.size())))].pitch += 12 * between(rng, 1, 2);
    return out;
}

// Thirds and sixths under the tune, sounding with its notes.
inline std::vector<NOTE> under_tune(std::mt19937 &rng, const MUSIC &m, const std::vector<NOTE> &tune)
{
    std::vector<NOTE> out;
    for (const NOTE &n : tune) {
        if (n.length < 2 * m.sixteenth || !chance(rng, 0.7))
            continue;
        int d = degree_near(m, n.pitch);
        out.push_back({n.tick, n.length, degree_pitch(m, d - 2), false});
        if (chance(rng, 0.4))
            out.push_back({n.tick, n.length, degree_pitch(m, d - 5), false});
    }
    return out;
}

inline std::uint32_t bar_start(const MUSIC &m, std::size_t bar)
{
    return std::uint32_t(bar) * m.bar_ticks();
}

// Block chords: one chord (or two) a bar, held.
inline std::vector<NOTE> block_chords(std::mt19937 &rng, const MUSIC &m, int lo, int hi, int notes)
{
    std::vector<NOTE> out;
    int per_bar = chance(rng, 0.5) ? 1 : 2;
    std::uint32_t span = m.bar_ticks() / std::uint32_t(per_bar);
    for (std::size_t b = 0; b < m.chords.size(); b++)
        for (int k = 0; k < per_bar; k++)
            for (int p : voicing(m, m.chords[b], lo, hi, notes, (lo + hi) / 2))
                out.push_back({bar_start(m, b) + std::uint32_t(k) * span, span - span / 16, p, false});
    return out;
}

// A pad of one note a bar, moving to the nearest tone of each chord.
inline std::vector<NOTE> pad_line(const MUSIC &m, int lo, int hi)
{
    std::vector<NOTE> out;
    int pitch = (lo + hi) / 2;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        pitch = nearest_tone(m, m.chords[b], pitch, lo, hi);
        out.push_back({bar_start(m, b), m.bar_ticks() - m.sixteenth / 2, pitch, false});
    }
    return out;
}

// A strummed guitar: chords on a rhythm, their notes a few milliseconds apart.
inline std::vector<NOTE> strum(std::mt19937 &rng, const RECIPE &r, const MUSIC &m, int lo, int hi)
{
    static const std::vector<std::vector<int>> four = {{4, 4, 4, 4}, {4, 2, 2, 4, 4}, {2, 2, 2, 2, 2, 2, 2, 2}, {6, 6, 4}};
    static const std::vector<std::vector<int>> three = {{4, 4, 4}, {4, 2, 2, 4}};
    static const std::vector<std::vector<int>> six = {{6, 6}, {2, 2, 2, 2, 2, 2}, {4, 2, 4, 2}};
    const std::vector<int> rhythm = pick(rng, m.meter == 4 ? four : m.meter == 3 ? three : six);
    std::uint32_t gap = std::max<std::uint32_t>(1, ms_ticks(r, double(between(rng, 4, 12))));
    std::vector<NOTE> out;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        std::vector<int> chord = voicing(m, m.chords[b], lo, hi, 4, (lo + hi) / 2);
        std::uint32_t at = bar_start(m, b);
        bool down = true;
        for (int len : rhythm) {
            std::uint32_t length = std::uint32_t(len) * m.sixteenth;
            for (std::size_t k = 0; k < chord.size(); k++) {
                std::uint32_t offset = std::uint32_t(down ? k : chord.size() - 1 - k) * gap;
                out.push_back({at + offset, length - length / 8 - std::min(offset, length / 2), chord[k], false});
            }
            at += length;
            down = !down;
        }
    }
    return out;
}

// Broken chords in even notes, as a pattern of chord-tone indices (low 0 to high).
inline std::vector<NOTE> figure(const MUSIC &m, int lo, int hi, const std::vector<int> &pattern, int note16, int tones)
{
    std::vector<NOTE> out;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        std::vector<int> chord = voicing(m, m.chords[b], lo, hi, tones, lo + (hi - lo) / 3);
        if (chord.empty())
            continue;
        int steps = m.bar16 / note16;
        for (int i = 0; i < steps; i++) {
            int index = std::min(int(chord.size()) - 1, pattern[std::size_t(i) % pattern.size()]);
            std::uint32_t length = std::uint32_t(note16) * m.sixteenth;
            out.push_back({bar_start(m, b) + std::uint32_t(i) * length, length - length / 5, chord[std::size_t(index)], false});
        }
    }
    return out;
}

// The Alberti bass: low, high, middle, high, in eighths.
inline std::vector<NOTE> alberti(const MUSIC &m, int lo, int hi)
{
    return figure(m, lo, hi, m.meter == 6 ? std::vector<int>{0, 1, 2, 1, 2, 1} : std::vector<int>{0, 2, 1, 2}, 2, 3);
}

// Arpeggios in sixteenths over two octaves of the chord, up, or up and down.
inline std::vector<NOTE> arpeggio(std::mt19937 &rng, const MUSIC &m, int lo, int hi)
{
    std::vector<int> up = {0, 1, 2, 3, 4, 5}, both = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1};
    if (m.bar16 == 12)
        both = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1};
    return figure(m, lo, hi, chance(rng, 0.5) ? up : both, 1, 6);
}

// An ostinato: one bar of notes, the same in every bar whatever the chord.
inline std::vector<NOTE> ostinato(std::mt19937 &rng, const MUSIC &m, int lo, int hi)
{
    int note16 = chance(rng, 0.5) ? 2 : 1;
    int count = m.bar16 / note16;
    int cell_length = chance(rng, 0.5) ? count : count / 2;
    std::vector<int> cell;
    int degree = degree_near(m, lo + 4);
    for (int i = 0; i < cell_length; i++) {
        degree += between(rng, -2, 2);
        degree = std::max(degree_near(m, lo), std::min(degree_near(m, hi), degree));
        cell.push_back(degree_pitch(m, degree));
    }
    std::vector<NOTE> out;
    std::uint32_t length = std::uint32_t(note16) * m.sixteenth;
    for (std::size_t b = 0; b < m.chords.size(); b++)
        for (int i = 0; i < count; i++)
            out.push_back({bar_start(m, b) + std::uint32_t(i) * length, length - length / 4,
                           cell[std::size_t(i) % cell.size()], false});
    return out;
}

// A riff: a syncopated cell of a bar, moved to each chord's root.
inline std::vector<NOTE> riff(std::mt19937 &rng, const MUSIC &m, int lo)
{
    std::vector<int> rhythm, offsets;
    for (int at = 0; at < m.bar16;) {
        int len = pick(rng, std::vector<int>{1, 2, 2, 3, 4});
        len = std::min(len, m.bar16 - at);
        if (chance(rng, 0.8) || rhythm.empty()) {
            rhythm.push_back(at);
            offsets.push_back(pick(rng, std::vector<int>{0, 0, 0, 4, 7, 12, 2, 5, 10}));
        }
        at += len;
    }
    std::vector<NOTE> out;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        int root = degree_pitch(m, m.chords[b]);
        while (root - 12 >= lo)
            root -= 12;
        while (root < lo)
            root += 12;
        for (std::size_t i = 0; i < rhythm.size(); i++) {
            int next = i + 1 < rhythm.size() ? rhythm[i + 1] : m.bar16;
            std::uint32_t length = std::uint32_t(next - rhythm[i]) * m.sixteenth;
            out.push_back({bar_start(m, b) + std::uint32_t(rhythm[i]) * m.sixteenth, length - length / 4,
                           root + offsets[i], false});
        }
    }
    return out;
}

inline int root_in(const MUSIC &m, int root, int lo)
{
    int p = degree_pitch(m, root);
    while (p - 12 >= lo)
        p -= 12;
    while (p < lo)
        p += 12;
    return p;
}

// A bass of roots and fifths on the strong beats, now and then a passing note.
inline std::vector<NOTE> root_bass(std::mt19937 &rng, const MUSIC &m, int lo)
{
    std::vector<NOTE> out;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        int root = root_in(m, m.chords[b], lo);
        std::uint32_t at = bar_start(m, b), half = m.bar_ticks() / 2;
        if (m.meter == 3) {
            out.push_back({at, 4 * m.sixteenth - m.sixteenth / 2, root, false});
            if (chance(rng, 0.5))
                out.push_back({at + 8 * m.sixteenth, 4 * m.sixteenth - m.sixteenth / 2, root + 7, false});
            continue;
        }
        out.push_back({at, half - m.sixteenth / 2, root, false});
        int second = chance(rng, 0.6) ? root + 7 : root;
        if (b + 1 < m.chords.size() && chance(rng, 0.25)) {
            out.push_back({at + half, half / 2 - m.sixteenth / 2, second, false});
            int next = root_in(m, m.chords[b + 1], lo);
            out.push_back({at + half + half / 2, half / 2 - m.sixteenth / 2, next + (next > second ? -1 : 1), false});
        } else {
            out.push_back({at + half, half - m.sixteenth / 2, second, false});
        }
    }
    return out;
}

// A walking bass: a note each beat, by steps from each chord's root towards the next.
inline std::vector<NOTE> walking_bass(const MUSIC &m, int lo)
{
    std::vector<NOTE> out;
    int beat16 = m.meter == 6 ? 6 : 4, beats = m.bar16 / beat16;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        int root = degree_near(m, root_in(m, m.chords[b], lo));
        int next = b + 1 < m.chords.size() ? degree_near(m, root_in(m, m.chords[b + 1], lo)) : root;
        int dir = next >= root ? 1 : -1;
        for (int i = 0; i < beats; i++) {
            int d = i == 0 ? root : i == beats - 1 ? next - dir : root + dir * i;
            std::uint32_t length = std::uint32_t(beat16) * m.sixteenth;
            out.push_back({bar_start(m, b) + std::uint32_t(i) * length, length - length / 8, degree_pitch(m, d), false});
        }
    }
    return out;
}

// Eighths on the root and its octave, in turn.
inline std::vector<NOTE> octave_bass(const MUSIC &m, int lo)
{
    std::vector<NOTE> out;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        int root = root_in(m, m.chords[b], lo);
        for (int i = 0; i < m.bar16 / 2; i++)
            out.push_back({bar_start(m, b) + std::uint32_t(i) * 2 * m.sixteenth, 2 * m.sixteenth - m.sixteenth / 2,
                           root + (i % 2 ? 12 : 0), false});
    }
    return out;
}

// One note on every beat of the song.
inline std::vector<NOTE> pedal(const MUSIC &m, int pitch)
{
    std::vector<NOTE> out;
    int beat16 = m.meter == 6 ? 6 : 4;
    for (std::size_t b = 0; b < m.chords.size(); b++)
        for (int i = 0; i < m.bar16 / beat16; i++)
            out.push_back({bar_start(m, b) + std::uint32_t(i * beat16) * m.sixteenth,
                           std::uint32_t(beat16) * m.sixteenth * 3 / 4, pitch, false});
    return out;
}

// The pitch that sounds in a part at a tick, or -1.
inline int sounding(const std::vector<NOTE> &notes, std::uint32_t tick)
{
    int pitch = -1;
    for (const NOTE &n : notes)
        if (n.tick <= tick && tick < n.tick + n.length)
            pitch = std::max(pitch, n.pitch);
    return pitch;
}

// A counter-line: slower notes by steps, below the tune where both sound.
inline std::vector<NOTE> counter_line(std::mt19937 &rng, const MUSIC &m, const std::vector<NOTE> &tune, int lo, int hi)
{
    static const std::vector<std::vector<int>> four = {{8, 8}, {4, 4, 8}, {12, 4}, {16}, {8, 4, 4}};
    static const std::vector<std::vector<int>> three = {{12}, {8, 4}, {4, 4, 4}};
    static const std::vector<std::vector<int>> six = {{12}, {6, 6}, {6, 4, 2}};
    std::vector<NOTE> out;
    int degree = degree_near(m, (lo + hi) / 2);
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        if (m.section[b] == '-')
            continue;
        std::uint32_t at = bar_start(m, b);
        for (int len : pick(rng, m.meter == 4 ? four : m.meter == 3 ? three : six)) {
            degree += pick(rng, std::vector<int>{-1, 1, -1, 1, 0, 2, -2});
            if (!chord_tone(degree, m.chords[b]) && chance(rng, 0.6))
                degree += chance(rng, 0.5) ? 1 : -1;
            degree = std::max(degree_near(m, lo), std::min(degree_near(m, hi), degree));
            int pitch = degree_pitch(m, degree);
            int above = sounding(tune, at);
            while (above >= 0 && pitch > above - 3)
                pitch -= 12;
            std::uint32_t length = std::uint32_t(len) * m.sixteenth;
            if (pitch >= lo - 12)
                out.push_back({at, length - length / 10, pitch, false});
            at += length;
        }
    }
    return out;
}

// A harmony in the tune's own rhythm, a third or a sixth below each of its notes.
inline std::vector<NOTE> harmony(std::mt19937 &rng, const MUSIC &m, const std::vector<NOTE> &tune)
{
    std::vector<NOTE> out;
    int below = chance(rng, 0.6) ? 2 : 5;
    for (const NOTE &n : tune)
        out.push_back({n.tick, n.length, degree_pitch(m, degree_near(m, n.pitch) - below), false});
    return out;
}

// An echo: the tune again an eighth later, as game music makes a channel echo another.
inline std::vector<NOTE> echo(const MUSIC &m, const std::vector<NOTE> &tune)
{
    std::vector<NOTE> out;
    for (const NOTE &n : tune)
        out.push_back({n.tick + 2 * m.sixteenth, n.length, n.pitch, false});
    return out;
}

// An obbligato: a slower line by steps above the tune, as a violin over a song.
inline std::vector<NOTE> obbligato(std::mt19937 &rng, const MUSIC &m, const std::vector<NOTE> &tune, int lo, int hi)
{
    static const std::vector<std::vector<int>> four = {{8, 8}, {4, 4, 8}, {8, 4, 4}}, other = {{8, 4}, {12}, {4, 8}};
    std::vector<NOTE> out;
    int degree = degree_near(m, (lo + hi) / 2);
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        if (m.section[b] == '-')
            continue;
        std::uint32_t at = bar_start(m, b);
        for (int len : pick(rng, m.meter == 4 ? four : other)) {
            degree += pick(rng, std::vector<int>{-1, 1, -1, 1, 0, 2, -2});
            degree = std::max(degree_near(m, lo), std::min(degree_near(m, hi), degree));
            int pitch = degree_pitch(m, degree);
            int under = sounding(tune, at);
            while (under >= 0 && pitch < under + 3)
                pitch += 12;
            std::uint32_t length = std::uint32_t(len) * m.sixteenth;
            out.push_back({at, length - length / 10, pitch, false});
            at += length;
        }
    }
    return out;
}

// A descant: a dozen long notes high above the song.
inline std::vector<NOTE> descant(const MUSIC &m, int lo, int hi)
{
    std::vector<NOTE> out;
    std::size_t bars = m.chords.size(), every = std::max<std::size_t>(1, bars / 12);
    int pitch = (lo + hi) / 2;
    for (std::size_t b = 0; b + every <= bars && out.size() < 12; b += every) {
        pitch = nearest_tone(m, m.chords[b], pitch + 2, lo, hi);
        out.push_back({bar_start(m, b), std::uint32_t(every) * m.bar_ticks() - m.sixteenth, pitch, false});
    }
    return out;
}

// A high part of 28 notes, heard only in a stretch of the song (from 58 % to 78 % of it).
inline std::vector<NOTE> high_part(std::mt19937 &rng, const MUSIC &m, int lo, int hi)
{
    std::vector<NOTE> out;
    std::uint32_t end = bar_start(m, m.chords.size());
    std::uint32_t from = end / 100 * 58, to = end / 100 * 78;
    std::uint32_t step = std::max<std::uint32_t>(m.sixteenth, (to - from) / 28);
    int degree = degree_near(m, (lo + hi) / 2);
    for (std::uint32_t at = from; out.size() < 28 && at < end; at += step) {
        degree += between(rng, -2, 2);
        degree = std::max(degree_near(m, lo), std::min(degree_near(m, hi), degree));
        out.push_back({at, step - step / 4, degree_pitch(m, degree), false});
    }
    return out;
}

// Repeated eighths of a chord tone, high: a tremolo of strings over a low tune.
inline std::vector<NOTE> tremolo(const MUSIC &m, int lo, int hi)
{
    std::vector<NOTE> out;
    int pitch = (lo + hi) / 2;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        pitch = nearest_tone(m, m.chords[b], pitch, lo, hi);
        for (int i = 0; i < m.bar16 / 2; i++)
            out.push_back({bar_start(m, b) + std::uint32_t(i) * 2 * m.sixteenth, 2 * m.sixteenth - m.sixteenth / 3,
                           pitch, false});
    }
    return out;
}

// A waltz's or a march's afterbeats: the chord off the beat, the bass on it elsewhere.
inline std::vector<NOTE> afterbeats(const MUSIC &m, int lo, int hi)
{
    std::vector<NOTE> out;
    int beat16 = m.meter == 6 ? 3 : 4;
    for (std::size_t b = 0; b < m.chords.size(); b++)
        for (int i = 1; i < m.bar16 / beat16; i++) {
            if (m.meter == 6 && i == 2)
                continue;
            for (int p : voicing(m, m.chords[b], lo, hi, 3, (lo + hi) / 2))
                out.push_back({bar_start(m, b) + std::uint32_t(i * beat16) * m.sixteenth,
                               std::uint32_t(beat16) * m.sixteenth * 2 / 3, p, false});
        }
    return out;
}

// The bass of a score's accompaniment: a short note on each beat, the root on the first and
// the fifth or the octave on the others.
inline std::vector<NOTE> beat_bass(const MUSIC &m, int lo)
{
    std::vector<NOTE> out;
    int beat16 = m.meter == 6 ? 6 : 4, beats = m.bar16 / beat16;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        int root = root_in(m, m.chords[b], lo);
        for (int i = 0; i < beats; i++)
            out.push_back({bar_start(m, b) + std::uint32_t(i * beat16) * m.sixteenth, 2 * m.sixteenth - m.sixteenth / 4,
                           root + (i == 0 ? 0 : i % 2 ? 7 : 12), false});
    }
    return out;
}

// The chords of a score's accompaniment, each just after the beat's bass note: on every
// off-beat eighth.
inline std::vector<NOTE> offbeat_chords(const MUSIC &m, int lo, int hi)
{
    std::vector<NOTE> out;
    int beat16 = m.meter == 6 ? 6 : 4;
    for (std::size_t b = 0; b < m.chords.size(); b++)
        for (int at = beat16 / 2; at < m.bar16; at += beat16)
            for (int p : voicing(m, m.chords[b], lo, hi, 3, (lo + hi) / 2))
                out.push_back({bar_start(m, b) + std::uint32_t(at) * m.sixteenth,
                               std::uint32_t(beat16 / 2) * m.sixteenth - m.sixteenth / 4, p, false});
    return out;
}

// A bass that plays the tune an octave or two below in the sections of one letter (a riff in
// unison, as rock and game music double a tune) and roots and fifths in the others.
inline std::vector<NOTE> unison_bass(std::mt19937 &rng, const MUSIC &m, const std::vector<NOTE> &tune, int lo)
{
    char letter = std::find(m.section.begin(), m.section.end(), 'B') != m.section.end() ? 'B' : 'A';
    std::vector<NOTE> roots = root_bass(rng, m, lo), out;
    auto doubled = [&](std::uint32_t tick) {
        std::size_t bar = tick / m.bar_ticks();
        return bar < m.section.size() && m.section[bar] == letter;
    };
    for (const NOTE &n : roots)
        if (!doubled(n.tick))
            out.push_back(n);
    for (const NOTE &n : tune)
        if (doubled(n.tick)) {
            int pitch = n.pitch;
            while (pitch > lo + 14)
                pitch -= 12;
            out.push_back({n.tick, n.length, pitch, false});
        }
    std::sort(out.begin(), out.end(), [](const NOTE &a, const NOTE &b) { return a.tick < b.tick; });
    return out;
}

// Fills: a quick run of three to five notes high above the tune at the end of every fourth
// bar, where a phrase of the tune ends.
inline std::vector<NOTE> fills(std::mt19937 &rng, const MUSIC &m, int lo, int hi)
{
    std::vector<NOTE> out;
    for (std::size_t b = 3; b < m.chords.size(); b += 4) {
        int count = between(rng, 3, 5);
        int degree = degree_near(m, between(rng, lo, hi));
        std::uint32_t at = bar_start(m, b) + std::uint32_t(m.bar16 - count * 2) * m.sixteenth;
        for (int i = 0; i < count; i++) {
            degree += chance(rng, 0.5) ? 1 : -1;
            out.push_back({at + std::uint32_t(2 * i) * m.sixteenth, 2 * m.sixteenth - m.sixteenth / 4,
                           std::min(hi, std::max(lo, degree_pitch(m, degree))), false});
        }
    }
    return out;
}

// Held chord tones, one a bar, in the bars where a lead does not have the tune: what a lead
// plays while the other takes its turn.
inline std::vector<NOTE> held_tones(const MUSIC &m, const std::vector<NOTE> &own, int lo, int hi)
{
    std::vector<NOTE> out;
    std::vector<bool> plays(m.chords.size(), false);
    for (const NOTE &n : own)
        if (n.tick / m.bar_ticks() < plays.size())
            plays[n.tick / m.bar_ticks()] = true;
    int pitch = (lo + hi) / 2;
    for (std::size_t b = 0; b < m.chords.size(); b++) {
        if (plays[b] || m.section[b] == '-')
            continue;
        pitch = nearest_tone(m, m.chords[b], pitch, lo, hi);
        out.push_back({bar_start(m, b), m.bar_ticks() - m.sixteenth, pitch, false});
    }
    return out;
}

inline std::vector<NOTE> drum_kit(const MUSIC &m)
{
    std::vector<NOTE> out;
    for (std::size_t b = 0; b < m.chords.size(); b++)
        for (int i = 0; i < m.bar16 / 2; i++) {
            std::uint32_t at = bar_start(m, b) + std::uint32_t(i) * 2 * m.sixteenth;
            out.push_back({at, m.sixteenth, 42, false});
            if (i % 4 == 0)
                out.push_back({at, m.sixteenth, 36, false});
            if (i % 4 == 2)
                out.push_back({at, m.sixteenth, 38, false});
        }
    return out;
}

struct VOICE_KIND {
    const char *kind;
    std::vector<int> programs;
    std::vector<const char *> names;
};

inline const VOICE_KIND &kind_info(const std::string &kind)
{
    static const std::vector<VOICE_KIND> kinds = {
        {"melody", {73, 40, 68, 71, 56, 21, 110, 74, 80, 0, 65, 53}, {"Melody", "Flute", "Violin", "Lead", "Tune", "Vocal", "Fiddle", "Oboe"}},
        {"bass", {32, 33, 34, 35, 38, 43, 58}, {"Bass", "Bass guitar", "Tuba", "Contrabass"}},
        {"chords", {0, 4, 19, 48, 24, 25}, {"Piano", "Chords", "Organ", "Strings", "Guitar"}},
        {"pad", {48, 49, 89, 52, 19}, {"Pad", "Strings", "Choir", "Warm pad"}},
        {"figure", {0, 6, 46, 24, 81, 11}, {"Piano", "Harp", "Arp", "Harpsichord", "Guitar", "Accomp."}},
        {"counter", {71, 41, 60, 42, 69, 57}, {"Clarinet", "Viola", "Horn", "Cello", "Counter", "Harmony"}},
        {"high", {72, 40, 9, 79, 13}, {"Piccolo", "Violin 2", "Glockenspiel", "Descant", "Bells"}},
        {"drums", {0, 25, 16}, {"Drums", "Percussion", "Kit"}},
    };
    for (const VOICE_KIND &k : kinds)
        if (kind == k.kind)
            return k;
    return kinds[2];
}

inline std::string family_of_kind(const std::string &kind)
{
    if (kind == "melody")
        return "melody";
    if (kind == "bass" || kind == "walking" || kind == "octave-bass" || kind == "riff-bass" || kind == "pedal" ||
        kind == "beat-bass" || kind == "unison-bass")
        return "bass";
    if (kind == "block" || kind == "strum" || kind == "afterbeats" || kind == "offbeat-chords")
        return "chords";
    if (kind == "pad" || kind == "pad-high")
        return "pad";
    if (kind == "counter" || kind == "harmony" || kind == "echo" || kind == "obbligato")
        return "counter";
    if (kind == "descant" || kind == "high-part" || kind == "tremolo" || kind == "fills")
        return "high";
    if (kind == "drums")
        return "drums";
    return "figure";
}

// Onsets moved by up to 10 ms either way, and lengths shortened a little: a performance.
inline void humanize(std::mt19937 &rng, const RECIPE &r, std::vector<NOTE> &notes)
{
    int jitter = int(ms_ticks(r, 10));
    for (NOTE &n : notes) {
        int move = jitter ? between(rng, -jitter, jitter) : 0;
        n.tick = std::uint32_t(std::max(0, int(n.tick) + move));
        n.length = std::max<std::uint32_t>(1, n.length - n.length * std::uint32_t(below(rng, 15)) / 100);
    }
}

}  // namespace detail

// Builds the song of a recipe. The other parts' kinds: "bass" (roots and fifths), "walking",
// "octave-bass", "riff-bass", "pedal", "block" (chords), "strum", "afterbeats", "pad" (one note
// a bar), "pad-high", "alberti", "arpeggio", "arpeggio-high", "ostinato", "riff", "counter",
// "harmony" (thirds or sixths under the tune, in its rhythm), "echo" (the tune an eighth
// later), "obbligato" (a slower line above the tune), "descant", "high-part", "tremolo" (high
// repeated notes), "doubling" (the tune an octave lower), "drums".
inline SONG compose(const RECIPE &r, unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed);
    MUSIC m = plan_music(rng, r);
    SONG s;
    s.family = r.family;
    s.division = r.division;
    s.title = r.family + " " + std::to_string(seed);

    std::vector<int> part_of;
    std::vector<NOTE> tune = melody(rng, r, m, part_of);
    std::vector<PART> parts(std::size_t(r.handoff));
    for (std::size_t i = 0; i < tune.size(); i++)
        parts[std::size_t(part_of[i])].notes.push_back(tune[i]);
    for (PART &p : parts)
        p.kind = "melody";
    if (r.melody_chords)
        for (PART &p : parts) {
            std::vector<NOTE> under = under_tune(rng, m, p.notes);
            p.notes.insert(p.notes.end(), under.begin(), under.end());
        }
    if (!r.left_hand.empty()) {
        std::vector<NOTE> left = r.left_hand == "alberti" ? alberti(m, between(rng, 43, 50), 64)
                                 : r.left_hand == "block" ? block_chords(rng, m, 45, 62, 3)
                                                          : afterbeats(m, 48, 62);
        if (r.left_hand == "afterbeats") {
            std::vector<NOTE> bass = root_bass(rng, m, between(rng, 36, 43));
            left.insert(left.end(), bass.begin(), bass.end());
        }
        parts[0].notes.insert(parts[0].notes.end(), left.begin(), left.end());
    }
    // A part that plays the tune plainly: every other note, held until the next.
    if (r.second_plain && parts.size() > 1) {
        std::vector<NOTE> plain;
        for (std::size_t i = 0; i < parts[1].notes.size(); i += 2)
            plain.push_back(parts[1].notes[i]);
        for (std::size_t i = 0; i + 1 < plain.size(); i++) {
            std::uint32_t gap = plain[i + 1].tick - plain[i].tick;
            if (gap > m.sixteenth)
                plain[i].length = std::max(plain[i].length, std::min(gap - m.sixteenth / 4, 8 * m.sixteenth));
        }
        parts[1].notes = plain;
    }
    // A lead that holds a chord tone under the other's turn, and a first part that goes on
    // with an accompaniment figure once the second has taken the tune.
    if (r.turn_fills)
        for (PART &p : parts) {
            std::vector<NOTE> held = held_tones(m, p.notes, r.melody_low - 9, r.melody_low);
            p.notes.insert(p.notes.end(), held.begin(), held.end());
        }
    if (!r.late_figure.empty() && parts.size() > 1 && !parts[1].notes.empty()) {
        std::uint32_t from = parts[1].notes[0].tick;
        std::vector<NOTE> figure = r.late_figure == "alberti" ? alberti(m, between(rng, 45, 52), 66)
                                   : r.late_figure == "arpeggio" ? arpeggio(rng, m, between(rng, 50, 57), 80)
                                                                 : afterbeats(m, 52, 69);
        for (const NOTE &n : figure)
            if (n.tick >= from)
                parts[0].notes.push_back(n);
    }
    int top = r.melody_low + r.melody_span;
    for (const std::string &kind : r.others) {
        PART p;
        p.kind = kind;
        int low = 0;
        if (kind == "bass")
            low = between(rng, 28, 40), p.notes = root_bass(rng, m, r.bass_low ? r.bass_low : low);
        else if (kind == "walking")
            low = between(rng, 31, 40), p.notes = walking_bass(m, r.bass_low ? r.bass_low : low);
        else if (kind == "octave-bass")
            low = between(rng, 28, 38), p.notes = octave_bass(m, r.bass_low ? r.bass_low : low);
        else if (kind == "beat-bass")
            low = between(rng, 31, 40), p.notes = beat_bass(m, r.bass_low ? r.bass_low : low);
        else if (kind == "unison-bass")
            low = between(rng, 31, 38), p.notes = unison_bass(rng, m, tune, r.bass_low ? r.bass_low : low);
        else if (kind == "offbeat-chords")
            p.notes = offbeat_chords(m, 52, 67);
        else if (kind == "fills")
            p.notes = fills(rng, m, top + 2, top + 12);
        else if (kind == "riff-bass")
            p.notes = riff(rng, m, between(rng, 28, 40));
        else if (kind == "pedal")
            p.notes = pedal(m, between(rng, 40, 50));
        else if (kind == "block")
            p.notes = block_chords(rng, m, 50, 70, 3 + below(rng, 2));
        else if (kind == "strum")
            p.notes = strum(rng, r, m, 48, 67);
        else if (kind == "afterbeats")
            p.notes = afterbeats(m, 52, 69);
        else if (kind == "pad")
            p.notes = pad_line(m, 52, 67);
        else if (kind == "pad-high")
            p.notes = pad_line(m, top + 2, top + 16);
        else if (kind == "alberti")
            p.notes = alberti(m, between(rng, 45, 52), 66);
        else if (kind == "arpeggio")
            p.notes = arpeggio(rng, m, between(rng, 50, 57), 80);
        else if (kind == "arpeggio-high")
            p.notes = arpeggio(rng, m, top - 4, top + 20);
        else if (kind == "ostinato")
            p.notes = ostinato(rng, m, between(rng, 52, 62), 76);
        else if (kind == "riff")
            p.notes = riff(rng, m, between(rng, 43, 55));
        else if (kind == "counter")
            p.notes = counter_line(rng, m, tune, r.melody_low - 14, r.melody_low + 3);
        else if (kind == "descant")
            p.notes = descant(m, top + 6, top + 18);
        else if (kind == "high-part")
            p.notes = high_part(rng, m, top + 4, top + 16);
        else if (kind == "tremolo")
            p.notes = tremolo(m, top + 3, top + 14);
        else if (kind == "doubling")
            for (const NOTE &n : tune)
                p.notes.push_back({n.tick, n.length, n.pitch - 12, false});
        else if (kind == "harmony")
            p.notes = harmony(rng, m, tune);
        else if (kind == "echo")
            p.notes = echo(m, tune);
        else if (kind == "obbligato")
            p.notes = obbligato(rng, m, tune, top - 2, top + 10);
        else if (kind == "drums")
            p.notes = drum_kit(m);
        parts.push_back(p);
    }

    // Off-beat eighths late by a third of their length, in every part.
    if (r.swing && m.meter == 4)
        for (PART &p : parts)
            for (NOTE &n : p.notes)
                if (n.tick % (4 * m.sixteenth) == 2 * m.sixteenth)
                    n.tick += 2 * m.sixteenth / 3;
    parts.erase(std::remove_if(parts.begin(), parts.end(), [](const PART &p) { return p.notes.empty(); }), parts.end());
    for (PART &p : parts)
        if (family_of_kind(p.kind) == "bass" && p.kind != "pedal")
            for (NOTE &n : p.notes)
                n.bass = true;

    // The lyrics: a syllable on most notes of the tune, the others sung to the syllable before
    // (grace notes get none), as written, before any hand's unevenness.
    std::vector<bands::TEXT> words;
    if (r.lyrics) {
        static const std::vector<const char *> syllables = {"la", "day", "the", "sun", "a", "way", "my", "love",
                                                            "in", "green", "o", "ver", "hill", "and", "far", "sea"};
        for (PART &p : parts)
            for (const NOTE &n : p.notes) {
                if (!n.melody || n.length < m.sixteenth / 2 || !chance(rng, 0.85))
                    continue;
                std::string text = pick(rng, syllables);
                if (r.lyrics == 2)
                    text = (n.tick % (4 * m.bar_ticks()) < m.bar_ticks() && chance(rng, 0.2) ? "/" : "") + text + " ";
                bands::TEXT t{n.tick, r.lyrics == 2 ? 0x01 : 0x05, text};
                (r.lyrics == 1 ? p.texts : words).push_back(t);
            }
        std::sort(words.begin(), words.end(), [](const bands::TEXT &a, const bands::TEXT &b) { return a.tick < b.tick; });
        if (r.lyrics == 2) {
            words.insert(words.begin(), {0, 0x01, "@T" + s.title});
            words.insert(words.begin(), {0, 0x01, "@KMIDI KARAOKE FILE"});
        }
    }

    // Instruments, names, channels and tracks.
    std::vector<int> channels;
    for (int c = 1; c <= 16; c++)
        if (c != 10)
            channels.push_back(c);
    std::shuffle(channels.begin(), channels.end(), rng);
    std::size_t next_channel = 0;
    for (PART &p : parts) {
        const VOICE_KIND &k = kind_info(p.kind == "doubling" ? "counter" : family_of_kind(p.kind));
        p.program = chance(rng, 0.1) ? -1 : pick(rng, k.programs);
        p.name = chance(rng, 0.15) ? std::string("MIDI ") + (next_channel < 9 ? "0" : "") + std::to_string(next_channel + 1)
                                   : pick(rng, k.names);
        p.channel = p.kind == "drums" ? 10 : channels[next_channel++ % channels.size()];
        if (r.humanize)
            humanize(rng, r, p.notes);
        std::sort(p.notes.begin(), p.notes.end(),
                  [](const NOTE &a, const NOTE &b) { return a.tick != b.tick ? a.tick < b.tick : a.pitch > b.pitch; });
    }
    if (r.names_mislead) {
        // The melody named as the bass or the drums, a bass or a figure named as the melody.
        for (PART &p : parts)
            if (p.kind == "melody")
                p.name = pick(rng, std::vector<const char *>{"Bass", "Drums", "Accompaniment", "Strings"});
            else if (family_of_kind(p.kind) != "drums")
                p.name = pick(rng, std::vector<const char *>{"Melody", "Lead", "Vocal", "Solo", "Tune"});
    }
    if (r.shuffle)
        std::shuffle(parts.begin(), parts.end(), rng);

    // The time signature, drawn apart so that the rest of the song is the same with it or not.
    std::mt19937 meter_rng(seed * 2246822519u + 97);
    if (r.time_signature > 0 || (r.time_signature < 0 && !chance(meter_rng, 0.1)))
        s.meter = r.meter == 6 ? Bytes{6, 3, 36, 8} : Bytes{std::uint8_t(r.meter), 2, 24, 8};
    std::uint32_t us = std::uint32_t(60000000 / r.bpm);
    s.tempos.push_back({0, us});
    if (r.tempo_changes) {
        std::uint32_t end = bar_start(m, m.chords.size());
        s.tempos.push_back({end / 2 / m.bar_ticks() * m.bar_ticks(), us * 9 / 10});
        s.tempos.push_back({end - 2 * m.bar_ticks(), us * 5 / 4});
    }
    s.format = r.format;
    std::vector<std::vector<std::size_t>> tracks;
    bool conductor = s.format == 1 && chance(rng, 0.7);
    if (conductor)
        tracks.push_back({});
    // A score's accompaniment: the bass and the chords beside it in one track.
    std::vector<bool> beside(parts.size(), false);
    if (r.one_track_accomp) {
        auto find = [&](const char *family) {
            for (std::size_t i = 0; i < parts.size(); i++)
                if (family_of_kind(parts[i].kind) == family)
                    return i;
            return parts.size();
        };
        std::size_t chords = find("chords"), bass = find("bass");
        if (chords < parts.size() && bass < parts.size()) {
            PART b = parts[bass];
            parts.erase(parts.begin() + long(bass));
            chords = find("chords");
            parts.insert(parts.begin() + long(chords) + 1, b);
            beside[chords + 1] = true;
        }
    }
    for (std::size_t i = 0; i < parts.size(); i++) {
        // Now and then two parts share a track on their own channels.
        if (s.format == 0 && !tracks.empty())
            tracks[0].push_back(i);
        else if (beside[i] && !tracks.empty())
            tracks.back().push_back(i);
        else if (!tracks.empty() && tracks.back().size() == 1 && (tracks.size() > 1 || !conductor) && chance(rng, 0.15))
            tracks.back().push_back(i);
        else
            tracks.push_back({i});
    }
    // Lyrics of a track of their own come last; in a format 0 file they join the one track.
    bool words_track = !words.empty() && s.format == 1;
    Bytes file = smf::header(std::uint16_t(s.format), std::uint16_t(tracks.size() + words_track), std::uint16_t(r.division));
    for (std::size_t t = 0; t < tracks.size(); t++) {
        std::vector<bands::PART> band;
        std::vector<bands::TEXT> texts = s.format == 0 ? words : std::vector<bands::TEXT>{};
        if (t == 0 && !s.meter.empty())
            texts.push_back({0, 0x58, std::string(s.meter.begin(), s.meter.end())});
        for (std::size_t i : tracks[t]) {
            texts.insert(texts.end(), parts[i].texts.begin(), parts[i].texts.end());
            parts[i].track = int(t);
            bands::PART b{parts[i].channel, parts[i].program, {}};
            for (const NOTE &n : parts[i].notes)
                b.notes.push_back({n.tick, n.length, n.pitch});
            band.push_back(b);
        }
        std::string name = tracks[t].empty() ? s.title : parts[tracks[t][0]].name;
        if (s.format == 0)
            name = s.title;
        std::stable_sort(texts.begin(), texts.end(),
                         [](const bands::TEXT &a, const bands::TEXT &b) { return a.tick < b.tick; });
        file = smf::cat({file, bands::track_of(name, band, t == 0 ? s.tempos : std::vector<bands::TEMPO>{}, texts)});
    }
    if (words_track)
        file = smf::cat({file, bands::track_of(r.lyrics == 2 ? "Words" : "Lyrics", {}, {}, words)});
    s.parts = parts;
    s.file = file;
    return s;
}

// Folk tunes: a fiddle, flute or voice over a guitar, piano or accordion, a bass, sometimes
// a second instrument on a counter-line, drums now and then.
inline RECIPE folk_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 2654435761u + 1);
    RECIPE r;
    r.family = "folk";
    r.meter = pick(rng, std::vector<int>{4, 4, 3, 3, 6});
    r.bpm = r.meter == 6 ? between(rng, 90, 130) : between(rng, 76, 150);
    r.division = pick(rng, std::vector<int>{96, 120, 192, 240, 384, 480});
    r.form = pick(rng, std::vector<std::string>{"AABB", "AABA", "ABAB", "AABBA", "ABAC", "AB"});
    r.section_bars = r.form.size() <= 2 ? 16 : 8;
    r.intro = pick(rng, std::vector<int>{0, 0, 2, 4});
    r.outro = pick(rng, std::vector<int>{0, 0, 1, 2});
    r.melody_low = between(rng, 60, 69);
    r.melody_span = between(rng, 12, 17);
    r.melody_chords = chance(rng, 0.25);
    // A piano arrangement: both hands in one part.
    if (chance(rng, 0.2))
        r.left_hand = pick(rng, std::vector<std::string>{"alberti", "block", "afterbeats"});
    r.ornaments = chance(rng, 0.3);
    r.swing = r.meter == 4 && chance(rng, 0.15);
    r.handoff = chance(rng, 0.15) ? 2 : 1;
    r.handoff_alternate = chance(rng, 0.5);
    r.others.push_back(pick(rng, std::vector<std::string>{"strum", "block", "alberti", "afterbeats", "strum", "pad"}));
    if (chance(rng, 0.3))
        r.others.push_back(pick(rng, std::vector<std::string>{"pad", "block", "strum"}));
    if (chance(rng, 0.85))
        r.others.push_back(chance(rng, 0.7) ? "bass" : "walking");
    if (chance(rng, 0.25))
        r.others.push_back("counter");
    if (chance(rng, 0.25))
        r.others.push_back("drums");
    r.humanize = chance(rng, 0.4);
    r.tempo_changes = chance(rng, 0.2);
    r.shuffle = chance(rng, 0.5);
    r.format = chance(rng, 0.2) ? 0 : 1;
    return r;
}

// Game music: a square-wave lead in quick rhythms, arpeggios, riffs and octave basses, drums,
// the lead sometimes taken in turn by two channels; the whole tune often played twice.
inline RECIPE game_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 2246822519u + 7);
    RECIPE r;
    r.family = "game";
    r.meter = chance(rng, 0.9) ? 4 : 3;
    r.bpm = between(rng, 110, 190);
    r.division = pick(rng, std::vector<int>{48, 96, 120, 192, 480});
    r.form = pick(rng, std::vector<std::string>{"AB", "AABB", "ABAC", "AABA", "ABAB"});
    if (chance(rng, 0.5))
        r.form += r.form;
    r.section_bars = pick(rng, std::vector<int>{4, 8, 8});
    r.intro = pick(rng, std::vector<int>{0, 0, 1, 2});
    r.busy = true;
    r.leapy = chance(rng, 0.3);
    r.swing = chance(rng, 0.1);
    r.melody_low = between(rng, 62, 72);
    r.melody_span = between(rng, 14, 20);
    r.handoff = chance(rng, 0.25) ? 2 : 1;
    r.handoff_alternate = chance(rng, 0.6);
    if (chance(rng, 0.75))
        r.others.push_back(chance(rng, 0.8) ? "arpeggio" : "arpeggio-high");
    r.others.push_back(pick(rng, std::vector<std::string>{"octave-bass", "riff-bass", "bass", "walking"}));
    if (chance(rng, 0.4))
        r.others.push_back(chance(rng, 0.5) ? "riff" : "ostinato");
    if (chance(rng, 0.2))
        r.others.push_back("counter");
    if (chance(rng, 0.3))
        r.others.push_back(chance(rng, 0.5) ? "harmony" : "echo");
    if (chance(rng, 0.8))
        r.others.push_back("drums");
    r.shuffle = chance(rng, 0.3);
    r.format = chance(rng, 0.15) ? 0 : 1;
    return r;
}

// Songs made to mislead: a tune with two or three of the parts and habits that fool a
// simple rule (a descant, a high pad or part, a pedal bass, a doubling, arpeggios above the
// tune, chords in the melody's part, the melody handed between parts, a low melody under a
// high figure, notes far out of range, names that lie, a harmony in the tune's rhythm, an
// echo, an obbligato above, a tune that leaps), tracks in any order.
inline RECIPE mislead_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 3266489917u + 13);
    RECIPE r;
    r.family = "mislead";
    r.meter = pick(rng, std::vector<int>{4, 4, 3, 6});
    r.bpm = between(rng, 70, 160);
    r.division = pick(rng, std::vector<int>{96, 120, 192, 240, 384, 480, 960});
    r.form = pick(rng, std::vector<std::string>{"AABB", "AABA", "ABAB", "ABAC", "AABBA"});
    r.section_bars = 8;
    r.intro = pick(rng, std::vector<int>{0, 2, 4});
    r.outro = pick(rng, std::vector<int>{0, 1});
    r.melody_low = between(rng, 60, 69);
    r.melody_span = between(rng, 12, 17);
    r.others.push_back(pick(rng, std::vector<std::string>{"strum", "block", "alberti", "afterbeats", "arpeggio", "ostinato"}));
    r.others.push_back(pick(rng, std::vector<std::string>{"bass", "walking", "octave-bass"}));
    std::vector<std::string> tricks = {"descant", "pad-high", "high-part", "pedal",   "doubling", "arpeggio-high",
                                       "chords",  "handoff",  "low",       "outliers", "names",   "counter",
                                       "riff",    "harmony",  "echo",      "obbligato", "leapy"};
    std::shuffle(tricks.begin(), tricks.end(), rng);
    int count = between(rng, 2, 3);
    for (int i = 0; i < count; i++) {
        const std::string &t = tricks[std::size_t(i)];
        if (t == "pedal")
            r.others[1] = "pedal";
        else if (t == "chords")
            r.melody_chords = true;
        else if (t == "handoff")
            r.handoff = between(rng, 2, 3), r.handoff_alternate = chance(rng, 0.5);
        else if (t == "low") {
            r.melody_low = between(rng, 48, 55);
            r.others.push_back("tremolo");
        } else if (t == "outliers")
            r.outliers = between(rng, 1, 3);
        else if (t == "names")
            r.names_mislead = true;
        else if (t == "leapy")
            r.leapy = true;
        else
            r.others.push_back(t);
    }
    if (chance(rng, 0.4))
        r.others.push_back("drums");
    r.humanize = chance(rng, 0.4);
    r.tempo_changes = chance(rng, 0.25);
    r.shuffle = true;
    r.format = chance(rng, 0.15) ? 0 : 1;
    return r;
}

// The song of a recipe that folk_recipe's habits start: meter, tempo, division, form and its
// sections, intro and outro, the tune's range, a hand's timing, tempo changes, track order and
// format, drawn from rng.
inline RECIPE song_basics(std::mt19937 &rng, const char *family)
{
    using namespace detail;
    RECIPE r;
    r.family = family;
    r.meter = pick(rng, std::vector<int>{4, 4, 3, 6});
    r.bpm = r.meter == 6 ? between(rng, 90, 130) : between(rng, 70, 160);
    r.division = pick(rng, std::vector<int>{96, 120, 192, 240, 384, 480, 960});
    r.form = pick(rng, std::vector<std::string>{"AABB", "AABA", "ABAB", "AABBA", "ABAC", "ABCA"});
    r.section_bars = 8;
    r.intro = pick(rng, std::vector<int>{0, 0, 2, 4});
    r.outro = pick(rng, std::vector<int>{0, 0, 1, 2});
    r.melody_low = between(rng, 60, 69);
    r.melody_span = between(rng, 12, 17);
    r.ornaments = chance(rng, 0.2);
    r.humanize = chance(rng, 0.4);
    r.tempo_changes = chance(rng, 0.2);
    r.shuffle = chance(rng, 0.7);
    r.format = chance(rng, 0.2) ? 0 : 1;
    return r;
}

// Scores: the accompaniment of one track on two channels, the bass note on the beat and the
// chord after it (as files written from notation have it), under a tune on an instrument.
inline RECIPE score_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 2654435761u + 21);
    RECIPE r = song_basics(rng, "score");
    r.one_track_accomp = true;
    // A piano's left hand under a singer's tune: the bass is not far below it.
    r.melody_low = between(rng, 55, 65);
    r.bass_low = between(rng, 36, 47);
    r.others.push_back(pick(rng, std::vector<std::string>{"offbeat-chords", "afterbeats", "offbeat-chords", "block"}));
    r.others.push_back(pick(rng, std::vector<std::string>{"beat-bass", "beat-bass", "bass", "walking"}));
    if (chance(rng, 0.3))
        r.others.push_back(pick(rng, std::vector<std::string>{"counter", "pad", "strum"}));
    if (chance(rng, 0.2))
        r.others.push_back("drums");
    return r;
}

// Songs with lyrics: the syllables on the sung part's notes, in lyric events of its track or
// of a track of their own, or in a karaoke file's text events; the tune in any voice of a
// choir or band, often under a descant or an obbligato above it.
inline RECIPE lyrics_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 3266489917u + 31);
    RECIPE r = song_basics(rng, "lyrics");
    r.lyrics = between(rng, 1, 3);
    if (chance(rng, 0.5))
        r.melody_low = between(rng, 48, 57);  // a tenor's or an alto's tune
    r.others.push_back(pick(rng, std::vector<std::string>{"block", "strum", "afterbeats", "pad", "alberti"}));
    r.others.push_back(pick(rng, std::vector<std::string>{"bass", "walking", "bass"}));
    r.others.push_back(pick(rng, std::vector<std::string>{"obbligato", "obbligato", "descant", "counter", "harmony"}));
    if (chance(rng, 0.4))
        r.others.push_back(pick(rng, std::vector<std::string>{"counter", "arpeggio-high", "pad-high"}));
    if (chance(rng, 0.15))
        r.handoff = 2, r.handoff_alternate = chance(rng, 0.5);
    if (chance(rng, 0.2))
        r.others.push_back("drums");
    return r;
}

// A tune in an inner or a lower voice: a cello's, a tenor's or a horn's tune under a higher
// accompaniment (a moving line above it, arpeggios, a tremolo, a high pad or chords), with no
// lyrics to tell.
inline RECIPE inner_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 2246822519u + 41);
    RECIPE r = song_basics(rng, "inner");
    r.melody_low = between(rng, 45, 56);
    r.melody_span = between(rng, 12, 15);
    std::vector<std::string> above = {"obbligato", "arpeggio-high", "tremolo", "pad-high", "block", "descant", "strum"};
    std::shuffle(above.begin(), above.end(), rng);
    r.others.assign(above.begin(), above.begin() + between(rng, 1, 2));
    if (chance(rng, 0.8))
        r.others.push_back(pick(rng, std::vector<std::string>{"bass", "walking", "octave-bass"}));
    r.bass_low = between(rng, 26, 32);
    if (chance(rng, 0.2))
        r.others.push_back("drums");
    return r;
}

// A tune that enters late: an introduction of a section or two on the accompaniment alone,
// or with the tune on another instrument that then goes on with an accompaniment figure.
inline RECIPE late_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 2654435761u + 51);
    RECIPE r = song_basics(rng, "late");
    r.form = pick(rng, std::vector<std::string>{"AABBAB", "ABABAB", "AABAAB", "AABBCC"});
    if (chance(rng, 0.5)) {
        r.late = between(rng, 1, 2);
        r.others.push_back(pick(rng, std::vector<std::string>{"arpeggio", "alberti", "ostinato", "strum", "riff"}));
    } else {
        r.handoff = 2;
        r.late_figure = pick(rng, std::vector<std::string>{"alberti", "arpeggio", "afterbeats"});
        r.others.push_back(pick(rng, std::vector<std::string>{"block", "strum", "pad"}));
    }
    r.others.push_back(pick(rng, std::vector<std::string>{"bass", "walking", "octave-bass"}));
    if (chance(rng, 0.3))
        r.others.push_back("drums");
    return r;
}

// Two leads in turn: the tune passes between them every two or four bars, in call and
// response, and a lead may hold a note while the other plays.
inline RECIPE turns_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 3266489917u + 61);
    RECIPE r = song_basics(rng, "turns");
    r.busy = chance(rng, 0.5);
    r.handoff = 2;
    r.turn_bars = pick(rng, std::vector<int>{2, 4, 4});
    r.turn_fills = chance(rng, 0.4);
    r.others.push_back(pick(rng, std::vector<std::string>{"arpeggio", "strum", "block", "alberti", "afterbeats"}));
    r.others.push_back(pick(rng, std::vector<std::string>{"bass", "walking", "octave-bass", "riff-bass"}));
    if (chance(rng, 0.3))
        r.others.push_back(pick(rng, std::vector<std::string>{"pad", "counter"}));
    if (chance(rng, 0.4))
        r.others.push_back("drums");
    return r;
}

// Voice 2 against voice 1: a low tune over a bass written so low that it must move up by
// octaves, or a bass that doubles the tune an octave below in some sections, beside a high
// part of short fills.
inline RECIPE crossing_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 2246822519u + 71);
    RECIPE r = song_basics(rng, "crossing");
    r.others.push_back(pick(rng, std::vector<std::string>{"strum", "block", "afterbeats", "arpeggio"}));
    if (chance(rng, 0.5)) {
        r.melody_low = between(rng, 48, 54);
        r.bass_low = between(rng, 25, 31);
        r.others.push_back(pick(rng, std::vector<std::string>{"bass", "walking", "octave-bass"}));
    } else {
        r.busy = chance(rng, 0.5);
        r.others.push_back("unison-bass");
        r.others.push_back("fills");
    }
    if (chance(rng, 0.3))
        r.others.push_back("drums");
    return r;
}

// Long game tracks: ten minutes or so, ten parts and more, the lead passing to another
// instrument from one section to the next.
inline RECIPE long_recipe(unsigned seed)
{
    using namespace detail;
    std::mt19937 rng(seed * 2654435761u + 81);
    RECIPE r;
    r.family = "long";
    r.meter = 4;
    r.bpm = between(rng, 120, 180);
    r.division = pick(rng, std::vector<int>{48, 96, 120, 192, 480});
    r.section_bars = 8;
    // About ten minutes of sections of 8 bars.
    int sections = int(600.0 / (8 * 4 * 60.0 / r.bpm));
    std::string letters = pick(rng, std::vector<std::string>{"ABAC", "AABB", "ABCD", "ABACBD"});
    r.form.clear();
    for (int i = 0; i < sections; i++)
        r.form += letters[std::size_t(i) % letters.size()];
    r.intro = pick(rng, std::vector<int>{0, 2, 4});
    r.busy = true;
    r.leapy = chance(rng, 0.3);
    r.melody_low = between(rng, 62, 72);
    r.melody_span = between(rng, 14, 20);
    r.handoff = between(rng, 2, 4);
    r.handoff_alternate = chance(rng, 0.7);
    r.others = {"arpeggio", "pad", "riff", "block"};
    std::vector<std::string> more = {"arpeggio-high", "ostinato", "counter", "harmony", "echo", "pad-high", "strum",
                                     "afterbeats"};
    std::shuffle(more.begin(), more.end(), rng);
    r.others.insert(r.others.end(), more.begin(), more.begin() + between(rng, 3, 5));
    r.others.push_back(pick(rng, std::vector<std::string>{"octave-bass", "riff-bass", "bass", "walking"}));
    r.others.push_back("drums");
    r.shuffle = chance(rng, 0.5);
    r.format = chance(rng, 0.1) ? 0 : 1;
    return r;
}

inline SONG folk(unsigned seed)
{
    return compose(folk_recipe(seed), seed);
}

inline SONG game(unsigned seed)
{
    return compose(game_recipe(seed), seed);
}

inline SONG mislead(unsigned seed)
{
    return compose(mislead_recipe(seed), seed);
}

inline SONG score(unsigned seed)
{
    return compose(score_recipe(seed), seed);
}

inline SONG lyrics(unsigned seed)
{
    return compose(lyrics_recipe(seed), seed);
}

inline SONG inner(unsigned seed)
{
    return compose(inner_recipe(seed), seed);
}

inline SONG late(unsigned seed)
{
    return compose(late_recipe(seed), seed);
}

inline SONG turns(unsigned seed)
{
    return compose(turns_recipe(seed), seed);
}

inline SONG crossing(unsigned seed)
{
    return compose(crossing_recipe(seed), seed);
}

inline SONG long_game(unsigned seed)
{
    return compose(long_recipe(seed), seed);
}

}  // namespace songs
