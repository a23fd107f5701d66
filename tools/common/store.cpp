// The tune store's encoder (format in store.h): the raw store as the listing has it, and the
// compact store, whose parser finds the music that comes back and plays it by reference.
// The firmware's decoder reads what this writes, token for token; decode_compact below
// plays a store as the firmware does, cycle counts included, to prove each store it makes.
#include "store.h"

#include <algorithm>
#include <unordered_map>

#include "chips.h"

namespace store {

namespace {

// ---- the channels' parts as symbols ---------------------------------------------------------

// A symbol: an event E and its duration, as one token plays them, and the kind of stream it
// lies in (rhythm streams hold waits alone). A duration of DEFERRED is the rhythm stream's.
using SYM = std::uint32_t;
const unsigned DEFERRED = MAX_DURATION + 1;
const SYM RHYTHM_KIND = 1u << 30;
inline SYM sym(int event, unsigned duration)
{
    return static_cast<SYM>(event) | static_cast<SYM>(duration) << 8;
}
inline int sym_event(SYM s)
{
    return static_cast<int>(s & 0xFF);
}
inline unsigned sym_duration(SYM s)
{
    return (s >> 8) & 0x7FFF;
}

// The six bits of a table event in a stream: a note's code without its channel bit, or a rest.
int stream_event(const table::EVENT &e)
{
    return e.note < 0 ? REST : (e.code & EVENT_BITS);
}

bool on_channel(const table::EVENT &e, int channel)
{
    return e.channel == channel || (e.note < 0 && e.channel == 0);
}

// A channel's part: its events with the time to its next event, a leading silence and gaps
// longer than a duration holds made of waits.
std::vector<SYM> channel_symbols(const std::vector<table::EVENT> &events, int channel)
{
    std::vector<SYM> out;
    auto silence = [&](unsigned long steps) {
        while (steps > 0) {
            unsigned w = static_cast<unsigned>(std::min<unsigned long>(steps, MAX_DURATION));
            out.push_back(sym(WAIT, w));
            steps -= w;
        }
    };
    const table::EVENT *last = nullptr;
    for (const table::EVENT &e : events) {
        if (!on_channel(e, channel))
            continue;
        if (!last) {
            silence(e.time);
        } else {
            unsigned long d = e.time - last->time;
            unsigned first = static_cast<unsigned>(std::min<unsigned long>(d, MAX_DURATION));
            out.push_back(sym(stream_event(*last), first));
            silence(d - first);
        }
        last = &e;
    }
    if (last)
        out.push_back(sym(stream_event(*last), 0));
    return out;
}

// How often each duration is used: durations and their counts, by duration.
struct USES {
    std::vector<std::pair<unsigned, unsigned long>> counts;
    unsigned long of(unsigned duration) const
    {
        auto it = std::lower_bound(counts.begin(), counts.end(), std::make_pair(duration, 0ul));
        return it != counts.end() && it->first == duration ? it->second : 0;
    }
};

USES count_uses(std::vector<unsigned> durations)
{
    std::sort(durations.begin(), durations.end());
    USES u;
    for (unsigned d : durations) {
        if (u.counts.empty() || u.counts.back().first != d)
            u.counts.push_back({d, 0});
        u.counts.back().second++;
    }
    return u;
}

// Which of a channel's durations its rhythm stream holds.
enum POLICY { KEEP, DEFER_ALL, DEFER_UNEVEN };
const POLICY POLICIES[] = {KEEP, DEFER_ALL, DEFER_UNEVEN};

// A channel's part as its event stream and its rhythm stream. DEFER_UNEVEN moves the
// durations that come in pairs one step apart, as a beat that is no whole number of steps
// falls on the grid, and keeps the others with their events.
void split_part(const std::vector<SYM> &part, POLICY policy, std::vector<SYM> &events, std::vector<SYM> &rhythm)
{
    std::vector<unsigned> durations;
    for (SYM s : part)
        durations.push_back(sym_duration(s));
    USES uses = count_uses(durations);
    auto deferred = [&](unsigned d) {
        if (policy == KEEP)
            return false;
        if (policy == DEFER_ALL)
            return true;
        unsigned long near = (d > 0 ? uses.of(d - 1) : 0) + uses.of(d + 1);
        return near * 4 >= uses.of(d);
    };
    for (SYM s : part) {
        unsigned d = sym_duration(s);
        if (deferred(d)) {
            events.push_back(sym(sym_event(s), DEFERRED));
            rhythm.push_back(sym(WAIT, d) | RHYTHM_KIND);
        } else {
            events.push_back(s);
        }
    }
}

// ---- hashing symbol ranges ------------------------------------------------------------------

// Two polynomial hashes modulo primes below 2^31, in plain 64-bit arithmetic.
const std::uint64_t P1 = 2147483647, P2 = 2147483629, B1 = 1000003, B2 = 916229;

struct HASHES {
    std::vector<std::uint64_t> h1, h2, p1, p2;
    explicit HASHES(const std::vector<SYM> &s)
        : h1(s.size() + 1), h2(s.size() + 1), p1(s.size() + 1), p2(s.size() + 1)
    {
        p1[0] = p2[0] = 1;
        for (std::size_t i = 0; i < s.size(); i++) {
            std::uint64_t v = (s[i] % (P2 - 1)) + 1;
            h1[i + 1] = (h1[i] * B1 + v) % P1;
            h2[i + 1] = (h2[i] * B2 + v) % P2;
            p1[i + 1] = p1[i] * B1 % P1;
            p2[i + 1] = p2[i] * B2 % P2;
        }
    }
    std::uint64_t of(std::size_t from, std::size_t n) const
    {
        std::uint64_t a = (h1[from + n] + P1 * P1 - h1[from] * p1[n] % P1) % P1;
        std::uint64_t b = (h2[from + n] + P2 * P2 - h2[from] * p2[n] % P2) % P2;
        return a << 32 | b;
    }
};

// ---- tokens and the parse -------------------------------------------------------------------

struct TOKEN {
    bool ref;
    std::size_t start;   // its first symbol, in the symbols of every stream
    std::size_t length;  // the symbols it plays
    int need;            // return stack levels it needs while it plays, with its own
    std::size_t target;  // a reference: its first token
    int count;           //   and how many
    unsigned offset;     // where it lies, in bytes from tune
    unsigned size;       // its bytes
};

struct DURATIONS {
    std::vector<unsigned> shorts, longs;
    std::vector<std::pair<unsigned, int>> numbers;  // by duration: 0..2 short, 4..67 long

    // A duration's number, or -1 when it has none.
    int number(unsigned duration) const
    {
        auto it = std::lower_bound(numbers.begin(), numbers.end(), std::make_pair(duration, -1));
        return it != numbers.end() && it->first == duration ? it->second : -1;
    }
};

unsigned literal_size(const DURATIONS &d, SYM s)
{
    unsigned duration = sym_duration(s);
    if (duration == DEFERRED)
        return 1;
    int n = d.number(duration);
    return n < 0 ? 3 : n < SHORT_DURATIONS ? 1 : 2;
}

unsigned reference_size(unsigned offset)
{
    return offset < NEAR_LIMIT ? 3 : 4;
}

// The streams in the store's order: both channels' event streams, then their rhythm streams.
const int STREAMS = 4;

struct PARSER {
    const std::vector<SYM> &syms;
    const std::size_t *bounds;           // stream k's symbols: [bounds[k], bounds[k + 1])
    const HASHES &hashes;
    const DURATIONS &durations;
    const DECODER &decoder;
    const std::vector<std::size_t> &next_forbidden;  // by symbol: the next one no reference may play
    const std::vector<unsigned> &literal_before;     // by symbol: the literal bytes of those before it
    bool exact;                          // compare symbols, not hashes
    std::vector<TOKEN> tokens;
    std::size_t token_bounds[STREAMS + 1] = {};
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> starts;  // first two symbols -> tokens
    unsigned end_offset = 0;  // where the next token goes

    bool same(std::size_t a, std::size_t b, std::size_t n) const
    {
        if (exact || n <= 2)
            return std::equal(syms.begin() + static_cast<long>(a), syms.begin() + static_cast<long>(a + n),
                              syms.begin() + static_cast<long>(b));
        return hashes.of(a, n) == hashes.of(b, n);
    }

    std::uint64_t key(std::size_t at) const
    {
        return static_cast<std::uint64_t>(syms[at]) << 32 | syms[at + 1];
    }

    struct MATCH {
        std::size_t target = 0, length = 0;
        int count = 0, need = 0;
        unsigned saved = 0;  // the literals' bytes it replaces, less its own
    };

    // The end of the tokens of the stream that token i belongs to; the stream being parsed
    // (stream) ends with the tokens so far.
    std::size_t tokens_end(std::size_t i, int stream) const
    {
        for (int k = 0; k < stream; k++)
            if (i < token_bounds[k + 1])
                return token_bounds[k + 1];
        return tokens.size();
    }

    // The best reference for the symbols at p of a stream that ends at end.
    MATCH best_at(std::size_t p, std::size_t end, int stream) const
    {
        MATCH best;
        if (p + 1 >= end)
            return best;
        auto found = starts.find(key(p));
        if (found == starts.end())
            return best;
        const std::vector<std::size_t> &list = found->second;
        const std::size_t limit = std::min(end, next_forbidden[p]);
        // The 48 most recent tokens that begin with these two symbols: a repeat is nearly
        // always of music stored not long before (a bar, a phrase, a chorus), and a long list
        // of the commonest pair (one note struck again and again) would make the parse
        // quadratic; the largest table a list holds encodes in well under a tenth of a second.
        int looked = 0;
        for (auto it = list.rbegin(); it != list.rend() && looked < 48; ++it, looked++) {
            std::size_t i = *it;
            // Music stored beyond a near reference's reach is played again as literals on a
            // chip whose decoder takes no far reference: the store stays compact however long
            // the tune, and its words are what the player reports for it.
            if (!decoder.far && tokens[i].offset >= NEAR_LIMIT)
                continue;
            std::size_t range_end = tokens_end(i, stream);
            std::size_t covered = 0;
            unsigned literal_bytes = 0;
            int inner = 0;  // 1 + need of every token but the last
            unsigned size = reference_size(tokens[i].offset);
            for (std::size_t j = i; j < range_end && static_cast<int>(j - i) < MAX_COUNT; j++) {
                const TOKEN &t = tokens[j];
                if (p + covered + t.length > limit || !same(t.start, p + covered, t.length))
                    break;
                int need = std::max({1, inner, t.need});
                if (need > decoder.depth)
                    break;
                covered += t.length;
                literal_bytes = literal_before[p + covered] - literal_before[p];
                int count = static_cast<int>(j - i + 1);
                if (count >= 2 && literal_bytes > size) {
                    unsigned saved = literal_bytes - size;
                    if (covered > best.length || (covered == best.length && saved > best.saved)) {
                        best.target = i;
                        best.length = covered;
                        best.count = count;
                        best.need = need;
                        best.saved = saved;
                    }
                }
                inner = std::max(inner, 1 + t.need);
            }
        }
        return best;
    }

    void add(TOKEN t, std::size_t stream_end)
    {
        t.offset = end_offset;
        end_offset += t.size;
        tokens.push_back(t);
        if (t.start + 1 < stream_end)
            starts[key(t.start)].push_back(tokens.size() - 1);
    }

    // Parses stream k into tokens.
    void stream(int k)
    {
        std::size_t p = bounds[k], end = bounds[k + 1];
        token_bounds[k] = tokens.size();
        while (p < end) {
            MATCH m = best_at(p, end, k);
            // One step of lookahead, for a short reference: a literal first when the
            // reference one symbol on is longer by more than that symbol. A reference of 32
            // symbols or more saves more than any one symbol further on can add, so it is
            // taken without the second search.
            if (m.length > 0 && m.length < 32 && p + 1 < end) {
                MATCH next = best_at(p + 1, end, k);
                if (next.length > m.length + 1 && next.saved > m.saved)
                    m.length = 0;
            }
            if (m.length > 0) {
                TOKEN t{true, p, m.length, m.need, m.target, m.count, 0, reference_size(tokens[m.target].offset)};
                add(t, end);
                p += m.length;
            } else {
                add({false, p, 1, 0, 0, 0, 0, literal_size(durations, syms[p])}, end);
                p++;
            }
        }
        token_bounds[k + 1] = tokens.size();
        if (k < 2)
            end_offset++;  // an event stream's end token
    }
};

DURATIONS choose_durations(const USES &uses)
{
    std::vector<std::pair<unsigned long, unsigned>> by_use;
    for (const auto &u : uses.counts)
        if (u.first != DEFERRED)
            by_use.push_back({u.second, u.first});
    // Most used first; of equal use the shorter duration, so that the choice is one.
    std::sort(by_use.begin(), by_use.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    DURATIONS d;
    for (const auto &u : by_use) {
        if (static_cast<int>(d.shorts.size()) < SHORT_DURATIONS) {
            d.numbers.push_back({u.second, static_cast<int>(d.shorts.size())});
            d.shorts.push_back(u.second);
        } else if (static_cast<int>(d.longs.size()) < LONG_DURATIONS && u.first >= 3) {
            // Two bytes in the table pay back when the long form saves a byte three times.
            d.numbers.push_back({u.second, SHORT_DURATIONS + 1 + static_cast<int>(d.longs.size())});
            d.longs.push_back(u.second);
        }
    }
    std::sort(d.numbers.begin(), d.numbers.end());
    while (d.shorts.size() < static_cast<std::size_t>(SHORT_DURATIONS))
        d.shorts.push_back(0);
    return d;
}

void put16(std::vector<std::uint8_t> &out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The bytes of a parse: header, durations, the streams.
std::vector<std::uint8_t> emit(const DURATIONS &d, const std::vector<SYM> &syms, const PARSER &parser,
                               const unsigned stream_offset[STREAMS])
{
    std::vector<std::uint8_t> out;
    out.push_back(COMPACT);
    for (int k = 0; k < STREAMS; k++)
        put16(out, stream_offset[k]);
    for (unsigned s : d.shorts)
        put16(out, s);
    for (unsigned l : d.longs)
        put16(out, l);
    const std::vector<TOKEN> &tokens = parser.tokens;
    for (int k = 0; k < STREAMS; k++) {
        for (std::size_t i = parser.token_bounds[k]; i < parser.token_bounds[k + 1]; i++) {
            const TOKEN &t = tokens[i];
            if (t.ref) {
                unsigned at = tokens[t.target].offset;
                if (at < NEAR_LIMIT) {
                    out.push_back(static_cast<std::uint8_t>((at >> 8) << 4 | REFERENCE_TAG));
                    out.push_back(static_cast<std::uint8_t>(at & 0xFF));
                } else {
                    out.push_back(FAR_REF);
                    put16(out, at);
                }
                out.push_back(static_cast<std::uint8_t>(t.count));
                continue;
            }
            SYM s = syms[t.start];
            int e = sym_event(s);
            unsigned dur = sym_duration(s);
            int number = dur == DEFERRED ? RHYTHM : d.number(dur);
            if (dur == DEFERRED) {
                out.push_back(static_cast<std::uint8_t>(RHYTHM << 6 | e));
            } else if (number >= 0 && number < SHORT_DURATIONS) {
                out.push_back(static_cast<std::uint8_t>(number << 6 | e));
            } else if (number >= 0) {
                int n = number - SHORT_DURATIONS - 1;
                out.push_back(static_cast<std::uint8_t>((n >> 2) << 4 | LONG_TAG));
                out.push_back(static_cast<std::uint8_t>((n & 3) << 6 | e));
            } else {
                out.push_back(static_cast<std::uint8_t>((dur >> 10) << 4 | EXACT_TAG));
                out.push_back(static_cast<std::uint8_t>(((dur >> 8) & 3) << 6 | e));
                out.push_back(static_cast<std::uint8_t>(dur & 0xFF));
            }
        }
        if (k < 2)
            out.push_back(END);
    }
    return out;
}

// The streams of a tune under one policy for each channel.
struct PARTS {
    std::vector<SYM> syms;
    std::size_t bounds[STREAMS + 1];
};

PARTS make_parts(const std::vector<SYM> part[2], const POLICY policy[2])
{
    std::vector<SYM> ev[2], rh[2];
    for (int c = 0; c < 2; c++)
        split_part(part[c], policy[c], ev[c], rh[c]);
    PARTS p;
    const std::vector<SYM> *order[STREAMS] = {&ev[0], &ev[1], &rh[0], &rh[1]};
    for (int k = 0; k < STREAMS; k++) {
        p.bounds[k] = p.syms.size();
        p.syms.insert(p.syms.end(), order[k]->begin(), order[k]->end());
    }
    p.bounds[STREAMS] = p.syms.size();
    return p;
}

struct ENCODED {
    std::vector<std::uint8_t> bytes;
    unsigned references = 0;
};

// One parse of every stream under the forbidden symbols, and its bytes; false for a store
// larger than MAX_STORE.
bool encode(const PARTS &parts, const HASHES &hashes, const DURATIONS &durations, const DECODER &decoder,
            const std::vector<char> &forbidden, bool exact, ENCODED &out,
            std::vector<unsigned> *literal_durations)
{
    const std::vector<SYM> &syms = parts.syms;
    std::vector<std::size_t> next_forbidden(syms.size() + 1, syms.size());
    for (std::size_t i = syms.size(); i-- > 0;)
        next_forbidden[i] = forbidden[i] ? i : next_forbidden[i + 1];
    std::vector<unsigned> literal_before(syms.size() + 1, 0);
    for (std::size_t i = 0; i < syms.size(); i++)
        literal_before[i + 1] = literal_before[i] + literal_size(durations, syms[i]);
    PARSER parser{syms, parts.bounds, hashes, durations, decoder, next_forbidden, literal_before, exact, {}, {}, {}, 0};
    parser.end_offset = LONG_TABLE + 2 * static_cast<unsigned>(durations.longs.size());
    unsigned offsets[STREAMS];
    for (int k = 0; k < STREAMS; k++) {
        offsets[k] = parser.end_offset;
        parser.stream(k);
    }
    // Every offset counts words from tune in sixteen bits: a store beyond them is refused,
    // and the player takes the raw store.
    if (parser.end_offset > MAX_STORE)
        return false;
    out.bytes = emit(durations, syms, parser, offsets);
    out.references = 0;
    for (const TOKEN &t : parser.tokens) {
        out.references += t.ref;
        if (!t.ref && literal_durations)
            literal_durations->push_back(sym_duration(syms[t.start]));
    }
    return true;
}

// ---- playing a compact store as the firmware does ------------------------------------------

struct LEVEL {
    unsigned at;  // where to go on
    int left;     // tokens left
};

// One stream being read: where, its return stack, the symbols read.
struct STREAM_STATE {
    unsigned at = 0;
    std::vector<LEVEL> stack;
    std::size_t symbol = 0;
};

// What one token read gives: an event (or -1 for the end) and its duration number or its
// duration itself.
struct SYMBOL {
    int event = -1;
    int number = -1;      // a duration number, or -1 with duration set
    unsigned duration = 0;
};

struct READER {
    const std::vector<std::uint8_t> &bytes;
    const DECODER &decoder;
    std::string &error;
    int depth = 0;
    unsigned long references = 0;  // references read and their entries popped, so far

    bool byte(unsigned at, unsigned &value)
    {
        if (at >= bytes.size()) {
            error = "a token lies past the end of the store";
            return false;
        }
        value = bytes[at];
        return true;
    }

    bool duration(int number, unsigned &value)
    {
        unsigned lo, hi;
        unsigned at = number < SHORT_DURATIONS ? SHORT_TABLE + 2 * static_cast<unsigned>(number)
                                               : LONG_TABLE + 2 * static_cast<unsigned>(number - SHORT_DURATIONS - 1);
        if (!byte(at, lo) || !byte(at + 1, hi))
            return false;
        value = lo | hi << 8;
        if (value > MAX_DURATION) {
            error = "a duration above 16383 steps";
            return false;
        }
        return true;
    }

    // Reads the stream's tokens up to its next event token, following references.
    bool next(STREAM_STATE &s, SYMBOL &out, unsigned long &cycles)
    {
        for (long guard = 0; guard < 1000000; guard++) {
            unsigned b, b1 = 0, b2 = 0, b3 = 0;
            if (!byte(s.at, b))
                return false;
            out = SYMBOL();
            bool ref = false;
            unsigned target = 0, count = 0, size = 1;
            unsigned k = b & TAG_BITS;
            if (k == LONG_TAG) {
                if (!byte(s.at + 1, b1))
                    return false;
                out.event = static_cast<int>(b1 & EVENT_BITS);
                out.number = SHORT_DURATIONS + 1 + static_cast<int>((b >> 4) << 2 | b1 >> 6);
                size = LONG_SIZE;
                cycles += decoder.long_event;
            } else if (k == EXACT_TAG) {
                if (!byte(s.at + 1, b1) || !byte(s.at + 2, b2))
                    return false;
                out.event = static_cast<int>(b1 & EVENT_BITS);
                out.duration = (b >> 4) << 10 | (b1 >> 6) << 8 | b2;
                size = EXACT_SIZE;
                cycles += decoder.exact_event;
            } else if (k == REFERENCE_TAG) {
                if (!byte(s.at + 1, b1) || !byte(s.at + 2, b2))
                    return false;
                ref = true;
                target = (b >> 4) << 8 | b1;
                count = b2;
                size = REFERENCE_SIZE;
                cycles += decoder.reference;
            } else if ((b & EVENT_BITS) == FAR_REF) {
                if (!decoder.far) {
                    error = "a far reference, which this chip's decoder does not take";
                    return false;
                }
                if (!byte(s.at + 1, b1) || !byte(s.at + 2, b2) || !byte(s.at + 3, b3))
                    return false;
                ref = true;
                target = b1 | b2 << 8;
                count = b3;
                size = FAR_SIZE;
                cycles += decoder.far_reference;
            } else if ((b & EVENT_BITS) == END) {
                if (!s.stack.empty()) {
                    error = "the end of a channel inside a reference";
                    return false;
                }
                out.event = -1;
                return true;
            } else {
                out.event = static_cast<int>(b & EVENT_BITS);
                out.number = static_cast<int>(b >> 6);
                cycles += decoder.short_event;
            }
            s.at += size;
            // The last token of a reference: its entry goes before the token acts.
            if (!s.stack.empty() && --s.stack.back().left == 0) {
                s.at = s.stack.back().at;
                s.stack.pop_back();
                cycles += decoder.pop;
                references++;
            }
            if (!ref) {
                int key = out.event & TAG_BITS;  // a note's key + 1, KKKK
                bool note = key >= 1 && key <= 12;
                if (!note && out.event != REST && out.event != WAIT) {
                    error = "an event code the firmware does not know";
                    return false;
                }
                if (note)
                    cycles += decoder.note;
                if (out.number >= 0 && out.number != RHYTHM && !duration(out.number, out.duration))
                    return false;
                s.symbol++;
                return true;
            }
            if (count < 2) {
                error = "a reference to fewer than two tokens";
                return false;
            }
            if (static_cast<int>(s.stack.size()) >= decoder.depth) {
                error = "a reference deeper than the return stack";
                return false;
            }
            s.stack.push_back({s.at, static_cast<int>(count)});
            references++;
            depth = std::max(depth, static_cast<int>(s.stack.size()));
            s.at = target;
        }
        error = "a stream reads a million references without an event";
        return false;
    }
};

struct CHANNEL_STATE {
    STREAM_STATE events, rhythm;
    bool ended = false;
    unsigned long due = 0;  // steps to its next event, from the last group
    unsigned long time = 0;
};

}  // namespace

bool decode_compact(const std::vector<std::uint8_t> &bytes, const DECODER &decoder, DECODED &out, std::string &error)
{
    out = DECODED();
    READER r{bytes, decoder, error};
    unsigned kind, v[2 * STREAMS];
    if (!r.byte(0, kind) || kind != COMPACT) {
        error = "not a compact store";
        return false;
    }
    for (unsigned i = 0; i < 2 * STREAMS; i++)
        if (!r.byte(1 + i, v[i]))
            return false;
    CHANNEL_STATE ch[2];
    for (int c = 0; c < 2; c++) {
        ch[c].events.at = v[2 * c] | v[2 * c + 1] << 8;
        ch[c].rhythm.at = v[4 + 2 * c] | v[4 + 2 * c + 1] << 8;
    }

    // Reads a channel's tokens up to its next time: what the firmware does when the channel's
    // time has come. cycles grows by what the reading costs.
    auto read_channel = [&](int c, unsigned long &cycles) -> bool {
        CHANNEL_STATE &s = ch[c];
        cycles += decoder.channel;
        for (long guard = 0;; guard++) {
            if (guard > 1000000) {
                error = "a channel reads a million events at one time";
                return false;
            }
            SYMBOL e;
            if (!r.next(s.events, e, cycles))
                return false;
            if (e.event < 0) {
                cycles += decoder.end;
                s.ended = true;
                return true;
            }
            if (e.number == RHYTHM) {
                SYMBOL d;
                cycles += decoder.rhythm;
                if (!r.next(s.rhythm, d, cycles))
                    return false;
                if (d.event != WAIT || d.number == RHYTHM) {
                    error = "a rhythm stream holds more than waits";
                    return false;
                }
                e.duration = d.duration;
            }
            if (e.event != WAIT)
                out.channel[c].push_back({s.time, e.event});
            s.time += e.duration;
            s.due = e.duration;
            if (e.duration > 0)
                return true;
        }
    };

    // The groups: at time 0 both channels read; then each time the next channel is due.
    bool first = true;
    while (!ch[0].ended || !ch[1].ended) {
        unsigned long delay = 0;
        if (!first) {
            delay = ~0ul;
            for (const CHANNEL_STATE &s : ch)
                if (!s.ended)
                    delay = std::min(delay, s.due);
        }
        unsigned long cycles = decoder.group;
        std::size_t from[2][2] = {{ch[0].events.symbol, ch[0].rhythm.symbol}, {ch[1].events.symbol, ch[1].rhythm.symbol}};
        std::size_t played_before = out.channel[0].size() + out.channel[1].size();
        unsigned long references_before = r.references;
        for (int c = 0; c < 2; c++) {
            if (ch[c].ended)
                continue;
            ch[c].due -= delay;
            if (ch[c].due == 0 && !read_channel(c, cycles))
                return false;
        }
        out.cycles.push_back(cycles);
        out.events.push_back(static_cast<unsigned>(out.channel[0].size() + out.channel[1].size() - played_before));
        if (!first) {
            unsigned long budget = delay * decoder.main_cycles;
            if (cycles > budget) {
                out.late_groups++;
                out.late_references += r.references > references_before;
                for (int c = 0; c < 2; c++) {
                    for (std::size_t i = from[c][0]; i < ch[c].events.symbol; i++)
                        out.late[c].push_back(i);
                    for (std::size_t i = from[c][1]; i < ch[c].rhythm.symbol; i++)
                        out.late[2 + c].push_back(i);
                }
            }
            double share = static_cast<double>(cycles) / static_cast<double>(budget);
            if (share > out.worst_share) {
                out.worst_share = share;
                out.worst_cycles = cycles;
                out.worst_budget = budget;
            }
        }
        first = false;
    }
    out.depth = r.depth;
    return true;
}

std::vector<int> table_bytes(const std::vector<table::EVENT> &events)
{
    std::vector<int> out;
    for (const table::EVENT &e : events) {
        std::uint8_t delay[2];
        int n = encode_delay(e.delay, delay);
        for (int i = 0; i < n; i++)
            out.push_back(delay[i]);
        out.push_back(e.code);
    }
    out.push_back(END_MARK);
    out.push_back(END_MARK);
    return out;
}

STORE raw_store(const std::vector<int> &table, const std::vector<table::EVENT> &events)
{
    STORE s;
    s.kind = RAW;
    unsigned rests = 3 + static_cast<unsigned>(table.size());
    s.bytes.push_back(RAW);
    put16(s.bytes, rests);
    for (int b : table)
        s.bytes.push_back(static_cast<std::uint8_t>(b));
    for (std::size_t i = 0; i < events.size(); i += 4) {
        int byte = 0;
        for (std::size_t k = 0; k < 4 && i + k < events.size(); k++) {
            const table::EVENT &e = events[i + k];
            // A rest that names no channel silences both, as picduet-preview plays it.
            int bits = e.note >= 0 ? 0 : e.channel == 1 ? 1 : e.channel == 2 ? 2 : 3;
            byte |= bits << (2 * k);
        }
        s.bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return s;
}

namespace {

// The events each channel plays, from the symbols of its part.
std::vector<PLAYED> played(const std::vector<SYM> &part)
{
    std::vector<PLAYED> out;
    unsigned long time = 0;
    for (SYM s : part) {
        if (sym_event(s) != WAIT)
            out.push_back({time, sym_event(s)});
        time += sym_duration(s);
    }
    return out;
}

bool same_played(const std::vector<PLAYED> &a, const std::vector<PLAYED> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const PLAYED &x, const PLAYED &y) {
               return x.time == y.time && x.event == y.event;
           });
}

// The store of one policy: the durations worth numbering found by a first parse, then parses
// that play a late group's symbols as literals until no group is late for a reference. False
// when no store can be made: then the player takes the raw store.
bool encode_policy(const std::vector<SYM> part[2], const POLICY policy[2], const DECODER &decoder, bool quick,
                   STORE &out)
{
    PARTS parts = make_parts(part, policy);
    HASHES hashes(parts.syms);
    std::vector<unsigned> all;
    for (SYM s : parts.syms)
        all.push_back(sym_duration(s));
    DURATIONS durations = choose_durations(count_uses(all));
    std::vector<char> forbidden(parts.syms.size(), 0);
    ENCODED enc;
    std::vector<unsigned> literal_durations;
    if (!encode(parts, hashes, durations, decoder, forbidden, false, enc, &literal_durations))
        return false;
    if (quick) {
        out.kind = COMPACT;
        out.bytes = enc.bytes;
        return true;
    }
    durations = choose_durations(count_uses(literal_durations));
    std::vector<PLAYED> want[2] = {played(part[0]), played(part[1])};
    for (int exact = 0; exact < 2; exact++) {
        std::fill(forbidden.begin(), forbidden.end(), 0);
        bool mismatch = false;
        // Each round forbids more, so the rounds end; a tune that needs more than a few is
        // one of many events at short delays, where the raw store does as well.
        for (int round = 0; round < 32 && !mismatch; round++) {
            if (!encode(parts, hashes, durations, decoder, forbidden, exact != 0, enc, nullptr))
                return false;
            DECODED d;
            std::string error;
            // A store must play its symbols exactly: where hashes matched different music,
            // the parse compares symbols instead.
            mismatch = !decode_compact(enc.bytes, decoder, d, error) || !same_played(d.channel[0], want[0]) ||
                       !same_played(d.channel[1], want[1]);
            if (mismatch)
                break;
            bool more = false;
            for (int k = 0; k < STREAMS; k++)
                for (std::size_t i : d.late[k]) {
                    std::size_t at = parts.bounds[k] + i;
                    more = more || !forbidden[at];
                    forbidden[at] = 1;
                }
            // No group late, or late on literals alone, as the table's own groups would be
            // in the raw store: done.
            if (!more) {
                out.kind = COMPACT;
                out.bytes = enc.bytes;
                out.references = enc.references;
                out.depth = d.depth;
                return true;
            }
        }
        if (!mismatch)
            return false;
    }
    return false;
}

}  // namespace

bool compact_store(const std::vector<table::EVENT> &events, const DECODER &decoder, STORE &out)
{
    std::vector<SYM> part[2] = {channel_symbols(events, 1), channel_symbols(events, 2)};
    // Each channel's policy, by a quick parse of that channel alone in each.
    POLICY policy[2] = {KEEP, KEEP};
    for (int c = 0; c < 2; c++) {
        std::vector<SYM> alone[2];
        alone[c] = part[c];
        std::size_t best = 0;
        for (POLICY p : POLICIES) {
            POLICY trial[2] = {p, p};
            STORE s;
            if (encode_policy(alone, trial, decoder, true, s) && (best == 0 || s.bytes.size() < best)) {
                best = s.bytes.size();
                policy[c] = p;
            }
        }
    }
    return encode_policy(part, policy, decoder, false, out);
}

STORE choose(const std::vector<int> &table, const std::vector<table::EVENT> &events, const chips::CHIP &chip,
             CHOICE choice)
{
    STORE raw = raw_store(table, events);
    if (choice == ONLY_RAW)
        return raw;
    STORE compact;
    if (!compact_store(events, chip.decoder, compact))
        return raw;
    // The smaller in words of program memory: each store's image holds its own decoder, and
    // the compact one's is the larger.
    if (choice == ONLY_COMPACT || chips::words_needed(chip, compact) < chips::words_needed(chip, raw))
        return compact;
    return raw;
}

}  // namespace store
