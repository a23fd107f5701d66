// The assembler listing: the worked example byte for byte, header edge cases, note codes,
// write and close failures, the delay limit mid-listing, and the sample tune end to end.
#include <cstring>
#include <filesystem>
#include <functional>

#include "listing.h"
#include "support.h"

namespace {

const std::string BANNER = "MIDI file to PIC 2-channel converter\n\nInput MIDI filename (DOS 8.3 format) ? ";
const std::string ASK_OUT = "Output assembler filename (DOS 8.3 format) ? ";
const std::string LISTING_BANNER = "; ***************************************\r\n"
                                   "; ** MIDI file converted to 2 channels **\r\n"
                                   "; ***************************************\r\n\r\n";

// A format 0 file, division 96, named Demo: note 60 on channel 1 from 0 to 96, note 64 on
// channel 2 from 0 to 480.
Bytes worked_example()
{
    Bytes t;
    smf::name(t, 0, "Demo");
    smf::note_on(t, 0, 0, 60);
    smf::note_on(t, 0, 1, 64);
    smf::note_off(t, 96, 0, 60);
    smf::note_off(t, 384, 1, 64);
    smf::end_of_track(t);
    return smf::cat({smf::header(0, 1, 96), smf::track(t)});
}

// The header lines and the event lines of a listing written in process.
std::string listing_of(const std::function<void()> &body)
{
    ListingFile = scratch_file();
    if (!ListingFile) {
        ADD_FAILURE() << "no scratch file for the listing";
        return "";
    }
    body();
    keep_listing();  // what the writer holds has not reached the stream without a listing end
    std::fflush(ListingFile);
    std::rewind(ListingFile);
    std::string text;
    int c;
    while ((c = std::getc(ListingFile)) != EOF)
        text.push_back(static_cast<char>(c));
    std::fclose(ListingFile);
    ListingFile = nullptr;
    return text;
}

}  // namespace

TEST(Listing, WorkedExampleByteForByte)
{
    std::string dir = temp_dir(), out;
    ASSERT_TRUE(smf::write_file(dir + "/demo.mid", worked_example()));
    EXPECT_EQ(run_picduet(dir, "demo\n\n\ndemo\n", out), 0);
    EXPECT_EQ(out, BANNER +
                       "\nFile format = 0\nNumber of tracks = 1\nDivision = 96\n\n"
                       "MIDI channel to map to PIC channel #1 (1 to 16) ? "
                       "MIDI channel to map to PIC channel #2 (1 to 16) ? \n"
                       "Track #0: \"Demo\"\n"
                       "\nTempo = 500000\n\n" +
                       ASK_OUT);
    EXPECT_EQ(file_text(dir + "/demo.asm"),
              "; ***************************************\r\n"
              "; ** MIDI file converted to 2 channels **\r\n"
              "; ***************************************\r\n"
              "\r\n"
              "; \"Demo\"\r\n"
              "\r\n"
              "; channel #1 <- MIDI track #0 channel #1 (0 = all)\r\n"
              "; channel #2 <- MIDI track #0 channel #2 (0 = all)\r\n"
              "\r\n"
              "\r\n"
              "\tdt h'00',      h'21'\t; 1:C5\r\n"
              "\tdt h'00',      h'a5'\t; 2:E5\r\n"
              "\tdt h'3e',      h'00'\t; 1:-\r\n"
              "\tdt h'f9',h'01',h'00'\t; 2:-\r\n"
              "\r\n"
              "\tdt h'ff',h'ff'\r\n");
}

TEST(Listing, HeaderLines)
{
    start_values();
    Track1 = 255;
    Channel1 = 0;
    Track2 = 3;
    Channel2 = 255;
    EXPECT_EQ(listing_of(write_header),
              LISTING_BANNER + "; channel #1 <- MIDI track #255 channel #0 (0 = all)\r\n"
                               "; channel #2 <- MIDI track #3 channel #255 (0 = all)\r\n\r\n\r\n");
    // A name is written as it is held, quotes and all.
    std::strcpy(SongName, "Say \"hi\" now");
    EXPECT_EQ(listing_of(write_header),
              LISTING_BANNER + "; \"Say \"hi\" now\"\r\n\r\n" +
                  "; channel #1 <- MIDI track #255 channel #0 (0 = all)\r\n"
                  "; channel #2 <- MIDI track #3 channel #255 (0 = all)\r\n\r\n\r\n");
}

TEST(Listing, LongestSongNameLine)
{
    // Names of 255 and 256 bytes: both keep 255, on the console and in the listing.
    std::string dir = temp_dir(), out;
    for (std::size_t length : {255u, 256u}) {
        Bytes t;
        smf::name(t, 0, std::string(length, 'x'));
        ASSERT_TRUE(smf::write_file(dir + "/n.mid", smf::cat({smf::header(0, 1, 96), smf::track(t)})));
        ASSERT_EQ(run_picduet(dir, "n\n\n\nn\n", out), 0);
        const std::string kept(255, 'x');
        EXPECT_NE(out.find("Track #0: \"" + kept + "\"\n"), std::string::npos) << length;
        std::string text = file_text(dir + "/n.asm");
        EXPECT_EQ(text.substr(LISTING_BANNER.size(), 3 + 255 + 5), "; \"" + kept + "\"\r\n\r\n") << length;
    }
}

TEST(Listing, ANameCannotEndItsCommentLine)
{
    // Names made to end the comment and write assembler source of their own, or to drive the
    // terminal: each control byte is a '?' on the console and in the listing, so every name
    // stays on its one comment line.
    std::string dir = temp_dir(), out;
    Bytes t;
    smf::name(t, 0, HOSTILE_NAME);
    smf::note_on(t, 0, 0, 60);
    smf::note_off(t, 96, 0, 60);
    smf::end_of_track(t);
    Bytes t1;
    smf::name(t1, 0, std::string("cr\rnul\0after", 13));
    smf::end_of_track(t1);
    Bytes t2;
    smf::name(t2, 0, "red\x1b[31mALERT\x1b]0;pwned\x07\x7f");
    smf::end_of_track(t2);
    ASSERT_TRUE(smf::write_file(dir + "/evil.mid", smf::cat({smf::header(1, 3, 96), smf::track(t), smf::track(t1),
                                                              smf::track(t2)})));
    ASSERT_EQ(run_picduet(dir, "evil\n0\n0\n1\n0\nevil\n", out), 0);
    const std::string shown = HOSTILE_NAME_SHOWN;
    EXPECT_NE(out.find("\nTrack #0: \"" + shown + "\"\nTrack #1: \"cr?nul\"\nTrack #2: \"red?[31mALERT?]0;pwned??\"\n"),
              std::string::npos)
        << out;
    std::string text = file_text(dir + "/evil.asm");
    EXPECT_EQ(text.substr(0, LISTING_BANNER.size() + shown.size() + 8),
              LISTING_BANNER + "; \"" + shown + "\"\r\n\r\n");
    EXPECT_EQ(text.substr(LISTING_BANNER.size() + shown.size() + 8),
              "; channel #1 <- MIDI track #0 channel #0 (0 = all)\r\n"
              "; channel #2 <- MIDI track #1 channel #0 (0 = all)\r\n\r\n\r\n"
              "\tdt h'00',      h'21'\t; 1:C5\r\n"
              "\tdt h'3e',      h'00'\t; 1:-\r\n"
              "\r\n"
              "\tdt h'ff',h'ff'\r\n");
}

TEST(Listing, NoteCodesAndRests)
{
    struct {
        BYTE channel;
        bool start;
        BYTE note;
        const char *event_field;
    } cases[] = {
        {0, true, 36, "h'01'\t; 1:C3\r\n"},  {1, true, 36, "h'81'\t; 2:C3\r\n"},
        {0, true, 83, "h'3c'\t; 1:B6\r\n"},  {1, true, 83, "h'bc'\t; 2:B6\r\n"},
        {0, true, 61, "h'22'\t; 1:C#5\r\n"}, {1, true, 70, "h'ab'\t; 2:A#5\r\n"},
        {0, false, 60, "h'00'\t; 1:-\r\n"},  {1, false, 60, "h'00'\t; 2:-\r\n"},
        // Outside the octave window, which the merge never passes, the code wraps in 8 bits.
        {1, true, 96, "h'd1'\t; 2:C8\r\n"},   {0, true, 121, "h'72'\t; 1:C#10\r\n"},
    };
    for (const auto &c : cases) {
        BYTE delay[2] = {0x7F, 0};
        std::string text = listing_of([&] { write_event(delay, 1, c.channel, c.start, c.note / 12, c.note % 12); });
        EXPECT_EQ(text, std::string("\tdt h'7f',      ") + c.event_field);
    }
    BYTE two[2] = {0x80, 0x01};
    EXPECT_EQ(listing_of([&] { write_event(two, 2, 0, false, 5, 0); }), "\tdt h'80',h'01',h'00'\t; 1:-\r\n");
}

TEST(Listing, LinesAcrossPiecesAreWrittenWhole)
{
    // The listing reaches the file in 64 KiB pieces. 100000 lines of 29 to 31 characters in
    // a seeded order meet the end of a piece at every place in a line.
    struct {
        BYTE delay[2];
        int ndelay;
        BYTE channel;
        bool start;
        BYTE note;
    } lines[] = {
        {{0x05, 0}, 1, 0, false, 60}, {{0x80, 0x01}, 2, 1, true, 60}, {{0x7F, 0}, 1, 0, true, 61},
        {{0xFF, 0x7F}, 2, 1, true, 70}, {{0x00, 0}, 1, 1, false, 70}, {{0x81, 0x02}, 2, 0, true, 48},
    };
    std::vector<std::string> texts;
    for (const auto &l : lines)
        texts.push_back(
            listing_of([&] { write_event(l.delay, l.ndelay, l.channel, l.start, l.note / 12, l.note % 12); }));
    std::vector<int> order(100000);
    std::mt19937 rng(65536);
    std::string expected;
    for (int &i : order) {
        i = static_cast<int>(rng() % texts.size());
        expected += texts[i];
    }
    std::string text = listing_of([&] {
        for (int i : order) {
            const auto &l = lines[i];
            write_event(l.delay, l.ndelay, l.channel, l.start, l.note / 12, l.note % 12);
        }
    });
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

TEST(Listing, WriteAndCloseFailures)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no full device to make the listing's writes fail";
#endif
    std::string dir = temp_dir(), out;
    const std::string transcript_head = BANNER +
                                        "\nFile format = 0\nNumber of tracks = 1\nDivision = 96\n\n"
                                        "MIDI channel to map to PIC channel #1 (1 to 16) ? "
                                        "MIDI channel to map to PIC channel #2 (1 to 16) ? \n"
                                        "\nTempo = 500000\n\n" +
                                        ASK_OUT;
    Bytes small, big;
    smf::note_on(small, 0, 0, 60);
    for (int i = 0; i < 2000; i++) {
        smf::note_on(big, 10, 0, 60);
        smf::note_off(big, 10, 0, 60);
    }
    ASSERT_TRUE(smf::write_file(dir + "/small.mid", smf::cat({smf::header(0, 1, 96), smf::track(small)})));
    ASSERT_TRUE(smf::write_file(dir + "/big.mid", smf::cat({smf::header(0, 1, 96), smf::track(big)})));
    Bytes before = file_bytes(dir + "/big.mid");

    // full.asm is a link to the full device. A small listing is still in the stream's buffer
    // at the close; a large one fails at a write.
    std::error_code ec;
    std::filesystem::create_symlink("/dev/full", dir + "/full.asm", ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(run_picduet(dir, "small\n\n\nfull\n", out), 1);
    EXPECT_EQ(out, transcript_head + "Can't close file full.asm\n");
    EXPECT_EQ(run_picduet(dir, "big\n\n\nfull\n", out), 1);
    EXPECT_EQ(out, transcript_head + "Can't write file full.asm\n");
    EXPECT_EQ(file_bytes(dir + "/big.mid"), before) << "the input file is never changed";
}

TEST(Listing, DelayLimitMidListingKeepsTheCompleteLines)
{
    std::string dir = temp_dir(), out;
    Bytes t;
    smf::note_on(t, 0, 0, 60);
    smf::note_off(t, 96, 0, 60);
    smf::note_on(t, 25166, 0, 62);  // 16384 steps at the default tempo: too long
    smf::note_off(t, 96, 0, 62);
    ASSERT_TRUE(smf::write_file(dir + "/long.mid", smf::cat({smf::header(0, 1, 96), smf::track(t)})));
    EXPECT_EQ(run_picduet(dir, "long\n\n\nlong\n", out), 1);
    EXPECT_EQ(out.substr(out.size() - ASK_OUT.size() - 20), ASK_OUT + "Delta-time too long\n");
    EXPECT_EQ(file_text(dir + "/long.asm"),
              LISTING_BANNER + "; channel #1 <- MIDI track #0 channel #1 (0 = all)\r\n"
                               "; channel #2 <- MIDI track #0 channel #2 (0 = all)\r\n\r\n\r\n"
                               "\tdt h'00',      h'21'\t; 1:C5\r\n"
                               "\tdt h'3e',      h'00'\t; 1:-\r\n");
}
