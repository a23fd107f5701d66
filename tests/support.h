// Helpers shared by picduet's tests: loading fixtures into exact-size buffers, running the
// track pass in process, reading note record lists back, and running the real binaries.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver.h"
#include "listing.h"
#include "midi.h"
#include "notes.h"
#include "process.h"
#include "smf.h"
#include "values.h"

using smf::Bytes;

struct RECORD {
    DWORD tick;
    BYTE status;
    BYTE note;
    bool operator==(const RECORD &o) const
    {
        return tick == o.tick && status == o.status && note == o.note;
    }
};

inline std::ostream &operator<<(std::ostream &os, const RECORD &r)
{
    return os << "{" << r.tick << "," << int(r.status) << "," << int(r.note) << "}";
}

// Owns the buffers of one in-process run; the file sits in an allocation of exactly its
// own length, so that AddressSanitizer catches any read past the loaded data.
struct LoadedFile {
    std::unique_ptr<BYTE[]> file;
    std::unique_ptr<BYTE[]> list1{new BYTE[OBUFFER]};
    std::unique_ptr<BYTE[]> list2{new BYTE[OBUFFER]};

    explicit LoadedFile(const Bytes &bytes)
    {
        start_values();
        file.reset(new BYTE[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), file.get());
        ibuffer = file.get();
        ilength = static_cast<DWORD>(bytes.size());
        obuffer1 = list1.get();
        obuffer2 = list2.get();
    }
    ~LoadedFile()
    {
        ibuffer = obuffer1 = obuffer2 = nullptr;
    }
};

// Runs fn and returns the status it ended the run with, or -1 when it returned normally.
template <typename F> int ends_with(F fn)
{
    try {
        fn();
    } catch (const RUN_END &end) {
        keep_listing();  // as the run does: a listing cut short keeps its lines
        return end.status;
    }
    return -1;
}

inline std::vector<RECORD> records(const BYTE *list)
{
    std::vector<RECORD> out;
    for (const BYTE *p = list; !(read_tick(p) & 0x80000000); p += RECORD_SIZE)
        out.push_back({read_tick(p), p[4], p[5]});
    return out;
}

// A record list in the converter's own layout, terminated.
inline void fill_list(BYTE *list, const std::vector<RECORD> &recs)
{
    HPSTR d = list;
    for (const RECORD &r : recs)
        append_record(d, list, r.tick, r.status, r.note);
    make_empty(d);
}

inline Bytes file_bytes(const std::string &path)
{
    Bytes out;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    int c;
    while ((c = std::getc(f)) != EOF)
        out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return out;
}

inline std::string file_text(const std::string &path)
{
    Bytes b = file_bytes(path);
    return std::string(b.begin(), b.end());
}

inline bool exists(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// A new, empty file opened for update in binary mode, in a folder of its own: what the
// in-process tests read replies from or write a listing to. (std::tmpfile of the older
// Windows C runtime wants the root folder of the drive.)
inline std::FILE *scratch_file(const std::string &contents = "")
{
    std::FILE *f = std::fopen((temp_dir() + "/scratch").c_str(), "w+b");
    if (f && !contents.empty())
        std::fwrite(contents.data(), 1, contents.size(), f);
    if (f)
        std::rewind(f);
    return f;
}

// A track name made to end the listing's comment line and write assembler source of its own
// (a table line, an include of a file outside the folder) and to drive the terminal, with CR,
// LF, ESC, DEL, and a NUL with another table line behind it. HOSTILE_NAME_SHOWN is the name as
// picduet shows it: up to the NUL, every control byte a '?'.
const std::string HOSTILE_NAME = "evil\n\tdt h'00', h'3c'\n\tinclude \"../private.txt\"\r\n;\x1b]0;pwned\x07\x7f" +
                                 std::string(1, '\0') + "\n\tdt h'11'\n";
const std::string HOSTILE_NAME_SHOWN = "evil??dt h'00', h'3c'??include \"../private.txt\"??;?]0;pwned??";

// Standard output as the tests compare it, with LF line ends. The Windows C runtime writes
// console text with CR LF line ends, so there each CR LF reads as LF and a lone LF fails.
inline std::string console_text(const std::string &printed)
{
#ifdef _WIN32
    std::string text;
    for (std::size_t i = 0; i < printed.size(); i++) {
        if (printed[i] == '\r' && i + 1 < printed.size() && printed[i + 1] == '\n')
            i++;
        else if (printed[i] == '\n')
            ADD_FAILURE() << "a line end without CR at byte " << i << " of the console text";
        text += printed[i];
    }
    return text;
#else
    return printed;
#endif
}

// The guide's pages: the README, then the pages of docs/ in name order, each named by its
// path in the source tree ("README.md", "docs/picduet.md").
inline std::vector<std::string> guide_pages()
{
    std::vector<std::string> pages;
    for (const auto &entry : std::filesystem::directory_iterator(SOURCE_DIR "/docs"))
        if (entry.path().extension() == ".md")
            pages.push_back("docs/" + entry.path().filename().string());
    std::sort(pages.begin(), pages.end());
    pages.insert(pages.begin(), "README.md");
    return pages;
}

// The text between <!-- tag --> and <!-- /tag --> in the guide, without the code fences: in
// the page named, or in whichever page of the guide holds it. A tag that is not there, or that
// is there twice, fails the test that asks for it, so that no test reads a block that moved.
inline std::string doc_block(const std::string &tag, bool fenced = true, const std::string &page = "")
{
    const std::string fence = fenced ? "```\n" : "";
    const std::string open = "<!-- " + tag + " -->\n" + fence, close = fence + "<!-- /" + tag + " -->";
    std::vector<std::string> where, blocks;
    for (const std::string &name : page.empty() ? guide_pages() : std::vector<std::string>{page}) {
        std::string text = file_text(SOURCE_DIR "/" + name);
        for (std::size_t start = text.find(open); start != std::string::npos; start = text.find(open, start + 1)) {
            std::size_t end = text.find(close, start + open.size());
            if (end == std::string::npos)
                break;
            where.push_back(name);
            blocks.push_back(text.substr(start + open.size(), end - start - open.size()));
        }
    }
    if (blocks.size() != 1) {
        std::string pages;
        for (const std::string &name : where)
            pages += " " + name;
        ADD_FAILURE() << "want one <!-- " << tag << " --> block" << (fenced ? " with its code fence" : "")
                      << " in " << (page.empty() ? "the README or docs/" : page) << ", found " << blocks.size()
                      << (pages.empty() ? "" : ":" + pages);
        return "(no " + tag + " block)";
    }
    return blocks[0];
}

// Runs the real converter in dir with the given text on standard input ("" ends it at once,
// nullptr gives no standard input at all); captures standard output and the exit status.
inline int run_picduet(const std::string &dir, const char *replies, std::string &out)
{
    RESULT r = run_program(built(PICDUET_BIN), dir, replies);
    out = console_text(r.out);
    EXPECT_EQ(r.err, "") << "nothing may go to standard error";
    return r.status;
}

// A seeded two-voice tune, format 1: a named conductor track, then a busy voice on MIDI
// channel 1 and a sparser one on channel 2, with notes inside and outside the octave window.
inline Bytes two_voice_tune(unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes t1, t2;
    for (int i = 0; i < 250; i++) {
        int n = 30 + rng() % 60;
        smf::note_on(t1, rng() % 250, 0, n);
        smf::note_off(t1, rng() % 350, 0, n);
        smf::note_on(t2, rng() % 80, 1, n);
        smf::note_off(t2, 1 + rng() % 900, 1, n);
    }
    Bytes meta;
    smf::name(meta, 0, "Busy");
    return smf::cat({smf::header(1, 3, 96), smf::track(meta), smf::track(t1), smf::track(t2)});
}

// A test whose outside tool is missing fails: `make test` installs every tool the suite uses.
// Only a run that chose to go without them (PICDUET_SKIP_MISSING=1) skips such a test. On
// Windows nothing installs them (Debian's packages of these tools are Linux programs), so
// there a missing tool skips the test for that reason; one installed by hand is used.
#ifdef _WIN32
#define REQUIRE_TOOL(tool, package)                                                        \
    do {                                                                                   \
        if (!have_tool(tool))                                                              \
            GTEST_SKIP() << tool " is not installed: on Windows no package list installs " \
                            "it (the Debian package " package " is for Linux)";           \
    } while (0)
#else
#define REQUIRE_TOOL(tool, package)                                                        \
    do {                                                                                   \
        if (!have_tool(tool)) {                                                            \
            if (std::getenv("PICDUET_SKIP_MISSING"))                                       \
                GTEST_SKIP() << tool " is not installed (Debian package " package ")";     \
            FAIL() << tool " is not installed (Debian package " package "): `make test` "  \
                      "installs it, or set PICDUET_SKIP_MISSING=1 to skip this test";      \
        }                                                                                  \
    } while (0)
#endif
