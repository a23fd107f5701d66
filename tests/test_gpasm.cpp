// The listing in its real client: gpasm assembles each converted file inside a minimal
// wrapper, and the program words must be exactly the table, one RETLW per dt operand.
#include <sstream>

#include "support.h"

namespace {

// The operands of the listing's dt lines, read from its text.
std::vector<int> dt_operands(const std::string &listing)
{
    std::vector<int> out;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::string code = line.substr(0, line.find(';'));
        std::size_t at = code.find("dt ");
        if (at == std::string::npos)
            continue;
        for (std::size_t p = code.find("h'", at); p != std::string::npos; p = code.find("h'", p + 1))
            out.push_back(std::stoi(code.substr(p + 2, 2), nullptr, 16));
    }
    return out;
}

// Program words from gpasm's Intel HEX output (two bytes a word, low byte first).
std::vector<int> hex_words(const std::string &hex)
{
    std::vector<int> words;
    std::istringstream in(hex);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 11 || line[0] != ':')
            continue;
        int count = std::stoi(line.substr(1, 2), nullptr, 16);
        int type = std::stoi(line.substr(7, 2), nullptr, 16);
        int address = std::stoi(line.substr(3, 4), nullptr, 16);
        if (type != 0 || address >= 0x4000)  // only program memory, not configuration words
            continue;
        for (int i = 0; i + 1 < count; i += 2) {
            int lo = std::stoi(line.substr(9 + 2 * i, 2), nullptr, 16);
            int hi = std::stoi(line.substr(11 + 2 * i, 2), nullptr, 16);
            words.push_back(hi << 8 | lo);
        }
    }
    return words;
}

}  // namespace

TEST(Gpasm, AssembledTableIsExactlyTheDtOperands)
{
    REQUIRE_TOOL("gpasm", "gputils");
    std::string dir = temp_dir(), out;
    ASSERT_TRUE(smf::write_file(dir + "/demo.mid", file_bytes(SOURCE_DIR "/examples/demo.mid")));
    ASSERT_TRUE(smf::write_file(dir + "/busy1.mid", two_voice_tune(1)));
    ASSERT_TRUE(smf::write_file(dir + "/busy2.mid", two_voice_tune(2)));
    for (const char *name : {"demo", "busy1", "busy2"}) {
        std::string replies = std::string(name) + "\n\n\n\n\n" + name + "\n";
        ASSERT_EQ(run_picduet(dir, replies.c_str(), out), 0) << out;
        std::string listing = file_text(dir + "/" + name + ".asm");
        std::vector<int> table = dt_operands(listing);
        ASSERT_GE(table.size(), 40u) << name;
        ASSERT_EQ(table[table.size() - 2], 0xFF);
        ASSERT_EQ(table.back(), 0xFF);

        std::string wrapper = dir + "/wrap_" + name + ".asm";
        std::FILE *w = std::fopen(wrapper.c_str(), "wb");
        std::fprintf(w, "\tprocessor 16f84a\n\torg 0\n#include \"%s.asm\"\n\tend\n", name);
        std::fclose(w);
        std::string base = std::string("wrap_") + name;
        RESULT gpasm = run_program({"gpasm", "-o", base + ".hex", base + ".asm"}, dir, "");
        ASSERT_EQ(gpasm.status, 0) << gpasm.out << gpasm.err;

        std::vector<int> words = hex_words(file_text(dir + "/wrap_" + name + ".hex"));
        ASSERT_EQ(words.size(), table.size()) << name;
        for (std::size_t i = 0; i < words.size(); i++)
            ASSERT_EQ(words[i], 0x3400 | table[i]) << name << " word " << i << " is not RETLW of its operand";
    }
}

TEST(Gpasm, ANameAssemblesAsAComment)
{
    // A track name made to write a table line and an include into the listing: gpasm takes
    // the listing's own table and nothing else, and includes no file.
    REQUIRE_TOOL("gpasm", "gputils");
    std::string dir = temp_dir(), out;
    std::filesystem::create_directory(dir + "/sub");
    std::FILE *secret = std::fopen((dir + "/private.txt").c_str(), "wb");
    ASSERT_TRUE(secret);
    std::fputs("\tdt h'55'\n", secret);
    std::fclose(secret);
    Bytes t;
    smf::name(t, 0, HOSTILE_NAME);
    smf::note_on(t, 0, 0, 60);
    smf::note_off(t, 96, 0, 60);
    smf::end_of_track(t);
    ASSERT_TRUE(smf::write_file(dir + "/sub/evil.mid", smf::cat({smf::header(0, 1, 96), smf::track(t)})));
    ASSERT_EQ(run_picduet(dir + "/sub", "evil\n\n\nevil\n", out), 0) << out;
    std::FILE *w = std::fopen((dir + "/sub/wrap.asm").c_str(), "wb");
    ASSERT_TRUE(w);
    std::fputs("\tprocessor 16f84a\n\torg 0\n#include \"evil.asm\"\n\tend\n", w);
    std::fclose(w);
    RESULT gpasm = run_program({"gpasm", "-o", "wrap.hex", "wrap.asm"}, dir + "/sub", "");
    ASSERT_EQ(gpasm.status, 0) << gpasm.out << gpasm.err;
    EXPECT_EQ(hex_words(file_text(dir + "/sub/wrap.hex")), (std::vector<int>{0x3400, 0x3421, 0x343e, 0x3400, 0x34ff, 0x34ff}));
}
