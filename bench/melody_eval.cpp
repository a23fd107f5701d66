// picduet-arrange's suggestion against the skyline and a simpler baseline rule, on seeded
// labelled songs: how much of each song's melody voice 1 plays (recall), how much of voice 1 is
// melody (precision) and how much of the bass line voice 2 plays, as tests/melody.h defines
// them, averaged over the songs of each family (the bass over the songs that have one), and
// how often voice 2 lies above voice 1 (crossed: the share of its notes above voice 1's).
//
//   melody_eval [SONGS] [FIRST_SEED] [FAMILY]   SONGS of each family (1000; the long game
//                                               tracks a tenth of them), seeds from FIRST_SEED
//                                               (1000), every family or the one named
//   melody_eval --worst ...                     also the suggestion's ten worst songs of each
//
// The rules: the suggestion; the skyline (voice 1 the highest note at every onset across all
// parts but the drums, voice 2 the lowest); and the baseline, the suggestion without its rules
// for lyrics, the bass beside a chord channel, late and alternating leads and voice 2 below
// voice 1 (bench/suggest_before.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "melody.h"

namespace before {
arrange::SUGGESTION suggest_before(const arrange::SONG &song, const std::vector<arrange::TEMPO_MAP> &maps);
}

namespace {

using arrange::PART_ID;
using arrange::PART_IDS;

// The skyline: the highest note at every onset across all parts but the drums (notes that
// start within 30 ms of each other are one onset), each until the next onset; voice 2 the
// lowest.
arrange::ARRANGEMENT skyline(const arrange::SONG &song)
{
    std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
    std::vector<std::pair<std::uint64_t, int>> starts;
    for (const arrange::NOTE &n : song.notes)
        if (n.channel != arrange::DRUMS)
            starts.push_back({arrange::micros(arrange::map_of(maps, n.track), n.start), n.pitch});
    std::sort(starts.begin(), starts.end());
    arrange::ARRANGEMENT a;
    for (std::size_t i = 0; i < starts.size();) {
        std::size_t j = i;
        int top = starts[i].second, bottom = top;
        for (; j < starts.size() && starts[j].first <= starts[i].first + arrange::CHORD_US; j++) {
            top = std::max(top, starts[j].second);
            bottom = std::min(bottom, starts[j].second);
        }
        arrange::ANOTE n{};
        n.pitch = n.original = top;
        n.start = arrange::nearest_step(starts[i].first, 0);
        a.voice[0].notes.push_back(n);
        n.pitch = n.original = bottom;
        a.voice[1].notes.push_back(n);
        i = j;
    }
    a.kept[0] = a.voice[0].notes.size();
    a.kept[1] = a.voice[1].notes.size();
    return a;
}

struct RULE {
    const char *name;
    std::function<arrange::ARRANGEMENT(const arrange::SONG &)> voices;
};

arrange::ARRANGEMENT with_voices(const arrange::SONG &song, const arrange::SUGGESTION &g)
{
    return melody::arranged(song, g.voice[0], g.voice[1]);
}

// The baseline shifts each voice on its own, wherever that puts voice 2.
arrange::ARRANGEMENT shifted_alone(const arrange::SONG &song, const arrange::SUGGESTION &g)
{
    std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
    arrange::SETTINGS settings;
    for (int v = 0; v < 2; v++) {
        settings.voice[v] = g.voice[v];
        settings.auto_shift[v] = false;
        settings.shift[v] = arrange::pick_voice(song, maps, g.voice[v], arrange::SETTINGS(), v).shift;
    }
    return arrange::arrange_song(song, maps, settings);
}

struct FAMILY {
    const char *name;
    std::function<songs::SONG(unsigned)> make;
    int share;  // of SONGS, in tenths
};

std::string kinds(const songs::SONG &s)
{
    std::string out;
    for (const songs::PART &p : s.parts)
        out += (out.empty() ? "" : " ") + std::to_string(p.track) + ":" + std::to_string(p.channel) + "=" + p.kind;
    return out;
}

std::string parts_text(const PART_IDS &parts)
{
    std::string out;
    for (const PART_ID &c : parts)
        out += (out.empty() ? "" : ",") + std::to_string(c.track) + ":" + std::to_string(c.channel);
    return out.empty() ? "none" : out;
}

}  // namespace

int main(int argc, char **argv)
{
    bool worst = argc > 1 && std::strcmp(argv[1], "--worst") == 0;
    int first_arg = worst ? 2 : 1;
    int count = argc > first_arg ? std::atoi(argv[first_arg]) : 1000;
    unsigned seed0 = argc > first_arg + 1 ? unsigned(std::atol(argv[first_arg + 1])) : 1000;
    const char *only = argc > first_arg + 2 ? argv[first_arg + 2] : nullptr;
    if (count <= 0) {
        std::printf("usage: melody_eval [--worst] [SONGS] [FIRST_SEED] [FAMILY]\n");
        return 2;
    }
    const RULE rules[] = {
        {"suggestion", [](const arrange::SONG &s) { return with_voices(s, arrange::suggest(s, arrange::track_maps(s))); }},
        {"skyline", skyline},
        {"baseline", [](const arrange::SONG &s) { return shifted_alone(s, before::suggest_before(s, arrange::track_maps(s))); }}};
    const FAMILY families[] = {{"folk", songs::folk, 10},       {"game", songs::game, 10},
                               {"mislead", songs::mislead, 10}, {"score", songs::score, 10},
                               {"lyrics", songs::lyrics, 10},   {"inner", songs::inner, 10},
                               {"late", songs::late, 10},       {"turns", songs::turns, 10},
                               {"crossing", songs::crossing, 10}, {"long", songs::long_game, 1}};

    std::printf("seeds from %u; voice 1's recall and precision of the melody, voice 2's share of the bass line, "
                "averaged over the songs (the bass over those that have one)\n\n",
                seed0);
    std::printf("%-8s %5s %-11s %7s %10s %7s %8s %13s\n", "family", "songs", "rule", "recall", "precision", "bass",
                "crossed", "both >= 90 %");
    double total[3][4] = {};
    int songs_in_all = 0, bass_in_all = 0;
    for (const FAMILY &f : families) {
        if (only && std::strcmp(only, f.name) != 0)
            continue;
        int n = std::max(1, count * f.share / 10);
        double sum[3][4] = {};
        int good[3] = {0, 0, 0}, with_bass = 0;
        std::vector<std::pair<double, std::string>> bad;
        for (int i = 0; i < n; i++) {
            unsigned seed = seed0 + unsigned(i);
            songs::SONG s = f.make(seed);
            arrange::SONG song = melody::read(s);
            for (int r = 0; r < 3; r++) {
                arrange::ARRANGEMENT a = rules[r].voices(song);
                melody::SHARES sh = melody::shares(s, song, a);
                sum[r][0] += sh.recall();
                sum[r][1] += sh.precision();
                sum[r][2] += sh.bass ? sh.bass_share() : 0;
                sum[r][3] += arrange::crossing_share(a.voice);
                with_bass += r == 0 && sh.bass;
                good[r] += sh.recall() >= 0.9 && sh.precision() >= 0.9;
                if (r == 0 && worst)
                    bad.push_back({std::min(std::min(sh.recall(), sh.precision()), sh.bass_share()),
                                   "seed " + std::to_string(seed) + ": recall " + std::to_string(sh.recall()) +
                                       " precision " + std::to_string(sh.precision()) + " bass " +
                                       std::to_string(sh.bass_share()) + ", voice 1 " + parts_text(a.voice[0].parts) +
                                       ", voice 2 " + parts_text(a.voice[1].parts) + ", melody " +
                                       parts_text(melody::melody_parts(s)) + "\n      " + kinds(s)});
            }
        }
        for (int r = 0; r < 3; r++) {
            std::printf("%-8s %5d %-11s %6.1f %% %8.1f %% %5.1f %% %6.1f %% %6d of %d\n", f.name, n, rules[r].name,
                        100 * sum[r][0] / n, 100 * sum[r][1] / n, with_bass ? 100 * sum[r][2] / with_bass : 100.0,
                        100 * sum[r][3] / n, good[r], n);
            for (int k = 0; k < 4; k++)
                total[r][k] += sum[r][k];
        }
        songs_in_all += n;
        bass_in_all += with_bass;
        if (worst) {
            std::sort(bad.begin(), bad.end());
            for (std::size_t i = 0; i < bad.size() && i < 10 && bad[i].first < 0.9; i++)
                std::printf("    %s\n", bad[i].second.c_str());
        }
    }
    for (int r = 0; r < 3; r++)
        std::printf("%-8s %5d %-11s %6.1f %% %8.1f %% %5.1f %% %6.1f %%\n", "all", songs_in_all, rules[r].name,
                    100 * total[r][0] / songs_in_all, 100 * total[r][1] / songs_in_all,
                    bass_in_all ? 100 * total[r][2] / bass_in_all : 100.0, 100 * total[r][3] / songs_in_all);
    return 0;
}
