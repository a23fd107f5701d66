// Bad input end to end: every malformed kind that has broken MIDI readers, converted by the
// real binary with the default replies. Each ends with status 0 or 1 and its one line, and
// a listing is complete exactly when the run reports success.
#include <map>

#include "fixtures.h"
#include "support.h"

namespace {

// Writes each malformed fixture to disk, runs the program on it and compares exit status, last
// console line and listing with a table keyed by the fixture's name. Two helpers reduce the raw
// output to comparable values: one counts event lines, the other isolates the final message. A
// second test looks closer at three of the same fixtures and checks the delay bytes that extreme
// tempos and divisions give.
struct OUTCOME {
    int status;
    std::string last_line;  // the last console line, or the output prompt
    int events;             // event lines in the listing; -1: no listing at all
};

const std::string PROMPT = "Output assembler filename (DOS 8.3 format) ? ";
const std::string TOO_LONG = "Delta-time too long\n";

// Each dt line holds the searched text once, as the leading tab does not recur before its second
// byte. The end marker matches too, so one is taken off when it is there: two events and a marker
// give 3 - 1 = 2.
int count_events(const std::string &listing)
{
    int n = 0;
    for (std::size_t p = listing.find("\tdt h'"); p != std::string::npos; p = listing.find("\tdt h'", p + 1))
        n++;
    return n - (listing.find("\tdt h'ff',h'ff'\r\n") != std::string::npos ? 1 : 0);
}

std::string last_line(const std::string &out)
{
    // Has to come first: the search for "? " below would start behind the prompt's own question
    // mark and return an empty string.
    if (out.size() >= PROMPT.size() && out.compare(out.size() - PROMPT.size(), PROMPT.size(), PROMPT) == 0)
        return PROMPT;
    // A message stands behind the prompt that was answered last, or on a line of its own.
    std::size_t line = out.rfind('\n', out.size() - 2);
    std::size_t prompt = out.rfind("? ");
    std::size_t start = line == std::string::npos ? 0 : line + 1;
    if (prompt != std::string::npos && prompt + 2 > start)
        start = prompt + 2;
    return out.substr(start);
}

}  // namespace

TEST(Malformed, EveryKindEndsCleanly)
{
    // Status 0 goes with the output prompt as last line, since a successful run prints nothing
    // after it. Status 1 with a count of events means the run stopped midway and left a partial
    // listing. At tempo 16777215 and division 1, a step being 8000 microseconds, 7 ticks make
    // 14680 steps and fit, while 8 make 16777, above the 16383 that two delay bytes can hold.
    const std::map<std::string, OUTCOME> expected = {
        {"cut in the header", {1, "Invalid header chunk length\n", -1}},
        {"cut in a chunk header", {0, PROMPT, 0}},
        {"cut in a delta time", {0, PROMPT, 6}},
        {"cut in note data", {0, PROMPT, 6}},
        {"cut in a sysex length", {0, PROMPT, 6}},
        {"cut in a meta length", {0, PROMPT, 6}},
        {"cut in a name", {0, PROMPT, 6}},
        {"cut in the tempo bytes", {0, PROMPT, 6}},
        {"chunk length FFFFFFFF", {0, PROMPT, 6}},
        {"foreign chunk length past the end", {0, PROMPT, 6}},
        {"sysex length past the end", {0, PROMPT, 6}},
        {"sysex length past the end, a chunk behind", {0, PROMPT, 6}},
        {"meta length past the end, a chunk behind", {0, PROMPT, 6}},
        {"five-byte delta time", {0, PROMPT, 7}},
        {"delta time running off the end", {0, PROMPT, 6}},
        {"header length FFFFFFFF", {0, PROMPT, 0}},
        {"running status before any status byte", {0, PROMPT, 7}},
        {"undefined status 241 at the end", {0, PROMPT, 6}},
        {"undefined status 244 at the end", {0, PROMPT, 6}},
        {"undefined status 245 at the end", {0, PROMPT, 6}},
        {"undefined status 249 at the end", {0, PROMPT, 6}},
        {"undefined status 253 at the end", {0, PROMPT, 6}},
        {"10923 notes in one track", {1, "Too many note events in track #0 (10922 at most for one PIC channel)\n", -1}},
        {"ticks near 2^31", {1, TOO_LONG, 4}},
        {"ticks past 2^31", {0, PROMPT, 4}},
        {"ticks near 2^32", {0, PROMPT, 8}},
        {"tempo 0", {0, PROMPT, 2}},
        {"tempo 16777215 division 1, 7 ticks", {0, PROMPT, 2}},
        {"tempo 16777215 division 1, 8 ticks", {1, TOO_LONG, 1}},
        {"division 1", {0, PROMPT, 2}},
        {"division 0", {1, "Can't handle a division of 0\n", -1}},
    };
    std::string dir = temp_dir(), out;
    std::vector<fixtures::FIXTURE> files = fixtures::malformed_files();
    // Together with the lookup by name below, this also catches a table entry that has no fixture.
    EXPECT_EQ(files.size(), expected.size());
    for (const auto &f : files) {
        auto e = expected.find(f.name);
        ASSERT_NE(e, expected.end()) << f.name;
        // All fixtures share one folder, so an earlier listing would pass for this run's.
        std::remove((dir + "/out.asm").c_str());
        ASSERT_TRUE(smf::write_file(dir + "/bad.mid", f.file));
        // Byte 9 is the low byte of the header's format field. Formats 1 and 2 are given two more
        // empty replies, so that "out" still answers the output prompt.
        bool four_questions = f.file.size() >= 10 && (f.file[9] == 1 || f.file[9] == 2);
        int status = run_picduet(dir, four_questions ? "bad\n\n\n\n\nout\n" : "bad\n\n\nout\n", out);
        EXPECT_EQ(status, e->second.status) << f.name;
        EXPECT_EQ(last_line(out), e->second.last_line) << f.name;
        EXPECT_EQ(file_bytes(dir + "/bad.mid"), f.file) << f.name << ": the input is never changed";
        if (e->second.events < 0) {
            EXPECT_FALSE(exists(dir + "/out.asm")) << f.name;
            continue;
        }
        std::string listing = file_text(dir + "/out.asm");
        EXPECT_EQ(count_events(listing), e->second.events) << f.name;
        const std::string marker = "\r\n\tdt h'ff',h'ff'\r\n";
        // The strict size comparison keeps the subtraction from wrapping on a short listing.
        bool complete = listing.size() > marker.size() && listing.substr(listing.size() - marker.size()) == marker;
        EXPECT_EQ(complete, status == 0) << f.name;
    }
}

TEST(Malformed, ExtremeTemposScaleAsStated)
{
    std::string dir = temp_dir(), out;
    for (const auto &f : fixtures::malformed_files()) {
        // The delay is stored low seven bits first: d8 72 is 88 + 114 * 128 = 14680 steps, and ea
        // 30 is 106 + 48 * 128 = 6250. With tempo 0 the stop falls on the same step as the start.
        const char *second_line = f.name == "tempo 0"                              ? "\tdt h'00',      h'00'\t; 1:-\r\n"
                                  : f.name == "tempo 16777215 division 1, 7 ticks" ? "\tdt h'd8',h'72',h'00'\t; 1:-\r\n"
                                  : f.name == "division 1"                         ? "\tdt h'ea',h'30',h'00'\t; 1:-\r\n"
                                                                                   : nullptr;
        if (!second_line)
            continue;
        ASSERT_TRUE(smf::write_file(dir + "/t.mid", f.file));
        ASSERT_EQ(run_picduet(dir, "t\n\n\nt\n", out), 0) << f.name;
        std::string listing = file_text(dir + "/t.asm");
        // Searching for both lines as one string also proves that the stop directly follows the
        // start.
        EXPECT_NE(listing.find(std::string("\tdt h'00',      h'21'\t; 1:C5\r\n") + second_line), std::string::npos)
            << f.name << "\n" << listing;
    }
}
