// picduet-arrange's suggestion against two older rules, on seeded labelled songs: how much of
// each song's melody voice 1 plays (recall) and how much of voice 1 is melody (precision), as
// tests/melody.h defines them, averaged over the songs of each family.
//
//   melody_eval [SONGS] [FIRST_SEED]     SONGS of each family (1000), seeds from FIRST_SEED (1000)
//   melody_eval --worst [SONGS] [SEED]   also the suggestion's ten worst songs of each family
//
// The rules: the suggestion; the skyline (the highest note at every onset across all parts but
// the drums: voice 1 takes every part); and the rule picduet-arrange had before, kept here as
// it was: the part with the most notes, weighted by the square of the share that sound alone
// and doubled for every half octave of median pitch above C5.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "melody.h"

namespace {

using arrange::PART_ID;
using arrange::PART_IDS;

// Share of notes that sound alone: in no chord with a neighbour, and under no note started
// earlier and still held well after it starts.
double alone_share(std::vector<std::pair<std::uint64_t, std::uint64_t>> spans)
{
    std::sort(spans.begin(), spans.end());
    long alone = 0;
    std::uint64_t held_until = 0;
    std::size_t earlier = 0;
    for (std::size_t i = 0; i < spans.size(); i++) {
        std::uint64_t start = spans[i].first;
        while (earlier < i && spans[earlier].first + arrange::CHORD_US < start)
            held_until = std::max(held_until, spans[earlier++].second);
        bool chord = (i > 0 && spans[i - 1].first + arrange::CHORD_US >= start && spans[i - 1].second > start) ||
                     (i + 1 < spans.size() && start + arrange::CHORD_US >= spans[i + 1].first &&
                      spans[i].second > spans[i + 1].first);
        if (!chord && held_until <= start + arrange::CHORD_US)
            alone++;
    }
    return spans.empty() ? 0.0 : double(alone) / double(spans.size());
}

// The rule before: each part's weight is its notes times the square of (0.1 + 0.9 times the
// share that sound alone), doubled for every half octave of median pitch above C5.
PART_IDS before(const arrange::SONG &song)
{
    std::vector<arrange::TEMPO_MAP> maps = arrange::track_maps(song);
    double top = -1;
    PART_IDS chosen;
    for (const arrange::PART_FACTS &p : arrange::song_parts(song, maps)) {
        if (p.channel == arrange::DRUMS)
            continue;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
        std::vector<int> pitches;
        for (const arrange::NOTE &n : song.notes)
            if (n.track == p.track && n.channel == p.channel) {
                const arrange::TEMPO_MAP &map = arrange::map_of(maps, n.track);
                spans.push_back({arrange::micros(map, n.start), arrange::micros(map, n.stop)});
                pitches.push_back(n.pitch);
            }
        std::nth_element(pitches.begin(), pitches.begin() + long(pitches.size() / 2), pitches.end());
        double alone = 0.1 + 0.9 * alone_share(spans);
        double score = double(p.notes) * alone * alone * std::exp2((pitches[pitches.size() / 2] - 60) / 6.0);
        if (score > top) {
            top = score;
            chosen = {{p.track, p.channel}};
        }
    }
    return chosen;
}

// The skyline: the highest note at every onset across all parts but the drums (notes that
// start within 30 ms of each other are one onset), each until the next onset.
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
        int top = starts[i].second;
        while (j < starts.size() && starts[j].first <= starts[i].first + arrange::CHORD_US)
            top = std::max(top, starts[j++].second);
        arrange::ANOTE n{};
        n.pitch = n.original = top;
        n.start = arrange::nearest_step(starts[i].first, 0);
        a.voice[0].notes.push_back(n);
        i = j;
    }
    a.kept[0] = a.voice[0].notes.size();
    return a;
}

PART_IDS suggestion(const arrange::SONG &song)
{
    return arrange::suggest(song, arrange::track_maps(song)).voice[0];
}

struct RULE {
    const char *name;
    std::function<arrange::ARRANGEMENT(const arrange::SONG &)> voice1;
};

arrange::ARRANGEMENT with_voice1(const arrange::SONG &song, const PART_IDS &voice1)
{
    return melody::arranged(song, voice1, {});
}

struct FAMILY {
    const char *name;
    std::function<songs::SONG(unsigned)> make;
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
    if (count <= 0) {
        std::printf("usage: melody_eval [--worst] [SONGS] [FIRST_SEED]\n");
        return 2;
    }
    const RULE rules[] = {{"suggestion", [](const arrange::SONG &s) { return with_voice1(s, suggestion(s)); }},
                          {"skyline", skyline},
                          {"before", [](const arrange::SONG &s) { return with_voice1(s, before(s)); }}};
    const FAMILY families[] = {{"folk", songs::folk}, {"game", songs::game}, {"mislead", songs::mislead}};

    std::printf("%d songs of each family, seeds %u to %u; recall and precision of voice 1, averaged over the songs\n\n",
                count, seed0, seed0 + unsigned(count) - 1);
    std::printf("%-8s %-11s %7s %10s %13s\n", "family", "rule", "recall", "precision", "both >= 90 %");
    double total[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    for (const FAMILY &f : families) {
        double sum[3][2] = {{0, 0}, {0, 0}, {0, 0}};
        int good[3] = {0, 0, 0};
        std::vector<std::pair<double, std::string>> bad;
        for (int i = 0; i < count; i++) {
            unsigned seed = seed0 + unsigned(i);
            songs::SONG s = f.make(seed);
            arrange::SONG song = melody::read(s);
            for (int r = 0; r < 3; r++) {
                arrange::ARRANGEMENT a = rules[r].voice1(song);
                melody::SHARES sh = melody::shares(s, song, a);
                sum[r][0] += sh.recall();
                sum[r][1] += sh.precision();
                good[r] += sh.recall() >= 0.9 && sh.precision() >= 0.9;
                if (r == 0 && worst)
                    bad.push_back({std::min(sh.recall(), sh.precision()),
                                   "seed " + std::to_string(seed) + ": recall " + std::to_string(sh.recall()) +
                                       " precision " + std::to_string(sh.precision()) + ", voice 1 " +
                                       parts_text(a.voice[0].parts) + ", melody " + parts_text(melody::melody_parts(s)) +
                                       "\n      " + kinds(s)});
            }
        }
        for (int r = 0; r < 3; r++) {
            std::printf("%-8s %-11s %6.1f %% %8.1f %% %7d of %d\n", f.name, rules[r].name, 100 * sum[r][0] / count,
                        100 * sum[r][1] / count, good[r], count);
            total[r][0] += sum[r][0];
            total[r][1] += sum[r][1];
        }
        if (worst) {
            std::sort(bad.begin(), bad.end());
            for (std::size_t i = 0; i < bad.size() && i < 10 && bad[i].first < 0.9; i++)
                std::printf("    %s\n", bad[i].second.c_str());
        }
    }
    for (int r = 0; r < 3; r++)
        std::printf("%-8s %-11s %6.1f %% %8.1f %%\n", "all", rules[r].name, 100 * total[r][0] / (3 * count),
                    100 * total[r][1] / (3 * count));
    return 0;
}
