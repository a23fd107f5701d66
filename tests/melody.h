// How well voice 1 holds a labelled song's melody, as picduet-arrange's melody tests and its
// evaluation (bench/melody_eval.cpp) measure it. A melody note is played when voice 1 has a
// note that starts on the same 8 ms step of the arranged tune (the step nearest its real
// time, as the arranger counts it) and has the same pitch class: the octave shift and the
// fold move notes by whole octaves only. Recall is the share of the melody's notes played,
// precision the share of voice 1's notes that are melody notes. The bass line is held the
// same way by voice 2: its share is of the bass line's notes that voice 2 plays.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arrange.h"
#include "songs.h"

namespace melody {

struct SHARES {
    long melody = 0, played = 0;  // the melody's notes, and those voice 1 plays
    long voice = 0, right = 0;    // voice 1's notes, and those that are melody notes
    long bass = 0, held = 0;      // the bass line's notes, and those voice 2 plays
    double recall() const { return melody ? double(played) / double(melody) : 1.0; }
    double precision() const { return voice ? double(right) / double(voice) : 0.0; }
    double bass_share() const { return bass ? double(held) / double(bass) : 1.0; }
};

inline arrange::SONG read(const songs::SONG &s)
{
    arrange::SONG song;
    std::string error;
    arrange::read_song(s.file.data(), s.file.size(), song, error);
    return song;
}

// The shares of an arrangement of the song.
inline SHARES shares(const songs::SONG &s, const arrange::SONG &song, const arrange::ARRANGEMENT &a)
{
    std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
    std::multiset<std::pair<std::uint64_t, int>> tune, voice, bass, second;
    for (const songs::PART &p : s.parts)
        for (const songs::NOTE &n : p.notes) {
            std::pair<std::uint64_t, int> at = {
                arrange::nearest_step(arrange::micros(arrange::map_of(maps, p.track), n.tick), a.origin_us), n.pitch % 12};
            if (n.melody)
                tune.insert(at);
            if (n.bass)
                bass.insert(at);
        }
    for (std::size_t i = 0; i < a.kept[0]; i++)
        voice.insert({a.voice[0].notes[i].start, a.voice[0].notes[i].pitch % 12});
    for (std::size_t i = 0; i < a.kept[1]; i++)
        second.insert({a.voice[1].notes[i].start, a.voice[1].notes[i].pitch % 12});
    SHARES out;
    out.bass = long(bass.size());
    for (const auto &n : bass)
        out.held += second.count(n) > 0;
    out.melody = long(tune.size());
    out.voice = long(voice.size());
    for (const auto &n : tune)
        out.played += voice.count(n) > 0;
    for (const auto &n : voice)
        out.right += tune.count(n) > 0;
    return out;
}

// The arrangement of the song with these voices, as picduet-arrange makes it by default.
inline arrange::ARRANGEMENT arranged(const arrange::SONG &song, const arrange::PART_IDS &voice1,
                                     const arrange::PART_IDS &voice2)
{
    arrange::SETTINGS settings;
    settings.voice[0] = voice1;
    settings.voice[1] = voice2;
    return arrange::arrange_song(song, arrange::track_maps(song), settings);
}

// The song's parts that carry the melody, as picduet-arrange names parts.
inline arrange::PART_IDS melody_parts(const songs::SONG &s)
{
    arrange::PART_IDS out;
    for (const songs::PART &p : s.parts)
        if (std::any_of(p.notes.begin(), p.notes.end(), [](const songs::NOTE &n) { return n.melody; }))
            out.push_back({p.track, p.channel});
    std::sort(out.begin(), out.end(), [](const arrange::PART_ID &a, const arrange::PART_ID &b) {
        return a.track != b.track ? a.track < b.track : a.channel < b.channel;
    });
    return out;
}

}  // namespace melody
