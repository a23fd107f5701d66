// The sample tune and the README: the committed demo.mid is what its generator writes, and
// the sample session and listing the README shows are what picduet prints and writes.
#include "support.h"

namespace {

// The text between <!-- tag --> and <!-- /tag --> in the README, without the code fences.
std::string readme_block(const std::string &tag)
{
    std::string readme = file_text(SOURCE_DIR "/README.md");
    const std::string open = "<!-- " + tag + " -->\n```\n";
    std::size_t start = readme.find(open);
    std::size_t end = readme.find("```\n<!-- /" + tag + " -->");
    if (start == std::string::npos || end == std::string::npos)
        return "(no " + tag + " block)";
    start += open.size();
    return readme.substr(start, end - start);
}

}  // namespace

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

TEST(Demo, ReadmeSessionIsWhatPicduetPrints)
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
    EXPECT_EQ(readme_block("session"), terminal);

    std::string listing = file_text(dir + "/demo.asm");
    std::string shown = readme_block("listing");
    std::string unix_lines;
    for (char c : listing)
        if (c != '\r')
            unix_lines += c;
    EXPECT_EQ(unix_lines.substr(0, shown.size()), shown);
}
