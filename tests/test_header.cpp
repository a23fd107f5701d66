// The header chunk: its checks in order, the report, and where the chunks behind it begin.
// Run in process over files held in exact-size buffers.
#include "support.h"

namespace {

// Taking ints lets character literals and values such as 0xFF stand in one braced list, which a
// list of bytes would reject for non-constant narrowing; each is cut to its low 8 bits.
Bytes raw(std::initializer_list<int> bytes)
{
    Bytes b;
    for (int v : bytes)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// Builds the expected console text. The arguments are the values as printed, after the signed
// 16-bit reading, so a division of 0xE728 (59176) is passed as 59176 - 65536 = -6360.
std::string report(int format, int tracks, int division)
{
    return "\nFile format = " + std::to_string(format) + "\nNumber of tracks = " +
           std::to_string(tracks) + "\nDivision = " + std::to_string(division) + "\n\n";
}

}  // namespace

TEST(HeaderStep, ChecksReportsAndFindsTheFirstChunk)
{
    const std::string bad_format = "Invalid MIDI file format\n";
    const std::string bad_length = "Invalid header chunk length\n";
    struct {
        const char *what;
        Bytes file;
        // The whole expected output: a bad division is refused only after the report, so those
        // cases hold both texts.
        std::string out;
        int status;      // -1: accepted
        // Eight bytes of id and length plus the stated length: 6 gives 14, 8 gives 16. The length
        // 0xFFFFFFFF stops at the 16-byte file's end.
        DWORD first;     // position of the first chunk, when accepted
    } cases[] = {
        {"standard", smf::header(1, 3, 96), report(1, 3, 96), -1, 14},
        {"longer header", smf::header(0, 1, 480, 8), report(0, 1, 480), -1, 16},
        {"huge header length stays behind the data",
         raw({'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 2, 0, 96, 'M', 'T'}),
         report(1, 2, 96), -1, 16},
        {"signed 16-bit report", smf::header(65535, 32768, 0x7FFF), report(-1, -32768, 32767), -1, 14},
        {"format 3 and no tracks", smf::header(3, 0, 1), report(3, 0, 1), -1, 14},
        {"lower case id", raw({'m', 't', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96}), bad_format, 1, 0},
        {"other type", raw({'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96}), bad_format, 1, 0},
        {"empty file", raw({}), bad_format, 1, 0},
        {"three bytes", raw({'M', 'T', 'h'}), bad_format, 1, 0},
        {"length 5", smf::header(1, 1, 96, 5), bad_length, 1, 0},
        {"length 0", raw({'M', 'T', 'h', 'd', 0, 0, 0, 0, 0, 1, 0, 1, 0, 96}), bad_length, 1, 0},
        {"cut inside the length", raw({'M', 'T', 'h', 'd', 0, 0}), bad_length, 1, 0},
        {"cut inside the fields", raw({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0}), bad_length, 1, 0},
        {"SMPTE division", smf::header(1, 2, 0xE728), report(1, 2, -6360) + "Can't handle SMPTE time format\n", 1, 0},
        {"division 0", smf::header(1, 2, 0), report(1, 2, 0) + "Can't handle a division of 0\n", 1, 0},
    };
    for (const auto &c : cases) {
        // header_step takes no argument, so the loaded file has to stay in scope until the step
        // has ended.
        LoadedFile run(c.file);
        DWORD first = 0;
        testing::internal::CaptureStdout();
        int status = ends_with([&] { first = header_step(); });
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        // A refused file yields no position, and first keeps its initial 0.
        if (c.status == -1) {
            EXPECT_EQ(first, c.first) << c.what;
        }
    }
}

// The track count 0x1234 has two different bytes, so reading them in the wrong order would give
// 0x3412 and fail; 0x01E0 is 480.
TEST(HeaderStep, SetsTheHeaderValues)
{
    LoadedFile run(smf::header(2, 0x1234, 0x01E0));
    // Capturing here only keeps the report out of the test's own output; the text is dropped.
    testing::internal::CaptureStdout();
    header_step();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Format, 2);
    EXPECT_EQ(NumTracks, 0x1234);
    EXPECT_EQ(Division, 480);
}
