// picduet-arrange: suggests the two voices. Voice 1 is the melody: not drums, mostly one
// note at a time, high and busy. Voice 2 is a second line, the bass when there is one.
#include <cmath>

#include "arrange.h"

namespace arrange {

namespace {

// How much a part sounds like a line of its own: its notes, weighted by how many of them
// sound alone (a part of chords still counts a little).
double line_weight(const PART &p)
{
    double alone = 0.1 + 0.9 * p.alone;
    return static_cast<double>(p.notes) * alone * alone;
}

int best(const std::vector<PART> &parts, int skip, bool melody)
{
    int chosen = -1;
    double top = -1;
    for (std::size_t i = 0; i < parts.size(); i++) {
        const PART &p = parts[i];
        if (p.channel == DRUMS || static_cast<int>(i) == skip)
            continue;
        // Each half octave higher doubles a melody's weight; for the second voice each
        // octave lower doubles it, so the bass wins over a line in the middle.
        double pitch = melody ? std::exp2((p.median - 60) / 6.0) : std::exp2((60 - p.median) / 12.0);
        double score = line_weight(p) * pitch;
        if (score > top) {
            top = score;
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

}  // namespace

void suggest(const std::vector<PART> &parts, CHOICE voice[2])
{
    int first = best(parts, -1, true);
    int second = first < 0 ? -1 : best(parts, first, false);
    voice[0] = first < 0 ? CHOICE() : CHOICE{parts[first].track, parts[first].channel};
    voice[1] = second < 0 ? CHOICE() : CHOICE{parts[second].track, parts[second].channel};
}

}  // namespace arrange
