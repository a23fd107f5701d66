// The tune store off the chip: the compact store of many generated tables, played by the
// tests' own model of the firmware's decoder (store_model.h), gives back each channel's
// events exactly, within each chip's return stack; the raw store is the listing's bytes; the
// player's choice and word count; and the encoder proves every store in time.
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
        // The fuzzer's find: a channel whose rhythm moved into its rhythm stream, which the
        // tests' model once read as a duration of 2^32 - 1.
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
