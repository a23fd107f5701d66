// picduet-arrange: the suggestion, the whole rule in one place. Each part is judged by what a
// voice would play of it (its chords merged, the top note kept). Voice 1 is the melody, the
// tune a listener would hum: a line that moves (many notes, mostly steps and small leaps, no
// figure of a few pitches over and over), that sounds through most of the tune and lies above
// the other moving lines; where the tune passes from part to part, or a part takes it over,
// the parts that take it in turn; the part the lyrics are sung to, where they tell; never a
// figure, an echo or the bass. Voice 2 is the bass, the lowest line that moves under voice 1
// and is heard on the strong beats, else the most melodic other line, never a copy of voice 1.
// A voice moves by octaves only when that keeps clearly more of it in range, and voice 2 stays
// below voice 1 where it can. The suggestion says how sure it is of each voice, and what the
// next best choice would be.
#include <algorithm>
#include <cmath>
#include <map>

#include "arrange.h"

namespace arrange {

namespace {

constexpr std::uint64_t CELL_US = 2000000;   // the tune is looked at in stretches of 2 s
constexpr std::uint64_t MOST_CELLS = 8192;   // four and a half hours of them; longer tunes, longer stretches
constexpr std::size_t MOST_BEATS = 1 << 18;  // strong beats looked at: 36 hours of 4/4 at 120 bpm
constexpr std::uint64_t QUICK_US = 250000;   // more than four notes a second make a line no more of a tune
constexpr std::uint64_t PHRASE_US = 250000;  // a line's breath: a rest this short is inside its phrase
constexpr std::uint64_t RUN_US = 600000;     // notes this close after each other make a run, at least
constexpr std::uint64_t TIMING_US = 45000;   // rhythms closer than this are one, played by hand
constexpr std::uint64_t FOLLOW_US = 8000000; // the longest delay at which a line echoes another
constexpr std::uint64_t CANON_US = 1000000;  // an echo this late is a voice of its own, as in a round
constexpr std::size_t ECHOED = 64;           // notes of a leader looked back at for each note
constexpr std::size_t CONTENDERS = 8;        // the best lines, looked at closely
constexpr std::size_t RIVALS = 32;           // the strongest moving lines, that a line must lie above
constexpr std::size_t SEEDS = 16;            // the best lines, each tried alone and joined by others
constexpr std::size_t STRETCH = 8;           // notes that show whether a line spells out chords
constexpr double TURN_SHARE = 0.25;          // parts that take turns weigh this much of each other at least
constexpr double TURN_OVERLAP = 0.3;         // of a part's notes in runs, at most this share in the other's
constexpr std::size_t SYLLABLES = 16;        // lyrics of fewer syllables tell nothing of the tune
constexpr std::uint64_t SYLLABLE_US = 60000; // a syllable this close to a note's start is sung on it
constexpr double SUNG = 0.6;                 // the sung voice: the lyrics fall on it this well,
constexpr double SUNG_LEAD = 0.2;            // and this much better than on the voice found without them
constexpr std::uint64_t LATE_PERCENT = 15;   // a part entering this share of the tune after another takes it over,
constexpr std::uint64_t HELD_TUNE_US = 8000000; // and one that goes on beside it had the tune this long
constexpr double CLOSE = 0.8;                // a next best this near the chosen voice makes the choice weak
constexpr double BASS_BOTTOM = 0.8;          // a bass lies under the other parts at this share of its notes
constexpr double BASS_NOTE = 55;             // G4: a bass's median pitch lies at or below it,
constexpr double HEARD = 0.9;                // unless it is heard on this share of the strong beats

struct LINE {
    PART_IDS parts;            // one part, or several taking turns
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
    double bottom = 0;         // how much it lies below the other parts sounding with it
    double median = 0;
    bool moving = false;       // a line of its own, not a figure, a pad or a held note
    SPANS phrases;             // when it plays, with its breaths
    SPANS runs;                // when it plays notes in a run, not a note held alone
    std::vector<std::pair<std::uint64_t, int>> starts, stops;  // its notes' pitches, by time
    std::uint64_t delay = 0;   // how late it echoes another line; 0: it echoes none
    double sung = 0;           // how well the lyrics fall on its notes (0 to 1), 0 without lyrics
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

}  // namespace

// How much the line repeats itself a few notes later: of its intervals, the share equal to the
// interval a fixed number of notes (2 to 16) before, for the number where most are. An
// ostinato, a riff, an arpeggio or an Alberti figure repeats in every bar, moved to each
// chord; a tune repeats a phrase, if at all, a section later.
double repeat_share(const std::vector<ANOTE> &notes)
{
    // Only within a stretch without a rest: a part that plays a phrase, rests while another
    // plays, and plays it again has not repeated a figure. breaks[i]: rests before note i.
    std::vector<std::size_t> breaks(notes.size(), 0);
    for (std::size_t i = 1; i < notes.size(); i++)
        breaks[i] = breaks[i - 1] + (notes[i].start_us > notes[i - 1].stop_us + BREATH_US);
    double most = 0;
    for (std::size_t lag = 2; lag <= 16 && 2 * lag + 1 < notes.size(); lag++) {
        std::size_t same = 0, pairs = 0;
        // A figure of lag notes shows where it has come round twice within the stretch.
        for (std::size_t i = 2 * lag + 1; i < notes.size(); i++) {
            if (breaks[i] != breaks[i - 2 * lag - 1])
                continue;
            pairs++;
            same += notes[i].original - notes[i - 1].original == notes[i - lag].original - notes[i - lag - 1].original;
        }
        if (pairs >= std::max<std::size_t>(4, lag / 2))  // fewer tell nothing
            most = std::max(most, double(same) / double(pairs));
    }
    return most;
}

// Share of the line's stretches of STRETCH notes that stay on three pitch classes or fewer:
// a chord spelt out (an arpeggio, a broken chord, a strum's top note, a pedal), not a tune.
double chord_share(const std::vector<ANOTE> &notes)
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
double rhythm_share(const std::vector<ANOTE> &notes)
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

namespace {

// How much a line moves as a tune does (0 to 1): by steps and small leaps, without a figure
// repeated, without chords spelt out, in a rhythm that changes. Its measures go to out.
double tunefulness(const std::vector<ANOTE> &notes, LINE &out)
{
    double moves = 0;
    for (std::size_t i = 1; i < notes.size(); i++)
        moves += step_weight(notes[i].original - notes[i - 1].original);
    out.motion = notes.size() > 1 ? moves / double(notes.size() - 1) : 0;
    out.repeats = repeat_share(notes);
    out.chords = chord_share(notes);
    out.rhythm = rhythm_share(notes);
    return out.motion * (1 - out.repeats) * (1 - 0.8 * out.chords) * (0.75 + 0.25 * std::min(1.0, out.rhythm / 0.3));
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

// Spans of time as sorted disjoint ones: those that meet or overlap made one.
SPANS disjoint(SPANS spans)
{
    std::sort(spans.begin(), spans.end());
    SPANS out;
    for (const auto &s : spans)
        if (!out.empty() && s.first <= out.back().second)
            out.back().second = std::max(out.back().second, s.second);
        else
            out.push_back(s);
    return out;
}

// The stretches where a voice is inside a phrase, as sorted disjoint spans of time.
SPANS phrases(const std::vector<ANOTE> &notes)
{
    SPANS spans;
    for (const ANOTE &n : notes)
        spans.push_back({n.start_us > PHRASE_US ? n.start_us - PHRASE_US : 0, std::max(n.stop_us, n.start_us) + PHRASE_US});
    return disjoint(spans);
}

}  // namespace

double tunefulness(const std::vector<ANOTE> &notes)
{
    LINE measures;
    return tunefulness(notes, measures);
}

// The stretches where a voice plays a run of notes, each close after the one before: where it
// has the tune, not where it holds a note a bar under another's.
SPANS runs(const std::vector<ANOTE> &notes, std::uint64_t breath)
{
    // Close for the line's own pace: twice its usual time from note to note, RUN_US at least.
    std::vector<std::uint64_t> gaps;
    for (std::size_t i = 1; i < notes.size(); i++)
        gaps.push_back(notes[i].start_us - notes[i - 1].start_us);
    std::uint64_t close = RUN_US;
    if (!gaps.empty()) {
        std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
        close = std::max(close, 2 * gaps[gaps.size() / 2]);
    }
    auto held = [&](const ANOTE &n) { return n.stop_us > n.start_us + close; };
    SPANS spans;
    for (std::size_t i = 1; i < notes.size(); i++)
        if (notes[i].start_us - notes[i - 1].start_us <= close && !held(notes[i]) && !held(notes[i - 1]))
            spans.push_back({notes[i - 1].start_us > breath ? notes[i - 1].start_us - breath : 0,
                             std::min(std::max(notes[i].stop_us, notes[i].start_us), notes[i].start_us + close) +
                                 breath});
    return disjoint(spans);
}

bool inside(const SPANS &spans, std::uint64_t us)
{
    auto after = std::upper_bound(spans.begin(), spans.end(), std::make_pair(us, NEVER));
    return after != spans.begin() && (after - 1)->second > us;
}

namespace {

// Of the notes a voice plays in its runs, the share that start inside another's runs: a part
// that holds a note under another's turn still takes turns with it.
double run_overlap(const std::vector<ANOTE> &notes, const SPANS &own, const SPANS &other)
{
    long in = 0, playing = 0;
    for (const ANOTE &n : notes)
        if (inside(own, n.start_us)) {
            playing++;
            in += inside(other, n.start_us);
        }
    return playing ? double(in) / double(playing) : 1.0;
}

// The time of the spans a that lies outside the spans b.
std::uint64_t outside(const SPANS &a, const SPANS &b)
{
    std::uint64_t out = 0;
    std::size_t k = 0;
    for (const auto &s : a) {
        std::uint64_t at = s.first;
        while (k < b.size() && b[k].second <= at)
            k++;
        for (std::size_t j = k; j < b.size() && b[j].first < s.second && at < s.second; j++) {
            if (b[j].first > at)
                out += b[j].first - at;
            at = std::max(at, b[j].second);
        }
        if (at < s.second)
            out += s.second - at;
    }
    return out;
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
    for (std::size_t i = 0; i < l.notes.size(); i++) {
        const ANOTE &n = l.notes[i];
        pitches.push_back(n.original);
        l.weight += i == 0 ? 1.0 : std::min(1.0, double(n.start_us - l.notes[i - 1].start_us) / double(QUICK_US));
    }
    l.quality = tunefulness(l.notes, l);
    l.coverage = double(std::count(l.cells.begin(), l.cells.end(), true)) / double(tune.cells);
    std::nth_element(pitches.begin(), pitches.begin() + long(pitches.size() / 2), pitches.end());
    l.median = pitches[pitches.size() / 2];
    l.moving = l.notes.size() >= 8 && l.quality >= 0.25;
    l.phrases = phrases(l.notes);
    l.runs = runs(l.notes, PHRASE_US);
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
// The moving line on top is the one a listener follows. With bottom, how much it lies below
// them instead.
double top_share(const LINE &l, const std::vector<LINE> &lines, const std::vector<std::size_t> &rivals,
                 const std::vector<std::size_t> &own, bool bottom = false)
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
            above += bottom ? n.original <= *std::min_element(sounding.begin(), sounding.end())
                            : n.original >= *std::max_element(sounding.begin(), sounding.end());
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
std::uint64_t echo_of(const LINE &b, const LINE &a)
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

// Share of the notes that start below the note the voice sounds then (with above, above it),
// of those that start while it sounds one.
double placed(const std::vector<ANOTE> &notes, const std::vector<ANOTE> &voice, bool above = false)
{
    long with = 0, below = 0;
    std::size_t j = 0;
    for (const ANOTE &n : notes) {
        while (j < voice.size() && std::max(voice[j].stop_us, voice[j].start_us + 1) <= n.start_us)
            j++;
        // The note sounding at n's start: the last that started by then and has not stopped.
        std::size_t k = j;
        while (k + 1 < voice.size() && voice[k + 1].start_us <= n.start_us)
            k++;
        if (k < voice.size() && voice[k].start_us <= n.start_us && voice[k].stop_us > n.start_us) {
            with++;
            below += above ? n.original > voice[k].original : n.original < voice[k].original;
        }
    }
    return with ? double(below) / double(with) : 1.0;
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

// A part that takes the tune from the voice for a long stretch, to near the end, where the
// voice stops or goes on with an accompaniment (a late tune over the introduction's figure);
// or, the other way round, a part that had the tune before the voice entered. The earlier part
// plays a tune before the entry, and the later one lies above it at half its notes or more
// where both sound. One that goes on beside the later part (eight notes or more) held the tune
// for a phrase (8 s and 16 notes at least) nearly as much of a tune as the later part's (YIELD
// of its tunefulness at least), and then plays a figure under it, clearly less of a tune (less
// than YIELD of it), which the voice of both leaves out (voice_of: a part gives way to another's
// tune).
bool hands_over(const std::vector<ANOTE> &voice, const LINE &l, const TUNE &tune)
{
    if (voice.empty() || l.notes.empty())
        return false;
    std::uint64_t length = tune.end - tune.begin;
    const std::vector<ANOTE> *early = &voice, *later = &l.notes;
    if (l.notes[0].start_us < voice[0].start_us)
        std::swap(early, later);
    std::uint64_t entry = (*later)[0].start_us;
    if (entry < (*early)[0].start_us + length / 100 * LATE_PERCENT || later->back().start_us + length / 5 < tune.end)
        return false;
    std::vector<ANOTE> before, after;
    for (const ANOTE &n : *early)
        (n.start_us < entry ? before : after).push_back(n);
    if (before.size() < TUNE_NOTES || tunefulness(before) < 0.25 || placed(*later, *early, true) < 0.5)
        return false;
    double taken = tunefulness(*later);
    return after.size() < TUNE_NOTES ||
           (entry >= (*early)[0].start_us + HELD_TUNE_US && before.size() >= 2 * TUNE_NOTES &&
            tunefulness(before) >= YIELD * taken && tunefulness(after) < YIELD * taken);
}

// The melody that starts from a line: it, and then, while the tune has stretches where it is
// silent, the moving line as high as it that plays there and rests where the tune plays (a
// part holding a note under another's turn still rests), each the best such line in turn: the
// parts that take the tune in turn; and a part that takes the tune over from it, or hands it
// over to it, for a long stretch (hands_over).
std::vector<std::size_t> taking_turns(const std::vector<LINE> &lines, const TUNE &tune, std::size_t seed)
{
    std::vector<std::size_t> turns = {seed};
    std::vector<ANOTE> joined = lines[seed].notes;
    double weight = lines[seed].weight;
    // The bass, under every other part, hands no tune over.
    if (lines[seed].top < 0.5 && lines[seed].bottom >= BASS_BOTTOM)
        return turns;
    // Parts that take turns lie as high as each other (on top, or under the same descant).
    double high = std::min(0.5, lines[seed].top - 0.15);
    for (;;) {
        SPANS spans = runs(joined, PHRASE_US);
        std::size_t next = lines.size();
        for (std::size_t i = 0; i < lines.size(); i++) {
            const LINE &l = lines[i];
            if (std::find(turns.begin(), turns.end(), i) != turns.end() || l.delay || l.notes.size() < 8)
                continue;
            bool turn = l.moving && l.top >= high && l.quality >= 0.4 * lines[seed].quality;
            if (turn) {
                std::uint64_t gained = outside(l.runs, spans);
                turn = gained >= 2 * tune.cell_us && double(gained) >= 0.05 * double(tune.end - tune.begin) &&
                       std::min(l.weight, weight) >= TURN_SHARE * std::max(l.weight, weight) &&
                       run_overlap(l.notes, l.runs, spans) <= TURN_OVERLAP &&
                       run_overlap(joined, spans, l.runs) <= TURN_OVERLAP;
            }
            if (!turn && !(l.bottom < BASS_BOTTOM && hands_over(joined, l, tune)))
                continue;
            if (next == lines.size() || melody_score(l) > melody_score(lines[next]))
                next = i;
        }
        if (next == lines.size())
            return turns;
        turns.push_back(next);
        weight += lines[next].weight;
        joined.insert(joined.end(), lines[next].notes.begin(), lines[next].notes.end());
        std::stable_sort(joined.begin(), joined.end(),
                         [](const ANOTE &a, const ANOTE &b) { return a.start_us < b.start_us; });
    }
}

// The times of the song's syllables: its lyric events, or else its text events (a karaoke
// file's lyrics); none when there are too few to tell a tune by.
std::vector<std::uint64_t> syllable_times(const SONG &song, const std::vector<TEMPO_MAP> &maps)
{
    std::vector<std::uint64_t> times[2];  // text events, lyric events
    for (const LYRIC &l : song.lyrics)
        times[l.lyric].push_back(micros(map_of(maps, l.track), l.tick));
    std::vector<std::uint64_t> &out = times[1].size() >= SYLLABLES ? times[1] : times[0];
    if (out.size() < SYLLABLES)
        return {};
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// How well the syllables fall on a line's notes: the share of syllables on one of its note
// starts and the share of its notes that start on a syllable, as their harmonic mean. The
// sung part has a syllable on nearly every note, and nearly every syllable on one of its notes.
double sung_share(const std::vector<ANOTE> &notes, const std::vector<std::uint64_t> &syllables)
{
    if (notes.empty() || syllables.empty())
        return 0;
    auto near = [](const std::vector<std::uint64_t> &times, std::uint64_t t) {
        auto at = std::lower_bound(times.begin(), times.end(), t > SYLLABLE_US ? t - SYLLABLE_US : 0);
        return at != times.end() && *at <= t + SYLLABLE_US;
    };
    std::vector<std::uint64_t> starts;
    for (const ANOTE &n : notes)
        starts.push_back(n.start_us);
    long on_notes = 0, on_syllables = 0;
    for (std::uint64_t t : syllables)
        on_notes += near(starts, t);
    for (std::uint64_t t : starts)
        on_syllables += near(syllables, t);
    double a = double(on_notes) / double(syllables.size()), b = double(on_syllables) / double(starts.size());
    return a + b > 0 ? 2 * a * b / (a + b) : 0;
}

namespace {

// The strong beats of a track up to the tick last (the last note's stop).
std::vector<std::uint64_t> strong_beats(const SONG &song, const std::vector<TEMPO_MAP> &maps, int track,
                                        std::uint64_t last)
{
    // The time signatures in force (every track's in formats 0 and 1, as the tempo map is),
    // by tick, of two at one tick the one read last; 4/4 before the first.
    std::vector<METER> meters = {{track, 0, 4, 4}};
    for (const METER &m : song.meters)
        if (song.format != 2 || m.track == track)
            meters.push_back(m);
    std::stable_sort(meters.begin(), meters.end(), [](const METER &a, const METER &b) { return a.tick < b.tick; });
    const TEMPO_MAP &map = map_of(maps, track);
    std::vector<std::uint64_t> out;
    std::size_t bars = 0;  // bars looked at, however short: as many as strong beats kept at most
    for (std::size_t i = 0; i < meters.size() && bars < MOST_BEATS; i++) {
        const METER &m = meters[i];
        std::uint64_t end = i + 1 < meters.size() ? meters[i + 1].tick : last + 1;
        // A bar of beats 1/unit notes is beats * 4 * division / unit ticks, counted here in
        // 1/unit ticks to stay exact; the half bar is a strong beat where the bar splits into
        // two equal halves of two beats or more (4/4, 6/8, 12/8).
        std::uint64_t bar = std::uint64_t(m.beats) * 4 * std::uint64_t(song.division), unit = std::uint64_t(m.unit);
        bool halves = m.beats >= 4 && m.beats % 2 == 0;
        for (std::uint64_t k = 0; bars < MOST_BEATS; k++, bars++) {
            std::uint64_t at = m.tick + k * bar / unit, half = m.tick + (2 * k + 1) * bar / (2 * unit);
            if (at >= end)
                break;
            for (std::uint64_t us : {micros(map, at), halves && half < end ? micros(map, half) : NEVER})
                if (us < NEVER && (out.empty() || us > out.back()))
                    out.push_back(us);
        }
    }
    return out;
}

// The last note's stop of each track (in formats 0 and 1 of every track, at index 0).
std::vector<std::uint64_t> last_stops(const SONG &song)
{
    std::vector<std::uint64_t> last(song.format == 2 ? song.tracks.size() : 1, 0);
    for (const NOTE &n : song.notes) {
        std::uint64_t &at = last[song.format == 2 ? std::size_t(n.track) : 0];
        at = std::max(at, n.stop);
    }
    return last;
}

}  // namespace

std::vector<std::uint64_t> strong_beats(const SONG &song, const std::vector<TEMPO_MAP> &maps, int track)
{
    std::vector<std::uint64_t> last = last_stops(song);
    std::size_t at = song.format == 2 ? std::size_t(track) : 0;
    if (track < 0 || at >= last.size() || (maps.size() > 1 && at >= maps.size()))
        return {};
    return strong_beats(song, maps, track, last[at]);
}

double beat_share(const std::vector<ANOTE> &notes, const std::vector<std::uint64_t> &beats)
{
    long inside = 0, heard = 0;
    std::size_t k = 0;  // the first note that starts no earlier than a hand's unevenness before the beat
    for (const auto &phrase : phrases(notes))
        for (auto b = std::lower_bound(beats.begin(), beats.end(), phrase.first);
             b != beats.end() && *b < phrase.second; ++b) {
            inside++;
            while (k < notes.size() && notes[k].start_us + TIMING_US < *b)
                k++;
            heard += k < notes.size() && notes[k].start_us <= *b + TIMING_US;
        }
    return inside >= long(TUNE_NOTES) ? double(heard) / double(inside) : 0.0;
}

namespace {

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
    std::vector<std::uint64_t> syllables = syllable_times(song, maps);
    for (const auto &p : parts) {
        lines.push_back(line_of(p.second, maps, tune, {{p.first.first, p.first.second}}));
        lines.back().sung = sung_share(lines.back().notes, syllables);
    }
    // The moving lines that a line must lie above: the strongest, as the weak ones could not
    // hide a tune, and a file of thousands of parts must not take long.
    for (std::size_t i = 0; i < lines.size(); i++)
        if (lines[i].moving)
            rivals.push_back(i);
    std::stable_sort(rivals.begin(), rivals.end(),
                     [&](std::size_t a, std::size_t b) { return line_score(lines[a]) > line_score(lines[b]); });
    rivals.resize(std::min(rivals.size(), RIVALS));
    // The parts a bass lies under: the fullest, whether they move or not.
    std::vector<std::size_t> fullest(lines.size());
    for (std::size_t i = 0; i < lines.size(); i++)
        fullest[i] = i;
    std::stable_sort(fullest.begin(), fullest.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a].notes.size() > lines[b].notes.size(); });
    fullest.resize(std::min(fullest.size(), RIVALS));
    for (std::size_t i = 0; i < lines.size(); i++) {
        lines[i].top = top_share(lines[i], lines, rivals, {i});
        lines[i].bottom = top_share(lines[i], lines, fullest, {i}, true);
    }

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
            if (i == j || lines[i].notes.size() < 8 || lines[j].notes.size() < 8)
                continue;
            std::uint64_t d = echo_of(lines[i], lines[j]);
            if (d && (lines[i].delay == 0 || d < lines[i].delay)) {
                std::uint64_t back = echo_of(lines[j], lines[i]);
                if (back == 0 || back > d)
                    lines[i].delay = d;
            }
        }
    return lines;
}

// The lines that take the tune in turn, judged as one.
LINE joined_line(const SONG &song, const std::vector<TEMPO_MAP> &maps, const TUNE &tune, const std::vector<LINE> &lines,
                 const std::vector<std::size_t> &rivals, const std::vector<std::size_t> &turns)
{
    if (turns.size() == 1)
        return lines[turns[0]];
    PART_IDS together;
    for (std::size_t t : turns)
        together.push_back(lines[t].parts[0]);
    std::vector<const NOTE *> notes;
    for (const NOTE &n : song.notes)
        if (takes(together, n))
            notes.push_back(&n);
    LINE joined = line_of(notes, maps, tune, together);
    joined.top = top_share(joined, lines, rivals, turns);
    return joined;
}

// Voice 1: of every line, and of every line joined by those that take the tune from it in
// turn, the best melody; never an echo while the line it echoes is there. The lines it takes
// go to melody, the voice as one line to best.
struct RUNNER_UP {
    std::vector<std::size_t> lines;  // the next best voice's lines, none when there is none
    double near = 0;                 // its weight as a share of the chosen voice's
    bool sung = false;               // the lyrics chose the voice
};

void pick_melody(const SONG &song, const std::vector<TEMPO_MAP> &maps, const TUNE &tune,
                 const std::vector<LINE> &lines, const std::vector<std::size_t> &rivals,
                 std::vector<std::size_t> &melody, LINE &best, RUNNER_UP &next)
{
    // The best lines, each alone and with those that take the tune from it; should every line
    // echo another, the best of them still plays.
    // A figure is no tune while a line that moves is there.
    bool leaders = std::any_of(lines.begin(), lines.end(), [](const LINE &l) { return !l.delay; });
    double moving_best = 0;  // the best tunefulness of a line that moves
    for (const LINE &l : lines)
        if (l.moving && (!l.delay || !leaders))
            moving_best = std::max(moving_best, l.quality);
    bool movers = moving_best > 0;
    // A line that barely fails to move (a tune that leaps along its chords) is still a tune
    // beside lines that move little more; a figure is far less tuneful than the tune.
    auto tune_like = [&](const LINE &l) {
        return l.moving || !movers || (l.notes.size() >= 8 && l.quality >= 0.6 * moving_best);
    };
    // Nor is the bass, the lowest line, while a line that moves sounds well above it.
    auto is_bass = [&](const LINE &b) {
        return b.median <= BASS_NOTE && b.bottom >= BASS_BOTTOM &&
               std::any_of(lines.begin(), lines.end(),
                           [&](const LINE &l) { return l.moving && !l.delay && l.median >= b.median + 7; });
    };
    std::vector<std::size_t> seeds;
    for (std::size_t i = 0; i < lines.size(); i++)
        if ((!lines[i].delay || !leaders) &&
            ((tune_like(lines[i]) && !is_bass(lines[i])) || !movers || lines[i].top >= 0.5))
            seeds.push_back(i);
    std::stable_sort(seeds.begin(), seeds.end(),
                     [&](std::size_t a, std::size_t b) { return melody_score(lines[a]) > melody_score(lines[b]); });
    seeds.resize(std::min(seeds.size(), SEEDS));
    std::vector<std::pair<std::vector<std::size_t>, LINE>> tried;  // each voice tried: its lines, as one
    for (std::size_t i : seeds) {
        std::vector<std::size_t> turns = taking_turns(lines, tune, i);
        LINE joined = joined_line(song, maps, tune, lines, rivals, turns);
        if (tune_like(joined))
            tried.push_back({turns, joined});
        // Parts that do not make a better tune together than the first alone do not take turns.
        if (turns.size() > 1 && tune_like(lines[i]))
            tried.push_back({{i}, lines[i]});
    }
    std::stable_sort(tried.begin(), tried.end(), [](const std::pair<std::vector<std::size_t>, LINE> &a,
                                                    const std::pair<std::vector<std::size_t>, LINE> &b) {
        return melody_score(a.second) > melody_score(b.second);
    });
    // The best that does not echo a tune that passes between parts (a part that echoes every
    // lead in turn follows none of them alone).
    for (const auto &t : tried) {
        bool echo = std::any_of(tried.begin(), tried.end(), [&](const std::pair<std::vector<std::size_t>, LINE> &o) {
            if (o.first.size() < 2 || &o == &t)
                return false;
            std::uint64_t d = echo_of(t.second, o.second), back = d ? echo_of(o.second, t.second) : 0;
            return d && (back == 0 || back > d);
        });
        if (!echo) {
            melody = t.first;
            best = t.second;
            break;
        }
    }
    if (melody.empty()) {  // no seed makes a tune of lines that move: the best seed alone
        melody = {seeds[0]};
        best = lines[seeds[0]];
    }
    // Lyrics that fall on a voice far better than on the one found so far name the tune,
    // whatever its place: the voices tried, and the part they fall on best with those that
    // take the tune from it in turn.
    std::vector<std::uint64_t> syllables = syllable_times(song, maps);
    if (!syllables.empty()) {
        std::size_t sung = 0;
        for (std::size_t i = 1; i < lines.size(); i++)
            if (lines[i].sung > lines[sung].sung)
                sung = i;
        std::vector<std::size_t> turns = taking_turns(lines, tune, sung);
        tried.push_back({turns, joined_line(song, maps, tune, lines, rivals, turns)});
        double most = sung_share(best.notes, syllables) + SUNG_LEAD;
        for (const auto &t : tried) {
            double fit = sung_share(t.second.notes, syllables);
            if (fit >= SUNG && fit >= most) {
                most = fit;
                melody = t.first;
                best = t.second;
                next.sung = true;
            }
        }
    }
    std::sort(melody.begin(), melody.end());
    // The next best: the strongest voice tried that shares no line with the chosen one.
    for (const auto &t : tried) {
        bool apart = std::none_of(t.first.begin(), t.first.end(), [&](std::size_t i) {
            return std::find(melody.begin(), melody.end(), i) != melody.end();
        });
        if (apart && (next.lines.empty() || melody_score(t.second) > next.near)) {
            next.lines = t.first;
            next.near = melody_score(t.second);
        }
    }
    // Else the strongest other line that could be a tune, an echo of it too.
    bool none = next.lines.empty();
    for (std::size_t i = 0; i < lines.size() && none; i++)
        if (std::find(melody.begin(), melody.end(), i) == melody.end() &&
            ((tune_like(lines[i]) && !is_bass(lines[i])) || lines[i].delay) &&
            (next.lines.empty() || melody_score(lines[i]) > next.near)) {
            next.lines = {i};
            next.near = melody_score(lines[i]);
        }
    next.near = melody_score(best) > 0 ? std::min(1.0, next.near / melody_score(best)) : 0;
}

// Voice 2: of the other lines that do not copy voice 1 (doubling it, or echoing a line close
// behind), the lowest when it is a bass that moves and sounds through a good part of the
// tune; else the most melodic. lines.size() when there is none.
std::size_t pick_second(const SONG &song, const std::vector<TEMPO_MAP> &maps, const std::vector<LINE> &lines,
                        const std::vector<std::size_t> &melody, const LINE &tune_line, bool &is_bass, RUNNER_UP &next)
{
    // The strong beats (of the line's own track in format 2), worked out when first needed.
    std::map<int, std::vector<std::uint64_t>> beats;
    std::vector<std::uint64_t> last;
    auto beats_of = [&](const LINE &l) -> const std::vector<std::uint64_t> & {
        int track = song.format == 2 ? l.parts[0].track : 0;
        auto at = beats.find(track);
        if (at == beats.end()) {
            if (last.empty())
                last = last_stops(song);
            at = beats.emplace(track, strong_beats(song, maps, track, last[std::size_t(track)])).first;
        }
        return at->second;
    };
    auto heard = [&](const LINE &l) { return beat_share(l.notes, beats_of(l)) >= HEARD; };
    // A score's accompaniment: the bass note on the strong beats, and beside it, on another
    // channel of its track, a chord channel over it (chords at half its onsets or more) that
    // plays after the beat (four in five of its onsets off the strong beats).
    auto under_chords = [&](const LINE &l) {
        if (!heard(l))
            return false;
        const std::vector<std::uint64_t> &strong = beats_of(l);
        for (std::size_t i = 0; i < lines.size(); i++) {
            const LINE &c = lines[i];
            if (c.parts[0].track != l.parts[0].track || c.parts[0].channel == l.parts[0].channel || c.notes.empty() ||
                c.median <= l.median || std::find(melody.begin(), melody.end(), i) != melody.end())
                continue;
            long chords = 0, on = 0;
            for (const ANOTE &n : c.notes) {
                chords += n.members > 1;
                auto b = std::lower_bound(strong.begin(), strong.end(), n.start_us > TIMING_US ? n.start_us - TIMING_US : 0);
                on += b != strong.end() && *b <= n.start_us + TIMING_US;
            }
            if (2 * chords >= long(c.notes.size()) && 5 * on <= long(c.notes.size()))
                return true;
        }
        return false;
    };
    double tune_pitch = 0;
    for (const ANOTE &n : tune_line.notes)
        tune_pitch += n.original;
    tune_pitch /= double(std::max<std::size_t>(1, tune_line.notes.size()));
    // Of two low lines, the one more often the lowest; of two within a twentieth, the lower.
    auto lower = [&](std::size_t a, std::size_t b) {
        return b == lines.size() || lines[a].bottom > lines[b].bottom + 0.05 ||
               (lines[a].bottom > lines[b].bottom - 0.05 && lines[a].median < lines[b].median);
    };
    std::size_t bass = lines.size(), other = lines.size(), score_bass = lines.size();
    std::vector<std::size_t> basses, others;  // every line that could be the bass, or the other line
    for (std::size_t i = 0; i < lines.size(); i++) {
        const LINE &l = lines[i];
        bool echo = l.delay && l.delay < CANON_US;
        if (std::find(melody.begin(), melody.end(), i) != melody.end() || l.notes.empty() || echo)
            continue;
        double copy = copied(l, tune_line.notes);
        // A bass may double the tune for a while (a riff in unison) and still be the bass; a
        // line that follows another, as a round's second voice does, is no bass. The bass of a
        // score's accompaniment may lie higher than G4, as a piano's left hand under a
        // singer's tune does.
        bool under = copy < 0.8 && !l.delay && l.median < tune_pitch && placed(l.notes, tune_line.notes) >= 0.75 &&
                     l.coverage >= 0.4 && moves(l);
        bool beside = under && under_chords(l);
        bool low = under && ((l.median <= BASS_NOTE && l.median <= tune_pitch - 7) || beside);
        if (low) {
            basses.push_back(i);
            if (lower(i, bass))
                bass = i;
            if (beside && lower(i, score_bass))
                score_bass = i;
        }
        if (copy < 0.5)
            others.push_back(i);
        if (copy < 0.5 && (other == lines.size() || line_score(l) > line_score(lines[other])))
            other = i;
    }
    // A bass is heard on the strong beats: a low line that holds its notes across them (a
    // counter-line that goes lower for a while) gives way to the bass of a score's
    // accompaniment.
    if (bass < lines.size() && score_bass < lines.size() && !heard(lines[bass]))
        bass = score_bass;
    // The next best: of a bass, another low line nearly as much the lowest (near: 1 less how
    // much less it lies under the others), else the most melodic line; of the most melodic
    // line, the next most melodic (near: its weight as a share).
    std::size_t chosen = bass < lines.size() ? bass : other;
    for (std::size_t i : bass < lines.size() ? basses : others) {
        double near = bass < lines.size() ? 1 - (lines[bass].bottom - lines[i].bottom)
                      : line_score(lines[other]) > 0 ? line_score(lines[i]) / line_score(lines[other]) : 0;
        if (i != chosen && (next.lines.empty() || near > next.near)) {
            next.lines = {i};
            next.near = std::min(1.0, near);
        }
    }
    if (bass < lines.size() && next.lines.empty() && other < lines.size() && other != bass) {
        next.lines = {other};
        next.near = -1;  // no other low line: the next best is of another kind
    }
    is_bass = bass < lines.size();
    return is_bass ? bass : other;
}

}  // namespace

std::uint64_t echo_delay(const std::vector<ANOTE> &b, const std::vector<ANOTE> &a)
{
    LINE follower, leader;
    follower.notes = b;
    leader.notes = a;
    leader.phrases = phrases(a);
    return echo_of(follower, leader);
}

SUGGESTION suggest(const SONG &song, const std::vector<TEMPO_MAP> &maps)
{
    SUGGESTION s;
    TUNE tune;
    std::vector<std::size_t> rivals;
    std::vector<LINE> lines = judge_parts(song, maps, tune, rivals);
    if (lines.empty())
        return s;
    std::vector<std::size_t> melody;
    LINE best;
    RUNNER_UP next[2];
    pick_melody(song, maps, tune, lines, rivals, melody, best, next[0]);
    for (std::size_t i : melody)
        s.voice[0].push_back(lines[i].parts[0]);
    if (next[0].sung)
        s.why[0] = std::string(melody.size() > 1 ? "the tune the lyrics are sung to, as it passes between " +
                                                       std::to_string(melody.size()) + " parts"
                                                 : "the line the lyrics are sung to") +
                   ", through " + percent(best.coverage) + " of the tune";
    else if (melody.size() > 1)
        s.why[0] = "the tune as it passes between " + std::to_string(melody.size()) + " parts, through " +
                   percent(best.coverage) + " of the tune";
    else
        s.why[0] = std::string(best.moving ? "a moving line" : "the liveliest part") + " through " +
                   percent(best.coverage) + " of the tune";

    bool is_bass = false;
    std::size_t second = pick_second(song, maps, lines, melody, best, is_bass, next[1]);
    if (second < lines.size()) {
        s.voice[1] = lines[second].parts;
        s.why[1] = std::string(is_bass ? "the bass line" : "the most melodic other line") + ", through " +
                   percent(lines[second].coverage) + " of the tune";
    }

    // How sure each choice is, and where it is weak, why.
    for (int v = 0; v < 2; v++) {
        for (std::size_t i : next[v].lines)
            s.next[v].push_back(lines[i].parts[0]);
        s.near[v] = std::max(0.0, next[v].near);
    }
    s.no_low = next[1].near < 0;
    // A melodic part that enters late and holds the tune to near the end, left out of voice 1.
    for (std::size_t i = 0; i < lines.size() && !next[0].sung; i++) {
        const LINE &l = lines[i];
        if (std::find(melody.begin(), melody.end(), i) != melody.end() || !l.moving || l.delay || l.bottom >= BASS_BOTTOM ||
            l.coverage < 0.25 || l.notes[0].start_us < tune.begin + (tune.end - tune.begin) / 100 * LATE_PERCENT ||
            l.notes.back().start_us + (tune.end - tune.begin) / 5 < tune.end)
            continue;
        s.doubt[0] = "a melodic part that enters late is left out (" + std::string("track ") +
                     std::to_string(l.parts[0].track) + " channel " + std::to_string(l.parts[0].channel) + ", from " +
                     seconds(l.notes[0].start_us) + " s)";
        s.next[0] = s.voice[0];
        s.next[0].push_back(l.parts[0]);
        s.near[0] = melody_score(best) > 0 ? std::min(1.0, melody_score(l) / melody_score(best)) : 0;
        break;
    }
    // A next best that follows the tune, as an echo or a round's second voice, makes no doubt.
    if (next[0].lines.size() == 1 && lines[next[0].lines[0]].delay)
        s.behind = lines[next[0].lines[0]].delay;
    if (s.doubt[0].empty() && !best.moving)
        s.doubt[0] = "no part moves much";
    else if (s.doubt[0].empty() && !next[0].sung && !s.next[0].empty() && s.near[0] >= CLOSE && !s.behind)
        s.doubt[0] = "two parts are close";
    if (second < lines.size() && !is_bass && !s.next[1].empty() && s.near[1] >= CLOSE)
        s.doubt[1] = "two parts are close";
    else if (second < lines.size() && is_bass && !s.next[1].empty() && s.near[1] >= 1 - 0.05 &&
             std::abs(lines[second].median - lines[next[1].lines[0]].median) <= 3)
        s.doubt[1] = "two low parts are close";
    return s;
}

double crossing_share(const VOICE voice[2])
{
    long with = 0, above = 0;
    const std::vector<ANOTE> &one = voice[0].notes;
    std::size_t k = 0;
    for (const ANOTE &n : voice[1].notes) {
        while (k + 1 < one.size() && one[k + 1].start_us <= n.start_us)
            k++;
        if (k < one.size() && one[k].start_us <= n.start_us && n.start_us < one[k].stop_us &&
            (k + 1 >= one.size() || n.start_us < one[k + 1].start_us)) {
            with++;
            above += n.pitch > one[k].pitch;
        }
    }
    return with ? double(above) / double(with) : 0.0;
}

void keep_below(VOICE voice[2])
{
    if (voice[0].notes.empty() || voice[1].notes.empty())
        return;
    double crossing = crossing_share(voice);
    if (crossing < CROSSING)
        return;
    const int shift[2] = {voice[0].shift, voice[1].shift};
    int best[2] = {shift[0], shift[1]};
    double least = crossing;
    // Voice 2 down first (its notes below C3 folded up, not all moved), then voice 1 up.
    for (const auto &d : {std::make_pair(0, -1), std::make_pair(1, 0), std::make_pair(1, -1)}) {
        if (shift[0] + d.first > 10 || shift[1] + d.second < -10)
            continue;
        shift_voice(voice[0], shift[0] + d.first);
        shift_voice(voice[1], shift[1] + d.second);
        double c = crossing_share(voice);
        if (c < least / 2) {
            least = c;
            best[0] = voice[0].shift;
            best[1] = voice[1].shift;
        }
    }
    shift_voice(voice[0], best[0]);
    shift_voice(voice[1], best[1]);
}

int best_shift(const std::vector<ANOTE> &notes)
{
    // A shift moves every note to save the few outside; folding moves only those few. So a
    // shift must bring a tenth of the notes more into range than the smaller shift chosen so
    // far; of equal shifts that keep as many, the one that centres the voice on C5.
    long need = std::max<long>(1, (long(notes.size()) + 9) / 10);
    int chosen = 0;
    long most = -1;
    double centre = 0;
    for (int shift : {0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6, -7, 7, -8, 8, -9, 9, -10, 10}) {
        long inside = 0;
        double sum = 0;
        for (const ANOTE &n : notes) {
            int pitch = n.original + 12 * shift;
            inside += pitch >= LOW_NOTE && pitch <= HIGH_NOTE;
            sum += pitch;
        }
        double off = notes.empty() ? 0 : std::abs(sum / double(notes.size()) - 59.5);
        if (most < 0 || inside >= most + need ||
            (inside == most && std::abs(shift) == std::abs(chosen) && off < centre)) {
            chosen = shift;
            most = inside;
            centre = off;
        }
    }
    return chosen;
}

}  // namespace arrange
