// picduet-player's .hex without gpasm: each program image built into it, with a store placed
// at tune, is byte for byte the file gpasm writes of the firmware with that tune, for every
// chip and store kind: stores of every size up to the chip's last byte, in a RETLW word a byte
// or two bytes a word as the chip keeps them, the store tests' tunes, the generated songs.
// The writer against gpasm's layout on memories of other shapes, the images against the
// chips' word counts, and the player with no gpasm on PATH.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "chips.h"
#include "duets.h"
#include "player.h"
#include "store.h"
#include "store_tunes.h"
#include "support.h"
#include "table.h"
#include "tunes.h"

namespace fs = std::filesystem;

namespace {

const char *kind_name(store::KIND kind)
{
    return kind == store::COMPACT ? "compact" : "raw";
}

// Where two texts first differ, line by line, for a message shorter than the files.
std::string first_difference(const std::string &a, const std::string &b)
{
    std::istringstream x(a), y(b);
    std::string p, q;
    for (int line = 1;; line++) {
        bool more_x = static_cast<bool>(std::getline(x, p)), more_y = static_cast<bool>(std::getline(y, q));
        if (!more_x && !more_y)
            return a == b ? "" : "the line ends differ";
        if (p != q || more_x != more_y)
            return "line " + std::to_string(line) + ": gpasm's \"" + (more_x ? p : "(none)") + "\", ours \"" +
                   (more_y ? q : "(none)") + "\"";
    }
}

const chips::CHIP &chip_of(const player::IMAGE &image)
{
    const chips::CHIP *chip = chips::find_chip(image.chip);
    EXPECT_NE(chip, nullptr) << image.chip;
    return chip ? *chip : chips::CHIPS[0];
}

// gpasm on the firmware, in a folder of the firmware's files: the image's own command line.
struct GPASM {
    std::string dir;
    explicit GPASM() : dir(temp_dir())
    {
        for (const auto &f : fs::directory_iterator(SOURCE_DIR "/firmware"))
            fs::copy_file(f.path(), dir + "/" + f.path().filename().string());
    }
    // The .hex gpasm writes of the image's firmware with the store as tune.inc, or "" with a
    // failure added.
    std::string hex(const player::IMAGE &image, const store::STORE &s) const
    {
        std::string tune = player::tune_source(chip_of(image), s);
        EXPECT_TRUE(smf::write_file(dir + "/tune.inc", Bytes(tune.begin(), tune.end())));
        std::vector<std::string> argv = {"gpasm"};
        std::istringstream defines(image.defines);
        for (std::string d; defines >> d;)
            argv.push_back(d);
        argv.insert(argv.end(), {"-o", "t.hex", image.source});
        fs::remove(dir + "/t.hex");
        RESULT r = run_program(argv, dir, nullptr);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r.status == 0 ? file_text(dir + "/t.hex") : "";
    }
};

// The bytes a store may take on the image's chip: everything from tune to the last word.
std::size_t room(const player::IMAGE &image)
{
    const chips::CHIP &chip = chip_of(image);
    return (chip.words - image.tune / 2) * chip.bytes_per_word;
}

// The store's .hex from the image, against gpasm's of the firmware with the same tune.
void same_as_gpasm(const GPASM &gpasm, const player::IMAGE &image, const store::STORE &s, const std::string &what)
{
    std::string ours, error;
    ASSERT_TRUE(player::build_hex(chip_of(image), s, ours, error)) << what << ": " << error;
    std::string theirs = gpasm.hex(image, s);
    ASSERT_FALSE(theirs.empty()) << what;
    EXPECT_TRUE(ours == theirs) << what << " (" << s.bytes.size() << " bytes): " << first_difference(theirs, ours);
}

// The store of the image's kind for the events, from their table (raw where no compact one
// can be made).
store::STORE store_for(const player::IMAGE &image, const std::vector<table::EVENT> &events)
{
    return store::choose(store::table_bytes(events), events, chip_of(image),
                         image.kind == store::RAW ? store::ONLY_RAW : store::ONLY_COMPACT);
}

// A listing's events, as the player reads them.
std::vector<table::EVENT> events_of(const std::string &listing)
{
    table::TABLE table;
    std::string error;
    EXPECT_TRUE(table::read_table(listing, table, error)) << error;
    return table.events;
}

// picduet's listing of a MIDI file, with empty replies.
std::string convert(const std::string &dir, const std::string &name, const Bytes &midi)
{
    EXPECT_TRUE(smf::write_file(dir + "/" + name + ".mid", midi));
    std::string out, replies = name + "\n\n\n\n\n" + name + "\n";
    EXPECT_EQ(run_picduet(dir, replies.c_str(), out), 0) << out;
    return file_text(dir + "/" + name + ".asm");
}

}  // namespace

// An image as a test's parameter, named by its chip and store.
struct IMAGE_OF {
    const player::IMAGE *image;
};

void PrintTo(const IMAGE_OF &p, std::ostream *os)
{
    *os << p.image->chip << " " << kind_name(p.image->kind);
}

std::vector<IMAGE_OF> every_image()
{
    std::vector<IMAGE_OF> out;
    for (int i = 0; i < player::IMAGE_COUNT; i++)
        out.push_back({player::IMAGES[i]});
    return out;
}

class Image : public ::testing::TestWithParam<IMAGE_OF> {};

TEST_P(Image, IsGpasmsFileForTablesOfEverySizeUpToTheLastWord)
{
    REQUIRE_TOOL("gpasm", "gputils");
    // A record holds 16 bytes, eight words, so every size within the first and the last 40
    // store bytes meets each place the store can end in a record, at both ends of the memory:
    // five times over at a byte a word, twice at two bytes a word, with an odd count and an
    // even one; sizes spread between them cross the 256-word pages and, on the 16F648A, the
    // 2K one. The bytes are any: the image does not read them.
    const player::IMAGE &image = *GetParam().image;
    const std::size_t most = room(image);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 40; n++)
        sizes.push_back(n);
    for (std::size_t k = 1; k < 24; k++)
        sizes.push_back(40 + (most - 80) * k / 24);
    for (std::size_t n = most - 40; n <= most; n++)
        sizes.push_back(n);
    GPASM gpasm;
    std::mt19937 rng(static_cast<unsigned>(most));
    for (std::size_t n : sizes) {
        store::STORE s;
        s.kind = image.kind;
        for (std::size_t i = 0; i < n; i++)
            s.bytes.push_back(static_cast<std::uint8_t>(i == 0 ? static_cast<unsigned>(image.kind) : rng() % 256));
        same_as_gpasm(gpasm, image, s, std::to_string(n) + " bytes");
    }
    // A byte more than the chip holds, a word more, is refused, not written past its memory.
    store::STORE over;
    over.kind = image.kind;
    over.bytes.assign(most + 1, 0);
    std::string hex, error;
    EXPECT_FALSE(player::build_hex(chip_of(image), over, hex, error));
    EXPECT_EQ(error, std::string("the ") + kind_name(image.kind) + " store of " +
                         std::to_string(chip_of(image).words - image.tune / 2 + 1) + " words does not fit the " +
                         image.chip + " behind its player");
}

TEST_P(Image, IsGpasmsFileForTheStoreTestsTunes)
{
    REQUIRE_TOOL("gpasm", "gputils");
    // The tunes that stress the store's encoder, in the image's store, as far as they fit.
    const player::IMAGE &image = *GetParam().image;
    std::vector<std::pair<std::string, std::vector<store_tunes::LINE>>> tunes = {
        {"no events", {}},
        {"one note", {{0, 1, 60}}},
        {"the longest durations", {{16383, 1, 50}, {16383, 1, 51}, {0, 2, 52}, {16383, 2, -1}}},
        {"doubling", store_tunes::doubling()},
        {"the largest table", store_tunes::largest()},
    };
    for (unsigned seed = 1; seed <= 40; seed++)
        tunes.push_back({"seed " + std::to_string(seed), store_tunes::generated(seed, 10 + 6 * static_cast<int>(seed))});
    GPASM gpasm;
    int fitted = 0;
    for (const auto &t : tunes) {
        store::STORE s = store_for(image, store_tunes::table_of(t.second));
        if (s.kind != image.kind || s.bytes.size() > room(image))
            continue;
        fitted++;
        same_as_gpasm(gpasm, image, s, t.first);
    }
    EXPECT_GE(fitted, 8) << "the tunes that fit the chip";
}

TEST_P(Image, IsGpasmsFileForTheGeneratedSongs)
{
    REQUIRE_TOOL("gpasm", "gputils");
    // The songs of the player's and the store's measurements, and its test tunes, as picduet
    // converts them.
    const player::IMAGE &image = *GetParam().image;
    GPASM gpasm;
    std::string dir = temp_dir();
    struct SONG {
        const char *name;
        Bytes midi;
    } songs[] = {
        {"demo", file_bytes(SOURCE_DIR "/examples/demo.mid")},
        {"scale", tunes::scale()},
        {"busy", tunes::busy(7, 170)},
        {"pop", duets::song(duets::POP, 96)},
        {"ballad", duets::song(duets::BALLAD, 96)},
        {"reel", duets::song(duets::REEL, 96)},
        {"game", duets::song(duets::GAME, 96)},
    };
    int fitted = 0;
    for (const SONG &song : songs) {
        store::STORE s = store_for(image, events_of(convert(dir, song.name, song.midi)));
        if (s.kind != image.kind || s.bytes.size() > room(image))
            continue;
        fitted++;
        same_as_gpasm(gpasm, image, s, song.name);
    }
    EXPECT_GE(fitted, 2) << "the songs that fit the chip";
}

INSTANTIATE_TEST_SUITE_P(Images, Image, ::testing::ValuesIn(every_image()),
                         [](const ::testing::TestParamInfo<IMAGE_OF> &info) {
                             return std::string("pic") + info.param.image->chip + "_" + kind_name(info.param.image->kind);
                         });

TEST(Hex, TheBuildHoldsAnImageForEveryChipAndStore)
{
    // Each chip's image for each store, of its firmware, with tune where the chips' table
    // counts the words that picduet-player and picduet-arrange plan with.
    int images = 0;
    for (int i = 0; i < chips::CHIP_COUNT; i++)
        for (store::KIND kind : {store::RAW, store::COMPACT}) {
            const chips::CHIP &chip = chips::CHIPS[i];
            const player::IMAGE *image = player::find_image(chip, kind);
            ASSERT_NE(image, nullptr) << chip.name << " " << kind_name(kind);
            images++;
            store::STORE empty;
            empty.kind = kind;
            EXPECT_EQ(image->tune / 2, chips::words_needed(chip, empty)) << chip.name << " " << kind_name(kind);
            EXPECT_EQ(image->tune % 2, 0u);
            EXPECT_STREQ(image->source, chip.firmware);
        }
    EXPECT_EQ(images, player::IMAGE_COUNT) << "no image that no chip uses";
}

TEST(Hex, TheBuildRefusesADecoderOfAnotherFormatThanTheEncoders)
{
    // The firmware's decoders read the compact store's tags from store_format.inc, which the
    // image's build holds to store.h: the same firmware with one tag moved fails, naming it;
    // as it stands it builds.
    REQUIRE_TOOL("gpasm", "gputils");
    struct CASE {
        const char *from, *to;
        bool builds;
    } cases[] = {
        {"", "", true},
        {"LONG_TAG\tequ\t0x0D", "LONG_TAG\tequ\t0x0C", false},
        {"LONG_TABLE\tequ\t15", "LONG_TABLE\tequ\t16", false},
        {"; store::END,", "; store::NO_SUCH,", false},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(std::string(c.to));
        std::string dir = temp_dir();
        std::filesystem::create_directory(dir + "/firmware");
        for (const auto &f : std::filesystem::directory_iterator(SOURCE_DIR "/firmware"))
            std::filesystem::copy_file(f.path(), dir + "/firmware/" + f.path().filename().string());
        std::string format = file_text(dir + "/firmware/store_format.inc");
        if (*c.from) {
            std::size_t at = format.find(c.from);
            ASSERT_NE(at, std::string::npos);
            format.replace(at, std::string(c.from).size(), c.to);
            ASSERT_TRUE(smf::write_file(dir + "/firmware/store_format.inc", Bytes(format.begin(), format.end())));
        }
        RESULT r = run_program({CMAKE_BIN, "-DGPASM=gpasm", "-DFIRMWARE=" + dir + "/firmware", "-DWORK=" + dir + "/work",
                                "-DOUTPUT=" + dir + "/image.cpp", "-DNAME=image_test", "-DCHIP=16f628a", "-DKIND=compact",
                                "-DSOURCE=midrange.asm", "-DDEFINES=-DCHIP_16F628A -DSTORE_KIND=1",
                                "-DSTORE_H=" SOURCE_DIR "/tools/common/store.h", "-P",
                                SOURCE_DIR "/cmake/firmware_image.cmake"},
                               dir, nullptr);
        EXPECT_EQ(r.status == 0, c.builds) << r.out << r.err;
        if (!c.builds) {
            EXPECT_NE((r.out + r.err).find("store_format.inc"), std::string::npos) << r.out << r.err;
        }
    }
}

namespace {

// The blocks of an Intel HEX file's bytes: runs of consecutive addresses.
struct MEMORY {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<player::BLOCK> blocks;
};

MEMORY memory_of(const std::string &hex)
{
    std::map<unsigned long, std::uint8_t> at;
    unsigned long base = 0;
    std::istringstream in(hex);
    for (std::string line; std::getline(in, line);) {
        int count = std::stoi(line.substr(1, 2), nullptr, 16), type = std::stoi(line.substr(7, 2), nullptr, 16);
        unsigned long address = std::stoul(line.substr(3, 4), nullptr, 16);
        if (type == 4)
            base = std::stoul(line.substr(9, 4), nullptr, 16) << 16;
        for (int i = 0; type == 0 && i < count; i++)
            at[base + address + static_cast<unsigned long>(i)] =
                static_cast<std::uint8_t>(std::stoi(line.substr(9 + 2 * static_cast<std::size_t>(i), 2), nullptr, 16));
    }
    MEMORY m;
    std::vector<unsigned long> starts;
    unsigned long next = ~0ul;
    for (const auto &b : at) {
        if (b.first != next) {
            m.bytes.emplace_back();
            starts.push_back(b.first);
        }
        m.bytes.back().push_back(b.second);
        next = b.first + 1;
    }
    for (std::size_t i = 0; i < starts.size(); i++)
        m.blocks.push_back({starts[i], m.bytes[i].data(), m.bytes[i].size()});
    return m;
}

}  // namespace

TEST(Hex, WritesGpasmsLayoutForMemoryOfAnyShape)
{
    REQUIRE_TOOL("gpasm", "gputils");
    // gpasm's files of small programs that place their words where no player does: starts
    // off a record's boundary, gaps, single bytes, the data EEPROM and the configuration of a
    // PIC16; on a PIC18 of 128 KiB, a run across the 64 KiB boundary, data only above it and
    // a configuration byte at an odd address; and a program of nothing. The writer, given
    // the same bytes in reverse order, writes the same file.
    struct CASE {
        const char *name, *source;
    } cases[] = {
        {"pic16",
         "\tprocessor 16f628a\n\terrorlevel -220\n\torg 4\n\tdt 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n"
         "\torg 0x30\n\tdt 1\n\torg 0x33\n\tdt 2,3\n\torg 0x7ff\n\tdt 9\n\torg 0x2100\n\tde 1,2,3\n"
         "\torg 0x2007\n\tdw 0x3f18\n\tend\n"},
        {"pic18",
         "\tprocessor 18f8722\n\terrorlevel -220\n\torg 0xfff4\n\tdt 1,2,3,4,5,6,7,8,9,10\n\torg 0x1fff0\n"
         "\tdt 1,2\n\torg 0x300001\n\tdb 5\n\tend\n"},
        {"above", "\tprocessor 18f8722\n\torg 0x10004\n\tdt 1,2\n\tend\n"},
        {"nothing", "\tprocessor 16f628a\n\tend\n"},
    };
    std::string dir = temp_dir();
    for (const CASE &c : cases) {
        const std::string name = c.name, source = c.source;
        ASSERT_TRUE(smf::write_file(dir + "/" + name + ".asm", Bytes(source.begin(), source.end())));
        RESULT r = run_program({"gpasm", "-o", name + ".hex", name + ".asm"}, dir, nullptr);
        ASSERT_EQ(r.status, 0) << name << ": " << r.out << r.err;
        std::string theirs = file_text(dir + "/" + name + ".hex");
        MEMORY m = memory_of(theirs);
        std::vector<player::BLOCK> reversed(m.blocks.rbegin(), m.blocks.rend());
        std::string ours = player::intel_hex(reversed);
        EXPECT_TRUE(ours == theirs) << name << ": " << first_difference(theirs, ours);
    }
}

TEST(Hex, ThePlayerNeedsNoGpasm)
{
    REQUIRE_TOOL("gpasm", "gputils");
    // picduet-player with a PATH of an empty folder: for the sample on every chip in both
    // stores, its .hex is gpasm's of the firmware with the store that picduet-player chose.
    std::string dir = temp_dir();
    std::string listing = convert(dir, "demo", file_bytes(SOURCE_DIR "/examples/demo.mid"));
    fs::create_directory(dir + "/empty-bin");
    const char *old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    GPASM gpasm;
    table::TABLE table;
    std::string error;
    ASSERT_TRUE(table::read_table(listing, table, error)) << error;
    std::vector<int> bytes;
    for (const table::OPERAND &o : table.operands)
        bytes.push_back(o.value);
    for (int i = 0; i < chips::CHIP_COUNT; i++)
        for (store::CHOICE choice : {store::ONLY_RAW, store::ONLY_COMPACT}) {
            const chips::CHIP &chip = chips::CHIPS[i];
            const char *kind = choice == store::ONLY_RAW ? "raw" : "compact";
            std::vector<std::string> argv = built(PLAYER_BIN);
            argv.insert(argv.end(), {"demo", "--chip", chip.name, "--store", kind, "-o", "demo.hex"});
#ifdef _WIN32
            _putenv_s("PATH", (dir + "/empty-bin").c_str());
#else
            setenv("PATH", (dir + "/empty-bin").c_str(), 1);
#endif
            RESULT r = run_program(argv, dir, "");
#ifdef _WIN32
            _putenv_s("PATH", saved.c_str());
#else
            setenv("PATH", saved.c_str(), 1);
#endif
            ASSERT_EQ(r.status, 0) << chip.name << " " << kind << ": " << r.out << r.err;
            store::STORE s = store::choose(bytes, table.events, chip, choice);
            const player::IMAGE *image = player::find_image(chip, s.kind);
            ASSERT_NE(image, nullptr);
            std::string theirs = gpasm.hex(*image, s), ours = file_text(dir + "/demo.hex");
            EXPECT_TRUE(ours == theirs) << chip.name << " " << kind << ": " << first_difference(theirs, ours);
        }
}
