// picduet-preview: the round trip picduet then picduet-preview on the project's own MIDI
// files, the operand forms of hand-edited listings, bad listings and usage errors.
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

#include "files.h"
#include "render.h"
#include "support.h"
#include "table.h"

namespace {

// One event line reduced to the two numbers that both readers must agree on: the delay in steps
// and the event byte. The equality lets whole vectors be compared in one expectation.
struct LINE_EVENT {
    unsigned delay;
    int code;
    bool operator==(const LINE_EVENT &o) const { return delay == o.delay && code == o.code; }
};

// GoogleTest prints vector elements with this operator, so a mismatch shows delays and codes
// instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const LINE_EVENT &e)
{
    return os << "{" << e.delay << "," << e.code << "}";
}

// The event lines of a listing as picduet writes them, read with a pattern of their own.
std::vector<LINE_EVENT> event_lines(const std::string &listing)
{
    // A delay below 80 takes one byte, so its first hex digit is 0 to 7. The pattern expects the
    // CR because std::getline strips only the LF.
    static const std::regex one("^\tdt h'([0-7][0-9a-f])',      h'([0-9a-f]{2})'\t; [12]:.*\r$");
    // A first byte with the top bit set announces a second delay byte, which must be 7F or less.
    // The end marker FF FF therefore matches neither pattern and never counts as an event.
    static const std::regex two("^\tdt h'([89a-f][0-9a-f])',h'([0-7][0-9a-f])',h'([0-9a-f]{2})'\t; [12]:.*\r$");
    std::vector<LINE_EVENT> out;
    std::istringstream in(listing);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, one))
            out.push_back({unsigned(std::stoi(m[1], nullptr, 16)), std::stoi(m[2], nullptr, 16)});
        else if (std::regex_match(line, m, two))
            out.push_back({unsigned(std::stoi(m[1], nullptr, 16) & 0x7F) | unsigned(std::stoi(m[2], nullptr, 16)) << 7,
                           std::stoi(m[3], nullptr, 16)});
    }
    return out;
}

// Returns the length in frames, or -1 with rate left untouched when the file can't be opened. The
// format checks are expectations, so a wrong format fails the test but still yields a length.
long long wav_frames(const std::string &path, int &rate)
{
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return -1;
    // The header data sits in the caller's own SF_INFO, filled by sf_open, so it stays readable
    // after the close.
    sf_close(f);
    rate = info.samplerate;
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return info.frames;
}

// Runs picduet-preview in dir with blank-separated arguments.
int run_preview(const std::string &dir, const std::string &args, std::string &out, std::string &err)
{
    std::vector<std::string> argv = built(PREVIEW_BIN);
    std::istringstream words(args);
    // Splitting on blanks means no argument can hold a space, and an empty string runs the program
    // with no arguments at all.
    for (std::string word; words >> word;)
        argv.push_back(word);
    RESULT r = run_program(argv, dir, "");
    out = console_text(r.out);
    err = console_text(r.err);
    return r.status;
}

}  // namespace

// Two independent readers meet here: the patterns in event_lines and the program's own read_table
// must get the same events from one listing. Their summed delays then predict the length of the
// WAV.
TEST(Preview, RoundTripWithPicduet)
{
    REQUIRE_TOOL("xmllint", "libxml2-utils");
    std::string dir = temp_dir(), out, err;
    ASSERT_TRUE(smf::write_file(dir + "/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    ASSERT_TRUE(smf::write_file(dir + "/tune1.mid", two_voice_tune(3)));
    ASSERT_TRUE(smf::write_file(dir + "/tune2.mid", two_voice_tune(4)));
    for (const char *name : {"demo", "tune1", "tune2"}) {
        // The replies picduet reads on its prompts: the song's name, four empty lines, then the
        // name again, under which the listing is looked for below.
        std::string replies = std::string(name) + "\n\n\n\n\n" + name + "\n";
        ASSERT_EQ(run_picduet(dir, replies.c_str(), out), 0);
        std::string listing = file_text(dir + "/" + name + ".asm");
        std::vector<LINE_EVENT> lines = event_lines(listing);
        // A lower bound on the size, so that the comparison further down can't pass on a nearly
        // empty listing.
        ASSERT_GT(lines.size(), 50u);

        table::TABLE table;
        std::string error;
        ASSERT_TRUE(table::read_table(listing, table, error)) << error;
        std::vector<LINE_EVENT> decoded;
        unsigned long total = 0;
        for (const table::EVENT &e : table.events) {
            decoded.push_back({e.delay, e.code});
            total += e.delay;
            // A negative note is a rest. Its event byte is 00 on either channel, so the channel
            // can come only from the comment, as in "; 1:-".
            if (e.note < 0) {
                EXPECT_NE(e.channel, 0) << "picduet's rest comments name the channel";
            }
        }
        EXPECT_EQ(decoded, lines) << name;
        EXPECT_EQ(table.duration, total);

        // Named without its extension, as picduet takes names.
        std::string asm_name = std::string(name) + ".asm";
        ASSERT_EQ(run_preview(dir, name, out, err), 0) << out << err;
        EXPECT_EQ(err, "");
        int rate = 0;
        long long frames = wav_frames(dir + "/" + name + ".wav", rate);
        EXPECT_EQ(rate, 44100);
        // A step lasts 0.008 s, so 62 steps give 0.496 s, or 21873.6 frames at 44100 Hz. The file
        // holds whole frames, hence the tolerance of one.
        double exact = total * 0.008 * 44100;
        EXPECT_LE(std::abs(frames - exact), 1.0) << name << ": the WAV lasts the sum of the delays";
        // With --noout xmllint prints no document and reports through its exit status whether the
        // SVG is well-formed XML.
        RESULT xmllint = run_program({"xmllint", "--noout", std::string(name) + ".svg"}, dir, "");
        EXPECT_EQ(xmllint.status, 0) << name << xmllint.err;
        EXPECT_NE(out.find(asm_name + ": " + std::to_string(table.operands.size()) + " table bytes"), std::string::npos)
            << out;
        EXPECT_NE(out.find("duration: "), std::string::npos);
        EXPECT_NE(out.find("longest delay: "), std::string::npos);
    }

    // Another rate and explicit names.
    ASSERT_EQ(run_preview(dir, "demo.asm --rate 8000 --wav low.wav --svg roll.svg", out, err), 0) << err;
    int rate = 0;
    long long frames = wav_frames(dir + "/low.wav", rate);
    EXPECT_EQ(rate, 8000);
    table::TABLE table;
    std::string error;
    ASSERT_TRUE(table::read_table(file_text(dir + "/demo.asm"), table, error));
    // The same steps at another rate: the length in seconds must not depend on --rate, only the
    // number of frames does.
    EXPECT_LE(std::abs(frames - table.duration * 0.008 * 8000), 1.0);
    EXPECT_TRUE(exists(dir + "/roll.svg"));
}

TEST(Preview, ReadsOnlyTheTableOfAListingWhoseNameHoldsLineEnds)
{
    // A song named to put a table line of its own into the listing: the preview reads the
    // six table bytes picduet wrote, C5 for 62 steps and the end marker, and no other.
    std::string dir = temp_dir(), out, err;
    Bytes t;
    smf::name(t, 0, HOSTILE_NAME);
    smf::note_on(t, 0, 0, 60);
    // 96 ticks at 96 ticks a quarter note are one quarter, 0.5 s at the default tempo. At 0.008 s
    // a step that is 62.5, which the table holds as 62.
    smf::note_off(t, 96, 0, 60);
    smf::end_of_track(t);
    ASSERT_TRUE(smf::write_file(dir + "/evil.mid", smf::cat({smf::header(0, 1, 96), smf::track(t)})));
    ASSERT_EQ(run_picduet(dir, "evil\n\n\nevil\n", out), 0) << out;
    ASSERT_EQ(run_preview(dir, "evil", out, err), 0) << out << err;
    // The whole output is compared, so one extra table line from the name would show in the byte
    // count, the note counts or the duration. The six bytes are 00 21, 3E 00 and FF FF.
    EXPECT_EQ(out, "evil.asm: 6 table bytes (one RETLW word of program memory each)\n"
                   "duration: 0.496 s\n"
                   "channel 1: 1 note starts, 1 rests, lowest C5, highest C5\n"
                   "channel 2: silent, no note in the table\n"
                   "longest delay: 62 steps (0.496 s)\n"
                   "wrote evil.wav (44100 Hz) and evil.svg\n");
}

TEST(Preview, HandEditedOperandForms)
{
    // The same table three ways: as picduet writes it, and hand-edited with other notations,
    // LF line ends, labels and comments.
    const std::string picduet_form = "\tdt h'00',      h'21'\t; 1:C5\r\n\tdt h'80',h'01',h'00'\t; 1:-\r\n"
                                     "\r\n\tdt h'ff',h'ff'\r\n";
    // Decimal 33 is h'21' and b'10000000' is h'80'. The second event is split over two dt lines,
    // so events must be put together from the stream of operands and not line by line.
    const std::string hand_form = "; edited\ntable\tdt 0x00, 33 ; C5\n\tDT b'10000000', 0x01\n"
                                  "\tdt D'0'\nend_:  dt 0xFF,h'FF'\n";
    for (const std::string &text : {picduet_form, hand_form}) {
        table::TABLE table;
        std::string error;
        ASSERT_TRUE(table::read_table(text, table, error)) << error;
        // The end marker closes the table and is not an event itself.
        ASSERT_EQ(table.events.size(), 2u);
        EXPECT_EQ(table.events[0].note, 60);
        EXPECT_EQ(table.events[0].channel, 1);
        EXPECT_EQ(table.events[1].delay, 128u);
        EXPECT_EQ(table.events[1].note, -1);
        EXPECT_EQ(table.duration, 128u);
        // The operand count does include the end marker: 2 bytes for the note, 3 for the rest with
        // its two-byte delay, 2 for FF FF.
        EXPECT_EQ(table.operands.size(), 7u);
    }
    // Octaves count from note 0 as C0: 69 = 5 * 12 + 9 is A5, and 60 is C5.
    EXPECT_EQ(table::note_name(69), "A5");
    EXPECT_DOUBLE_EQ(table::note_frequency(69), 440.0);
    EXPECT_EQ(render::sample_at(1, 44100), 353);  // 352.8 samples: the nearest
    EXPECT_EQ(render::sample_at(5, 44100), 1764);
}

TEST(Preview, BadListingsNameLineAndColumn)
{
    // Lines and columns count from 1 and a tab is one column, so in the first case h'1ff' starts
    // at column 11. Where the table stops too early, the column is the one just behind the last
    // operand: h'21' fills columns 11 to 15 and the message says 16.
    struct {
        std::string text, message;
    } cases[] = {
        {"\tdt h'00',h'1ff'\n", "line 1, column 11: operand \"h'1ff'\" is not a byte"},
        {"\n\tdt 3, abc\n", "line 2, column 8: operand \"abc\" is not a byte"},
        {"\tdt 0, h'80'\n\tdt h'ff',h'ff'\n", "line 1, column 8: note code 80 is never produced by the format"},
        {"\tdt 0, h'0d'\n\tdt h'ff',h'ff'\n", "line 1, column 8: note code 0D is never produced by the format"},
        {"\tdt 0, h'41'\n\tdt h'ff',h'ff'\n", "line 1, column 8: note code 41 is never produced by the format"},
        {"\tdt h'00',h'21'\n", "line 1, column 16: the table ends without the end marker FF FF"},
        {"\tdt h'81',h'80',h'21'\n\tdt h'ff',h'ff'\n", "line 1, column 11: the second byte of a delay is 80, above 7F"},
        {"\tdt h'ff',h'ff'\n\tdt 0\n", "line 2, column 5: table bytes after the end marker FF FF"},
        {"\tdt h'00'\n", "line 1, column 10: the table ends after a delay, without its event byte"},
    };
    std::string dir = temp_dir(), out, err;
    for (const auto &c : cases) {
        ASSERT_TRUE(smf::write_file(dir + "/bad.asm", Bytes(c.text.begin(), c.text.end())));
        // Status 1 stands for input or output that can't be used, with the message on standard
        // output. Wrong usage gives 2 and writes to standard error.
        EXPECT_EQ(run_preview(dir, "bad.asm", out, err), 1) << c.text;
        EXPECT_EQ(out, "picduet-preview: bad.asm: " + c.message + "\n") << c.text;
        // The listing has to be read to its end before an output appears, since several of these
        // errors show only at the last operand.
        EXPECT_FALSE(exists(dir + "/bad.wav")) << c.text;
        EXPECT_FALSE(exists(dir + "/bad.svg")) << c.text;
    }
    EXPECT_EQ(run_preview(dir, "missing.asm", out, err), 1);
    EXPECT_EQ(out, "picduet-preview: can't read missing.asm: no such file\n");

    // An output that cannot be written leaves nothing behind either.
    ASSERT_TRUE(smf::write_file(dir + "/ok.asm", Bytes{'\t', 'd', 't', ' ', '0', ',', '3', '3', ',', '2', '5', '5', ',', '2', '5', '5', '\n'}));
    // The WAV goes to its default name, which could be written. It must still be absent
    // afterwards, so one impossible output prevents both.
    EXPECT_EQ(run_preview(dir, "ok.asm --svg no/such/dir/x.svg", out, err), 1);
    EXPECT_EQ(out, "picduet-preview: can't write no/such/dir/x.svg: no such folder\n");
    EXPECT_FALSE(exists(dir + "/ok.wav"));
}

TEST(Preview, UsageErrorsAndHelp)
{
    std::string dir = temp_dir(), out, err;
    const std::string usage =
        "usage: picduet-preview LISTING [--wav FILE] [--svg FILE] [--rate HZ] [--from SECONDS] [--to SECONDS] [--long]\n";
    // None of the listings named here exists in the folder. Getting status 2 and not 1 shows that
    // the arguments are judged before a file is looked for. A repeated option, an empty window and
    // a number with trailing letters are refused too.
    for (const char *args : {"", "a.asm b.asm", "--bogus a.asm", "a.asm --wav", "a.asm --rate 0", "a.asm --rate 44k",
                             "a.asm --from", "a.asm --from -1", "a.asm --to 2s", "a.asm --from 5 --to 3",
                             "a.asm --to 0", "a.asm --rate 8000 --rate 9000"}) {
        EXPECT_EQ(run_preview(dir, args, out, err), 2) << args;
        // Searched for and not compared whole, because other text may stand around the usage line.
        EXPECT_NE(err.find(usage), std::string::npos) << args;
        EXPECT_EQ(out, "") << args;
    }
    // Help that was asked for is a success: status 0, and the usage goes to standard output.
    EXPECT_EQ(run_preview(dir, "--help", out, err), 0);
    EXPECT_EQ(out.substr(0, usage.size()), usage);
}

TEST(Preview, NeverWritesOverItsListing)
{
    std::string dir = temp_dir(), out, err;
    const std::string text = "\tdt 0,33\n\tdt 255,255\n";
    ASSERT_TRUE(smf::write_file(dir + "/l.asm", Bytes(text.begin(), text.end())));
    // The link's target is relative and resolves from the link's own folder, so link.asm and l.asm
    // are one file under two names.
    std::filesystem::create_symlink("l.asm", dir + "/link.asm");
    // The listing is reached by its plain name, without its extension, through ./ and through the
    // link from either side. Comparing the names as text would miss most of these. The last case
    // has two outputs that would overwrite each other.
    struct {
        const char *args, *why;
    } cases[] = {
        {"l.asm --svg l.asm", "--svg l.asm is the listing itself"},
        {"l --wav ./l.asm", "--wav ./l.asm is the listing itself"},
        {"l.asm --wav link.asm", "--wav link.asm is the listing itself"},
        {"link --svg l.asm", "--svg l.asm is the listing itself"},
        {"l --wav x.wav --svg ./x.wav", "--wav and --svg name the same file x.wav"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run_preview(dir, c.args, out, err), 2) << c.args;
        // Only the first line of standard error is compared; what follows it is left open.
        EXPECT_EQ(err.substr(0, err.find('\n')), std::string("picduet-preview: ") + c.why) << c.args;
        EXPECT_EQ(out, "") << c.args;
        // The refusal must come before the output is opened, since opening it for writing could
        // already have emptied the listing.
        EXPECT_EQ(file_text(dir + "/l.asm"), text) << c.args;
        EXPECT_FALSE(exists(dir + "/x.wav")) << c.args;
    }
}

TEST(Preview, FilesThatAreNotListings)
{
    std::string dir = temp_dir(), out, err;
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder.asm"));
    // A WAV that the preview itself wrote.
    const std::string one = "\tdt 0,33\n\tdt 255,255\n";
    ASSERT_TRUE(smf::write_file(dir + "/one.asm", Bytes(one.begin(), one.end())));
    // This run leaves one.wav in the folder, which serves below as a binary file without a dt
    // table.
    ASSERT_EQ(run_preview(dir, "one", out, err), 0) << err;
    const std::string hex = ":020000040000FA\r\n:00000001FF\r\n";
    ASSERT_TRUE(smf::write_file(dir + "/tune.hex", Bytes(hex.begin(), hex.end())));
    // The first three names are taken as given, while "folder" has no extension and is looked up
    // as folder.asm.
    struct {
        const char *name, *why;
    } cases[] = {
        {"song.mid", "song.mid is a MIDI file, not a listing: convert it with picduet first"},
        {"tune.hex", "tune.hex is an Intel HEX file, not a listing: give the .asm listing that picduet wrote"},
        {"one.wav", "one.wav: not a listing: it holds no dt table"},
        {"folder", "folder.asm is a folder, not a listing"},
    };
    for (const auto &c : cases) {
        const char *name = c.name;
        // Fixed output names let the same two absence checks serve every case, whatever the input
        // is called.
        EXPECT_EQ(run_preview(dir, std::string(name) + " --wav out.wav --svg out.svg", out, err), 1) << name;
        EXPECT_EQ(out, std::string("picduet-preview: ") + c.why + "\n") << name;
        EXPECT_FALSE(exists(dir + "/out.wav")) << name;
        EXPECT_FALSE(exists(dir + "/out.svg")) << name;
    }
}

TEST(Preview, SummaryOfASilentChannel)
{
    std::string dir = temp_dir(), out, err;
    // The rest comes 128 steps after the note, and 128 * 0.008 s = 1.024 s is both the duration
    // and the longest delay.
    const std::string text = "\tdt h'00',      h'21'\t; 1:C5\r\n\tdt h'80',h'01',h'00'\t; 1:-\r\n\r\n\tdt h'ff',h'ff'\r\n";
    ASSERT_TRUE(smf::write_file(dir + "/one.asm", Bytes(text.begin(), text.end())));
    ASSERT_EQ(run_preview(dir, "one", out, err), 0) << err;
    EXPECT_EQ(out, "one.asm: 7 table bytes (one RETLW word of program memory each)\n"
                   "duration: 1.024 s\n"
                   "channel 1: 1 note starts, 1 rests, lowest C5, highest C5\n"
                   "channel 2: silent, no note in the table\n"
                   "longest delay: 128 steps (1.024 s)\n"
                   "wrote one.wav (44100 Hz) and one.svg\n");
}

TEST(Preview, BothChannelsOnOneNoteStayVisible)
{
    // C5 on both channels from 0 to 100 steps, then D5 on channel 1 alone.
    std::string dir = temp_dir(), out, err;
    // h'a1' is h'21' with the top bit set: the same C5 on channel 2. At step 100 channel 1 moves
    // to D5 and channel 2 rests in the same step, so three bars are drawn: two C5 and one D5.
    const std::string text = "\tdt 0,h'21'\n\tdt 0,h'a1'\n\tdt 100,h'23'\t; 1:D5\n\tdt 0,0\t; 2:-\n"
                             "\tdt 50,0\t; 1:-\n\tdt 255,255\n";
    ASSERT_TRUE(smf::write_file(dir + "/both.asm", Bytes(text.begin(), text.end())));
    ASSERT_EQ(run_preview(dir, "both", out, err), 0) << err;
    // The note bars: x, y, width and height of each.
    struct BAR {
        double x, y, w, h;
    };
    std::vector<BAR> bars;
    // The rx attribute at the end of the pattern tells the note bars from other rectangles in the
    // drawing.
    static const std::regex bar(R"re(<rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)" height="([0-9.]+)" rx=)re");
    // The text needs a name of its own: the regex iterators point into it and would dangle on a
    // temporary.
    std::string svg = file_text(dir + "/both.svg");
    for (std::sregex_iterator i(svg.begin(), svg.end(), bar), end; i != end; ++i)
        bars.push_back({std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4])});
    ASSERT_EQ(bars.size(), 3u) << svg;
    // The two C5 bars start together and last as long, and do not cover each other.
    EXPECT_EQ(bars[0].x, bars[1].x);
    EXPECT_EQ(bars[0].w, bars[1].w);
    // Either bar may be the upper one; touching edges still count as apart.
    bool apart = bars[0].y + bars[0].h <= bars[1].y || bars[1].y + bars[1].h <= bars[0].y;
    EXPECT_TRUE(apart) << "the channels' bars of one note overlap";
    EXPECT_LT(std::abs(bars[0].y - bars[1].y), 14.0) << "both stay in the row of their note";
}

TEST(Preview, WindowIsThatStretchOfTheWholeTune)
{
    std::string dir = temp_dir(), out, err;
    ASSERT_TRUE(smf::write_file(dir + "/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    ASSERT_EQ(run_picduet(dir, "demo\n\n\n\n\ndemo\n", out), 0);
    // Reads a mono WAV whole, so frames and samples are the same count. A file that can't be
    // opened gives an empty vector, which the comparisons below then reject.
    auto samples = [&](const std::string &name) {
        SF_INFO info{};
        std::vector<short> data;
        if (SNDFILE *f = sf_open((dir + "/" + name).c_str(), SFM_READ, &info)) {
            data.resize(static_cast<std::size_t>(info.frames));
            sf_read_short(f, data.data(), info.frames);
            sf_close(f);
        }
        return data;
    };
    ASSERT_EQ(run_preview(dir, "demo --rate 8000", out, err), 0) << err;
    std::vector<short> whole = samples("demo.wav");
    // More than ten seconds of tune, so that the window from 10.004 s has something to start in.
    ASSERT_GT(whole.size(), 8000u * 10);
    struct {
        const char *args;
        double from, to;  // seconds; to < 0: the end of the tune
    } cases[] = {{"--from 2.5 --to 7", 2.5, 7}, {"--from 10.004", 10.004, -1}, {"--to 3.3", 0, 3.3}};
    for (const auto &c : cases) {
        ASSERT_EQ(run_preview(dir, std::string("demo --rate 8000 --wav w.wav --svg w.svg ") + c.args, out, err), 0)
            << err;
        // Rounded and not truncated: 10.004 * 8000 is 80032, but the product in floating point may
        // fall just below it.
        std::size_t first = static_cast<std::size_t>(std::llround(c.from * 8000));
        std::size_t last = c.to < 0 ? whole.size() : static_cast<std::size_t>(std::llround(c.to * 8000));
        std::vector<short> part = samples("w.wav");
        // Sample for sample equality means a window must take up the wave in the phase it has
        // there in the whole tune, not start it afresh. Comparing inside EXPECT_TRUE keeps
        // thousands of samples out of a failure message.
        EXPECT_TRUE(part == std::vector<short>(whole.begin() + first, whole.begin() + last)) << c.args;
        char line[64];
        std::snprintf(line, sizeof line, "window: %.3f s to %.3f s\n", c.from, c.to < 0 ? whole.size() / 8000.0 : c.to);
        EXPECT_NE(out.find(line), std::string::npos) << out;
        RESULT xmllint = run_program({"xmllint", "--noout", "w.svg"}, dir, "");
        EXPECT_EQ(xmllint.status, 0) << xmllint.err;
    }
    // The option is well formed, so this is no usage error: the start lies behind the end of this
    // tune, which shows only once the listing is read, and the status is 1.
    EXPECT_EQ(run_preview(dir, "demo --from 9999", out, err), 1);
    // The first 44 characters end right after "9999.0"; further decimals and the rest of the
    // sentence are not fixed here.
    EXPECT_EQ(out.substr(0, 44), "picduet-preview: the window starts at 9999.0") << out;
}

namespace {

// Channel 1's wave of a table (channel 2 silent), rendered whole at 44100 Hz: +1 high, -1 low,
// 0 silent, one a sample.
std::vector<int> channel1_wave(const table::TABLE &table)
{
    render::RENDERER r;
    render::start_render(r, table, {0, table.duration * 0.008}, 44100);
    std::vector<short> samples(static_cast<std::size_t>(render::window_samples(table, {0, table.duration * 0.008}, 44100)));
    // The buffer is sized from the predicted count, then cut to what the renderer says it
    // delivered.
    samples.resize(render::render_samples(r, samples.data(), samples.size()));
    std::vector<int> wave;
    for (short s : samples)
        wave.push_back(s > 0 ? 1 : s < 0 ? -1 : 0);
    return wave;
}

// Builds a table without a listing. The pairs are a start time in steps from the beginning, not a
// delay, and a note, with -1 for a rest. The duration is passed in because no delays are there to
// add up.
table::TABLE channel1_table(const std::vector<std::pair<unsigned long, int>> &notes, unsigned long end)
{
    table::TABLE t;
    for (const auto &n : notes)
        t.events.push_back({0, n.first, 1, n.second, 0, 0});
    t.duration = end;
    return t;
}

// Half a period of the note, in samples at 44100 Hz.
double half_period(int note)
{
    // For A5 at 440 Hz this is 44100 / 440 / 2, about 50.1 samples.
    return 44100 / table::note_frequency(note) / 2;
}

}  // namespace

TEST(Preview, NoteChangesKeepTheWaveWholeAsTheChipPlaysThem)
{
    // Notes from C3 to B6 one after another without a rest, each for 1 to 9 steps, so that
    // the changes fall in every part of a half period.
    std::vector<std::pair<unsigned long, int>> notes;
    unsigned long time = 0, seed = 7;
    for (int i = 0; i < 400; i++) {
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same tune on
        // every run.
        seed = seed * 1103515245 + 12345;
        // The remainder is 0 to 47, so the notes run from 36 (C3) to 83 (B6).
        notes.push_back({time, 36 + static_cast<int>((seed >> 16) % 48)});
        time += 1 + (seed >> 8) % 9;
    }
    std::vector<int> wave = channel1_wave(channel1_table(notes, time));
    // Each run of one level is a half period of its note, but for a sample of rounding; one
    // in which the note changes lasts the new note's half period from the last edge, or
    // until the change where that is longer: the edge then comes at once.
    std::size_t next = 1, start = 0;
    // A run is checked when the level flips at i. The last run has no flip behind it and goes
    // unchecked, as the end of the table may cut it anywhere.
    for (std::size_t i = 1; i < wave.size(); i++) {
        if (wave[i] == wave[start])
            continue;
        // The notes sounding in the run, up to one that starts where it ends.
        while (next < notes.size() && render::sample_at(notes[next].first, 44100) <= static_cast<long long>(i))
            next++;
        // next is the first note that has not begun by sample i, so next - 1 is the one sounding
        // there.
        double half = half_period(notes[next - 1].second);
        long long change = render::sample_at(notes[next - 1].first, 44100);
        // Here next is at least 2, since the first note starts at sample 0 and i is at least 1.
        // That is why next - 2 is a valid index below.
        if (change == static_cast<long long>(i)) {
            // The run ends at the change: on the edge of the note before, or where the new
            // note's edge was due at once.
            double before = half_period(notes[next - 2].second);
            ASSERT_GE(i - start + 1.5, std::min(half, before)) << "cut short at sample " << start;
            ASSERT_LE(i - start - 1.5, before) << "too long at sample " << start;
        } else {
            // From A5 (half period 50.1) to A6 (25.1): a change 10 samples after the edge gives a
            // run of about 25, the new half period. A change after 40 finds that edge overdue, so
            // the run lasts 40. With the change at or before the run's start, the plain half
            // period holds.
            double expected = change > static_cast<long long>(start)
                                  ? std::max(half, static_cast<double>(change - static_cast<long long>(start)))
                                  : half;
            ASSERT_NEAR(static_cast<double>(i - start), expected, 1.5)
                << "the run of level " << wave[start] << " from sample " << start;
        }
        start = i;
    }

    // A note after a rest starts with its high half, a whole one.
    table::TABLE rest = channel1_table({{0, 69}, {10, -1}, {13, 81}}, 30);
    std::vector<int> w = channel1_wave(rest);
    std::size_t at = static_cast<std::size_t>(render::sample_at(13, 44100));
    // The sample before step 13 is still silent, so the count below starts exactly at the note's
    // first sample.
    ASSERT_EQ(w[at - 1], 0);
    std::size_t high = 0;
    // The note sounds until step 30 while its half period is about 25 samples, so the loop meets
    // the low half long before the end of the vector.
    while (w[at + high] == 1)
        high++;
    EXPECT_NEAR(static_cast<double>(high), half_period(81), 1.0);

    // The same note struck again goes on in its phase: the wave of a held note.
    EXPECT_EQ(channel1_wave(channel1_table({{0, 60}, {37, 60}, {50, 60}}, 90)), channel1_wave(channel1_table({{0, 60}}, 90)));
}
