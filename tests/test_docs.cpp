// The guide as a reader follows it: the README's path from the sample to a chip runs as it is
// shown, command by command, output for output; every link of the README and the pages of
// docs/ leads to a file of the source tree, and to a heading there where it names one; and the
// source map names every source file.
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

// The folders and top-level files whose files are the program's sources, as the source map
// covers them; the web page's npm lock file is npm's, not the project's.
bool source_file(const std::string &path)
{
    static const char *const folders[] = {"src/",   "include/", "tools/", "firmware/", "web/", "tests/",
                                          "bench/", "fuzz/",    "cmake/", "scripts/",  ".ci/", "man/"};
    if (path == "CMakeLists.txt" || path == "Makefile")
        return true;
    if (path.rfind("web/node_modules/", 0) == 0 || path == "web/package-lock.json")
        return false;
    for (const char *folder : folders)
        if (path.rfind(folder, 0) == 0)
            return true;
    return false;
}

// The source files of the tree under root, each by its path there: git's tracked files where
// root is a git checkout and git runs, else every file found under the source folders (a
// tarball of the sources has no .git).
std::vector<std::string> source_files(const std::string &root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    RESULT listed{-1, "", ""};
    if (fs::exists(root + "/.git") && have_tool("git"))
        // Run from a scratch folder, where the program's captured output goes, not the tree.
        listed = run_program({"git", "-C", root, "ls-files"}, temp_dir(), nullptr);
    if (listed.status == 0) {
        std::istringstream lines(listed.out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // A tracked file deleted from the checkout is none of its sources.
            if (source_file(line) && fs::is_regular_file(root + "/" + line))
                files.push_back(line);
        }
    } else {
        for (const char *top : {"CMakeLists.txt", "Makefile"})
            if (fs::is_regular_file(root + "/" + top))
                files.push_back(top);
        for (const char *folder : {"src", "include", "tools", "firmware", "web", "tests", "bench", "fuzz", "cmake",
                                   "scripts", ".ci", "man"}) {
            if (!fs::is_directory(root + "/" + folder))
                continue;
            for (const auto &entry : fs::recursive_directory_iterator(root + "/" + folder)) {
                // The entry's path begins with root as given, whatever the system's separators.
                std::string path = entry.path().generic_string().substr(root.size() + 1);
                if (entry.is_regular_file() && source_file(path))
                    files.push_back(path);
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The names in code spans of a piece of text.
std::vector<std::string> code_spans(const std::string &text)
{
    std::vector<std::string> spans;
    for (std::size_t open = text.find('`'); open != std::string::npos;) {
        std::size_t close = text.find('`', open + 1);
        if (close == std::string::npos)
            break;
        spans.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('`', close + 1);
    }
    return spans;
}

// One row of the source map's table of folders: the folders or top-level files its first cell
// names, and the code spans of the rest of the row.
struct MAP_ROW {
    std::vector<std::string> owners;
    std::vector<std::string> names;
};

std::vector<MAP_ROW> map_rows(const std::string &map)
{
    std::vector<MAP_ROW> rows;
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `", 0) != 0)
            continue;
        std::size_t cell = line.find('|', 1);
        if (cell == std::string::npos)
            continue;
        rows.push_back({code_spans(line.substr(1, cell - 1)), code_spans(line.substr(cell + 1))});
    }
    return rows;
}

// Whether the map's table names a file: in the row of its folder (the longest folder of the
// table that holds it), by its path from that folder, by its whole path, or as `name.*` for
// all the files of one name; a top-level file by a row of its own.
bool map_names(const std::vector<MAP_ROW> &rows, const std::string &path)
{
    const MAP_ROW *row = nullptr;
    std::string folder;
    for (const MAP_ROW &candidate : rows)
        for (const std::string &owner : candidate.owners) {
            if (owner == path)
                return true;
            if (!owner.empty() && owner.back() == '/' && path.rfind(owner, 0) == 0 && owner.size() > folder.size()) {
                row = &candidate;
                folder = owner;
            }
        }
    if (!row)
        return false;
    std::string relative = path.substr(folder.size());
    std::size_t slash = relative.rfind('/'), dot = relative.rfind('.');
    std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                           ? ""
                           : relative.substr(0, dot) + ".*";
    for (const std::string &name : row->names)
        if (name == relative || name == path || (!stem.empty() && name == stem))
            return true;
    return false;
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

TEST(SourceMap, NamesEverySourceFile)
{
    // Every source file of the tree has its place in the map, where a reader looks for it.
    std::vector<std::string> files = source_files(SOURCE_DIR);
    ASSERT_TRUE(std::find(files.begin(), files.end(), "src/driver/run.cpp") != files.end())
        << "the source files were not found under " SOURCE_DIR;
    std::vector<MAP_ROW> rows = map_rows(file_text(SOURCE_DIR "/docs/source-map.md"));
    std::string missing;
    for (const std::string &file : files)
        if (!map_names(rows, file))
            missing += "\n  " + file;
    EXPECT_EQ(missing, "") << "docs/source-map.md does not name, in the row of its folder:" << missing;
}

TEST(SourceMap, AFileIsNamedInTheRowOfItsFolder)
{
    std::vector<MAP_ROW> rows = map_rows("| Folder | Owns |\n|---|---|\n"
                                         "| `tools/` | Its tools (`table.*`, `a/b.cpp`), see `gen/x.h`. |\n"
                                         "| `tests/` | The tests (`test_one.cpp`, `tools/c.cpp`). |\n"
                                         "| `tests/gen/` | The generators (`smf.h`). |\n"
                                         "| `Makefile` | The driver. |\n"
                                         "Prose naming `tools/d.cpp` and `x.h`.\n");
    const std::pair<const char *, bool> cases[] = {
        {"tools/table.cpp", true},       // as name.*
        {"tools/table.h", true},         // the same
        {"tools/tablet.cpp", false},     // another name
        {"tools/a/b.cpp", true},         // by the path from its row's folder
        {"tools/b.cpp", false},          // that path is in a subfolder
        {"tools/a/table.cpp", false},    // name.* only for its own folder
        {"tests/test_one.cpp", true},    // a plain name
        {"tests/gen/test_one.cpp", false},  // the longest folder's row has it not
        {"tests/gen/smf.h", true},
        {"tests/gen/x.h", false},        // named in another row, from its folder
        {"tools/c.cpp", false},          // a whole path, but in another folder's row
        {"tools/d.cpp", false},          // prose outside the table
        {"Makefile", true},              // a top-level file by its own row
        {"CMakeLists.txt", false},
        {"web/x.h", false},              // a folder without a row
    };
    for (const auto &c : cases)
        EXPECT_EQ(map_names(rows, c.first), c.second) << c.first;
    EXPECT_TRUE(source_file("web/app.js"));
    EXPECT_FALSE(source_file("web/package-lock.json"));
    EXPECT_FALSE(source_file("web/node_modules/playwright/index.js"));
    EXPECT_FALSE(source_file("docs/picduet.md"));
    EXPECT_TRUE(source_file(".ci/run"));
}

// A small tree: sources, the web page's npm files, a page of the guide and a build's file.
void write_tree(const std::string &root)
{
    for (const char *folder : {"/src/midi", "/web/node_modules/x", "/docs", "/build", "/.ci"})
        std::filesystem::create_directories(root + folder);
    for (const char *file : {"/Makefile", "/src/midi/track.cpp", "/web/app.js", "/web/package-lock.json",
                             "/web/node_modules/x/index.js", "/docs/page.md", "/build/made.cpp", "/.ci/run"})
        ASSERT_TRUE(smf::write_file(root + file, {'x'})) << file;
}

TEST(SourceMap, ATarballsSourcesAreTheFilesOfItsSourceFolders)
{
    std::string root = temp_dir();
    write_tree(root);
    EXPECT_EQ(source_files(root),
              (std::vector<std::string>{".ci/run", "Makefile", "src/midi/track.cpp", "web/app.js"}));
}

TEST(SourceMap, ACheckoutsSourcesAreItsTrackedFiles)
{
    if (!have_tool("git"))
        GTEST_SKIP() << "git is not installed: the map's test then reads the tree as a tarball's";
    std::string root = temp_dir();
    write_tree(root);
    ASSERT_EQ(run_program({"git", "init", "-q"}, root, nullptr).status, 0);
    ASSERT_EQ(run_program({"git", "add", "Makefile", "src", "web/package-lock.json", "docs", "build"}, root, nullptr).status, 0);
    // web/app.js and .ci/run are not tracked; a tracked file deleted since is gone.
    std::filesystem::remove(root + "/Makefile");
    EXPECT_EQ(source_files(root), (std::vector<std::string>{"src/midi/track.cpp"}));
}
