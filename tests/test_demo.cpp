// The sample tune and the guide: the committed demo.mid is what its generator writes, the
// sample session and listing the guide shows are what picduet prints and writes, its
// package tables are what the set-up script installs, and picduet(1) lists its messages.
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support.h"

TEST(Demo, SampleIsWhatItsGeneratorWrites)
{
    std::string dir = temp_dir();
    std::vector<std::string> command = built(MAKE_DEMO_BIN);
    command.push_back("demo.mid");
    ASSERT_EQ(run_program(command, dir, "").status, 0);
    Bytes made = file_bytes(dir + "/demo.mid");
    ASSERT_GT(made.size(), 100u);
    EXPECT_EQ(made, file_bytes(SOURCE_DIR "/examples/demo.mid"));
}

TEST(Demo, TheSampleSessionIsWhatPicduetPrints)
{
    std::string dir = temp_dir(), out;
    ASSERT_TRUE(smf::write_file(dir + "/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    std::vector<std::string> replies = {"demo", "", "", "", "", "demo"};
    std::string input;
    for (const std::string &r : replies)
        input += r + "\n";
    ASSERT_EQ(run_picduet(dir, input.c_str(), out), 0);

    // At a terminal each reply shows behind its prompt, ended by the user's Enter.
    std::string terminal;
    std::size_t next = 0;
    for (std::size_t i = 0; i < out.size(); i++) {
        terminal += out[i];
        if (out[i] == ' ' && i > 0 && out[i - 1] == '?' && next < replies.size())
            terminal += (next == 0 ? "examples/demo" : replies[next]) + "\n", next++;
    }
    EXPECT_EQ(next, replies.size());
    EXPECT_EQ(doc_block("session"), terminal);

    std::string listing = file_text(dir + "/demo.asm");
    std::string shown = doc_block("listing");
    std::string unix_lines;
    for (char c : listing)
        if (c != '\r')
            unix_lines += c;
    EXPECT_EQ(unix_lines.substr(0, shown.size()), shown);
}

TEST(Guide, PackagesAreTheScriptsLists)
{
    // The script's lists: `target)   echo "packages"`.
    std::map<std::string, std::set<std::string>> script, guide, front;
    std::istringstream lines(file_text(SOURCE_DIR "/scripts/packages.sh"));
    static const std::regex entry(R"(^\s*([a-z0-9-]+)\)\s+echo "([^"]*)\" ;;$)");
    static const std::regex row(R"(^\| `make ([a-z0-9-]+)` \| ([^|]*) \|$)");
    std::smatch m;
    auto words = [](const std::string &text) {
        std::set<std::string> out;
        std::istringstream in(text);
        for (std::string w; in >> w;)
            out.insert(w);
        return out;
    };
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, m, entry))
            script[m[1]] = words(m[2]);
    auto rows = [&](const std::string &block) {
        std::map<std::string, std::set<std::string>> out;
        std::istringstream table(block);
        for (std::string line; std::getline(table, line);)
            if (std::regex_match(line, m, row))
                out[m[1]] = words(m[2]);
        return out;
    };
    ASSERT_TRUE(script.count("run") && script.count("test")) << "the script's lists were not found";
    EXPECT_EQ(rows(doc_block("packages", false)), script)
        << "the building page's package table must say what scripts/packages.sh installs";
    // The README's table names the two commands it starts with, as the script has them.
    EXPECT_EQ(rows(doc_block("packages-front", false, "README.md")),
              (std::map<std::string, std::set<std::string>>{{"run", script["run"]}, {"test", script["test"]}}))
        << "the README's table of the two commands must say what scripts/packages.sh installs";
}

TEST(Manual, DiagnosticsAreTheGuidesMessages)
{
    // The converter's messages table in the guide, `| when | `message` | status |` (the
    // companions have tables of their own).
    std::set<std::string> guide, manual;
    static const std::regex row(R"(^\| [^|]+ \| `([^`]+)` \| [01] \|$)");
    std::smatch m;
    std::istringstream lines(doc_block("messages", false));
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, m, row))
            guide.insert(m[1]);
    ASSERT_GE(guide.size(), 10u) << "the guide's messages table was not found";

    // picduet(1) names each message as the tag of a paragraph under DIAGNOSTICS.
    std::istringstream page(file_text(SOURCE_DIR "/man/picduet.1"));
    bool diagnostics = false, tag = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0)
            diagnostics = line == ".SH DIAGNOSTICS";
        else if (diagnostics && tag && line.rfind(".B ", 0) == 0)
            manual.insert(std::regex_replace(std::regex_replace(line.substr(3), std::regex(R"(\\\(aq)"), "'"),
                                             std::regex(R"(\\-)"), "-"));
        tag = line == ".TP";
    }
    EXPECT_EQ(manual, guide) << "man/picduet.1 must list the messages of the guide's table";
}
