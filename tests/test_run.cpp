// The conversion run end to end: the real binary, replies on standard input, the whole
// console transcript, the exit status and the files it leaves.
#include <algorithm>
#include <filesystem>

#include "support.h"

namespace {

const std::string BANNER = "MIDI file to PIC 2-channel converter\n\n";
const std::string ASK_IN = "Input MIDI filename (DOS 8.3 format) ? ";
const std::string ASK_OUT = "Output assembler filename (DOS 8.3 format) ? ";

std::string report(int format, int tracks, int division)
{
    return "\nFile format = " + std::to_string(format) + "\nNumber of tracks = " +
           std::to_string(tracks) + "\nDivision = " + std::to_string(division) + "\n\n";
}

std::string track_prompt(int pic, int last)
{
    return "MIDI track to map to PIC channel #" + std::to_string(pic) + " (0 to " +
           std::to_string(last) + ") ? ";
}

std::string channel_prompt(int pic)
{
    return "MIDI channel to map to PIC channel #" + std::to_string(pic) +
           " (1 to 16, or 0 for all) ? ";
}

std::string four_prompts(int last)
{
    return track_prompt(1, last) + channel_prompt(1) + track_prompt(2, last) + channel_prompt(2);
}

const std::string FORMAT0_PROMPTS = "MIDI channel to map to PIC channel #1 (1 to 16) ? "
                                    "MIDI channel to map to PIC channel #2 (1 to 16) ? ";

std::string tempo(long value)
{
    return "\nTempo = " + std::to_string(value) + "\n\n";
}

// A file of the given format with three empty track chunks.
Bytes three_tracks(int format)
{
    Bytes t;
    smf::end_of_track(t);
    return smf::cat({smf::header(format, 3, 96), smf::track(t), smf::track(t), smf::track(t)});
}

std::string mapping_lines(int t1, int c1, int t2, int c2)
{
    return "; channel #1 <- MIDI track #" + std::to_string(t1) + " channel #" + std::to_string(c1) +
           " (0 = all)\r\n; channel #2 <- MIDI track #" + std::to_string(t2) + " channel #" +
           std::to_string(c2) + " (0 = all)\r\n";
}

const std::string LISTING_BANNER = "; ***************************************\r\n"
                                   "; ** MIDI file converted to 2 channels **\r\n"
                                   "; ***************************************\r\n\r\n";
const std::string LISTING_END = "\r\n\r\n\r\n\tdt h'ff',h'ff'\r\n";

}  // namespace

TEST(Run, EmptyFirstReplyEndsAtOnce)
{
    std::string dir = temp_dir(), out;
    EXPECT_EQ(run_picduet(dir, "\n", out), 0);
    EXPECT_EQ(out, BANNER + ASK_IN);
    EXPECT_EQ(run_picduet(dir, "", out), 0) << "end of input reads as an empty reply";
    EXPECT_EQ(out, BANNER + ASK_IN);
    EXPECT_EQ(run_picduet(dir, nullptr, out), 0) << "closed standard input";
    EXPECT_EQ(out, BANNER + ASK_IN);
}

TEST(Run, InputFailuresNameTheFile)
{
    std::string dir = temp_dir(), out;
    EXPECT_EQ(run_picduet(dir, "nosuch\n", out), 1);
    EXPECT_EQ(out, BANNER + ASK_IN + "Can't open file nosuch.mid\n");

    // A directory opens on some systems, but reading it fails: that must not pass for a file.
    // Windows does not open a directory as a file at all.
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder.mid"));
    EXPECT_EQ(run_picduet(dir, "folder\n", out), 1);
#ifdef _WIN32
    EXPECT_EQ(out, BANNER + ASK_IN + "Can't open file folder.mid\n");
#else
    EXPECT_EQ(out, BANNER + ASK_IN + "Can't read file folder.mid\n");
#endif
}

TEST(Run, LoadsAtMost262143Bytes)
{
    std::string dir = temp_dir(), out;
    // A header and one foreign chunk that fills the file up to the size under test.
    for (DWORD size : {262143u, 262144u}) {
        Bytes file = smf::cat({smf::header(1, 1, 96), smf::chunk("XFIL", Bytes(size - 22, 0))});
        ASSERT_EQ(file.size(), size);
        ASSERT_TRUE(smf::write_file(dir + "/big.mid", file));
        int status = run_picduet(dir, "big.mid\n\n\n\n\n\n", out);
        if (size == 262143) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(out, BANNER + ASK_IN + report(1, 1, 96) + four_prompts(0) + "\n" +
                               tempo(500000) + ASK_OUT);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(out, BANNER + ASK_IN + "Input buffer overflow\n");
        }
    }
}

TEST(Run, HeaderMessagesEndTheRunBeforeTheDialogue)
{
    std::string dir = temp_dir(), out;
    struct {
        Bytes file;
        std::string after_name;
    } cases[] = {
        {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96}, "Invalid MIDI file format\n"},
        {Bytes{}, "Invalid MIDI file format\n"},
        {smf::header(1, 1, 96, 5), "Invalid header chunk length\n"},
        {Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "Invalid header chunk length\n"},
        {smf::header(1, 1, 0x8000 | 0x6728), report(1, 1, -6360) + "Can't handle SMPTE time format\n"},
        {smf::header(1, 1, 0), report(1, 1, 0) + "Can't handle a division of 0\n"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(smf::write_file(dir + "/h.mid", c.file));
        EXPECT_EQ(run_picduet(dir, "h\n\n\n\n\nout\n", out), 1);
        EXPECT_EQ(out, BANNER + ASK_IN + c.after_name);
        EXPECT_FALSE(exists(dir + "/out.asm"));
    }
}

TEST(Run, MappingDialogueByFormat)
{
    std::string dir = temp_dir(), out;
    struct {
        int format;
        const char *replies;  // behind the input name
        std::string prompts;
        int t1, c1, t2, c2;
    } cases[] = {
        {0, "\n\nout\n", FORMAT0_PROMPTS, 0, 1, 0, 2},
        {0, "3\n0\nout\n", FORMAT0_PROMPTS, 0, 3, 0, 0},
        {1, "\n\n\n\nout\n", four_prompts(2), 1, 0, 2, 0},
        {1, "257\n-1\n  2\n300\nout\n", four_prompts(2), 1, 255, 2, 44},
        {2, "\n\n\n\nout\n", four_prompts(2), 0, 1, 0, 2},
        {2, "2x\n +5\n0\n16\nout\n", four_prompts(2), 2, 5, 0, 16},
        // A reply of blanks is not empty: it converts to 0.
        {2, " \n \n \n \nout\n", four_prompts(2), 0, 0, 0, 0},
        {3, "out\n", "", 0, 0, 0, 0},
        {65535, "out\n", "", 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(smf::write_file(dir + "/f.mid", three_tracks(c.format)));
        std::string replies = std::string("f\n") + c.replies;
        EXPECT_EQ(run_picduet(dir, replies.c_str(), out), 0) << c.format << " " << c.replies;
        EXPECT_EQ(out, BANNER + ASK_IN + report(c.format == 65535 ? -1 : c.format, 3, 96) +
                           c.prompts + "\n" + tempo(500000) + ASK_OUT)
            << c.format << " " << c.replies;
        EXPECT_EQ(file_text(dir + "/out.asm"),
                  LISTING_BANNER + mapping_lines(c.t1, c.c1, c.t2, c.c2) + LISTING_END)
            << c.format << " " << c.replies;
    }
}

TEST(Run, TrackPromptsShowTheLastTrackAsSigned16Bits)
{
    std::string dir = temp_dir(), out;
    for (int tracks : {0, 1, 40000}) {
        Bytes t;
        smf::end_of_track(t);
        ASSERT_TRUE(smf::write_file(dir + "/f.mid", smf::cat({smf::header(1, tracks, 96), smf::track(t)})));
        EXPECT_EQ(run_picduet(dir, "f\n\n\n\n\n\n", out), 0);
        int last = tracks == 0 ? -1 : tracks == 1 ? 0 : 40000 - 1 - 65536;
        EXPECT_EQ(out, BANNER + ASK_IN + report(1, tracks == 40000 ? 40000 - 65536 : tracks, 96) +
                           four_prompts(last) + "\n" + tempo(500000) + ASK_OUT);
    }
}

TEST(Run, OutputNameEmptyCreatesNothingAndExistingIsOverwritten)
{
    std::string dir = temp_dir(), out;
    ASSERT_TRUE(smf::write_file(dir + "/f.mid", three_tracks(1)));
    EXPECT_EQ(run_picduet(dir, "f\n\n\n\n\n\n", out), 0);
    EXPECT_EQ(out, BANNER + ASK_IN + report(1, 3, 96) + four_prompts(2) + "\n" + tempo(500000) + ASK_OUT);
    EXPECT_FALSE(exists(dir + "/.asm"));

    ASSERT_TRUE(smf::write_file(dir + "/old.asm", Bytes(5000, 'x')));
    EXPECT_EQ(run_picduet(dir, "f\n\n\n\n\nold\n", out), 0);
    EXPECT_EQ(file_text(dir + "/old.asm"), LISTING_BANNER + mapping_lines(1, 0, 2, 0) + LISTING_END);

    Bytes input = file_bytes(dir + "/f.mid");
    EXPECT_EQ(run_picduet(dir, "f\n\n\n\n\nno/such/dir/x\n", out), 1);
    EXPECT_EQ(file_bytes(dir + "/f.mid"), input);
    EXPECT_EQ(out, BANNER + ASK_IN + report(1, 3, 96) + four_prompts(2) + "\n" + tempo(500000) +
                       ASK_OUT + "Can't open file no/such/dir/x.asm\n");
}

namespace {

// Checks that each output name, given for the input songs.d/song.mid, is refused and leaves
// the input as it was.
void refused_as_the_input(const std::string &dir, const std::vector<std::string> &names)
{
    std::string out;
    const std::string head = BANNER + ASK_IN + report(1, 3, 96) + four_prompts(2) + "\n" + tempo(500000) + ASK_OUT;
    for (const std::string &name : names) {
        std::string replies = "songs.d/song\n\n\n\n\n" + name + "\n";
        EXPECT_EQ(run_picduet(dir, replies.c_str(), out), 1) << name;
        EXPECT_EQ(out, head + "Output file " + name + " is the input file\n");
        EXPECT_EQ(file_bytes(dir + "/songs.d/song.mid"), three_tracks(1)) << name << ": the input is untouched";
    }
}

}  // namespace

TEST(Run, RefusesAnOutputThatIsTheInput)
{
    std::string dir = temp_dir(), out;
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/songs.d"));
    ASSERT_TRUE(smf::write_file(dir + "/songs.d/song.mid", three_tracks(1)));
    std::filesystem::create_hard_link(dir + "/songs.d/song.mid", dir + "/songs.d/hard.mid");
    // The input typed without its extension, in a folder with a full stop in its name; the
    // output the same file, however it is spelled.
    refused_as_the_input(dir, {"songs.d/song.mid", "./songs.d/song.mid", "songs.d/../songs.d/song.mid",
                               "songs.d/hard.mid"});
    // Another file of the same folder is written as usual, with its extension added.
    const std::string head = BANNER + ASK_IN + report(1, 3, 96) + four_prompts(2) + "\n" + tempo(500000) + ASK_OUT;
    EXPECT_EQ(run_picduet(dir, "./songs.d/song\n\n\n\n\n./songs.d/song\n", out), 0);
    EXPECT_EQ(out, head);
    EXPECT_EQ(file_text(dir + "/songs.d/song.asm"), LISTING_BANNER + mapping_lines(1, 0, 2, 0) + LISTING_END);
}

TEST(Run, RefusesASymbolicLinkToTheInput)
{
    std::string dir = temp_dir();
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/songs.d"));
    ASSERT_TRUE(smf::write_file(dir + "/songs.d/song.mid", three_tracks(1)));
    std::error_code ec;
    std::filesystem::create_symlink("song.mid", dir + "/songs.d/link.mid", ec);
#ifdef _WIN32
    if (ec)
        GTEST_SKIP() << "no symbolic link could be made (" << ec.message()
                     << "): Windows lets only privileged users make one";
#endif
    ASSERT_FALSE(ec) << ec.message();
    refused_as_the_input(dir, {"songs.d/link.mid"});
}

TEST(Run, RefusesToWriteOverAMidiFile)
{
    // A MIDI file named as the output is kept, before anything is created; any other file is
    // written over, and so is an empty one.
    std::string dir = temp_dir(), out;
    ASSERT_TRUE(smf::write_file(dir + "/f.mid", three_tracks(1)));
    const Bytes other = smf::cat({smf::header(0, 1, 96), smf::track({})});
    const std::string head = BANNER + ASK_IN + report(1, 3, 96) + four_prompts(2) + "\n" + tempo(500000) + ASK_OUT;
    struct {
        const char *name;
        Bytes before;
        int status;
    } cases[] = {
        {"other.mid", other, 1},
        {"other.asm", other, 1},  // a MIDI file by its bytes, whatever its name says
        {"empty.mid", {}, 0},
        {"notes.txt", Bytes{'M', 'T', 'h'}, 0},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(smf::write_file(dir + "/" + c.name, c.before));
        std::string replies = std::string("f\n\n\n\n\n") + c.name + "\n";
        EXPECT_EQ(run_picduet(dir, replies.c_str(), out), c.status) << c.name;
        if (c.status) {
            EXPECT_EQ(out, head + "Output file " + c.name + " is a MIDI file\n");
            EXPECT_EQ(file_bytes(dir + "/" + c.name), c.before) << c.name << " is kept";
        } else {
            EXPECT_EQ(out, head);
            EXPECT_EQ(file_text(dir + "/" + c.name), LISTING_BANNER + mapping_lines(1, 0, 2, 0) + LISTING_END);
        }
    }
}

#ifndef _WIN32
TEST(Run, ClosedDescriptorsAndABrokenPipe)
{
    // Started with standard output and error closed, the listing must not take the
    // console's descriptor: it holds the listing alone. A reader that went away before the
    // first prompt leaves the run going on to its usual end and status.
    std::string dir = temp_dir();
    ASSERT_TRUE(smf::write_file(dir + "/f.mid", three_tracks(1)));
    const std::string listing = LISTING_BANNER + mapping_lines(1, 0, 2, 0) + LISTING_END;
    struct {
        STANDARD_OUTPUT how;
        const char *replies;
        int status;
        const char *what;
    } cases[] = {
        {STANDARD_OUTPUT::CLOSED, "f\n\n\n\n\nout\n", 0, "standard output and error closed"},
        {STANDARD_OUTPUT::BROKEN_PIPE, "f\n\n\n\n\nout\n", 0, "a pipe without a reader"},
        {STANDARD_OUTPUT::BROKEN_PIPE, "f\n\n\n\n\nno/such/dir/out\n", 1, "a failure on a pipe without a reader"},
    };
    for (const auto &c : cases) {
        std::remove((dir + "/out.asm").c_str());
        RESULT r = run_program(built(PICDUET_BIN), dir, c.replies, c.how);
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.status == 0)
            EXPECT_EQ(file_text(dir + "/out.asm"), listing) << c.what;
        else
            EXPECT_FALSE(exists(dir + "/out.asm")) << c.what;
    }
}
#endif

TEST(Run, Channel16AndAVelocityZeroStop)
{
    // MIDI channel 16 (15 on the wire) feeds PIC channel #1; a note on with velocity 0 stops
    // the note of channel 2. A channel of 17 matches nothing.
    Bytes t;
    smf::note_on(t, 0, 15, 60);
    smf::note_on(t, 0, 1, 64);
    smf::note_off(t, 96, 15, 60);
    smf::note_on(t, 0, 1, 64, 0);
    smf::end_of_track(t);
    std::string dir = temp_dir(), out;
    ASSERT_TRUE(smf::write_file(dir + "/f.mid", smf::cat({smf::header(0, 1, 96), smf::track(t)})));
    const std::string head = LISTING_BANNER + "; channel #1 <- MIDI track #0 channel #";
    struct {
        const char *replies;
        std::string listing;
    } cases[] = {
        {"f\n16\n2\nout\n", head + "16 (0 = all)\r\n; channel #2 <- MIDI track #0 channel #2 (0 = all)\r\n\r\n\r\n"
                                 "\tdt h'00',      h'21'\t; 1:C5\r\n"
                                 "\tdt h'00',      h'a5'\t; 2:E5\r\n"
                                 "\tdt h'3e',      h'00'\t; 1:-\r\n"
                                 "\tdt h'00',      h'00'\t; 2:-\r\n"
                                 "\r\n\tdt h'ff',h'ff'\r\n"},
        {"f\n17\n2\nout\n", head + "17 (0 = all)\r\n; channel #2 <- MIDI track #0 channel #2 (0 = all)\r\n\r\n\r\n"
                                 "\tdt h'00',      h'a5'\t; 2:E5\r\n"
                                 "\tdt h'3e',      h'00'\t; 2:-\r\n"
                                 "\r\n\tdt h'ff',h'ff'\r\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run_picduet(dir, c.replies, out), 0) << c.replies;
        EXPECT_EQ(file_text(dir + "/out.asm"), c.listing) << c.replies;
    }
}

TEST(Run, EndOfInputAtEachQuestionKeepsTheDefaults)
{
    std::string dir = temp_dir(), out;
    ASSERT_TRUE(smf::write_file(dir + "/f.mid", three_tracks(1)));
    const std::string full = BANNER + ASK_IN + report(1, 3, 96) + four_prompts(2) + "\n" +
                             tempo(500000) + ASK_OUT;
    // Input ends after the name and after each answer; every later reply reads as empty,
    // so the run always ends at the output name, with no file.
    for (const char *replies : {"f", "f\n", "f\n7\n", "f\n7\n3\n", "f\n7\n3\n1\n", "f\n7\n3\n1\n4\n"}) {
        EXPECT_EQ(run_picduet(dir, replies, out), 0) << replies;
        EXPECT_EQ(out, full) << replies;
    }
    EXPECT_EQ(file_bytes(dir + "/f.mid"), three_tracks(1)) << "the input is never changed";
    EXPECT_EQ(run_picduet(dir, "f\n\n\n\n\nlast", out), 0);
    EXPECT_EQ(file_text(dir + "/last.asm"), LISTING_BANNER + mapping_lines(1, 0, 2, 0) + LISTING_END);
}

TEST(Run, OverlongReplies)
{
    std::string dir = temp_dir(), out;
    ASSERT_TRUE(smf::write_file(dir + "/f.mid", three_tracks(1)));
    const std::string too_long = "File name too long (255 characters at most)\n";

    // 251 characters take ".mid" and fit; 252 do not; 255 with their own extension fit.
    std::string n251(251, 'a'), n252(252, 'a');
    ASSERT_EQ(n251.size(), 251u);
    EXPECT_EQ(run_picduet(dir, (n251 + "\n").c_str(), out), 1);
    EXPECT_EQ(out, BANNER + ASK_IN + "Can't open file " + n251 + ".mid\n");
    EXPECT_EQ(run_picduet(dir, (n252 + "\n").c_str(), out), 1);
    EXPECT_EQ(out, BANNER + ASK_IN + too_long);
    std::string n255 = std::string(251, 'b') + ".mid";
    ASSERT_EQ(n255.size(), 255u);
    EXPECT_EQ(run_picduet(dir, (n255 + "\n").c_str(), out), 1);
    EXPECT_EQ(out, BANNER + ASK_IN + "Can't open file " + n255 + "\n");
    EXPECT_EQ(run_picduet(dir, (n255 + "x\n").c_str(), out), 1);
    EXPECT_EQ(out, BANNER + ASK_IN + too_long);

    // Long numeric replies convert from their whole text; a long output name is refused
    // before any file is created.
    std::string replies = "f\n" + std::string(40, ' ') + "2\n" + std::string(30, '0') + "3\n\n\n" +
                          std::string(300, 'o') + "\n";
    EXPECT_EQ(run_picduet(dir, replies.c_str(), out), 1);
    EXPECT_EQ(out, BANNER + ASK_IN + report(1, 3, 96) + four_prompts(2) + "\n" + tempo(500000) +
                       ASK_OUT + too_long);
    EXPECT_EQ(run_picduet(dir, (replies.substr(0, replies.size() - 301) + "long\n").c_str(), out), 0);
    EXPECT_EQ(file_text(dir + "/long.asm"), LISTING_BANNER + mapping_lines(2, 3, 2, 0) + LISTING_END);
}

// A harness (a test, a page) calls conversion_run() once per conversion in one process:
// each call prints, returns and writes what the program does run on its own, whatever the
// run before it left, a failure inside the listing among them.
TEST(Run, OneProcessConvertsAgainAndAgain)
{
    std::string dir = temp_dir();
    Bytes held;
    smf::note_on(held, 0, 0, 60);
    smf::note_off(held, 30000, 0, 60);  // about 19500 steps: too long for a delay
    ASSERT_TRUE(smf::write_file(dir + "/held.mid", smf::cat({smf::header(1, 2, 96), smf::track({}), smf::track(held)})));
    ASSERT_TRUE(smf::write_file(dir + "/busy.mid", two_voice_tune(3)));
    const std::string held_replies = dir + "/held\n\n\n\n\n" + dir + "/held\n";
    const std::string busy_replies = dir + "/busy\n\n3\n\n2\n" + dir + "/busy\n";
    const std::string runs[] = {held_replies, busy_replies, "\n", held_replies, busy_replies, busy_replies};
    for (const std::string &replies : runs) {
        const std::string listing = dir + (replies == held_replies ? "/held.asm" : "/busy.asm");
        std::filesystem::remove(listing);
        std::string expected_out;
        int expected_status = run_picduet(dir, replies.c_str(), expected_out);
        std::string expected_file = file_text(listing);
        if (replies == held_replies) {
            ASSERT_EQ(expected_status, 1);
            ASSERT_NE(expected_out.find("Delta-time too long\n"), std::string::npos);
            ASSERT_NE(expected_file.find("\tdt h'00',      h'21'\t; 1:C5\r\n"), std::string::npos) << expected_file;
        }
        std::filesystem::remove(listing);

        std::FILE *in = scratch_file(replies);
        ASSERT_NE(in, nullptr);
        Replies = in;
        testing::internal::CaptureStdout();
        int status = conversion_run();
        std::string out = testing::internal::GetCapturedStdout();
        std::fclose(in);
        Replies = stdin;
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());

        EXPECT_EQ(status, expected_status) << replies;
        EXPECT_EQ(out, expected_out) << replies;
        EXPECT_EQ(file_text(listing), expected_file) << replies;
    }
    EXPECT_EQ(ibuffer, nullptr);  // every run freed its buffers
    EXPECT_EQ(ListingFile, nullptr);
}
