// picduet-arrange: which parts it suggests for the two voices, the melody and the bass.
// Bands laid out in several ways, with drums, a pad of chords and a busy middle part beside them.
#include "arrange_support.h"

TEST(Arrange, SuggestsTheMelodyAndTheBass)
{
    struct LAYOUT {
        const char *name;
        int format;
        int melody_track, melody_channel, bass_track, bass_channel;
    };
    // Whatever the order of the parts and their names, the melody goes to voice 1 and the bass
    // to voice 2; the drums, a pad of chords and a busy accompaniment in the middle do not.
    const LAYOUT layouts[] = {
        {"one track, melody on channel 5", 0, 0, 5, 0, 2},
        {"melody in the last track", 1, 4, 1, 1, 3},
        {"bass first, melody named Drums", 1, 2, 7, 1, 4},
    };
    std::string dir = temp_dir();
    for (const LAYOUT &l : layouts) {
        std::mt19937 rng(9);
        PART melody{l.melody_channel, 73, bands::line(rng, 0, 300, 96, 67, 86)};
        PART bass{l.bass_channel, 33, bands::line(rng, 0, 150, 192, 28, 45)};
        PART pad{12, 89, {}};
        for (std::uint32_t i = 0; i < 80; i++)
            for (int k : {0, 4, 7})
                pad.notes.push_back({i * 384, 380, 55 + k});
        PART middle{9, 0, bands::line(rng, 0, 400, 48, 50, 64)};
        for (std::size_t i = 1; i < middle.notes.size(); i += 2)
            middle.notes[i].tick = middle.notes[i - 1].tick;  // in pairs: mostly not alone
        PART drums = bands::drums(0, 600, 48);
        std::map<int, std::vector<PART>> tracks;
        tracks[l.melody_track].push_back(melody);
        tracks[l.bass_track].push_back(bass);
        tracks[l.format == 0 ? 0 : 3].push_back(pad);
        tracks[l.format == 0 ? 0 : 3].push_back(middle);
        tracks[l.format == 0 ? 0 : 1].push_back(drums);
        Bytes file = smf::header(static_cast<std::uint16_t>(l.format), std::uint16_t(l.format == 0 ? 1 : 5), 96);
        auto name = [&](int t) { return t == l.melody_track ? "Drums" : "MIDI 01"; };
        for (int t = 0; t < (l.format == 0 ? 1 : 5); t++)
            file = smf::cat({file, bands::track_of(name(t), tracks[t])});
        ASSERT_TRUE(smf::write_file(dir + "/s.mid", file));
        RESULT r = run_arrange(dir, {"s.mid"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::string melody_line = "voice 1: track " + std::to_string(l.melody_track) + " channel " +
                                  std::to_string(l.melody_channel) + " \"Drums\", a moving line through ";
        std::string bass_line = "voice 2: track " + std::to_string(l.bass_track) + " channel " +
                                std::to_string(l.bass_channel) + " \"" + name(l.bass_track) + "\", the bass line, through ";
        EXPECT_NE(r.out.find(melody_line), std::string::npos) << l.name << "\n" << r.out;
        EXPECT_NE(r.out.find(bass_line), std::string::npos) << l.name << "\n" << r.out;
        // The bass lies partly below C3: the shift brings it up.
        EXPECT_NE(r.out.find("channel " + std::to_string(l.bass_channel) + ", 150 notes, shifted up 1 octave"),
                  std::string::npos)
            << l.name << "\n" << r.out;
    }
}
