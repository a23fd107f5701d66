// Duets of several minutes for the player's compact store: songs already in the two voices
// picduet takes, built as songs are: a form of intro, verses, choruses, a bridge and an
// outro, each section a chord progression under a bass riff that ends in a fill, and a
// melody of phrases that come back, varied at their ends. Seeded, so each style is one fixed
// song, at its tempo in beats a minute. (songs.h makes the many-part songs of the melody
// tests.)
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tunes.h"

namespace duets {

using tunes::SPAN;

struct STYLE {
    const char *name;
    unsigned seed;
    int bpm;              // quarter notes a minute
    const char *form;     // one letter a section: I intro, V verse, C chorus, B bridge, O outro
    int bars;             // bars of a verse, chorus or bridge (intro and outro: half)
    int riff_eighths;     // the bass riff's notes a bar, in eighths (8: every eighth)
};

// The song of the tests (125 bpm, 3 min 50 s), and others for the measurements.
const STYLE POP = {"Pop", 18, 125, "IVVCVCCBCCO", 12, 8};
const STYLE BALLAD = {"Ballad", 7, 72, "IVCVCBCO", 8, 4};
const STYLE REEL = {"Reel", 3, 112, "IVVCCVVCCBCCO", 8, 8};
const STYLE GAME = {"Game loop", 11, 138, "IVCVCBVCCO", 8, 8};

namespace detail {

// Degrees of the major scale above the key's root, in semitones.
const int SCALE[7] = {0, 2, 4, 5, 7, 9, 11};

struct SECTION {
    int chords[4];              // scale degrees 0 to 6, one a bar, played twice
    std::vector<SPAN> riff;     // one bar of bass: start in eighths, length in eighths, interval
    std::vector<SPAN> fill;     // the section's last bar of bass, the same way
    std::vector<SPAN> phrase;   // two bars of melody: start and length in sixteenths, scale step
    std::vector<SPAN> answer;   // two more bars, after the phrase comes back
};

// A pitch of the scale: step counts scale degrees from the key's root (60 + key).
inline int scale_note(int key, int step)
{
    int octave = step >= 0 ? step / 7 : -((-step + 6) / 7);
    return key + 12 * octave + SCALE[step - 7 * octave];
}

// Two bars of melody: rhythms a beat at a time, pitches a walk on the scale that leans
// towards chord tones on the beat.
inline std::vector<SPAN> phrase(std::mt19937 &rng, int low, int high)
{
    static const std::vector<std::vector<int>> beats = {
        {4}, {2, 2}, {3, 1}, {1, 1, 2}, {2, 1, 1}, {4}, {2, 2}};
    std::vector<SPAN> out;
    int step = low + static_cast<int>(rng() % static_cast<unsigned>(high - low + 1));
    std::uint32_t at = 0;
    for (int beat = 0; beat < 8; beat++) {
        const std::vector<int> &b = beats[rng() % beats.size()];
        bool rest = beat == 7 || rng() % 9 == 0;  // the phrase breathes at its end
        for (int len : b) {
            if (!rest) {
                int move = static_cast<int>(rng() % 5) - 2;
                step = std::max(low, std::min(high, step + move));
                out.push_back({at, static_cast<std::uint32_t>(len), step});
            }
            at += static_cast<std::uint32_t>(len);
        }
    }
    return out;
}

inline SECTION section(std::mt19937 &rng, int riff_eighths)
{
    static const int progressions[][4] = {{0, 4, 5, 3}, {3, 4, 0, 5}, {5, 3, 0, 4}, {0, 3, 4, 4},
                                          {1, 4, 0, 0}, {0, 5, 1, 4}};
    SECTION s;
    const int *p = progressions[rng() % 6];
    for (int i = 0; i < 4; i++)
        s.chords[i] = p[i];
    // The riff: root on the one, then root, fifth and octave in eighths (or quarters).
    static const int intervals[] = {0, 0, 7, 0, 12, 0, 7, 5};
    int every = 8 / riff_eighths;
    for (int e = 0; e < 8; e += every) {
        int interval = e == 0 ? 0 : intervals[(e + rng() % 3) % 8];
        s.riff.push_back({static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(every), interval});
    }
    // The fill walks up to the next section in eighths.
    for (std::uint32_t e = 0; e < 8; e++)
        s.fill.push_back({e, 1, SCALE[e % 7] + (e == 7 ? 12 : 0) + static_cast<int>(rng() % 2) * 12});
    s.phrase = phrase(rng, 0, 9);
    s.answer = phrase(rng, 2, 11);
    return s;
}

}  // namespace detail

// The notes of both voices, in ticks of `beat` a quarter note: channel #1 the melody,
// channel #2 the bass.
inline void voices(const STYLE &style, std::uint32_t beat, std::vector<SPAN> &melody, std::vector<SPAN> &bass)
{
    using namespace detail;
    std::mt19937 rng(style.seed);
    const int key = 60 + static_cast<int>(rng() % 5);
    SECTION types[5];  // I V C B O
    for (SECTION &s : types)
        s = section(rng, style.riff_eighths);
    types[4].chords[0] = types[0].chords[0];  // the outro comes home like the intro began
    const std::string letters = "IVCBO";
    const std::uint32_t bar = 4 * beat, eighth = beat / 2, sixteenth = beat / 4;

    std::uint32_t at = 0;
    int verses = 0;
    for (const char *f = style.form; *f; f++) {
        int type = static_cast<int>(letters.find(*f));
        const SECTION &s = types[type];
        int bars = type == 0 || type == 4 ? style.bars / 2 : style.bars;
        bool melody_plays = type != 0;  // the intro is the bass alone
        int verse = type == 1 ? verses++ : 0;
        for (int b = 0; b < bars; b++) {
            std::uint32_t start = at + static_cast<std::uint32_t>(b) * bar;
            int degree = s.chords[b % 4];
            int root = key - 24 + SCALE[degree];
            for (const SPAN &r : b + 1 == bars && type != 4 ? s.fill : s.riff) {
                // Staccato: three quarters of the note sounds.
                std::uint32_t length = r.length * eighth * 3 / 4;
                bass.push_back({start + r.start * eighth, length, root + r.note});
            }
            if (!melody_plays || b % 2)
                continue;
            // Bars 1-2 the phrase, 3-4 the answer, 5-6 the phrase again, 7-8 the answer with
            // a new ending; a verse after the second one ends differently still.
            int pair = b / 2;
            const std::vector<SPAN> &line = pair % 2 ? s.answer : s.phrase;
            for (std::size_t i = 0; i < line.size(); i++) {
                const SPAN &n = line[i];
                int step = n.note;
                bool ending = pair == 3 && n.start >= 24;
                if (ending)
                    step = (step + 2 + verse) % 12;
                std::uint32_t length = n.length * sixteenth;
                length -= sixteenth / 4;  // a short breath between notes
                melody.push_back({start + n.start * sixteenth, length, scale_note(key, step)});
            }
        }
        at += static_cast<std::uint32_t>(bars) * bar;
    }
}

// The song as a MIDI file: a conductor track with its name and tempo, then the melody
// on channel 1 and the bass on channel 2, division `division` ticks a quarter note.
inline smf::Bytes song(const STYLE &style, std::uint16_t division)
{
    std::vector<SPAN> melody, bass;
    voices(style, division, melody, bass);
    smf::Bytes meta;
    smf::name(meta, 0, style.name);
    smf::tempo(meta, 0, static_cast<std::uint32_t>(60000000 / style.bpm));
    smf::end_of_track(meta);
    return smf::cat({smf::header(1, 3, division), smf::track(meta), tunes::voice(melody, 0, false),
                     tunes::voice(bass, 1, true)});
}

}  // namespace duets
