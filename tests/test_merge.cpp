// The two-channel merge: record lists in, emitted event lines out, for every rule.
// One step per tick, so each line's delay is the distance in ticks.
#include "listing.h"
#include "support.h"

namespace {

const int A = 60, B = 62;  // C5 and D5

// An event line as the listing format describes it, written here with printf formats:
// "steps channel:Note" for a start, "steps channel:-" for a stop.
std::string line(unsigned steps, int channel, int note = -1)
{
    char text[80];
    int n = steps < 128 ? std::snprintf(text, sizeof text, "\tdt h'%02x',      ", steps)
                        : std::snprintf(text, sizeof text, "\tdt h'%02x',h'%02x',", (steps & 0x7F) | 0x80, steps >> 7);
    if (note < 0)
        std::snprintf(text + n, sizeof text - n, "h'00'\t; %d:-\r\n", channel);
    else
        std::snprintf(text + n, sizeof text - n, "h'%02x'\t; %d:%s%d\r\n",
                      ((channel - 1) << 7) | ((note / 12 - 3) << 4) | (note % 12 + 1), channel,
                      KEY_NAMES[note % 12], note / 12);
    return text;
}

struct MERGED {
    std::string lines;
    int status;
};

// Merges two lists with one step per tick (tempo 8000, division 1) into a temporary file.
MERGED merge_lists(const std::vector<RECORD> &l1, const std::vector<RECORD> &l2)
{
    LoadedFile run(Bytes{});
    Tempo = 8000;
    Division = 1;
    fill_list(obuffer1, l1);
    fill_list(obuffer2, l2);
    ListingFile = std::tmpfile();
    MERGED m;
    testing::internal::CaptureStdout();
    m.status = ends_with(merge);
    keep_listing();  // what the writer holds has not reached the stream without a listing end
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, m.status == 1 ? "Delta-time too long\n" : "");
    std::fflush(ListingFile);
    std::rewind(ListingFile);
    int c;
    while ((c = std::getc(ListingFile)) != EOF)
        m.lines.push_back(static_cast<char>(c));
    std::fclose(ListingFile);
    ListingFile = nullptr;
    return m;
}

}  // namespace

TEST(Merge, Rules)
{
    struct {
        const char *what;
        std::vector<RECORD> l1, l2;
        std::string lines;
    } cases[] = {
        {"both lists empty", {}, {}, ""},
        {"one list empty", {}, {{3, 1, A}, {10, 0, A}}, line(3, 2, A) + line(7, 2)},
        {"equal ticks across lists: list 1 first", {{5, 1, A}}, {{5, 1, B}}, line(5, 1, A) + line(0, 2, B)},
        {"chord: the first start wins, the other stop is stray",
         {{0, 1, A}, {0, 1, B}, {10, 0, A}, {10, 0, B}}, {}, line(0, 1, A) + line(10, 1)},
        {"overlap: the stop of the overlapped note is dropped",
         {{0, 1, A}, {5, 1, B}, {8, 0, A}, {12, 0, B}}, {}, line(0, 1, A) + line(5, 1, B) + line(7, 1)},
        {"legato above tick 0", {{0, 1, A}, {10, 0, A}, {10, 1, B}, {20, 0, B}}, {},
         line(0, 1, A) + line(10, 1) + line(0, 1, B) + line(10, 1)},
        {"legato at tick 0", {{0, 1, A}, {0, 0, A}, {0, 1, B}, {20, 0, B}}, {}, line(0, 1, A)},
        {"stop before any start; the time of dropped records is carried", {{5, 0, A}, {10, 1, A}}, {},
         line(10, 1, A)},
        {"repeated stop gives a rest each time", {{0, 1, A}, {5, 0, A}, {9, 0, A}}, {},
         line(0, 1, A) + line(5, 1) + line(4, 1)},
        {"octave window 36 to 83", {{0, 1, 35}, {1, 1, 36}, {2, 1, 83}, {3, 1, 84}, {4, 0, 84}}, {},
         line(1, 1, 36) + line(1, 1, 83)},
        {"window on the second channel", {}, {{0, 1, 36}, {1, 1, 83}, {2, 0, 83}},
         line(0, 2, 36) + line(1, 2, 83) + line(1, 2)},
        {"a start dropped by the window leaves its stop stray", {{0, 1, A}, {2, 1, 90}, {4, 0, 90}, {6, 0, A}}, {},
         line(0, 1, A) + line(6, 1)},
        {"each channel keeps its own state", {{0, 1, A}}, {{0, 0, A}, {1, 1, A}, {1, 1, B}, {2, 0, A}},
         line(0, 1, A) + line(1, 2, A) + line(1, 2)},
        {"a tick with bit 31 set ends its list", {{0, 1, A}, {0x80000000u, 0, A}}, {{7, 1, B}},
         line(0, 1, A) + line(7, 2, B)},
        {"two-byte delays", {{0, 1, A}, {128, 0, A}, {16511, 1, B}}, {},
         line(0, 1, A) + line(128, 1) + line(16383, 1, B)},
    };
    for (const auto &c : cases) {
        MERGED m = merge_lists(c.l1, c.l2);
        EXPECT_EQ(m.status, -1) << c.what;
        EXPECT_EQ(m.lines, c.lines) << c.what;
    }
}

TEST(Merge, ADelayTooLongEndsTheRunAtItsRecord)
{
    // Measured from tick 1, the last record emitted on either channel: 16384 steps.
    MERGED m = merge_lists({{0, 1, A}, {16385, 0, A}, {16386, 1, B}}, {{1, 1, B}});
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.lines, line(0, 1, A) + line(1, 2, B));
}
