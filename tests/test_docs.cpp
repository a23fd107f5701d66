// The guide as a reader follows it: the README's path from the sample to a chip runs as it is
// shown, command by command, output for output; and every link of the README and the pages of
// docs/ leads to a file of the source tree, and to a heading there where it names one.
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "support.h"

namespace {

// One command of a shown terminal session: the line after `$ `, and what the terminal shows
// until the next one.
struct SHOWN_COMMAND {
    std::string line;
    std::string terminal;
};

std::vector<SHOWN_COMMAND> shown_commands(const std::string &block)
{
    std::vector<SHOWN_COMMAND> commands;
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("$ ", 0) == 0)
            commands.push_back({line.substr(2), ""});
        else if (!commands.empty())
            commands.back().terminal += line + "\n";
        else
            ADD_FAILURE() << "the block does not begin with a command: " << line;
    }
    return commands;
}

// The project's program a shown command starts, by the name the guide gives it.
std::string program_of(const std::string &name)
{
    static const std::map<std::string, std::string> programs = {
        {"build/picduet", PICDUET_BIN},
        {"build/picduet-arrange", ARRANGE_BIN},
        {"build/picduet-preview", PREVIEW_BIN},
        {"build/picduet-player", PLAYER_BIN},
    };
    auto found = programs.find(name);
    return found == programs.end() ? "" : found->second;
}

// A heading's anchor as GitHub-like renderers make it: lower case, every character but
// letters, digits, spaces, `-` and `_` left out, each space a `-`; bytes of UTF-8 stay.
std::string anchor_of(const std::string &heading)
{
    std::string anchor;
    for (unsigned char c : heading) {
        if (c == ' ')
            anchor += '-';
        else if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80)
            anchor += static_cast<char>(std::tolower(c));
    }
    return anchor;
}

// A line that opens or closes a fenced code block, in a list item too.
bool fence(const std::string &line)
{
    std::size_t start = line.find_first_not_of(' ');
    return start != std::string::npos && line.compare(start, 3, "```") == 0;
}

// The anchors of a page's headings, outside code blocks; a repeated one gets -1, -2, ...
std::set<std::string> anchors(const std::string &text)
{
    std::set<std::string> out;
    std::map<std::string, int> seen;
    std::istringstream lines(text);
    bool code = false;
    for (std::string line; std::getline(lines, line);) {
        std::size_t hashes = line.find_first_not_of('#');
        if (fence(line))
            code = !code;
        else if (!code && hashes >= 1 && hashes <= 6 && line[hashes] == ' ') {
            std::size_t first = line.find_first_not_of(' ', hashes), last = line.find_last_not_of(' ');
            std::string anchor = anchor_of(first == std::string::npos ? "" : line.substr(first, last + 1 - first));
            int n = seen[anchor]++;
            out.insert(n == 0 ? anchor : anchor + "-" + std::to_string(n));
        }
    }
    return out;
}

// The targets of a page's links and pictures, `[text](target)` and `![text](target)`,
// outside code blocks and code spans.
std::vector<std::string> link_targets(const std::string &text)
{
    std::vector<std::string> targets;
    std::istringstream lines(text);
    bool code = false;
    for (std::string line; std::getline(lines, line);) {
        if (fence(line)) {
            code = !code;
            continue;
        }
        if (code)
            continue;
        std::string prose;
        bool span = false;
        for (char c : line) {
            if (c == '`')
                span = !span;
            else if (!span)
                prose += c;
        }
        for (std::size_t at = prose.find("]("); at != std::string::npos; at = prose.find("](", at + 2)) {
            std::size_t end = prose.find_first_of(") \t", at + 2);
            if (end != std::string::npos && prose[end] == ')' && end > at + 2)
                targets.push_back(prose.substr(at + 2, end - at - 2));
        }
    }
    return targets;
}

// A page's folder joined with a relative target, `..` taken back: "docs" + "../README.md".
std::string resolved(const std::string &page, const std::string &target)
{
    std::vector<std::string> parts;
    std::size_t slash = page.rfind('/');
    std::string path = (slash == std::string::npos ? "" : page.substr(0, slash + 1)) + target;
    std::istringstream pieces(path);
    for (std::string piece; std::getline(pieces, piece, '/');) {
        if (piece == "..") {
            if (parts.empty())
                return "";  // above the source tree: no file of it
            parts.pop_back();
        } else if (piece != "." && !piece.empty())
            parts.push_back(piece);
    }
    std::string out;
    for (const std::string &part : parts)
        out += (out.empty() ? "" : "/") + part;
    return out;
}

}  // namespace

TEST(Guide, TheReadmesPathFromTheSampleToAChipRunsAsShown)
{
    // Each `$ ` line of the README's path is run in a folder that holds the sample where the
    // README has it, with what the user types at picduet's questions (the text behind each
    // `? `) on standard input; the terminal then shows the output with each reply behind its
    // question, and that must be the block, whole.
    std::string block = doc_block("path", true, "README.md");
    std::vector<SHOWN_COMMAND> commands = shown_commands(block);
    ASSERT_GE(commands.size(), 4u) << block;
    if (std::string(PREVIEW_BIN).empty())
        GTEST_SKIP() << "picduet-preview is not built (libsndfile missing), and the path runs it";
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");

    std::string dir = temp_dir();
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/examples"));
    ASSERT_TRUE(smf::write_file(dir + "/examples/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    std::string shown;
    for (const SHOWN_COMMAND &command : commands) {
        std::istringstream words(command.line);
        std::vector<std::string> argv;
        for (std::string word; words >> word;)
            argv.push_back(word);
        std::string program = argv.empty() ? "" : program_of(argv[0]);
        ASSERT_FALSE(program.empty()) << "not one of the project's programs: " << command.line;
        std::vector<std::string> run = built(program);
        run.insert(run.end(), argv.begin() + 1, argv.end());

        std::vector<std::string> replies;
        std::istringstream lines(command.terminal);
        for (std::string line; std::getline(lines, line);)
            if (std::size_t asked = line.find("? "); asked != std::string::npos)
                replies.push_back(line.substr(asked + 2));
        std::string input;
        for (const std::string &reply : replies)
            input += reply + "\n";
        RESULT r = run_program(run, dir, input.c_str());
        std::string out = console_text(r.out), terminal;
        // The commands a program prints start the programs from its own folder, which the
        // guide types as build/.
        std::string folder = program.substr(0, program.find_last_of("/\\") + 1);
        for (std::size_t at; !folder.empty() && (at = out.find(folder)) != std::string::npos;)
            out.replace(at, folder.size(), "build/");
        std::size_t next = 0;
        for (std::size_t i = 0; i < out.size(); i++) {
            terminal += out[i];
            if (out[i] == ' ' && i > 0 && out[i - 1] == '?' && next < replies.size())
                terminal += replies[next++] + "\n";
        }
        EXPECT_EQ(r.status, 0) << command.line << "\n" << out << r.err;
        EXPECT_EQ(r.err, "") << command.line;
        EXPECT_EQ(next, replies.size()) << command.line << ": fewer questions than the block answers";
        shown += "$ " + command.line + "\n" + terminal;
    }
    EXPECT_EQ(shown, block);
    // What the steps under the block say each command wrote.
    for (const char *made : {"demo-duet.mid", "demo-duet.asm", "demo-duet.wav", "demo-duet.svg", "demo-duet.hex"})
        EXPECT_TRUE(exists(dir + "/" + made)) << made;
}

TEST(Guide, EveryLinkLeadsToAFileAndHeadingOfTheSourceTree)
{
    // A link works alike on a GitHub-like renderer and in the installed copy, where the pages
    // keep their relative places: it must name a file of the tree, relative to its page, and
    // a heading of that page where it has a `#`.
    std::vector<std::string> pages = guide_pages();
    ASSERT_GT(pages.size(), 2u);
    std::set<std::string> linked_from_readme;
    for (const std::string &page : pages) {
        std::string text = file_text(SOURCE_DIR "/" + page);
        bool back = false;
        for (const std::string &target : link_targets(text)) {
            std::size_t scheme = target.find_first_not_of("abcdefghijklmnopqrstuvwxyz");
            if (scheme != std::string::npos && scheme > 0 && target[scheme] == ':')
                continue;  // a web address: not the tree's
            std::size_t hash = target.find('#');
            std::string file = target.substr(0, hash);
            std::string path = file.empty() ? page : resolved(page, file);
            ASSERT_TRUE(!path.empty() && std::filesystem::is_regular_file(SOURCE_DIR "/" + path))
                << page << " links to " << target << ", which is no file of the source tree";
            if (hash != std::string::npos) {
                EXPECT_TRUE(anchors(file_text(SOURCE_DIR "/" + path)).count(target.substr(hash + 1)))
                    << page << " links to " << target << ", a heading that " << path << " does not have";
            }
            if (page == "README.md")
                linked_from_readme.insert(path);
            back = back || path == "README.md";
        }
        if (page != "README.md") {
            EXPECT_TRUE(back) << page << " does not link back to the README";
        }
    }
    // The README's last part names every page of docs/.
    for (const std::string &page : pages) {
        if (page != "README.md") {
            EXPECT_TRUE(linked_from_readme.count(page)) << "the README does not link to " << page;
        }
    }
}

TEST(Guide, AnchorsAreTheRenderersOwn)
{
    // Headings in the renderer's spelling of their anchors, the link test's yardstick.
    const std::pair<const char *, const char *> cases[] = {
        {"Checking it first: --verify", "checking-it-first---verify"},
        {"The compact store, measured", "the-compact-store-measured"},
        {"From a song to a chip: the sample", "from-a-song-to-a-chip-the-sample"},
        {"What plays, and what does not", "what-plays-and-what-does-not"},
        {"picduet-arrange's `--wav`", "picduet-arranges---wav"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(anchor_of(c.first), c.second);
    EXPECT_EQ(anchors("# A\n## A\n```\n# A\n```\n### A\n"), (std::set<std::string>{"a", "a-1", "a-2"}));
}
