// melody_eval's baseline: picduet-arrange's suggestion without the rules for lyrics, the bass
// beside a chord channel, late and alternating leads and voice 2 below voice 1, held fixed so
// that the evaluation shows what those rules gain, side by side with the suggestion.
#include <algorithm>
#include <cmath>
#include <map>

#include "arrange.h"

namespace before {

using arrange::ANOTE;
using arrange::CHORD_US;
using arrange::DRUMS;
using arrange::map_of;
using arrange::micros;
using arrange::NEVER;
using arrange::NOTE;
using arrange::PART_IDS;
using arrange::SETTINGS;
using arrange::SONG;
using arrange::SUGGESTION;
using arrange::takes;
using arrange::TEMPO_MAP;
using arrange::voice_of;

namespace {

constexpr std::uint64_t CELL_US = 2000000;   // the tune is looked at in stretches of 2 s
constexpr std::uint64_t MOST_CELLS = 8192;   // four and a half hours of them; longer tunes, longer stretches
constexpr std::uint64_t QUICK_US = 250000;   // more than four notes a second make a line no more of a tune
constexpr std::uint64_t PHRASE_US = 250000;  // a line's breath: a rest this short is inside its phrase
constexpr std::uint64_t TIMING_US = 45000;   // rhythms closer than this are one, played by hand
constexpr std::uint64_t FOLLOW_US = 8000000; // the longest delay at which a line echoes another
constexpr std::uint64_t CANON_US = 1000000;  // an echo this late is a voice of its own, as in a round
constexpr std::size_t ECHOED = 64;           // notes of a leader looked back at for each note
constexpr std::size_t CONTENDERS = 8;        // the best lines, looked at closely
constexpr std::size_t RIVALS = 32;           // the strongest moving lines, that a line must lie above
constexpr std::size_t SEEDS = 16;            // the best lines, each tried alone and joined by others
constexpr std::size_t STRETCH = 8;           // notes that show whether a line spells out chords
constexpr double BASS_NOTE = 52;             // E4: a bass's median pitch lies at or below it

// Stretches of time, sorted and apart.
using SPANS = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

struct LINE {
    PART_IDS parts;               // one part, or several taking turns
    std::vector<ANOTE> notes;  // what a voice plays of them, one note at a time
    std::vector<bool> cells;   // the stretches of the tune it sounds in
    double weight = 0;         // its notes, those closer than QUICK_US counting a fraction
    double coverage = 0;       // share of the tune's stretches it sounds in
    double motion = 0;         // how much it moves by steps and small leaps (0 to 1)
    double repeats = 0;        // share of its intervals equal to the one a few notes before
    double chords = 0;         // share of its stretches of notes on three pitch classes or fewer
    double rhythm = 0;         // share of its notes whose time from the one before changes
    double quality = 0;        // how much it sounds like a tune, from all of the above (0 to 1)
    double top = 0;            // how much it lies above the other moving lines sounding with it
    double median = 0;
    bool moving = false;       // a line of its own, not a figure, a pad or a held note
    SPANS phrases;             // when it plays, with its breaths
    std::vector<std::pair<std::uint64_t, int>> starts, stops;  // its notes' pitches, by time
    std::uint64_t delay = 0;   // how late it echoes another line; 0: it echoes none
};

struct TUNE {
    std::uint64_t begin = 0, end = 0;  // first start and last stop of every note but drums
    std::uint64_t cell_us = CELL_US;   // the length of a stretch
    std::size_t cells = 1;
};

// How much an interval moves as a melody does: steps most, thirds half as much (arpeggios and
// Alberti figures move by thirds and wider), wider leaps and repeated notes little.
double step_weight(int interval)
{
    int i = std::abs(interval);
    return i == 0 ? 0.25 : i <= 2 ? 1.0 : i <= 4 ? 0.55 : i <= 7 ? 0.35 : i <= 12 ? 0.15 : 0.05;
}

// How much the line repeats itself a few notes later: of its intervals, the share equal to the
// interval a fixed number of notes (2 to 16) before, for the number where most are. An
// ostinato, a riff, an arpeggio or an Alberti figure repeats in every bar, moved to each
// chord; a tune repeats a phrase, if at all, a section later.
double repeat_share_before(const std::vector<ANOTE> &notes)
{
    double most = 0;
    for (std::size_t lag = 2; lag <= 16 && lag + 1 < notes.size(); lag++) {
        std::size_t same = 0;
        for (std::size_t i = lag + 1; i < notes.size(); i++)
            same += notes[i].original - notes[i - 1].original == notes[i - lag].original - notes[i - lag - 1].original;
        most = std::max(most, double(same) / double(notes.size() - lag - 1));
    }
    return most;
}

// Share of the line's stretches of STRETCH notes that stay on three pitch classes or fewer:
// a chord spelt out (an arpeggio, a broken chord, a strum's top note, a pedal), not a tune.
double chord_share_before(const std::vector<ANOTE> &notes)
{
    if (notes.size() < STRETCH)
        return 0.0;
    std::size_t few = 0;
    for (std::size_t i = 0; i + STRETCH <= notes.size(); i++) {
        bool seen[12] = {false};
        int classes = 0;
        for (std::size_t k = i; k < i + STRETCH; k++)
            if (!seen[notes[k].original % 12]) {
                seen[notes[k].original % 12] = true;
                classes++;
            }
        few += classes <= 3;
    }
    return double(few) / double(notes.size() - STRETCH + 1);
}

// Share of the line's notes whose time from the note before differs from the time before that
// by more than 30 % and more than a hand's unevenness: a tune's rhythm changes, a figure runs
// in even notes.
double rhythm_share_before(const std::vector<ANOTE> &notes)
{
    if (notes.size() < 3)
        return 1.0;
    std::size_t changes = 0;
    for (std::size_t i = 2; i < notes.size(); i++) {
        std::uint64_t a = notes[i - 1].start_us - notes[i - 2].start_us, b = notes[i].start_us - notes[i - 1].start_us;
        std::uint64_t change = a > b ? a - b : b - a;
        changes += 10 * change > 3 * std::max(a, b) && change > TIMING_US;
    }
    return double(changes) / double(notes.size() - 2);
}

// The stretches of the tune that the notes sound in.
std::vector<bool> sounding_cells(const TUNE &tune, const std::vector<ANOTE> &notes)
{
    std::vector<long> begins(tune.cells + 1, 0);  // notes that begin to sound in each, less those that stopped
    for (const ANOTE &n : notes) {
        std::uint64_t from = (std::max(n.start_us, tune.begin) - tune.begin) / tune.cell_us;
        std::uint64_t to = (std::max(std::max(n.stop_us, n.start_us + 1), tune.begin + 1) - tune.begin - 1) / tune.cell_us;
        begins[std::min<std::uint64_t>(from, tune.cells)]++;
        begins[std::min<std::uint64_t>(to + 1, tune.cells)]--;
    }
    std::vector<bool> cells(tune.cells);
    long sounding = 0;
    for (std::size_t c = 0; c < tune.cells; c++)
        cells[c] = (sounding += begins[c]) > 0;
    return cells;
}

// The stretches where a voice is inside a phrase, as sorted disjoint spans of time.
SPANS phrases(const std::vector<ANOTE> &notes)
{
    SPANS spans;
    for (const ANOTE &n : notes)
        spans.push_back({n.start_us > PHRASE_US ? n.start_us - PHRASE_US : 0, std::max(n.stop_us, n.start_us) + PHRASE_US});
    std::sort(spans.begin(), spans.end());
    SPANS out;
    for (const auto &s : spans)
        if (!out.empty() && s.first <= out.back().second)
            out.back().second = std::max(out.back().second, s.second);
        else
            out.push_back(s);
    return out;
}

bool inside(const SPANS &spans, std::uint64_t us)
{
    auto after = std::upper_bound(spans.begin(), spans.end(), std::make_pair(us, NEVER));
    return after != spans.begin() && (after - 1)->second > us;
}

// Share of the notes that start inside the phrases of another line.
double overlap(const std::vector<ANOTE> &notes, const SPANS &spans)
{
    long in = 0;
    for (const ANOTE &n : notes)
        in += inside(spans, n.start_us);
    return notes.empty() ? 1.0 : double(in) / double(notes.size());
}

// What a voice plays of the parts, whose notes are given in file order, judged on its own.
LINE line_of(const std::vector<const NOTE *> &notes, const std::vector<TEMPO_MAP> &maps, const TUNE &tune,
             const PART_IDS &parts)
{
    LINE l;
    l.parts = parts;
    l.notes = voice_of(notes, maps, parts, SETTINGS(), 0).notes;
    l.cells = sounding_cells(tune, l.notes);
    if (l.notes.empty())
        return l;
    std::vector<int> pitches;
    double moves = 0;
    for (std::size_t i = 0; i < l.notes.size(); i++) {
        const ANOTE &n = l.notes[i];
        pitches.push_back(n.original);
        if (i == 0) {
            l.weight += 1;
            continue;
        }
        l.weight += std::min(1.0, double(n.start_us - l.notes[i - 1].start_us) / double(QUICK_US));
        moves += step_weight(n.original - l.notes[i - 1].original);
    }
    l.motion = l.notes.size() > 1 ? moves / double(l.notes.size() - 1) : 0;
    l.repeats = repeat_share_before(l.notes);
    l.chords = chord_share_before(l.notes);
    l.rhythm = rhythm_share_before(l.notes);
    l.quality = l.motion * (1 - l.repeats) * (1 - 0.8 * l.chords) * (0.75 + 0.25 * std::min(1.0, l.rhythm / 0.3));
    l.coverage = double(std::count(l.cells.begin(), l.cells.end(), true)) / double(tune.cells);
    std::nth_element(pitches.begin(), pitches.begin() + long(pitches.size() / 2), pitches.end());
    l.median = pitches[pitches.size() / 2];
    l.moving = l.notes.size() >= 8 && l.quality >= 0.25;
    l.phrases = phrases(l.notes);
    // A note of another line that starts a moment after one of this line starts with it.
    for (const ANOTE &n : l.notes) {
        l.starts.push_back({n.start_us > CHORD_US ? n.start_us - CHORD_US : 0, n.original});
        l.stops.push_back({std::max(n.stop_us, n.start_us + 1), n.original});
    }
    std::sort(l.starts.begin(), l.starts.end());
    std::sort(l.stops.begin(), l.stops.end());
    return l;
}

// How much a line lies above the other moving lines (the rivals, those of own apart) while
// they sound with it: for each such line, the share of its notes that start at or above the
// highest note that line sounds then, weighed by how many of its notes sound with that line.
// The moving line on top is the one a listener follows.
double top_share(const LINE &l, const std::vector<LINE> &lines, const std::vector<std::size_t> &rivals,
                 const std::vector<std::size_t> &own)
{
    long with = 0, above = 0;
    for (std::size_t i : rivals) {
        if (std::find(own.begin(), own.end(), i) != own.end())
            continue;
        const std::vector<std::pair<std::uint64_t, int>> &starts = lines[i].starts, &stops = lines[i].stops;
        std::vector<int> sounding;  // a line sounds a note or two at a time: a short list
        std::size_t s = 0, e = 0;
        for (const ANOTE &n : l.notes) {
            for (; s < starts.size() && starts[s].first <= n.start_us; s++)
                sounding.push_back(starts[s].second);
            for (; e < stops.size() && stops[e].first <= n.start_us; e++)
                sounding.erase(std::find(sounding.begin(), sounding.end(), stops[e].second));
            if (sounding.empty())
                continue;
            with++;
            above += n.original >= *std::max_element(sounding.begin(), sounding.end());
        }
    }
    return with ? double(above) / double(with) : 1.0;
}

// Above all how much a line sounds like a tune and how much of it there is; its place on top
// only tells two such lines apart, for a descant or an obbligato may lie above the tune.
double melody_score(const LINE &l)
{
    return l.weight * l.coverage * l.quality * (0.7 + 0.3 * l.top);
}

// The same without the place on top: for the line under voice 1.
double line_score(const LINE &l)
{
    return l.weight * l.coverage * l.quality;
}

// How late line b echoes line a: nearly all of its notes that sound while a is inside its
// phrase (at least two in five of them) start a fixed delay after a note of a with the same
// pitch class, as an echo or the second voice of a round plays against its leader; a part
// that takes up the tune where another stopped does not sound against it. 0 when b does not
// echo a. A tempo change or swing moves the delay a little.
std::uint64_t echo_delay_before(const LINE &b, const LINE &a)
{
    const std::uint64_t bucket = 10000;
    std::vector<bool> against(b.notes.size());
    long with = 0;
    for (std::size_t i = 0; i < b.notes.size(); i++) {
        against[i] = inside(a.phrases, b.notes[i].start_us);
        with += against[i];
    }
    if (5 * with < 2 * long(b.notes.size()))
        return 0;
    // The delays from the notes of a before each note of b with its pitch class: at most the
    // last ECHOED notes of a, so that a dense line costs no more than a sparse one.
    std::vector<long> count(FOLLOW_US / bucket + 1, 0);
    std::size_t before = 0;
    for (std::size_t i = 0; i < b.notes.size(); i++) {
        const ANOTE &n = b.notes[i];
        while (before < a.notes.size() && a.notes[before].start_us + CHORD_US < n.start_us)
            before++;
        for (std::size_t k = before, seen = 0; against[i] && k-- > 0 && seen++ < ECHOED;) {
            if (a.notes[k].start_us + FOLLOW_US < n.start_us)
                break;
            if ((a.notes[k].original - n.original) % 12 == 0)
                count[(n.start_us - a.notes[k].start_us + bucket / 2) / bucket]++;
        }
    }
    // The delay with most pairs near it, as the mean of those pairs; and for a short echo
    // under swing, where off-beat notes come late, a second one near it.
    std::uint64_t delay[2] = {0, 0};
    for (int peak = 0; peak < 2; peak++) {
        std::size_t best = 0, low = 0, high = count.size();
        if (peak == 1) {
            if (delay[0] >= CANON_US)
                break;
            low = std::size_t(delay[0] / 2 / bucket);
            high = std::min(count.size(), std::size_t(2 * delay[0] / bucket + 1));
        }
        long most = 0;
        for (std::size_t d = low; d < high; d++) {
            long around = 0;
            for (std::size_t k = d > 2 ? d - 2 : 0; k <= d + 2 && k < count.size(); k++)
                around += count[k];
            if (around > most) {
                most = around;
                best = d;
            }
        }
        long weighted = 0;
        for (std::size_t k = best > 2 ? best - 2 : 0; k <= best + 2 && k < count.size(); k++) {
            weighted += count[k] * long(k);
            count[k] = 0;
        }
        if (most)
            delay[peak] = std::uint64_t(weighted) * bucket / std::uint64_t(most);
    }
    long echoed = 0;
    for (std::uint64_t d : delay) {
        if (d <= CHORD_US)
            continue;
        std::uint64_t near = std::max<std::uint64_t>(20000, std::min<std::uint64_t>(d / 8, 50000));
        std::size_t from = 0;
        for (std::size_t i = 0; i < b.notes.size(); i++) {
            const ANOTE &n = b.notes[i];
            while (from < a.notes.size() && a.notes[from].start_us + d + near < n.start_us)
                from++;
            for (std::size_t k = from; against[i] && k < a.notes.size() && a.notes[k].start_us + d <= n.start_us + near; k++)
                if ((a.notes[k].original - n.original) % 12 == 0) {
                    echoed++;
                    against[i] = false;  // counted once
                    break;
                }
        }
    }
    return delay[0] > CHORD_US && double(echoed) >= 0.8 * double(with) ? delay[0] : 0;
}

// Share of a line's notes that voice 1 plays too: the same pitch class starting with it.
double copied(const LINE &l, const std::vector<ANOTE> &voice)
{
    long same = 0;
    std::size_t j = 0;
    for (const ANOTE &n : l.notes) {
        while (j < voice.size() && voice[j].start_us + CHORD_US < n.start_us)
            j++;
        bool found = false;
        for (std::size_t k = j; k < voice.size() && voice[k].start_us <= n.start_us + CHORD_US && !found; k++)
            found = (voice[k].original - n.original) % 12 == 0;
        same += found;
    }
    return l.notes.empty() ? 0.0 : double(same) / double(l.notes.size());
}

// A bass moves when it is not one note held or struck again: at least three pitch classes,
// none of them most of its notes.
bool moves(const LINE &l)
{
    long count[12] = {0};
    for (const ANOTE &n : l.notes)
        count[n.original % 12]++;
    long classes = 0, most = 0;
    for (long c : count) {
        classes += c > 0;
        most = std::max(most, c);
    }
    return classes >= 3 && double(most) < 0.7 * double(l.notes.size());
}

std::string percent(double share)
{
    return std::to_string(int(std::lround(100 * share))) + " %";
}

// The melody that starts from a line: it, and then, while the tune has stretches where it is
// silent, the moving line on top that plays there and rests where the tune plays, each the
// best such line in turn: the parts that take the tune in turn.
std::vector<std::size_t> taking_turns(const std::vector<LINE> &lines, std::size_t seed)
{
    std::vector<std::size_t> turns = {seed};
    std::vector<bool> cells = lines[seed].cells;
    std::vector<ANOTE> joined = lines[seed].notes;
    for (;;) {
        SPANS spans = phrases(joined);
        std::size_t next = lines.size();
        for (std::size_t i = 0; i < lines.size(); i++) {
            const LINE &l = lines[i];
            if (std::find(turns.begin(), turns.end(), i) != turns.end() || !l.moving || l.delay || l.top < 0.5 ||
                l.quality < 0.4 * lines[seed].quality)
                continue;
            std::size_t gained = 0;
            for (std::size_t c = 0; c < cells.size(); c++)
                gained += l.cells[c] && !cells[c];
            if (gained < 2 || double(gained) < 0.05 * double(cells.size()) || overlap(l.notes, spans) > 0.2 ||
                overlap(joined, l.phrases) > 0.2)
                continue;
            if (next == lines.size() || melody_score(l) > melody_score(lines[next]))
                next = i;
        }
        if (next == lines.size())
            return turns;
        turns.push_back(next);
        for (std::size_t c = 0; c < cells.size(); c++)
            cells[c] = cells[c] || lines[next].cells[c];
        joined.insert(joined.end(), lines[next].notes.begin(), lines[next].notes.end());
    }
}

// The tune's span and every part but the drums, each judged as a line on its own, with its
// place among the moving lines and the echoes marked.
std::vector<LINE> judge_parts(const SONG &song, const std::vector<TEMPO_MAP> &maps, TUNE &tune,
                              std::vector<std::size_t> &rivals)
{
    // Each part's notes, in file order, parts in the order of track and channel.
    tune.begin = NEVER;
    std::map<std::pair<int, int>, std::vector<const NOTE *>> parts;
    for (const NOTE &n : song.notes) {
        if (n.channel == DRUMS)
            continue;
        const TEMPO_MAP &map = map_of(maps, n.track);
        tune.begin = std::min(tune.begin, micros(map, n.start));
        tune.end = std::max(tune.end, micros(map, n.stop));
        parts[{n.track, n.channel}].push_back(&n);
    }
    std::vector<LINE> lines;
    if (parts.empty())
        return lines;
    tune.end = std::max(tune.end, tune.begin + 1);
    tune.cell_us = std::max(CELL_US, (tune.end - tune.begin + MOST_CELLS - 1) / MOST_CELLS);
    tune.cells = std::size_t((tune.end - tune.begin + tune.cell_us - 1) / tune.cell_us);
    for (const auto &p : parts)
        lines.push_back(line_of(p.second, maps, tune, {{p.first.first, p.first.second}}));
    // The moving lines that a line must lie above: the strongest, as the weak ones could not
    // hide a tune, and a file of thousands of parts must not take long.
    for (std::size_t i = 0; i < lines.size(); i++)
        if (lines[i].moving)
            rivals.push_back(i);
    std::stable_sort(rivals.begin(), rivals.end(),
                     [&](std::size_t a, std::size_t b) { return line_score(lines[a]) > line_score(lines[b]); });
    rivals.resize(std::min(rivals.size(), RIVALS));
    for (std::size_t i = 0; i < lines.size(); i++)
        lines[i].top = top_share(lines[i], lines, rivals, {i});

    // An echo follows its leader; of two lines that echo each other (a tune that repeats itself
    // beside a line that doubles it), neither follows the other unless its delay is the
    // shorter. Only the best lines could be a voice, so only they are looked at as echoes.
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return melody_score(lines[a]) > melody_score(lines[b]); });
    order.resize(std::min(order.size(), CONTENDERS));
    for (std::size_t i : order)
        for (std::size_t j = 0; j < lines.size(); j++) {
            if (i == j || !lines[i].moving || !lines[j].moving)
                continue;
            std::uint64_t d = echo_delay_before(lines[i], lines[j]);
            if (d && (lines[i].delay == 0 || d < lines[i].delay)) {
                std::uint64_t back = echo_delay_before(lines[j], lines[i]);
                if (back == 0 || back > d)
                    lines[i].delay = d;
            }
        }
    return lines;
}

// Voice 1: of every line, and of every line joined by those that take the tune from it in
// turn, the best melody; never an echo while the line it echoes is there. The lines it takes
// go to melody, the voice as one line to best.
void pick_melody(const SONG &song, const std::vector<TEMPO_MAP> &maps, const TUNE &tune,
                 const std::vector<LINE> &lines, const std::vector<std::size_t> &rivals,
                 std::vector<std::size_t> &melody, LINE &best)
{
    // The best lines, each alone and with those that take the tune from it; should every line
    // echo another, the best of them still plays.
    bool leaders = std::any_of(lines.begin(), lines.end(), [](const LINE &l) { return !l.delay; });
    std::vector<std::size_t> seeds;
    for (std::size_t i = 0; i < lines.size(); i++)
        if (!lines[i].delay || !leaders)
            seeds.push_back(i);
    std::stable_sort(seeds.begin(), seeds.end(),
                     [&](std::size_t a, std::size_t b) { return melody_score(lines[a]) > melody_score(lines[b]); });
    seeds.resize(std::min(seeds.size(), SEEDS));
    double most = -1;
    for (std::size_t i : seeds) {
        std::vector<std::size_t> turns = taking_turns(lines, i);
        LINE joined = lines[i];
        if (turns.size() > 1) {
            PART_IDS together;
            for (std::size_t t : turns)
                together.push_back(lines[t].parts[0]);
            std::vector<const NOTE *> notes;
            for (const NOTE &n : song.notes)
                if (takes(together, n))
                    notes.push_back(&n);
            joined = line_of(notes, maps, tune, together);
            joined.top = top_share(joined, lines, rivals, turns);
        }
        if (melody_score(joined) > most) {
            most = melody_score(joined);
            melody = turns;
            best = joined;
        }
    }
    std::sort(melody.begin(), melody.end());
}

// Voice 2: of the other lines that do not copy voice 1 (doubling it, or echoing a line close
// behind), the lowest when it is a bass that moves and sounds through a good part of the
// tune; else the most melodic. lines.size() when there is none.
std::size_t pick_second(const std::vector<LINE> &lines, const std::vector<std::size_t> &melody, const LINE &tune_line,
                        bool &is_bass)
{
    double tune_pitch = 0;
    for (const ANOTE &n : tune_line.notes)
        tune_pitch += n.original;
    tune_pitch /= double(std::max<std::size_t>(1, tune_line.notes.size()));
    std::size_t bass = lines.size(), other = lines.size();
    for (std::size_t i = 0; i < lines.size(); i++) {
        const LINE &l = lines[i];
        bool echo = l.delay && l.delay < CANON_US;
        if (std::find(melody.begin(), melody.end(), i) != melody.end() || l.notes.empty() || echo ||
            copied(l, tune_line.notes) >= 0.5)
            continue;
        if (l.median <= BASS_NOTE && l.median <= tune_pitch - 12 && l.coverage >= 0.4 && moves(l) &&
            (bass == lines.size() || l.median < lines[bass].median))
            bass = i;
        if (other == lines.size() || line_score(l) > line_score(lines[other]))
            other = i;
    }
    is_bass = bass < lines.size();
    return is_bass ? bass : other;
}

}  // namespace

SUGGESTION suggest_before(const SONG &song, const std::vector<TEMPO_MAP> &maps)
{
    SUGGESTION s;
    TUNE tune;
    std::vector<std::size_t> rivals;
    std::vector<LINE> lines = judge_parts(song, maps, tune, rivals);
    if (lines.empty())
        return s;
    std::vector<std::size_t> melody;
    LINE best;
    pick_melody(song, maps, tune, lines, rivals, melody, best);
    for (std::size_t i : melody)
        s.voice[0].push_back(lines[i].parts[0]);
    if (melody.size() > 1)
        s.why[0] = "the tune as it passes between " + std::to_string(melody.size()) + " parts, through " +
                   percent(best.coverage) + " of the tune";
    else
        s.why[0] = std::string(best.moving ? "a moving line" : "the liveliest part") + " through " +
                   percent(best.coverage) + " of the tune";

    bool is_bass = false;
    std::size_t second = pick_second(lines, melody, best, is_bass);
    if (second < lines.size()) {
        s.voice[1] = lines[second].parts;
        s.why[1] = std::string(is_bass ? "the bass line" : "the most melodic other line") + ", through " +
                   percent(lines[second].coverage) + " of the tune";
    }
    return s;
}

}  // namespace before
