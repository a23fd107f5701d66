// picduet-arrange: the command line, its files (the output whole or not there) and the man
// page.
#include "arrange_support.h"

// A mistake in the options ends with status 2, nothing on stdout, and the message followed by the
// usage on stderr. Errors about files, tested further down, end with status 1 and print on stdout
// instead.
TEST(Arrange, OptionErrorsPrintTheUsage)
{
    std::string dir = temp_dir();
    // The song must exist and be readable here: the cases 7:1 and 2:1 are judged by the notes it
    // holds, and the last two cases need it as the input they would overwrite.
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", fixtures::valid_files()[1].file));
    // Many values sit just past a limit: channel 17 of 16, shift 11 of 10, seven decimals where
    // six are allowed, and --to equal to --from. The chip names come from chips::chip_names(), so
    // the expected text follows the chip list. In the last case "song" gains its extension and
    // "./song.mid" is spelled differently, yet both name one file.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no SONG given"},
        {{"song.mid", "other.mid"}, "one SONG only"},
        {{"song.mid", "--bogus"}, "unknown option --bogus"},
        {{"song.mid", "-o"}, "-o needs a value"},
        {{"song.mid", "-o", ""}, "-o needs a value"},
        {{"song.mid", "--chords", "top", "--chords", "bottom"}, "--chords given twice"},
        {{"song.mid", "--voice1", "1:1", "--voice1", "1:1"}, "--voice1 given twice"},
        {{"song.mid", "--voice1", "1"},
         "--voice1 takes TRACK:CHANNEL, or several joined by commas (channel 1 to 16, or 0 for every channel but "
         "drums), not \"1\""},
        {{"song.mid", "--voice2", "1:17"},
         "--voice2 takes TRACK:CHANNEL, or several joined by commas (channel 1 to 16, or 0 for every channel but "
         "drums), or none, not \"1:17\""},
        {{"song.mid", "--shift1", "11"}, "--shift1 takes a whole number of octaves from -10 to 10, or auto, not \"11\""},
        {{"song.mid", "--shift2", "up"}, "--shift2 takes a whole number of octaves from -10 to 10, or auto, not \"up\""},
        {{"song.mid", "--chords", "middle"}, "--chords takes top, bottom or first, not \"middle\""},
        {{"song.mid", "--from", "-1"}, "--from takes seconds from 0 to 1000000 (up to six decimals), not \"-1\""},
        {{"song.mid", "--to", "1.2345678"},
         "--to takes seconds from 0 to 1000000 (up to six decimals), not \"1.2345678\""},
        {{"song.mid", "--from", "5", "--to", "5"}, "--to must be later than --from"},
        {{"song.mid", "--from", "30", "--to", "10"}, "--to must be later than --from"},
        {{"song.mid", "--from", "1000000.5"},
         "--from takes seconds from 0 to 1000000 (up to six decimals), not \"1000000.5\""},
        {{"song.mid", "--fit", "pic"},
         "--fit takes a chip (" + chips::chip_names() + ") or a number of table bytes from 2, not \"pic\""},
        {{"song.mid", "-o", "."}, "-o . is a folder: give the arranged file's name, such as ./song-duet.mid"},
        {{"song.mid", "--fit", "pic99"},
         "--fit takes a chip (" + chips::chip_names() + ") or a number of table bytes from 2, not \"pic99\""},
        {{"song.mid", "--fit", "1"},
         "--fit takes a chip (" + chips::chip_names() + ") or a number of table bytes from 2, not \"1\""},
        {{"song.mid", "--voice1", "7:1"},
         "--voice1 7:1: track 7 holds no notes on channel 1 (the report lists the tracks and channels that do)"},
        {{"song.mid", "--voice2", "2:1"},
         "--voice2 2:1: track 2 holds no notes on channel 1 (the report lists the tracks and channels that do)"},
        {{"song.mid", "-o", "song.mid"}, "-o song.mid is the input file; the arranged file needs a name of its own"},
        {{"song", "-o", "./song.mid"}, "-o ./song.mid is the input file; the arranged file needs a name of its own"},
    };
    for (const auto &c : cases) {
        RESULT r = run_arrange(dir, c.first);
        std::string args;
        // The joined arguments just label a failure; an empty one, as after -o, adds a lone space.
        for (const std::string &a : c.first)
            args += a + " ";
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        // The comparison is exact, so a second message or a missing line end after the usage fails
        // too.
        EXPECT_EQ(r.err, "picduet-arrange: " + c.second + "\n" + arrange::USAGE + "\n") << args;
    }
    // Two of the cases name the input as the output, so the song must still hold its first bytes
    // after all the runs.
    EXPECT_EQ(file_bytes(dir + "/song.mid"), fixtures::valid_files()[1].file);
    RESULT help = run_arrange(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // Help goes to stdout and must begin with the usage; more text may follow it.
    EXPECT_EQ(help.out.substr(0, std::string(arrange::USAGE).size()), arrange::USAGE);
}

TEST(Arrange, OutputIsWholeOrNotThere)
{
    std::string dir = temp_dir();
    // Kept in memory to prove below that arranging leaves the input as it was.
    Bytes song = fixtures::valid_files()[1].file;
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", song));
    // A folder that does not exist: one line, status 1, and no file, whole or partial.
    RESULT r = run_arrange(dir, {"song.mid", "-o", "nowhere/out.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-arrange: can't write nowhere/out.mid: no such folder\n");
    // An existing MIDI file is replaced whole; the default extension is added.
    ASSERT_TRUE(smf::write_file(dir + "/out.mid", fixtures::valid_files()[0].file));
    r = run_arrange(dir, {"song", "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Bytes written = file_bytes(dir + "/out.mid");
    // A header chunk takes 14 bytes and the head of a track chunk 8, so more than 22 bytes means
    // the track has content. It is an ASSERT because the next line takes the first 14 bytes and
    // needs them to be there.
    ASSERT_GT(written.size(), 22u);
    // The arranged file is format 0 with one track and 96 ticks per quarter note.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 14), smf::header(0, 1, 96));
    EXPECT_EQ(file_bytes(dir + "/song.mid"), song);
    r = run_arrange(dir, {"missing.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "picduet-arrange: can't open missing.mid: no such file\n");
    // The argument "folder" becomes folder.mid through the default extension, so the folder needs
    // that name to be found.
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder.mid"));
    r = run_arrange(dir, {"folder"});
    EXPECT_EQ(r.status, 1);
#ifdef _WIN32
    // Windows does not open a folder as a file at all.
    EXPECT_EQ(r.out, "picduet-arrange: can't open folder.mid\n");
#else
    // Here the system can open a folder for reading, so the program is able to say what is wrong
    // with the name.
    EXPECT_EQ(r.out, "picduet-arrange: folder.mid is a folder, not a MIDI file\n");
#endif
}

TEST(Arrange, ManPageHasNoWarnings)
{
    REQUIRE_TOOL("man", "man-db");
    // With -l man formats this very file rather than an installed page, and --warnings sends the
    // formatter's complaints to stderr, which the test wants empty.
    RESULT r = run_program({"man", "--warnings", "-l", SOURCE_DIR "/man/picduet-arrange.1"}, temp_dir(), "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("picduet-arrange"), std::string::npos);
    // It describes every option of the usage.
    static const std::regex option(R"(\[(--?[a-z0-9]+))");
    // The regex iterator keeps iterators into the string it walks, so the usage must live in a
    // named string for as long as the loop runs.
    std::string usage = arrange::USAGE;
    // The first group is the option without its bracket, so "[--fit" gives "--fit". The seven
    // spaces are the page's indent: a mention in the middle of a sentence does not count as a
    // description.
    for (auto m = std::sregex_iterator(usage.begin(), usage.end(), option); m != std::sregex_iterator(); ++m)
        EXPECT_NE(r.out.find("       " + (*m)[1].str()), std::string::npos) << (*m)[1].str() << "\n" << r.out;
}
