// picduet-arrange: the listing's size known before picduet runs, the cut that makes it fit a
// chip or a list, and silences longer than a delay bridged.
#include "arrange_support.h"
#include "duets.h"
#include "tunes.h"

TEST(Arrange, FitCutsAtANoteBoundaryToTheSizeGiven)
{
    std::string dir = temp_dir();
    LONG_TUNE t = long_tune(11);
    ASSERT_TRUE(smf::write_file(dir + "/long.mid", t.file));
    auto size_of = [&](const std::vector<std::string> &fit) {
        std::vector<std::string> args = {"long.mid", "-o", "fit.mid", "--voice1", "1:1", "--voice2", "2:3"};
        args.insert(args.end(), fit.begin(), fit.end());
        RESULT r = run_arrange(dir, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        table::TABLE table = convert(dir, "fit", "\n\n");
        EXPECT_NE(r.out.find("listing: " + std::to_string(table.operands.size()) + " table bytes, " +
                             std::to_string(table.events.size()) + " event lines"),
                  std::string::npos)
            << r.out;
        return std::make_pair(table, r.out);
    };
    auto whole = size_of({});
    unsigned long bytes = whole.first.operands.size();
    ASSERT_GT(bytes, 3000u);
    for (unsigned long limit : {bytes - 1, bytes / 2, 100ul}) {
        auto cut = size_of({"--fit", std::to_string(limit)});
        unsigned long got = cut.first.operands.size();
        EXPECT_LE(got, limit);
        EXPECT_GT(got + 12, limit) << "one note more (at most 12 bytes) would not have fitted";
        EXPECT_NE(cut.second.find(" left out)"), std::string::npos) << cut.second;
        // Whole notes only: every start has its stop.
        for (int c = 1; c <= 2; c++)
            for (const HEARD &h : heard(cut.first, c))
                EXPECT_GT(h.stop, h.start);
    }
    RESULT none = run_arrange(dir, {"long.mid", "-o", "none.mid", "--fit", "2"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "picduet-arrange: long.mid: not even the first note fits what --fit allows\n");
    EXPECT_FALSE(exists(dir + "/none.mid"));

    // A chip: the player's words with the store it writes must fit its program memory.
    const chips::CHIP *chip = chips::find_chip("16f628a");
    ASSERT_NE(chip, nullptr);
    auto on_chip = size_of({"--fit", "16F628A"});
    std::vector<int> table_bytes;
    for (const table::OPERAND &o : on_chip.first.operands)
        table_bytes.push_back(o.value);
    unsigned words = chips::words_needed(*chip, table_bytes, on_chip.first.events);
    EXPECT_LE(words, chip->words);
    EXPECT_GT(words + 16, chip->words);
    EXPECT_NE(on_chip.second.find(std::to_string(words) + " of the 2048 words of the 16f628a (cut to fit)"),
              std::string::npos)
        << on_chip.second;
}

TEST(Arrange, AVoiceNeverHoldsMoreNoteEventsThanAList)
{
    std::string dir = temp_dir();
    std::mt19937 rng(5);
    std::vector<PLAYED> busy;
    for (std::uint32_t i = 0; i < 6000; i++)
        busy.push_back({i * 10, 5, 40 + int(rng() % 40)});
    ASSERT_TRUE(smf::write_file(dir + "/busy.mid", smf::cat({smf::header(0, 1, 96),
                                                             bands::track_of("", {{1, 0, busy}})})));
    RESULT report = run_arrange(dir, {"busy.mid"});
    EXPECT_NE(report.out.find("voice 1: 12000 note events, more than the 10922 a list holds: picduet refuses the file"),
              std::string::npos)
        << report.out;
    RESULT r = run_arrange(dir, {"busy.mid", "-o", "duet.mid"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("voice 1: track 0 channel 1, 5461 notes, cut at "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(cut so that a list holds 10922 note events at most)"), std::string::npos) << r.out;
    table::TABLE table = convert(dir, "duet", "\n\n");
    EXPECT_EQ(heard(table, 1).size(), 5461u);
    EXPECT_EQ(table.events.size(), 10922u);
}

TEST(Arrange, SilencesLongerThanADelayStillConvert)
{
    // Division 1 at the slowest tempo: one tick is 16.78 s. Voice 1 rests for 30 ticks, then
    // holds a note for 20 ticks, before voice 2 has played; the tune starts 10 ticks in.
    std::string dir = temp_dir();
    std::vector<TEMPO> tempos = {{0, 16777215}};
    std::vector<PLAYED> one = {{10, 1, 60}, {41, 20, 62}, {62, 1, 64}}, two = {{70, 1, 50}};
    ASSERT_TRUE(smf::write_file(dir + "/slow.mid", smf::cat({smf::header(0, 1, 1),
                                                             bands::track_of("", {{1, 0, one}, {2, 0, two}}, tempos)})));
    RESULT r = run_arrange(dir, {"slow.mid", "-o", "duet.mid", "--voice1", "0:1", "--voice2", "0:2"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("silences bridged"), std::string::npos) << r.out;
    table::TABLE table = convert(dir, "duet", "\n\n");
    // The first note is more than a delay away from the start, so the tune starts with it.
    std::uint64_t origin = 10ull * 16777215;
    auto step = [&](std::uint32_t tick) { return (unsigned long)exact_step(tempos, 1, tick, origin); };
    std::vector<unsigned long> starts1, starts2;
    for (const table::EVENT &e : table.events) {
        EXPECT_LE(e.delay, 16383u);
        if (e.note >= 0)
            (e.channel == 1 ? starts1 : starts2).push_back(e.time);
    }
    // The held note is struck again at each bridge, with its own pitch.
    std::vector<unsigned long> want1 = {step(10), step(41)};
    for (unsigned long s = step(41) + 16383; s < step(61); s += 16383)
        want1.push_back(s);
    want1.push_back(step(62));
    EXPECT_EQ(starts1, want1);
    EXPECT_EQ(starts2, (std::vector<unsigned long>{step(70)}));
}

TEST(Arrange, TableSizeCountsOneOrTwoDelayBytes)
{
    // Delays of 127 steps take one byte, of 128 and 16383 steps two; each line adds its event
    // byte and the table ends with FF FF.
    std::vector<arrange::STEP_EVENT> events = {{127, 0, true, 60, 90, false},
                                          {255, 0, false, 60, 90, false},
                                          {16638, 1, true, 50, 90, false},
                                          {16638, 1, false, 50, 90, false}};
    arrange::TABLE_SIZE size = arrange::table_size(events);
    EXPECT_EQ(size.bytes, 2u + 2 + 3 + 3 + 2);
    EXPECT_EQ(size.records, 4u);
    EXPECT_EQ(size.voice_events[0], 2u);
    EXPECT_EQ(size.voice_events[1], 2u);
}

TEST(Arrange, TheReportSaysWhichChipsTheTuneFitsInThePlayersWords)
{
    // A song whose music comes back fits every chip in the compact store; a busy tune of
    // random notes fits the large chips only (8K words and more), and --fit cuts it for the
    // small ones. Each figure
    // of the report is what picduet-player takes for the arranged file's listing, or says it
    // needs, and the seconds that --fit keeps of it are the cut listing's; the cut tune fits
    // the chip exactly, as the player builds it.
    std::string dir = temp_dir();
    const duets::STYLE song = {"Song", 7, 72, "IVVVO", 8, 4};  // a verse three times over
    ASSERT_TRUE(smf::write_file(dir + "/song.mid", duets::song(song, 480)));
    ASSERT_TRUE(smf::write_file(dir + "/busy.mid", tunes::busy(9, 900)));
    std::vector<std::string> player = built(PLAYER_BIN);
    auto build = [&](const std::string &chip) {
        std::vector<std::string> argv = player;
        for (const std::string &arg : {std::string("out.asm"), std::string("--chip"), chip})
            argv.push_back(arg);
        return run_program(argv, dir, "");
    };
    for (const char *name : {"song", "busy"}) {
        SCOPED_TRACE(name);
        RESULT report = run_arrange(dir, {std::string(name) + ".mid"});
        ASSERT_EQ(report.status, 0);
        ASSERT_EQ(run_arrange(dir, {std::string(name) + ".mid", "-o", "arranged.mid"}).status, 0);
        std::string whole = arrange::seconds(convert(dir, "arranged", "\n\n").duration * STEP_US);
        for (int i = 0; i < chips::CHIP_COUNT; i++) {
            const chips::CHIP &chip = chips::CHIPS[i];
            convert(dir, "arranged", "\n\n");
            RESULT r = build(chip.name);
            std::smatch m;
            std::string used = r.out;
            if (std::regex_search(r.out, m, std::regex(std::string(chip.name) + ": ([0-9]+) of")) ||
                std::regex_search(r.out, m, std::regex("needs ([0-9]+) words")))
                used = m[1].str();
            std::string line = std::string(chip.name) + ": fits, " + used + " of " + std::to_string(chip.words) +
                               " words (compact store)\n";
            if (r.status != 0) {
                ASSERT_EQ(run_arrange(dir, {std::string(name) + ".mid", "-o", "cut.mid", "--fit", chip.name}).status, 0);
                std::string kept = arrange::seconds(convert(dir, "cut", "\n\n").duration * STEP_US);
                line = std::string(chip.name) + ": does not fit, " + used + " words of " + std::to_string(chip.words) +
                       " (compact store); --fit " + chip.name + " keeps " + kept + " of " + whole + " s\n";
            }
            EXPECT_NE(report.out.find("On the chips, the whole tune with the store picduet-player writes:\n"),
                      std::string::npos);
            EXPECT_NE(report.out.find("  " + line), std::string::npos) << report.out << r.out;
            EXPECT_EQ(r.status == 0, std::string(name) == "song" || chip.words >= 8192) << chip.name;
        }
    }
    // Cut to fit the 16F628A: the words of the line are the words the player takes, and fit.
    RESULT cut = run_arrange(dir, {"busy.mid", "-o", "arranged.mid", "--fit", "16f628a"});
    ASSERT_EQ(cut.status, 0) << cut.out;
    convert(dir, "arranged", "\n\n");
    RESULT r = build("16f628a");
    ASSERT_EQ(r.status, 0) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("16f628a: ([0-9]+) of 2048")));
    EXPECT_NE(cut.out.find("; " + m[1].str() + " of the 2048 words of the 16f628a (cut to fit)"), std::string::npos)
        << cut.out;
    EXPECT_GT(std::stoul(m[1].str()) + 16, 2048u) << "one note more would not have fitted";
}
