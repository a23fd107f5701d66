// picduet-arrange: turns the parts of a voice into one line: their notes inside the window,
// one at a time (chords and strums give one note, also across parts), shifted by octaves and
// folded into C3 to B6, each start and stop on the 8 ms step nearest its real time.
#include <algorithm>

#include "arrange.h"

namespace arrange {

namespace {

// True when note a wins over note b of the same chord.
bool wins(const ANOTE &a, const ANOTE &b, CHORDS rule)
{
    switch (rule) {
    case TOP:
        return a.original > b.original;
    case BOTTOM:
        return a.original < b.original;
    case FIRST:
        break;
    }
    return false;  // the earlier note keeps its place
}

// The notes (sorted by start, then by place in the file) one at a time: a chord gives one
// note, and a note under a higher one held on well past its start is not played. Each note
// kept stands for the notes it won over (members); dropped counts those.
std::vector<ANOTE> one_at_a_time(const std::vector<ANOTE> &all, CHORDS rule, long &dropped)
{
    // A chord: notes that sound together, each starting within 30 ms of the one before, so
    // that a strum is one chord and a fast run of separate notes is not.
    std::vector<ANOTE> line;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t winner = i, j = i + 1;
        std::uint64_t sounding_until = all[i].stop_us;
        for (; j < all.size() && all[j].start_us - all[j - 1].start_us <= CHORD_US && all[j].start_us < sounding_until;
             j++) {
            sounding_until = std::max(sounding_until, all[j].stop_us);
            if (wins(all[j], all[winner], rule))
                winner = j;
        }
        line.push_back(all[winner]);
        line.back().members = static_cast<long>(j - i);
        dropped += static_cast<long>(j - i - 1);
        i = j;
    }
    if (rule == FIRST)
        return line;
    // The top note of each moment: a note that starts while the voice holds a higher one (with
    // bottom, a lower one) that sounds on well past its start is under it, as a pianist's left
    // hand is under the tune, and is not played. A note held only a moment into the next, as
    // legato playing does, is no such note.
    std::vector<ANOTE> kept;
    for (const ANOTE &n : line) {
        if (!kept.empty()) {
            const ANOTE &held = kept.back();
            bool over = rule == TOP ? held.original > n.original : held.original < n.original;
            if (over && held.stop_us > n.start_us + HELD_US) {
                dropped++;
                kept.back().members += n.members;  // the held note stands for it too
                continue;
            }
        }
        kept.push_back(n);
    }
    return kept;
}

// The stretches where two of the spans of different parts, or more, overlap (spans[p] are the
// spans of part p, sorted and apart): for each, when it begins and ends and the parts whose
// spans are in it. With apart, for each part the times when it is in one of them itself.
struct STRETCH {
    std::uint64_t begin, end;
    std::vector<std::size_t> parts, yielding;  // yielding: those that give way there
};

std::vector<STRETCH> overlaps(const std::vector<SPANS> &spans, std::vector<SPANS> *apart = nullptr)
{
    struct EDGE {
        std::uint64_t us;
        int step;  // +1 where a span begins, -1 where it ends
        std::size_t part;
    };
    std::vector<EDGE> edges;
    for (std::size_t p = 0; p < spans.size(); p++)
        for (const auto &span : spans[p]) {
            edges.push_back({span.first, 1, p});
            edges.push_back({span.second, -1, p});
        }
    std::sort(edges.begin(), edges.end(), [](const EDGE &a, const EDGE &b) {
        return a.us != b.us ? a.us < b.us : a.step < b.step;  // a span that ends as another begins meets it not
    });
    std::vector<STRETCH> out;
    std::vector<std::size_t> in;
    if (apart)
        apart->assign(spans.size(), {});
    std::uint64_t last = 0;
    for (const EDGE &e : edges) {
        if (apart && in.size() >= 2 && e.us > last)
            for (std::size_t p : in) {
                SPANS &own = (*apart)[p];
                if (!own.empty() && own.back().second == last)
                    own.back().second = e.us;
                else
                    own.push_back({last, e.us});
            }
        last = e.us;
        if (e.step < 0) {
            in.erase(std::find(in.begin(), in.end(), e.part));
            if (in.size() == 1)
                out.back().end = e.us;
            continue;
        }
        in.push_back(e.part);
        if (in.size() == 2)
            out.push_back({e.us, NEVER, in, {}});
        else if (in.size() > 2)
            out.back().parts.push_back(e.part);
    }
    return out;
}

// Where the parts of a voice play at once, the part that has the tune there keeps it: through
// a stretch where two parts or more are inside a phrase (a rest of a second parts a phrase), a
// part whose notes there are clearly less of a tune than another's (below YIELD of its
// tunefulness), each judged on the notes it plays in runs while another part does too, eight
// of them at least, gives way to it, as a figure does beside the tune that took over from it.
// Its notes that start in the stretch are left out (counted in beside), and one that sounds
// into it stops at its start. all is sorted by start, part_of gives each note's part.
void give_way(std::vector<ANOTE> &all, const std::vector<std::size_t> &part_of, std::size_t parts, CHORDS rule,
              long &beside)
{
    // Each part as the voice would play it alone, its phrases and its runs.
    std::vector<std::vector<ANOTE>> lines(parts);
    for (std::size_t i = 0; i < all.size(); i++)
        lines[part_of[i]].push_back(all[i]);
    std::vector<SPANS> phrases(parts), in_runs(parts), together;
    for (std::size_t p = 0; p < parts; p++) {
        long ignored = 0;
        lines[p] = one_at_a_time(lines[p], rule, ignored);
        const std::vector<ANOTE> &line = lines[p];
        for (std::size_t i = 0; i < line.size();) {
            std::uint64_t begin = line[i].start_us, end = std::max(line[i].stop_us, begin + 1);
            for (i++; i < line.size() && line[i].start_us < end + BREATH_US; i++)
                end = std::max(end, std::max(line[i].stop_us, line[i].start_us + 1));
            phrases[p].push_back({begin, end});
        }
        in_runs[p] = runs(line, 0);
    }
    std::vector<STRETCH> stretches = overlaps(phrases);
    overlaps(in_runs, &together);
    for (STRETCH &s : stretches) {
        std::vector<double> tune(s.parts.size(), -1.0);  // -1: too few notes to tell
        double best = 0;
        for (std::size_t k = 0; k < s.parts.size(); k++) {
            std::size_t p = s.parts[k];
            std::vector<ANOTE> notes;
            auto from = std::lower_bound(lines[p].begin(), lines[p].end(), s.begin,
                                         [](const ANOTE &n, std::uint64_t us) { return n.start_us < us; });
            for (auto n = from; n != lines[p].end() && n->start_us < s.end; ++n)
                if (inside(together[p], n->start_us))
                    notes.push_back(*n);
            if (notes.size() >= TUNE_NOTES) {
                tune[k] = tunefulness(notes);
                best = std::max(best, tune[k]);
            }
        }
        for (std::size_t k = 0; k < s.parts.size(); k++)
            if (tune[k] >= 0 && tune[k] < YIELD * best)
                s.yielding.push_back(s.parts[k]);
    }
    auto yields = [&](const STRETCH &s, std::size_t part) {
        return std::find(s.yielding.begin(), s.yielding.end(), part) != s.yielding.end();
    };
    std::vector<ANOTE> kept;
    for (std::size_t i = 0; i < all.size(); i++) {
        ANOTE n = all[i];
        // The stretch it starts in, and the first that begins after its start.
        auto after = std::upper_bound(stretches.begin(), stretches.end(), n.start_us,
                                      [](std::uint64_t us, const STRETCH &s) { return us < s.begin; });
        if (after != stretches.begin() && (after - 1)->end > n.start_us && yields(*(after - 1), part_of[i])) {
            beside++;
            continue;
        }
        if (after != stretches.end() && after->begin < n.stop_us && yields(*after, part_of[i]))
            n.stop_us = after->begin;
        kept.push_back(n);
    }
    all = kept;
}

}  // namespace

bool takes(const PART_IDS &parts, const NOTE &note)
{
    for (const PART_ID &c : parts)
        if (note.track == c.track && (c.channel ? note.channel == c.channel : note.channel != DRUMS))
            return true;
    return false;
}

VOICE pick_voice(const SONG &song, const std::vector<TEMPO_MAP> &maps, const PART_IDS &parts,
                 const SETTINGS &settings, int index)
{
    std::vector<const NOTE *> notes;
    for (const NOTE &n : song.notes)
        if (takes(parts, n))
            notes.push_back(&n);
    return voice_of(notes, maps, parts, settings, index);
}

VOICE voice_of(const std::vector<const NOTE *> &notes, const std::vector<TEMPO_MAP> &maps, const PART_IDS &parts,
               const SETTINGS &settings, int index)
{
    VOICE v;
    v.parts = parts;
    if (parts.empty())
        return v;
    std::vector<ANOTE> all;
    std::vector<std::size_t> part_of;  // of each note in all, its part's place in parts
    for (const NOTE *note : notes) {
        const NOTE &n = *note;
        v.taken++;
        const TEMPO_MAP &map = map_of(maps, n.track);
        std::uint64_t start = micros(map, n.start);
        if (start < settings.from_us || start >= settings.to_us || start >= NEVER) {
            v.outside_window++;
            continue;
        }
        std::uint64_t stop = std::min(micros(map, n.stop), settings.to_us);
        all.push_back({n.pitch, n.pitch, n.velocity, start, stop, n.order, 0, 0});
        std::size_t p = 0;
        while (p + 1 < parts.size() && !takes({parts[p]}, n))
            p++;
        part_of.push_back(p);
    }
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return all[a].start_us != all[b].start_us ? all[a].start_us < all[b].start_us : all[a].order < all[b].order;
    });
    std::vector<ANOTE> sorted;
    std::vector<std::size_t> sorted_part;
    for (std::size_t i : order) {
        sorted.push_back(all[i]);
        sorted_part.push_back(part_of[i]);
    }
    if (parts.size() > 1)
        give_way(sorted, sorted_part, parts.size(), settings.chords, v.beside_tune);
    v.notes = one_at_a_time(sorted, settings.chords, v.chords_dropped);
    shift_voice(v, settings.auto_shift[index] ? best_shift(v.notes) : settings.shift[index]);
    return v;
}

void shift_voice(VOICE &v, int shift)
{
    v.shift = shift;
    for (ANOTE &n : v.notes) {
        n.pitch = n.original + 12 * v.shift;
        while (n.pitch < LOW_NOTE)
            n.pitch += 12;
        while (n.pitch > HIGH_NOTE)
            n.pitch -= 12;
    }
}

ARRANGEMENT arrange_song(const SONG &song, const std::vector<TEMPO_MAP> &maps, const SETTINGS &settings)
{
    ARRANGEMENT a;
    std::uint64_t earliest = NEVER;
    for (int v = 0; v < 2; v++) {
        a.voice[v] = pick_voice(song, maps, settings.voice[v], settings, v);
        if (!a.voice[v].notes.empty())
            earliest = std::min(earliest, a.voice[v].notes[0].start_us);
    }
    if (settings.auto_shift[0] && settings.auto_shift[1])
        keep_below(a.voice);
    // Time starts at the window. A first note later than the longest delay moves the start
    // to that note: a listing cannot begin with a rest.
    a.origin_us = settings.from_us;
    if (earliest < NEVER && nearest_step(earliest, a.origin_us) > MAX_DELAY)
        a.origin_us = earliest;

    for (VOICE &v : a.voice) {
        std::vector<ANOTE> placed;
        for (ANOTE n : v.notes) {
            n.start = nearest_step(n.start_us, a.origin_us);
            n.stop = std::max(nearest_step(n.stop_us, a.origin_us), n.start + 1);  // one step at least
            // Two notes on one step are a chord too.
            if (!placed.empty() && placed.back().start == n.start) {
                v.chords_dropped++;
                long members = placed.back().members + n.members;
                if (wins(n, placed.back(), settings.chords))
                    placed.back() = n;
                placed.back().members = members;
                continue;
            }
            placed.push_back(n);
        }
        v.notes = placed;
    }
    cut_to_fit(a, settings);
    return a;
}

}  // namespace arrange
