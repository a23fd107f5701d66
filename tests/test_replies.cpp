// Console replies: the default extension, numeric conversion, and reading whole lines.
// Tables of replies and what the run makes of them.
#include <cstring>

#include "support.h"

TEST(AddExtension, FollowsTheLastBackslashAndFullStop)
{
    struct {
        const char *typed, *used;
    } cases[] = {
        {"song", "song.mid"},
        {"song.mid", "song.mid"},
        {"song.MID", "song.MID"},
        {"song.", "song."},
        {".hidden", ".hidden"},
        {"music\\song", "music\\song.mid"},
        {"tunes.old\\song", "tunes.old\\song.mid"},
        {"music\\", "music\\.mid"},
        {"a:song", "a:song.mid"},
        // The slash separates folders as the backslash does.
        {"tunes.old/song", "tunes.old/song.mid"},
        {"./song", "./song.mid"},
        {"../tunes/song", "../tunes/song.mid"},
        {"songs.d/song", "songs.d/song.mid"},
        {"songs.d/song.MID", "songs.d/song.MID"},
        {"music/", "music/.mid"},
        {"a.b\\c/d", "a.b\\c/d.mid"},
        {" ", " .mid"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char name[NAME_SIZE] = {};
        std::strcpy(name, c.typed);
        add_extension(name, ".mid");
        EXPECT_STREQ(name, c.used) << "typed \"" << c.typed << "\"";
    }
}

TEST(NumericConversion, KeepsTheWrappedValue)
{
    struct {
        const char *reply;
        DWORD value;
    } cases[] = {
        {"3", 3},          {"   3", 3},        {"\t\r\v\f3", 3},   {"+2", 2},
        {"12abc", 12},     {"3.9", 3},         {"abc", 0},         {"    ", 0},
        {"- 5", 0},        {"-1", 0xFFFFFFFF}, {"256", 256},       {"300", 300},
        {"+-3", 0},        {"4294967296", 0},  {"4294967297", 1},  {"-4294967295", 1},
        // Longer than the 16-byte reply buffer: converted from the whole text all the same.
        {"                7", 7},
        {"00000000000000000000300", 300},
        {"123456789012345678901234567890", 1312754386u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(convert_number(c.reply), c.value) << "reply \"" << c.reply << "\"";
    EXPECT_EQ(convert_number("-1") & 0xFF, 255u);
    EXPECT_EQ(convert_number("300") & 0xFF, 44u);
    EXPECT_EQ(convert_number("256") & 0xFF, 0u);
}

TEST(ReadReply, ConsumesWholeLinesAndNeverOverflows)
{
    std::string text = std::string(300, 'x') + "\nnext\n\n   \nlast";
    Replies = scratch_file(text);
    ASSERT_NE(Replies, nullptr);

    char buf[REPLY_SIZE];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(read_reply(buf, sizeof buf, nullptr), 300u);
    EXPECT_EQ(std::string(buf), std::string(15, 'x'));

    EXPECT_EQ(read_reply(buf, sizeof buf, nullptr), 4u);
    EXPECT_STREQ(buf, "next");
    EXPECT_EQ(read_reply(buf, sizeof buf, nullptr), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(read_reply(buf, sizeof buf, nullptr), 3u);
    EXPECT_STREQ(buf, "   ");
    // A last line without its line feed is still a reply; then end of input reads as empty.
    EXPECT_EQ(read_reply(buf, sizeof buf, nullptr), 4u);
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(read_reply(buf, sizeof buf, nullptr), 0u);
    EXPECT_STREQ(buf, "");

    std::fclose(Replies);
    Replies = stdin;
}
