// How the companions write their outputs: the kinds of file each writes over, links followed,
// devices written in place, temporary names that never meet an input or another output,
// outputs that land together or not at all, and nothing left behind by a signal or a gpsim
// that hangs. In process through tools/common/output, and end to end through the programs.
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "cleanup.h"
#include "output.h"
#include "support.h"
#include "table.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A small listing: C5 for 62 steps on PIC channel #1.
const std::string LISTING = "\tdt h'00',      h'21'\t; 1:C5\r\n\tdt h'3e',      h'00'\t; 1:-\r\n\r\n\tdt h'ff',h'ff'\r\n";

// Runs a program with dir as its working folder, so the tests can pass bare names such as "l" or
// "w.wav". Stdout is put through console_text before it is compared with expected messages; stderr
// is left raw and serves as failure text.
RESULT run_tool(const char *bin, const std::string &dir, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = built(bin);
    argv.insert(argv.end(), args.begin(), args.end());
    RESULT r = run_program(argv, dir, "");
    r.out = console_text(r.out);
    return r;
}

// The assertion leaves this helper alone, not the calling test, which goes on after a failed
// write.
void write_text(const std::string &path, const std::string &text)
{
    ASSERT_TRUE(smf::write_file(path, Bytes(text.begin(), text.end())));
}

// The files a run left in dir, without the ones that start the program and take its output.
std::set<std::string> files_in(const std::string &dir)
{
    // A sorted set makes the comparisons independent of the order in which the folder is read.
    // Subfolders are listed by name but not entered.
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name != ".stdin" && name != ".stdout" && name != ".stderr")
            names.insert(name);
    }
    return names;
}

// A WAV's header read by hand: its sizes must agree with the file's length.
struct WAV_HEADER {
    // True when both stored sizes fit the real length: a file of 1044 bytes must state 1036 for
    // the RIFF chunk and 1000 for the data.
    bool consistent;
    unsigned rate;
    unsigned long data_bytes;
};

// Expects the plain 44-byte header with the data chunk at offset 36. A shorter file or another
// layout comes back as inconsistent with zero sizes, so a caller needs no separate error check.
WAV_HEADER wav_header(const std::string &path)
{
    Bytes b = file_bytes(path);
    // Reads four bytes, lowest first, and gives 0 when they would run past the end. The top byte
    // is widened before its shift, as a value of 128 or more would overflow an int.
    auto le32 = [&](std::size_t at) {
        return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned long>(b[at + 3]) << 24
                                  : 0ul;
    };
    WAV_HEADER h{false, 0, 0};
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0)
        return h;
    h.rate = static_cast<unsigned>(le32(24));
    h.data_bytes = le32(40);
    h.consistent = le32(4) == b.size() - 8 && h.data_bytes == b.size() - 44;
    return h;
}

}  // namespace

TEST(Output, TheKindOfAnExistingFile)
{
    // The length is given because the size field holds zero bytes, at which a plain literal would
    // end after five characters.
    const std::string riff = std::string("RIFF\x24\0\0\0", 8);
    const struct {
        // A reference, so each row tests the very object that the programs use.
        const output::KIND &kind;
        std::string start;
        bool holds;
    } cases[] = {
        {output::MIDI_FILE, "MThd\0\0\0\x06", true},
        {output::MIDI_FILE, riff + "WAVE", false},
        {output::INTEL_HEX, ":020000040000FA\r\n", true},
        {output::INTEL_HEX, "\r\n  :10000000", true},
        {output::INTEL_HEX, ":0200", true},  // a file shorter than its first record's head
        {output::INTEL_HEX, "; picduet listing", false},
        {output::INTEL_HEX, ":not hex", false},
        {output::WAV_FILE, riff + "WAVEfmt ", true},
        {output::WAV_FILE, riff + "AVI ", false},
        {output::WAV_FILE, "RIFF", false},
        {output::SVG_FILE, "<?xml version=\"1.0\"?>\n<svg xmlns=", true},
        {output::SVG_FILE, "\xEF\xBB\xBF <svg>", true},
        {output::SVG_FILE, "<html><body>", false},
        {output::SVG_FILE, "svg", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.kind.holds(c.start), c.holds) << c.kind.what << ": " << c.start;
}

// The kind is judged from what already stands under the name. An old MIDI file, an empty file and
// a free name are written; another kind of file, a folder and a path through an absent folder are
// refused with the reason.
TEST(Output, WhatAnOutputNameLeadsTo)
{
    std::string dir = temp_dir(), error;
    const std::string midi = "MThd old";
    write_text(dir + "/old.mid", midi);
    write_text(dir + "/empty.mid", "");
    write_text(dir + "/notes.txt", "keep me");
    fs::create_directory(dir + "/folder.mid");
    struct {
        std::string name;
        bool written;
        std::string error;  // with dir/ in front of the name
    } cases[] = {
        {"old.mid", true, ""},
        {"empty.mid", true, ""},
        {"new.mid", true, ""},
        {"notes.txt", false, "notes.txt is not a MIDI file, so it is kept: give -o another name"},
        {"folder.mid", false, "folder.mid is a folder: give -o a file name"},
        {"none/x.mid", false, "can't write DIR/none/x.mid: no such folder"},
    };
    for (const auto &c : cases) {
        std::string path = dir + "/" + c.name;
        bool ok = output::write_whole(path, "MThd new", output::MIDI_FILE, {}, error);
        EXPECT_EQ(ok, c.written) << c.name;
        if (ok) {
            EXPECT_EQ(file_text(path), "MThd new") << c.name;
        } else {
            // Puts the real folder into the expected text. "can't write DIR" is 15 characters
            // long, so what follows from there is the path and the reason; the other messages
            // begin with the path itself.
            std::string expected = c.error.compare(0, 11, "can't write") == 0
                                       ? "can't write " + dir + c.error.substr(15)
                                       : dir + "/" + c.error;
            EXPECT_EQ(error, expected) << c.name;
        }
    }
    EXPECT_EQ(file_text(dir + "/notes.txt"), "keep me");
    // Covers both outcomes at once: refused writes must leave no trace either, and new.mid is the
    // one name added.
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"old.mid", "empty.mid", "new.mid", "notes.txt", "folder.mid"}))
        << "no temporary file is left";
}

#ifndef _WIN32
TEST(Output, LinksAreFollowedDevicesWrittenInPlacePermissionsKept)
{
    std::string dir = temp_dir(), error;
    write_text(dir + "/real.mid", "MThd old");
    // Both targets are relative, so they have to be resolved from the folder of the link. Writing
    // to link2.mid passes through link.mid to real.mid.
    fs::create_symlink("real.mid", dir + "/link.mid");
    fs::create_symlink("link.mid", dir + "/link2.mid");
    // A mode unlike the usual 0644 of a new file, so that a replacement which took the default
    // would show.
    chmod((dir + "/real.mid").c_str(), 0640);
    ASSERT_TRUE(output::write_whole(dir + "/link2.mid", "MThd new", output::MIDI_FILE, {}, error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir + "/link2.mid"));
    EXPECT_TRUE(fs::is_symlink(dir + "/link.mid"));
    EXPECT_EQ(file_text(dir + "/real.mid"), "MThd new");
    struct stat st;
    ASSERT_EQ(stat((dir + "/real.mid").c_str(), &st), 0);
    // The mask drops the file type, which st_mode carries next to the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the new file keeps the old one's permissions";

    // A device is written as it is, never replaced by a file, whatever it holds.
    ASSERT_TRUE(output::write_whole("/dev/null", "anything", output::MIDI_FILE, {}, error)) << error;
    // A rename onto the path would have left a regular file here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
#ifdef __linux__
    // This Linux device answers every write with "no space left", which gives a full disk without
    // filling one.
    EXPECT_FALSE(output::write_whole("/dev/full", "anything", output::MIDI_FILE, {}, error));
    EXPECT_EQ(error, "can't write /dev/full: the disk is full");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
#endif
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"real.mid", "link.mid", "link2.mid"}));
}
#endif

// Follows two outputs through open, write and land. Nothing may show under the final names before
// land, which takes both outputs in one call because the failure of one has to hold back the
// other.
TEST(Output, OutputsLandTogetherOrNotAtAll)
{
    std::string dir = temp_dir(), error;
    // Both old files must be of the right kind, or open would refuse to replace them. The WAV's
    // length of 12 is stated because of its zero bytes.
    const std::string wav = std::string("RIFF\x04\0\0\0WAVE", 12), svg = "<svg old/>";
    write_text(dir + "/a.wav", wav);
    write_text(dir + "/b.svg", svg);
    // The failing round comes first and restores its starting state, so the second round also
    // shows that nothing left by a failed landing gets in the way.
    for (bool second_fails : {true, false}) {
        output::OUTPUT a, b;
        // Each output is opened with the path of the other, which its temporary name has to keep
        // clear of.
        ASSERT_TRUE(output::open(a, dir + "/a.wav", output::WAV_FILE, {dir + "/b.svg"}, error)) << error;
        ASSERT_TRUE(output::open(b, dir + "/b.svg", output::SVG_FILE, {dir + "/a.wav"}, error)) << error;
        // "RIFF new" is no complete WAV and is still accepted: the kind guards the file being
        // replaced, not the new content.
        ASSERT_TRUE(output::write(a, "RIFF new", 8, error));
        ASSERT_TRUE(output::write(b, "<svg/>", 6, error));
        if (second_fails) {
            // b's target turns into a folder before the landing: b cannot land, so a does not.
            fs::remove(dir + "/b.svg");
            // The change comes after open has already accepted the target, so the failure can be
            // noticed no earlier than in land.
            fs::create_directory(dir + "/b.svg");
        }
        bool landed = output::land({&a, &b}, error);
        EXPECT_EQ(landed, !second_fails) << error;
        if (second_fails) {
            EXPECT_EQ(file_text(dir + "/a.wav"), wav) << "a is as it was";
            fs::remove(dir + "/b.svg");
            // Puts back a file of the expected kind, which the next round's open needs.
            write_text(dir + "/b.svg", svg);
        } else {
            EXPECT_EQ(file_text(dir + "/a.wav"), "RIFF new");
            EXPECT_EQ(file_text(dir + "/b.svg"), "<svg/>");
        }
        EXPECT_EQ(files_in(dir), (std::set<std::string>{"a.wav", "b.svg"}));
    }
}

TEST(Output, TemporaryNamesNeverMeetAnInputOrAnotherOutput)
{
    // Names of the temporary files' form (NAME.part), given as inputs and outputs: each stays
    // what it was.
    std::string dir = temp_dir();
    write_text(dir + "/y.hex.part", LISTING);
    ASSERT_TRUE(smf::write_file(dir + "/s.mid.part", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    // Adding ".part" to the output name would give the input's own name, and writing there would
    // destroy the song while it is being read.
    RESULT r = run_tool(ARRANGE_BIN, dir, {"s.mid.part", "-o", "s.mid"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(file_bytes(dir + "/s.mid.part"), file_bytes(SOURCE_DIR "/examples/demo.mid"));
    EXPECT_TRUE(output::MIDI_FILE.holds(file_text(dir + "/s.mid")));
    if (std::string(PREVIEW_BIN).empty())
        return;  // no preview in this build
    // Two clashes in one run: the listing's name ends in .part, and the WAV is called what the
    // SVG's temporary file would be if ".part" were added to "w".
    r = run_tool(PREVIEW_BIN, dir, {"y.hex.part", "--wav", "w.part", "--svg", "w"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(file_text(dir + "/y.hex.part"), LISTING);
    EXPECT_TRUE(wav_header(dir + "/w.part").consistent);
    EXPECT_TRUE(output::SVG_FILE.holds(file_text(dir + "/w")));
    // The exact set shows that the temporary files went away and that no input was taken for one
    // of them.
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"y.hex.part", "s.mid.part", "s.mid", "w.part", "w"}));
}

TEST(Output, ThePlayersTemporaryNameNeverMeetsItsListing)
{
    std::string dir = temp_dir();
    write_text(dir + "/y.hex.part", LISTING);
    // The same clash for the player: y.hex plus ".part" is the listing it reads.
    RESULT r = run_tool(PLAYER_BIN, dir, {"y.hex.part", "-o", "y.hex"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(file_text(dir + "/y.hex.part"), LISTING);
    EXPECT_TRUE(output::INTEL_HEX.holds(file_text(dir + "/y.hex")));
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"y.hex.part", "y.hex"}));
}

TEST(Output, ThePreviewKeepsEveryFileWhenAnOutputFails)
{
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "no picduet-preview in this build (no libsndfile for its target)";
    std::string dir = temp_dir();
    write_text(dir + "/l.asm", LISTING);
    write_text(dir + "/notes.txt", "keep me");
    ASSERT_EQ(run_tool(PREVIEW_BIN, dir, {"l", "--rate", "8000", "--wav", "w.wav", "--svg", "w.svg"}).status, 0);
    const Bytes wav = file_bytes(dir + "/w.wav"), svg = file_bytes(dir + "/w.svg");
    fs::create_directory(dir + "/folder");
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"l", "--wav", "w.wav", "--svg", "folder"}, "picduet-preview: folder is a folder: give --svg a file name\n"},
        {{"l", "--wav", "w.wav", "--svg", "none/w.svg"}, "picduet-preview: can't write none/w.svg: no such folder\n"},
        {{"l", "--wav", "notes.txt", "--svg", "w.svg"},
         "picduet-preview: notes.txt is not a WAV file, so it is kept: give --wav another name\n"},
        {{"l", "--wav", "w.wav", "--svg", "l.asm"}, ""},  // a usage error: the listing itself
        {{"l", "--wav", "w.wav", "--svg", "w.wav"}, ""},  // a usage error: one file for both
    };
    for (const auto &c : cases) {
        RESULT r = run_tool(PREVIEW_BIN, dir, c.args);
        EXPECT_NE(r.status, 0) << c.args[4];
        EXPECT_EQ(r.out, c.out) << c.args[4];
        EXPECT_EQ(file_bytes(dir + "/w.wav"), wav) << c.args[4];
        EXPECT_EQ(file_bytes(dir + "/w.svg"), svg) << c.args[4];
        EXPECT_EQ(file_text(dir + "/notes.txt"), "keep me");
        EXPECT_EQ(files_in(dir), (std::set<std::string>{"l.asm", "notes.txt", "w.wav", "w.svg", "folder"}));
    }
}

#ifndef _WIN32
TEST(Output, DevicesAndLinksGivenToThePrograms)
{
    std::string dir = temp_dir();
    write_text(dir + "/l.asm", LISTING);
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    write_text(dir + "/real.mid", "");
    fs::create_symlink("real.mid", dir + "/link.mid");
    RESULT r = run_tool(ARRANGE_BIN, dir, {"song", "-o", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.out;
    // A device is named as it stands: no file /dev/null.mid is made up beside it.
    EXPECT_NE(r.out.find("wrote /dev/null: "), std::string::npos) << r.out;
    r = run_tool(ARRANGE_BIN, dir, {"song", "-o", "link"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_symlink(dir + "/link.mid"));
    EXPECT_TRUE(output::MIDI_FILE.holds(file_text(dir + "/real.mid")));
    if (!std::string(PREVIEW_BIN).empty()) {
        r = run_tool(PREVIEW_BIN, dir, {"l", "--wav", "/dev/null", "--svg", "/dev/null"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
#ifdef __linux__
        r = run_tool(PREVIEW_BIN, dir, {"l", "--wav", "/dev/full"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "picduet-preview: can't write /dev/full: the disk is full\n");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
#endif
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"l.asm", "song.mid", "real.mid", "link.mid"}));
}

TEST(Output, TwoOutputsThatEndAtOneFileAreRefused)
{
    // A link to a name not yet taken leads to that name: the two outputs would be one file,
    // and the second written would take the first's place.
    std::string dir = temp_dir();
    write_text(dir + "/l.asm", LISTING);
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    fs::create_symlink("s.mid", dir + "/l.wav");
    fs::create_symlink("w.wav", dir + "/l2.mid");
    fs::create_symlink("p.svg", dir + "/p.wav");
    fs::create_symlink("l.wav", dir + "/chain.wav");
    struct {
        const char *bin;
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {ARRANGE_BIN, {"song", "-o", "s.mid", "--wav", "l.wav"}, "picduet-arrange: -o and --wav name the same file l.wav"},
        {ARRANGE_BIN, {"song", "-o", "l2.mid", "--wav", "w.wav"}, "picduet-arrange: -o and --wav name the same file w.wav"},
        {ARRANGE_BIN, {"song", "-o", "s.mid", "--wav", "chain.wav"},
         "picduet-arrange: -o and --wav name the same file chain.wav"},
        {PREVIEW_BIN, {"l", "--wav", "p.wav", "--svg", "p.svg"}, "picduet-preview: --wav and --svg name the same file p.wav"},
        {PREVIEW_BIN, {"l", "--svg", "l2.mid", "--wav", "w.wav"}, "picduet-preview: --wav and --svg name the same file w.wav"},
    };
    for (const auto &c : cases) {
        if (std::string(c.bin).empty())
            continue;  // no preview in this build
        RESULT r = run_tool(c.bin, dir, c.args);
        EXPECT_EQ(r.status, 2) << c.why;
        EXPECT_EQ(r.out, "") << c.why;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.why);
        EXPECT_EQ(files_in(dir), (std::set<std::string>{"l.asm", "song.mid", "l.wav", "l2.mid", "p.wav", "chain.wav"}))
            << "nothing is written: " << c.why;
    }
}

TEST(Output, NamesTheToolsMakeUpAreNeitherFollowedNorWrittenInPlace)
{
    // A folder unpacked from elsewhere may hold links under the names the tools make up, or a
    // pipe: those are refused, with the option that writes them all the same.
    std::string base = temp_dir(), dir = base + "/unpacked";
    fs::create_directory(dir);
    fs::create_directory(base + "/outside");
    write_text(dir + "/duet.asm", LISTING);
    fs::create_symlink("../outside/x.svg", dir + "/duet.svg");
    fs::create_symlink("../outside/x.hex", dir + "/duet.hex");
    RESULT r = run_tool(PLAYER_BIN, dir, {"duet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-player: duet.hex is a symbolic link: give -o duet.hex to write through it, or another name\n");
    const bool preview = !std::string(PREVIEW_BIN).empty();
    if (preview) {
        r = run_tool(PREVIEW_BIN, dir, {"duet"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out,
                  "picduet-preview: duet.svg is a symbolic link: give --svg duet.svg to write through it, or another name\n");
    }
    EXPECT_TRUE(fs::is_empty(base + "/outside"));
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"duet.asm", "duet.svg", "duet.hex"}));

    // Given by the user, the same names are written through their links.
    EXPECT_EQ(run_tool(PLAYER_BIN, dir, {"duet", "-o", "duet.hex"}).status, 0);
    EXPECT_TRUE(output::INTEL_HEX.holds(file_text(base + "/outside/x.hex")));
    if (!preview)
        return;
    EXPECT_EQ(run_tool(PREVIEW_BIN, dir, {"duet", "--svg", "duet.svg"}).status, 0);
    EXPECT_TRUE(output::SVG_FILE.holds(file_text(base + "/outside/x.svg")));

    // A pipe under a made-up name is never opened, so a run never waits for its reader.
    fs::remove(dir + "/duet.wav");
    ASSERT_EQ(mkfifo((dir + "/duet.wav").c_str(), 0600), 0);
    int reader = open((dir + "/duet.wav").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    r = run_tool(PREVIEW_BIN, dir, {"duet"});
    close(reader);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-preview: duet.wav is not a file but a device or a pipe: give --wav duet.wav to write "
                     "into it, or another name\n");
}

TEST(Output, ConcurrentRunsEachLandWhole)
{
    // Four previews write one WAV at once, each at its own rate: the WAV is one of them, whole.
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "no picduet-preview in this build (no libsndfile for its target)";
    std::string shared = temp_dir();
    std::string long_listing;
    // Each delay is 80 08, which is 0 + 8 * 128 = 1024 steps. Forty of them keep the programs busy
    // long enough to overlap.
    for (int i = 0; i < 40; i++)
        long_listing += "\tdt h'80',h'08',h'21'\t; 1:C5\r\n";
    long_listing += "\r\n\tdt h'ff',h'ff'\r\n";
    write_text(shared + "/l.asm", long_listing);
    // The rates differ so that the rate and size in the final header tell which run landed last.
    const unsigned rates[] = {8000, 11025, 16000, 22050};
    std::vector<std::thread> runs;
    // Sized before the threads start: each one fills its own element, and the vector never moves
    // under them.
    std::vector<RESULT> results(4);
    // The index is captured by value, because the loop changes it while the threads run.
    for (int i = 0; i < 4; i++)
        runs.emplace_back([&, i] {
            // Each run needs its own working folder, since its captured stdout and stderr are
            // files there. The listing and the WAV are the shared part.
            std::string own = temp_dir();
            results[static_cast<std::size_t>(i)] =
                run_tool(PREVIEW_BIN, own, {shared + "/l.asm", "--rate", std::to_string(rates[i]), "--wav",
                                            shared + "/w.wav", "--svg", own + "/w.svg"});
        });
    // The results may be read once every thread has ended.
    for (std::thread &t : runs)
        t.join();
    for (const RESULT &r : results)
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    WAV_HEADER h = wav_header(shared + "/w.wav");
    EXPECT_TRUE(h.consistent);
    const unsigned long steps = 40 * 1024;
    bool one_of_them = false;
    // At 125 steps a second and two bytes a sample, the size is 2 * steps * rate / 125, with the
    // samples rounded to the nearest whole one. For 40960 steps at 8000 Hz that is 2621440 samples
    // or 5242880 bytes. Rate and size must fit the same run, which a mixture of two would not do.
    for (unsigned rate : rates)
        one_of_them = one_of_them || (h.rate == rate && h.data_bytes == 2 * ((steps * rate * 2 + 125) / 250));
    EXPECT_TRUE(one_of_them) << h.rate << " Hz, " << h.data_bytes << " bytes";
    EXPECT_EQ(files_in(shared), (std::set<std::string>{"l.asm", "w.wav"}));
}
#endif

TEST(Output, AWavTheFormatCannotHoldIsRefused)
{
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "no picduet-preview in this build (no libsndfile for its target)";
    // 60 delays of 16383 steps: 7863.84 s, 6.04 GB at 384000 Hz.
    std::string dir = temp_dir(), text;
    // ff 7f is the longest delay two bytes can hold: 127 + 127 * 128 = 16383 steps.
    for (int i = 0; i < 60; i++)
        text += "\tdt h'ff',h'7f',h'21'\t; 1:C5\r\n";
    write_text(dir + "/long.asm", text + "\r\n\tdt h'ff',h'ff'\r\n");
    RESULT r = run_tool(PREVIEW_BIN, dir, {"long", "--rate", "384000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-preview: the WAV would take 6.04 GB (7864 s of sound at 384000 Hz), and a WAV file "
                     "holds 4 GiB at most: render part of the tune with --from and --to, or use a lower --rate\n");
    // The refusal has to come before any output is created, so not even a short WAV is left.
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"long.asm"}));
}

TEST(Output, AWavLongerThanAnHourIsWrittenOnlyWhenAskedFor)
{
    // 28 delays of 16383 steps: 3669.79 s from a listing of 28 lines; 27 of them: 3538.73 s.
    std::string dir = temp_dir(), text;
    for (int i = 0; i < 28; i++)
        text += "\tdt h'ff',h'7f',h'21'\t; 1:C5\r\n";
    write_text(dir + "/long.asm", text + "\r\n\tdt h'ff',h'ff'\r\n");
    write_text(dir + "/hour.asm", text.substr(text.find('\n') + 1) + "\r\n\tdt h'ff',h'ff'\r\n");
    if (!std::string(PREVIEW_BIN).empty()) {
        RESULT r = run_tool(PREVIEW_BIN, dir, {"long", "--rate", "1000"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "picduet-preview: the WAV would hold 3670 s of sound (0.01 GB), more than an hour: render "
                         "part of the tune with --from and --to, or give --long to write it whole\n");
        EXPECT_EQ(files_in(dir), (std::set<std::string>{"long.asm", "hour.asm"}));
        r = run_tool(PREVIEW_BIN, dir, {"long", "--rate", "1000", "--long"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(wav_header(dir + "/long.wav").data_bytes, 2u * 3669792u);
        r = run_tool(PREVIEW_BIN, dir, {"hour", "--rate", "1000"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(wav_header(dir + "/hour.wav").data_bytes, 2u * 3538728u);
    }
#ifdef PICDUET_WAV
    // Thirty notes two and a half minutes apart: the arranged voices last 4350.5 s.
    Bytes t;
    smf::tempo(t, 0, 500000);
    for (int i = 0; i < 30; i++) {
        smf::note_on(t, 0, 0, 60);
        smf::note_off(t, 96, 0, 60);
        smf::meta(t, 96 * 300 - 96, 0x01, Bytes{'-'});  // a text event: 150 s to the next note
    }
    smf::end_of_track(t);
    ASSERT_TRUE(smf::write_file(dir + "/slow.mid", smf::cat({smf::header(0, 1, 96), smf::track(t)})));
    RESULT r = run_tool(ARRANGE_BIN, dir, {"slow", "--wav", "slow.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, 41), "picduet-arrange: the WAV would hold 4350.");
    EXPECT_NE(r.out.find(" more than an hour: arrange part of the song with --from and --to, or give --long to write it "
                         "whole\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(dir + "/slow.wav"));
#endif
}

#ifndef _WIN32
TEST(Output, MessagesShowTextFromOutsidePrintableAndCut)
{
    // File names and operands come from anywhere: their control bytes reach no terminal, and a
    // long operand is cut.
    std::string dir = temp_dir();
    const std::string name = "e\x1b[31m";
    write_text(dir + "/" + name + ".asm", "\tdt h'00', \x1b[31mred\x07\r\n");
    write_text(dir + "/long.asm", "\tdt " + std::string(300, 'x') + "\r\n");
    const std::string escaped = "e?[31m.asm: line 1, column 12: operand \"?[31mred?\" is not a byte\n";
    const std::string cut = "long.asm: line 1, column 5: operand \"" + std::string(19, 'x') + "~\" is not a byte\n";
    struct {
        const char *bin;
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {PLAYER_BIN, {name}, "picduet-player: " + escaped, ""},
        {PLAYER_BIN, {"long"}, "picduet-player: " + cut, ""},
        {PREVIEW_BIN, {name}, "picduet-preview: " + escaped, ""},
        {PREVIEW_BIN, {"long"}, "picduet-preview: " + cut, ""},
        {ARRANGE_BIN, {"s\x1b[2J"}, "picduet-arrange: can't open s?[2J.mid: no such file\n", ""},
        // Characters that print stay, in UTF-8; C1 controls (CSI as U+009B), a turn of the
        // text's direction (U+202E) and bytes of no character are '?', one a byte.
        {ARRANGE_BIN, {"F\xc3\xbcr \xe2\x99\xaa"}, "picduet-arrange: can't open F\xc3\xbcr \xe2\x99\xaa.mid: no such file\n", ""},
        {ARRANGE_BIN, {"a\xc2\x9b" "2Jb\xe2\x80\xae" "c\xff" "d\xc3"}, "picduet-arrange: can't open a??2Jb???c?d?.mid: no such file\n", ""},
        {ARRANGE_BIN, {"s.mid", "--chords", "\x1b[31m"}, "",
         "picduet-arrange: --chords takes top, bottom or first, not \"?[31m\"\n"},
    };
    for (const auto &c : cases) {
        if (std::string(c.bin).empty())
            continue;  // no preview in this build
        RESULT r = run_tool(c.bin, dir, c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
    }
}
#endif

TEST(Output, AListingLargerThanAnyIsRefused)
{
    std::string dir = temp_dir();
    // One byte above the limit, the smallest size that must be refused.
    write_text(dir + "/big.asm", std::string(table::MAX_LISTING + 1, ';'));
    const std::string why = "big.asm: not a listing: it is larger than 8 MiB, and picduet writes listings below 1 MB\n";
    RESULT r = run_tool(PLAYER_BIN, dir, {"big"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-player: " + why);
    // The player and the preview have to give the same reason, each behind its own name.
    if (!std::string(PREVIEW_BIN).empty()) {
        r = run_tool(PREVIEW_BIN, dir, {"big"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "picduet-preview: " + why);
    }
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"big.asm"}));
}

#ifndef _WIN32
namespace {

void set_env(const char *name, const std::string &value)
{
    // The last argument replaces an existing value. Programs started from here on inherit it, and
    // those already running keep what they had.
    setenv(name, value.c_str(), 1);
}

// Waits up to ten seconds for a file to appear in dir whose name ends as given.
bool appears(const std::string &dir, const std::string &ending)
{
    // 2000 tries 5 ms apart make the ten seconds. A file counts once it holds something, so a name
    // that was just created is not taken as a sign that writing has begun.
    for (int i = 0; i < 2000; i++) {
        for (const std::string &name : files_in(dir))
            if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
                fs::file_size(dir + "/" + name) > 0)
                return true;
        usleep(5000);
    }
    return false;
}

// A stand-in for gpsim that writes its process id into the file GPSIM_PID names, then hangs.
std::string hanging_gpsim(const std::string &dir)
{
    std::string bin = dir + "/bin";
    fs::create_directory(bin);
    // exec puts sleep in the place of the shell under the same process id, so the number in the
    // file is that of the process that hangs. Without it, ending the shell could leave sleep
    // running unnoticed.
    write_text(bin + "/gpsim", "#!/bin/sh\necho $$ > \"$GPSIM_PID\"\nexec sleep 60\n");
    // A script has to be executable to be found through PATH.
    fs::permissions(bin + "/gpsim", fs::perms::owner_all);
    return bin;
}

// True while a process runs: it exists, and (where /proc tells) has not ended. A process that
// has ended stays a zombie until whoever adopted it reaps it, which may take a while.
bool running(long pid)
{
    if (kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
#ifdef __linux__
    std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(") ");
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
        return false;
#endif
    return true;
}

// True when the process of the id in the file has gone, waiting for it up to two seconds.
bool gone(const std::string &pid_file)
{
    long pid = std::atol(file_text(pid_file).c_str());
    for (int i = 0; pid > 0 && i < 400; i++) {
        if (!running(pid))
            return true;
        usleep(5000);
    }
    return false;
}

}  // namespace

TEST(Output, ASignalThatComesWhileTheOutputsLandLetsTheRunSayWhatItWrote)
{
    // The landing holds the signals: one that comes during it is handled once every output has
    // landed, when nothing is left to undo, and then the run goes on to its usual end. Before
    // the landing a signal ends the run and leaves nothing behind.
    std::string dir = temp_dir();
    for (bool during : {true, false}) {
        pid_t pid = fork();
        if (pid == 0) {
            std::string error;
            output::OUTPUT a, b;
            bool ok = output::open(a, dir + "/a.wav", output::WAV_FILE, {dir + "/b.svg"}, error) &&
                      output::open(b, dir + "/b.svg", output::SVG_FILE, {dir + "/a.wav"}, error) &&
                      output::write(a, "RIFF new", 8, error) && output::write(b, "<svg/>", 6, error);
            if (!during)
                raise(SIGINT);
            cleanup::hold();
            raise(SIGINT);  // held: it is handled as the landing releases the signals
            ok = ok && output::land({&a, &b}, error);
            cleanup::release();
            _exit(ok ? 0 : 3);
        }
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_program(pid), during ? 0 : -SIGINT);
        if (during) {
            EXPECT_EQ(file_text(dir + "/a.wav"), "RIFF new");
            EXPECT_EQ(file_text(dir + "/b.svg"), "<svg/>");
            fs::remove(dir + "/a.wav");
            fs::remove(dir + "/b.svg");
        }
        EXPECT_TRUE(fs::is_empty(dir)) << (during ? "after the landing" : "before the landing");
    }
}

TEST(Output, ASignalLeavesNoTemporaryFileBehind)
{
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "no picduet-preview in this build (no libsndfile for its target)";
    // A long render (3932 s at 384000 Hz, 3 GB) stopped as soon as its temporary WAV grows.
    std::string dir = temp_dir(), text;
    for (int i = 0; i < 30; i++)
        text += "\tdt h'ff',h'7f',h'21'\t; 1:C5\r\n";
    write_text(dir + "/long.asm", text + "\r\n\tdt h'ff',h'ff'\r\n");
    const std::string old_wav = std::string("RIFF\x04\0\0\0WAVE", 12);
    write_text(dir + "/long.wav", old_wav);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::vector<std::string> argv = built(PREVIEW_BIN);
        argv.insert(argv.end(), {"long", "--rate", "384000", "--long"});
        long pid = start_program(argv, dir);
        ASSERT_GT(pid, 0);
        bool started = appears(dir, ".part");
        kill(static_cast<pid_t>(pid), sig);
        EXPECT_EQ(wait_program(pid), -sig) << "ended by the signal, with its usual status";
        EXPECT_TRUE(started) << strsignal(sig);
        EXPECT_EQ(files_in(dir), (std::set<std::string>{"long.asm", "long.wav"})) << strsignal(sig);
        EXPECT_EQ(file_text(dir + "/long.wav"), old_wav) << strsignal(sig);
    }
}

TEST(Output, ASignalEndsGpsimAndRemovesThePlayersFolder)
{
    // --verify runs gpsim in a private folder: a signal ends both and removes the folder.
    std::string dir = temp_dir();
    write_text(dir + "/l.asm", LISTING);
    // TMPDIR will point here, which makes the player's private folder easy to find and to check
    // for.
    fs::create_directory(dir + "/tmp");
    const char *old_path = std::getenv("PATH");
    // Copied at once, since the pointer from getenv need not outlive a change to the variable.
    std::string saved = old_path ? old_path : "";
    set_env("PATH", hanging_gpsim(dir) + ":" + saved);
    set_env("TMPDIR", dir + "/tmp");
    set_env("GPSIM_PID", dir + "/gpsim.pid");
    std::vector<std::string> argv = built(PLAYER_BIN);
    argv.insert(argv.end(), {"l", "--verify"});
    long pid = start_program(argv, dir);
    // The player has its own copy of the environment by now. Restoring before the first assertion
    // keeps a failure here from changing the tests that follow.
    set_env("PATH", saved);
    unsetenv("TMPDIR");
    ASSERT_GT(pid, 0);
    bool started = appears(dir, ".pid");
    kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_EQ(wait_program(pid), -SIGTERM);
    // Has to hold before the next check, which reads the process id from that file.
    ASSERT_TRUE(started) << "gpsim's stand-in never ran";
    EXPECT_TRUE(gone(dir + "/gpsim.pid")) << "gpsim is ended with the player";
    EXPECT_TRUE(fs::is_empty(dir + "/tmp")) << "the player's private folder is removed";
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"l.asm", "tmp", "bin", "gpsim.pid"}));
}

TEST(Output, GpsimEndsWithThePlayerEvenOnSigkillAndTheNextRunClearsItsFolder)
{
    // SIGKILL leaves the player no time to end gpsim or remove its folder: gpsim ends with its
    // parent all the same, and the next run removes the folder that was left, but no folder of
    // a process that still runs, nor one of another name.
    std::string dir = temp_dir();
    write_text(dir + "/l.asm", LISTING);
    fs::create_directory(dir + "/tmp");
    const std::string alive = "picduet-player-" + std::to_string(getpid()) + "-abc123";
    fs::create_directory(dir + "/tmp/" + alive);
    fs::create_directory(dir + "/tmp/picduet-player-other");
    const char *old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    set_env("PATH", hanging_gpsim(dir) + ":" + saved);
    set_env("TMPDIR", dir + "/tmp");
    set_env("GPSIM_PID", dir + "/gpsim.pid");
    std::vector<std::string> argv = built(PLAYER_BIN);
    argv.insert(argv.end(), {"l", "--verify"});
    long pid = start_program(argv, dir);
    ASSERT_GT(pid, 0);
    bool started = appears(dir, ".pid");
    kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_EQ(wait_program(pid), -SIGKILL);
    ASSERT_TRUE(started) << "gpsim's stand-in never ran";
    EXPECT_TRUE(gone(dir + "/gpsim.pid")) << "gpsim ends with the player";
    std::set<std::string> left = files_in(dir + "/tmp");
    EXPECT_EQ(left.size(), 3u);
    const std::string own = "picduet-player-" + std::to_string(pid) + "-";
    std::string stale;
    for (const std::string &name : left)
        stale = name.compare(0, own.size(), own) == 0 ? name : stale;
    ASSERT_EQ(stale.size(), own.size() + 6) << "the killed run's folder is named after its process";
    struct stat st;
    ASSERT_EQ(stat((dir + "/tmp/" + stale).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::remove(dir + "/gpsim.pid");
    set_env("PICDUET_TOOL_SECONDS", "1");
    RESULT r = run_tool(PLAYER_BIN, dir, {"l", "--verify"});
    set_env("PATH", saved);
    unsetenv("TMPDIR");
    unsetenv("PICDUET_TOOL_SECONDS");
    EXPECT_EQ(r.out, "picduet-player: gpsim did not finish within 1 s and was stopped\n");
    EXPECT_EQ(files_in(dir + "/tmp"), (std::set<std::string>{alive, "picduet-player-other"}));
}

TEST(Output, AGpsimThatHangsIsStoppedAtItsTimeLimit)
{
    // The tune's own half second and the limit of one: gpsim is stopped, and nothing stays.
    std::string dir = temp_dir();
    write_text(dir + "/l.asm", LISTING);
    fs::create_directory(dir + "/tmp");
    const char *old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    set_env("PATH", hanging_gpsim(dir) + ":" + saved);
    set_env("TMPDIR", dir + "/tmp");
    set_env("GPSIM_PID", dir + "/gpsim.pid");
    set_env("PICDUET_TOOL_SECONDS", "1");
    // Waits for the player to end by itself; no signal is sent here, so stopping gpsim is the
    // player's own work.
    RESULT r = run_tool(PLAYER_BIN, dir, {"l", "--verify"});
    set_env("PATH", saved);
    unsetenv("TMPDIR");
    unsetenv("PICDUET_TOOL_SECONDS");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-player: gpsim did not finish within 1 s and was stopped\n");
    // The message alone would not prove it: the process must really be gone, and the private
    // folder with it.
    EXPECT_TRUE(gone(dir + "/gpsim.pid"));
    EXPECT_TRUE(fs::is_empty(dir + "/tmp"));
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"l.asm", "tmp", "bin", "gpsim.pid"}));
}
#endif
