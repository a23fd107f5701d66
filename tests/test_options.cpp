// The companions' command line: one rule for every tool. The parser on a table of command
// lines, and the same three mistakes made to each companion, whose messages must agree.
#include <cstring>

#include "options.h"
#include "support.h"

namespace {

const char *const NAMES[] = {"-o", "--wav"};
// The final 2 matches the number of entries in NAMES, so an option added to one needs the other
// changed with it.
const options::COMMAND COMMAND = {"tool", "usage: tool FILE [-o OUT] [--wav FILE]", "FILE", NAMES, 2};

struct PARSED {
    bool ok;
    std::string error;
    options::GIVEN given;
};

// Builds an argv in the shape main receives, from arguments taken by value so that this copy can
// be changed and pointed into.
PARSED parse(std::vector<std::string> args)
{
    // The program name fills argv[0]. It goes in before any pointer is taken, since inserting
    // moves the strings and would leave earlier pointers stale.
    args.insert(args.begin(), "tool");
    std::vector<char *> argv;
    // &a[0] yields the writable char * that argv needs, and is valid for an empty string too,
    // where it points at the terminator; the "" cases rely on that.
    for (std::string &a : args)
        argv.push_back(&a[0]);
    PARSED p;
    p.ok = options::parse(COMMAND, static_cast<int>(argv.size()), argv.data(), p.given, p.error);
    return p;
}

}  // namespace

TEST(Options, OneRuleForEveryCommandLine)
{
    const struct {
        std::vector<std::string> args;
        const char *error;  // nullptr: read
    } cases[] = {
        {{"song"}, nullptr},
        {{"-o", "x", "song", "--wav", "-"}, nullptr},  // a value is taken whatever it looks like
        {{"-"}, nullptr},                              // "-" names a file
        {{"song", "--help", "--bogus"}, nullptr},      // help ends the reading
        {{}, "no FILE given"},
        {{"a", "b"}, "one FILE only"},
        {{""}, "an empty FILE name"},
        {{"song", "--bogus"}, "unknown option --bogus"},
        {{"song", "-x"}, "unknown option -x"},
        {{"song", "-o"}, "-o needs a value"},
        {{"song", "-o", ""}, "-o needs a value"},
        {{"song", "-o", "a", "-o", "a"}, "-o given twice"},
        {{"--bogus", "--help"}, "unknown option --bogus"},  // a mistake before the help is one
    };
    for (const auto &c : cases) {
        PARSED p = parse(c.args);
        // Brackets keep empty arguments visible in a failure message: {"song", "-o", ""} shows as
        // [song][-o][].
        std::string shown;
        for (const std::string &a : c.args)
            shown += "[" + a + "]";
        EXPECT_EQ(p.ok, c.error == nullptr) << shown;
        // A null error becomes "" because a std::string can't be compared with a null pointer, so
        // a line that is read must also leave the error empty.
        EXPECT_EQ(p.error, c.error ? c.error : "") << shown;
    }
    PARSED p = parse({"-o", "x", "song", "--wav", "-"});
    EXPECT_EQ(p.given.operand, "song");
    EXPECT_EQ(*options::value(p.given, "-o"), "x");
    EXPECT_EQ(*options::value(p.given, "--wav"), "-");
    EXPECT_TRUE(parse({"-h"}).given.help);
    // An option that was not given yields a null pointer, not an empty string, so callers test the
    // pointer before they dereference it.
    EXPECT_EQ(options::value(parse({"song"}).given, "-o"), nullptr);
}

TEST(Options, EveryCompanionSaysTheSameThingTheSameWay)
{
    std::string dir = temp_dir();
    const struct {
        const char *program, *bin, *usage_start;
    } tools[] = {
        {"picduet-arrange", ARRANGE_BIN, "usage: picduet-arrange SONG.mid "},
        {"picduet-preview", PREVIEW_BIN, "usage: picduet-preview LISTING "},
        {"picduet-player", PLAYER_BIN, "usage: picduet-player LISTING|SONG.mid "},
    };
    std::string missing;
    for (const auto &tool : tools) {
        // An empty path marks a companion that was not built. The loop goes on, so the ones that
        // exist are still checked.
        if (!*tool.bin) {
            missing = tool.program;
            continue;
        }
        const struct {
            std::vector<std::string> args;
            std::string why;
        } mistakes[] = {
            {{"song", "--bogus"}, "unknown option --bogus"},
            {{"song", "-o"}, "-o needs a value"},
            {{"song", "-o", "a", "-o", "b"}, "-o given twice"},
        };
        for (const auto &m : mistakes) {
            std::vector<std::string> argv = built(tool.bin);
            std::vector<std::string> args = m.args;
            // The table is written with -o, so for the preview both the arguments and the expected
            // message are translated: song -o a -o b becomes song --wav a --wav b, and "-o given
            // twice" becomes "--wav given twice". "unknown option --bogus" doesn't start with -o
            // and stays as it is.
            if (std::string(tool.program) == "picduet-preview")  // its output option is --wav
                for (std::string &a : args)
                    a = a == "-o" ? "--wav" : a;
            argv.insert(argv.end(), args.begin(), args.end());
            // The folder holds no song, so the expected message appears only if the command line
            // is judged before the file is looked for.
            RESULT r = run_program(argv, dir, "");
            std::string why = m.why;
            if (std::string(tool.program) == "picduet-preview" && why.compare(0, 2, "-o") == 0)
                why = "--wav" + why.substr(2);
            std::string err = console_text(r.err);
            EXPECT_EQ(r.status, 2) << tool.program;
            EXPECT_EQ(r.out, "") << tool.program;
            // One line of why, then the usage on lines of its own.
            std::string first = std::string(tool.program) + ": " + why + "\n";
            EXPECT_EQ(err.substr(0, first.size()), first) << tool.program;
            EXPECT_EQ(err.substr(first.size(), std::strlen(tool.usage_start)), tool.usage_start) << tool.program;
            EXPECT_EQ(err.back(), '\n') << tool.program;
        }
    }
    // This has to come last, because GTEST_SKIP returns from the test at once.
    if (!missing.empty())
        GTEST_SKIP() << missing << " is not built (libsndfile missing); the other companions agree";
}
