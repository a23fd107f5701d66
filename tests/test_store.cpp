// The tune store off the chip: the compact store of many generated tables, played by the
// tests' own model of the firmware's decoder (store_model.h), gives back each channel's
// events exactly, within each chip's return stack; the raw store is the listing's bytes; the
// player's choice and word count; and the encoder proves every store in time. Then the edges
// a worse encoder would cross: a reference's reach at words 4095 to 4097, the compact sizes
// of fixed tables, a tie in words, the stack at the chip's depth, the longest count, a group
// at exactly its cycle budget, and the 64 KiB a store's offsets reach.
#include <gtest/gtest.h>

#include <random>

#include "chips.h"
#include "store.h"
#include "store_model.h"
#include "store_tunes.h"
#include "table.h"

using store_tunes::LINE;
using store_tunes::generated;
using store_tunes::table_of;

namespace {

// What each channel must play: its events and the rests that name no channel, in order.
std::vector<model::PLAY> expected(const std::vector<table::EVENT> &events, int channel)
{
    std::vector<model::PLAY> out;
    for (const table::EVENT &e : events)
        if (e.channel == channel || (e.note < 0 && e.channel == 0))
            out.push_back({e.time, e.note < 0 ? 0 : e.code & 0x3F});
    return out;
}

void round_trip(const std::vector<table::EVENT> &events, const chips::CHIP &chip, const std::string &what)
{
    SCOPED_TRACE(what + " on the " + chip.name);
    store::STORE s;
    ASSERT_TRUE(store::compact_store(events, chip.decoder, s));
    model::RESULT r =
        model::play(s.bytes, chip.player_words[store::COMPACT] * chip.bytes_per_word, chip.decoder.depth);
    ASSERT_EQ(r.error, "");
    for (int c = 0; c < 2; c++)
        EXPECT_EQ(r.channel[c], expected(events, c + 1)) << "channel #" << c + 1;
    EXPECT_LE(r.depth, chip.decoder.depth);
    EXPECT_EQ(r.depth, s.depth) << "the encoder knows the depth it made";
    // The encoder's own reading with the firmware's cycles: no group is read too late for
    // a reference (one of many events a step after the last may be late on its own).
    store::DECODED d;
    std::string error;
    ASSERT_TRUE(store::decode_compact(s.bytes, chip.decoder, d, error)) << error;
    EXPECT_EQ(d.late_references, 0u);
}

}  // namespace

TEST(Store, CompactStoresPlayBackEveryTableExactly)
{
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::vector<table::EVENT> events = table_of(generated(seed, 10 + static_cast<int>(seed) * 6));
        for (int i = 0; i < chips::CHIP_COUNT; i++)
            round_trip(events, chips::CHIPS[i], "seed " + std::to_string(seed));
    }
}

TEST(Store, EdgesOfTheFormat)
{
    // Each table holds what a stream must say in a form of its own.
    struct CASE {
        const char *what;
        std::vector<LINE> lines;
    } cases[] = {
        {"no events", {}},
        {"one note", {{0, 1, 60}}},
        {"channel #2 alone, late", {{700, 2, 83}, {5, 2, -1}}},
        {"a rest for both first", {{3, 0, -1}, {0, 1, 36}, {4, 2, 83}}},
        {"a gap longer than a duration, on one channel", {{0, 1, 60}, {16383, 2, 40}, {16383, 2, -1}, {9, 1, -1}}},
        {"the longest durations", {{16383, 1, 50}, {16383, 1, 51}, {0, 2, 52}, {16383, 2, -1}}},
        {"events at one time on one channel", {{0, 1, 60}, {0, 1, -1}, {0, 1, 62}, {0, 2, 40}, {1, 1, -1}}},
        // A channel whose rhythm moved into its rhythm stream: a decoder that misreads that
        // stream takes a duration of 2^32 - 1 here.
        {"a rhythm stream",
         {{384, 2, -1}, {2, 2, 72}, {8, 1, 36}, {0, 1, 42}, {0, 1, 36}, {1, 0, -1}, {13, 0, -1},
          {11, 1, 36}, {0, 1, 36}, {15, 1, 39}, {0, 1, 36}, {4096, 2, 48}, {1636, 0, -1}, {32, 2, -1},
          {0, 2, 72}, {8, 1, 36}, {0, 1, 42}, {0, 1, 36}, {2, 0, -1}, {13, 0, -1}, {11, 1, 36}}},
    };
    for (const CASE &c : cases)
        for (int i = 0; i < chips::CHIP_COUNT; i++)
            round_trip(table_of(c.lines), chips::CHIPS[i], c.what);

    // A different duration for each event: more than the durations the header numbers.
    std::vector<LINE> every;
    for (unsigned d = 1; d < 400; d++)
        every.push_back({d * 3, 1 + static_cast<int>(d % 2), 36 + static_cast<int>(d % 48)});
    for (int i = 0; i < chips::CHIP_COUNT; i++)
        round_trip(table_of(every), chips::CHIPS[i], "400 durations");
}

TEST(Store, RepeatsNestAsDeepAsTheChipAllowsAndNoDeeper)
{
    // A motif, then everything so far again, and again: each repeat a reference to the one
    // before, as deep as the decoder's stack goes.
    std::vector<table::EVENT> events = table_of(store_tunes::doubling());
    for (int i = 0; i < chips::CHIP_COUNT; i++) {
        const chips::CHIP &chip = chips::CHIPS[i];
        round_trip(events, chip, "doubling");
        store::STORE s;
        ASSERT_TRUE(store::compact_store(events, chip.decoder, s));
        EXPECT_EQ(s.depth, chip.decoder.depth) << chip.name;
        EXPECT_LT(s.bytes.size(), 400u) << chip.name << ": 12000 events by reference";
    }
}

TEST(Store, TheRawStoreIsTheListingsBytesAndTheRestChannels)
{
    std::vector<table::EVENT> events = table_of({{0, 1, 60}, {200, 2, -1}, {0, 0, -1}, {5, 1, -1}, {1, 2, 83}});
    std::vector<int> table = store::table_bytes(events);
    std::vector<int> want = {0x00, 0x21, 0xC8, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0xBC, 0xFF, 0xFF};
    EXPECT_EQ(table, want);
    store::STORE s = store::raw_store(table, events);
    // The kind and the rest table's offset, the bytes, then two bits an event, four to a
    // byte: none, #2, both, #1; then none.
    std::vector<int> bytes = {0, 16, 0};
    for (int b : want)
        bytes.push_back(b);
    bytes.push_back(0 | 2 << 2 | 3 << 4 | 1 << 6);
    bytes.push_back(0);
    EXPECT_EQ(std::vector<int>(s.bytes.begin(), s.bytes.end()), bytes);
}

TEST(Store, ThePlayerTakesTheSmallerStoreAndCountsItsWords)
{
    const chips::CHIP &chip = chips::CHIPS[0];
    // A tune of one note: the compact store's header is larger than the raw table.
    std::vector<table::EVENT> one = table_of({{0, 1, 60}});
    std::vector<int> bytes = store::table_bytes(one);
    EXPECT_EQ(store::choose(bytes, one, chip, store::AUTO).kind, store::RAW);
    EXPECT_EQ(store::choose(bytes, one, chip, store::ONLY_COMPACT).kind, store::COMPACT);
    // Music that comes back: compact, unless raw is asked for.
    std::vector<table::EVENT> song = table_of(generated(3, 200));
    bytes = store::table_bytes(song);
    store::STORE best = store::choose(bytes, song, chip, store::AUTO);
    EXPECT_EQ(best.kind, store::COMPACT);
    EXPECT_EQ(store::choose(bytes, song, chip, store::ONLY_RAW).kind, store::RAW);
    EXPECT_LT(best.bytes.size(), store::raw_store(bytes, song).bytes.size());
    EXPECT_EQ(chips::words_needed(chip, bytes, song), chip.player_words[store::COMPACT] + best.bytes.size());

    // A store's words: a RETLW word a byte on the PIC16 chips, two bytes a word on the
    // PIC18F2620, whose last word an odd count fills half; and the player's below them.
    struct COUNT {
        const char *chip;
        std::size_t bytes;
        unsigned words;
    } counts[] = {{"16f628a", 0, 0}, {"16f628a", 1, 1},         {"16f628a", 3, 3},        {"18f2620", 0, 0},
                  {"18f2620", 1, 1}, {"18f2620", 2, 1},         {"18f2620", 3, 2},        {"18f2620", 64081, 32041},
                  {"18f2620", 64082, 32041}};
    for (const COUNT &c : counts) {
        const chips::CHIP &on = *chips::find_chip(c.chip);
        EXPECT_EQ(chips::store_words(on, c.bytes), c.words) << c.chip << ", " << c.bytes << " bytes";
        store::STORE s;
        s.kind = store::COMPACT;
        s.bytes.assign(c.bytes, 0);
        EXPECT_EQ(chips::words_needed(on, s), on.player_words[store::COMPACT] + c.words) << c.chip;
    }
}

TEST(Store, TheLargestTableAListHolds)
{
    // 10922 note events on each channel, picduet's list capacity, of a busy tune with few
    // repeats: the encoder plays it back exactly.
    round_trip(table_of(store_tunes::largest()), chips::CHIPS[chips::CHIP_COUNT - 1], "the largest table");
}

// ---- Tests that a worse store would fail ----------------------------------------------

namespace {

struct REFERENCE {
    unsigned target;
    unsigned count;
    bool far;
};

// Every reference token of a compact store, stream by stream in the store's order.
std::vector<REFERENCE> references_of(const std::vector<std::uint8_t> &b)
{
    std::vector<REFERENCE> out;
    unsigned starts[5];
    for (unsigned k = 0; k < 4; k++)
        starts[k] = model::u16(b, 1 + 2 * k);
    starts[4] = static_cast<unsigned>(b.size());
    for (int k = 0; k < 4; k++)
        for (unsigned at = starts[k]; at < starts[k + 1]; at += model::token_size(b.at(at))) {
            unsigned first = b.at(at);
            if (model::is_reference(first))
                out.push_back({(first >> 4) << 8 | b.at(at + 1), b.at(at + 2), false});
            else if (model::is_far(first))
                out.push_back({model::u16(b, at + 1), b.at(at + 3), true});
        }
    return out;
}

// Channel #1 alone: `prefix` notes that never come back, each with a duration of its own
// (three bytes each), the last `short_ones` of them with the phrase's commonest duration
// instead (one byte), then a phrase played twice: the second plays the first by reference,
// whose first token lies at the offset the prefix makes.
std::vector<table::EVENT> reference_at(unsigned prefix, unsigned short_ones)
{
    std::vector<LINE> lines;
    unsigned delay = 0;
    for (unsigned i = 0; i < prefix; i++) {
        lines.push_back({delay, 1, 36 + static_cast<int>(i % 48)});
        delay = i + short_ones >= prefix ? 1 : 100 + i;
    }
    const int phrase[] = {60, 64, 67, 72, 67, 64};
    const unsigned rhythm[] = {1, 2, 1, 3, 1, 2};
    for (int twice = 0; twice < 2; twice++)
        for (int i = 0; i < 6; i++) {
            lines.push_back({delay, 1, phrase[i]});
            delay = rhythm[i];
        }
    return table_of(lines);
}

}  // namespace

TEST(Store, AReferenceReachesWord4095NearAnd4096OnFar)
{
    // The first phrase's first token at exactly word 4095, 4096 and 4097 of the store: a near
    // reference reaches 4095, its last word; from 4096 on the PIC18F2620 takes a far one, and
    // the PIC16 decoders, which take none, store the phrase again, so that the store stays
    // compact (and plays back exactly) whatever its length.
    for (unsigned target : {4095u, 4096u, 4097u}) {
        // The header (15 bytes, no long duration) and three bytes a prefix note, less two for
        // each short one.
        unsigned short_ones = 0;
        while ((target - store::LONG_TABLE + 2 * short_ones) % 3 != 0)
            short_ones++;
        unsigned prefix = (target - store::LONG_TABLE + 2 * short_ones) / 3;
        std::vector<table::EVENT> events = reference_at(prefix, short_ones);
        for (int i = 0; i < chips::CHIP_COUNT; i++) {
            const chips::CHIP &chip = chips::CHIPS[i];
            SCOPED_TRACE(std::string(chip.name) + ", the phrase at word " + std::to_string(target));
            round_trip(events, chip, "a reference at the edge");
            store::STORE s;
            ASSERT_TRUE(store::compact_store(events, chip.decoder, s));
            std::vector<REFERENCE> refs = references_of(s.bytes);
            bool reaches = false;
            for (const REFERENCE &r : refs) {
                EXPECT_EQ(r.far, r.target >= store::NEAR_LIMIT);
                reaches = reaches || r.target == target;
            }
            EXPECT_EQ(reaches, chip.decoder.far || target < store::NEAR_LIMIT);
            if (!chip.decoder.far && target >= store::NEAR_LIMIT) {
                EXPECT_TRUE(refs.empty()) << "nothing to play again within reach";
            }
        }
    }
}

TEST(Store, CompactSizesOfFixedTablesHold)
{
    // The encoder's bytes for a few fixed generated tables on each chip, the same on every
    // chip: their decoders' return stacks hold these tables' repeats, and no reference of
    // them reaches past a near one's offsets. A change that makes one larger is a worse store
    // and fails here; one that makes it smaller is a better one: write its new figure.
    struct CASE {
        unsigned seed;
        int phrases;
        std::size_t bytes;
    } cases[] = {
        {3, 200, 2443},
        {11, 120, 1458},
        {29, 300, 3715},
    };
    for (const CASE &c : cases)
        for (int i = 0; i < chips::CHIP_COUNT; i++) {
            store::STORE s;
            ASSERT_TRUE(store::compact_store(table_of(generated(c.seed, c.phrases)), chips::CHIPS[i].decoder, s));
            EXPECT_EQ(s.bytes.size(), c.bytes) << "seed " << c.seed << " on the " << chips::CHIPS[i].name;
        }
}

TEST(Store, ATieInWordsTakesTheRawStore)
{
    // The compact store is taken only where it takes fewer words than the raw one, its
    // player's words included: a chip whose compact player is as much larger as its store is
    // smaller ties, and plays raw; a word less, and it plays compact.
    std::vector<table::EVENT> song = table_of(generated(3, 40));
    std::vector<int> bytes = store::table_bytes(song);
    chips::CHIP chip = chips::CHIPS[0];
    store::STORE raw = store::raw_store(bytes, song), compact;
    ASSERT_TRUE(store::compact_store(song, chip.decoder, compact));
    ASSERT_LT(compact.bytes.size(), raw.bytes.size());
    chip.player_words[store::COMPACT] =
        chip.player_words[store::RAW] + static_cast<unsigned>(raw.bytes.size() - compact.bytes.size());
    EXPECT_EQ(store::choose(bytes, song, chip, store::AUTO).kind, store::RAW);
    chip.player_words[store::COMPACT]--;
    EXPECT_EQ(store::choose(bytes, song, chip, store::AUTO).kind, store::COMPACT);
}

namespace {

// A hand-made compact store: channel #1 plays a motif of two notes, then levels 1 to
// `levels`, each a reference to the level before (or the motif) and one note more, so that
// the last level nests `levels` deep. Channel #2 holds its end alone. Every duration is
// short duration 0, one step.
std::vector<std::uint8_t> nested_store(int levels)
{
    const std::uint8_t note = 0x21, end = store::END;
    std::vector<std::uint8_t> b = {store::COMPACT, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0};
    unsigned one = store::LONG_TABLE;
    std::vector<unsigned> at = {one};
    b.push_back(note);
    b.push_back(note);
    for (int level = 1; level <= levels; level++) {
        at.push_back(static_cast<unsigned>(b.size()));
        unsigned target = at[static_cast<std::size_t>(level) - 1];
        b.push_back(static_cast<std::uint8_t>((target >> 8) << 4 | store::REFERENCE_TAG));
        b.push_back(static_cast<std::uint8_t>(target & 0xFF));
        b.push_back(2);
        b.push_back(note);
    }
    b.push_back(end);
    unsigned two = static_cast<unsigned>(b.size());
    b.push_back(end);
    unsigned offsets[4] = {one, two, two, two};
    for (unsigned k = 0; k < 4; k++) {
        b[1 + 2 * k] = static_cast<std::uint8_t>(offsets[k] & 0xFF);
        b[2 + 2 * k] = static_cast<std::uint8_t>(offsets[k] >> 8);
    }
    return b;
}

}  // namespace

TEST(Store, TheDecodersStackCheckStandsAtTheChipsDepth)
{
    // The encoder's proof of a store refuses a reference one level deeper than the chip's
    // return stack, and takes one exactly as deep; the tests' model of the firmware agrees.
    for (int i = 0; i < chips::CHIP_COUNT; i++) {
        const chips::CHIP &chip = chips::CHIPS[i];
        SCOPED_TRACE(chip.name);
        store::DECODED d;
        std::string error;
        EXPECT_TRUE(store::decode_compact(nested_store(chip.decoder.depth), chip.decoder, d, error)) << error;
        EXPECT_EQ(d.depth, chip.decoder.depth);
        // The motif, then level k: the k + 1 notes of its reference and one note of its own.
        unsigned depth = static_cast<unsigned>(chip.decoder.depth);
        EXPECT_EQ(d.channel[0].size(), 2 + 2 * depth + depth * (depth + 1) / 2);
        EXPECT_EQ(model::play(nested_store(chip.decoder.depth), 0, chip.decoder.depth).error, "");
        EXPECT_FALSE(store::decode_compact(nested_store(chip.decoder.depth + 1), chip.decoder, d, error));
        EXPECT_EQ(error, "a reference deeper than the return stack");
        EXPECT_NE(model::play(nested_store(chip.decoder.depth + 1), 0, chip.decoder.depth).error, "");
    }
}

TEST(Store, AReferencePlaysAtMost255Tokens)
{
    // A phrase of 300 notes played twice: the second plays the first by references, the
    // longest of exactly MAX_COUNT tokens, the count's byte full.
    std::mt19937 rng(5);
    std::vector<LINE> phrase;
    for (int i = 0; i < 300; i++)
        phrase.push_back({1 + static_cast<unsigned>(rng() % 3), 1, 36 + static_cast<int>(rng() % 48)});
    std::vector<LINE> lines = phrase;
    lines.insert(lines.end(), phrase.begin(), phrase.end());
    std::vector<table::EVENT> events = table_of(lines);
    for (int i = 0; i < chips::CHIP_COUNT; i++) {
        round_trip(events, chips::CHIPS[i], "a long repeat");
        store::STORE s;
        ASSERT_TRUE(store::compact_store(events, chips::CHIPS[i].decoder, s));
        unsigned longest = 0;
        for (const REFERENCE &r : references_of(s.bytes))
            longest = std::max(longest, r.count);
        EXPECT_EQ(longest, static_cast<unsigned>(store::MAX_COUNT)) << chips::CHIPS[i].name;
    }
}

TEST(Store, AGroupAtExactlyItsCycleBudgetIsInTime)
{
    // The proof counts a group late only where its reading takes more cycles than its delay
    // gives the main program: exactly as many is in time, one more is late.
    std::vector<table::EVENT> events = table_of({{0, 1, 60}, {1, 1, 62}, {1, 2, 40}, {1, 1, -1}});
    store::DECODER decoder = chips::CHIPS[0].decoder;
    store::STORE s;
    ASSERT_TRUE(store::compact_store(events, decoder, s));
    store::DECODED d;
    std::string error;
    ASSERT_TRUE(store::decode_compact(s.bytes, decoder, d, error)) << error;
    ASSERT_EQ(d.cycles.size(), 4u);
    unsigned long slowest = *std::max_element(d.cycles.begin() + 1, d.cycles.end());
    decoder.main_cycles = static_cast<unsigned>(slowest);
    ASSERT_TRUE(store::decode_compact(s.bytes, decoder, d, error)) << error;
    EXPECT_EQ(d.late_groups, 0u);
    EXPECT_EQ(d.worst_share, 1.0);
    decoder.main_cycles--;
    ASSERT_TRUE(store::decode_compact(s.bytes, decoder, d, error)) << error;
    EXPECT_GE(d.late_groups, 1u);
}

TEST(Store, ACompactStoreKeepsWithin64KiB)
{
    // Every offset of the store has 16 bits: the encoder refuses a store of more than
    // MAX_STORE bytes (the player then takes the raw store) and makes one up to it. Random
    // notes in random durations, three bytes an event, as many as reach the edge.
    const chips::CHIP &chip = chips::CHIPS[chips::CHIP_COUNT - 1];
    auto tune = [](unsigned n) {
        std::mt19937 rng(9);
        std::vector<LINE> lines;
        for (unsigned i = 0; i < n; i++)
            lines.push_back({1 + static_cast<unsigned>(rng() % 5000), 1 + static_cast<int>(i % 2),
                             36 + static_cast<int>(rng() % 48)});
        return table_of(lines);
    };
    // The most events whose store fits, between lo (fits) and hi (does not).
    unsigned lo = 20000, hi = 23000;
    store::STORE s;
    ASSERT_TRUE(store::compact_store(tune(lo), chip.decoder, s));
    ASSERT_FALSE(store::compact_store(tune(hi), chip.decoder, s));
    while (hi - lo > 1) {
        unsigned mid = (lo + hi) / 2;
        (store::compact_store(tune(mid), chip.decoder, s) ? lo : hi) = mid;
    }
    ASSERT_TRUE(store::compact_store(tune(lo), chip.decoder, s));
    EXPECT_LE(s.bytes.size(), store::MAX_STORE);
    EXPECT_GT(s.bytes.size(), store::MAX_STORE - 8) << "the edge: one event more does not fit";
    std::vector<table::EVENT> over = tune(hi);
    EXPECT_EQ(store::choose(store::table_bytes(over), over, chip, store::AUTO).kind, store::RAW);
}
