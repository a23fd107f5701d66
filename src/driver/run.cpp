// picduet: one conversion run, from the banner to the exit status.
// Owns the buffers, both files and the dialogue, and calls the readers and writers in order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "driver.h"
#include "listing.h"
#include "midi.h"
#include "notes.h"
#include "values.h"

void allocate_buffers()
{
    ibuffer = static_cast<HPSTR>(std::malloc(IBUFFER));
    if (!ibuffer)
        fail("Out of memory\n");
    obuffer1 = static_cast<HPSTR>(std::malloc(OBUFFER));
    if (!obuffer1)
        fail("Out of memory\n");
    obuffer2 = static_cast<HPSTR>(std::malloc(OBUFFER));
    if (!obuffer2)
        fail("Out of memory\n");
}

void release_buffers()
{
    std::free(ibuffer);
    std::free(obuffer1);
    std::free(obuffer2);
    ibuffer = obuffer1 = obuffer2 = nullptr;
}

// Reads a file name reply; false when it is empty. A name that would not fit its
// buffer with its extension is refused, so that no cut name reaches the file system.
static bool ask_file_name(char *name, const char *extension)
{
    std::size_t length = read_reply(name, NAME_SIZE, nullptr);
    if (name[0] == 0)
        return false;
    if (length >= NAME_SIZE ||
        (needs_extension(name) && length + std::strlen(extension) >= NAME_SIZE))
        fail("File name too long (%u characters at most)\n", static_cast<unsigned>(NAME_SIZE - 1));
    add_extension(name, extension);
    return true;
}

bool load_input()
{
    std::printf("Input MIDI filename (DOS 8.3 format) ? ");
    if (!ask_file_name(ifile, ".mid"))
        return false;
    std::FILE *f = std::fopen(ifile, "rb");
    if (!f)
        fail("Can't open file %s\n", ifile);
    // The bytes are stored in file order and the size is tested against IBUFFER, as if each
    // byte were stored and counted in turn: a file of IBUFFER bytes or more fills the buffer
    // and is refused, one of 262143 bytes loads. One read does it without a call per byte.
    ilength = static_cast<DWORD>(std::fread(ibuffer, 1, IBUFFER, f));
    // A read error must not pass for the end of the file: the tune would come out cut short.
    bool read_error = std::ferror(f) != 0;
    if (ilength >= IBUFFER || read_error)
        std::fclose(f);  // the run ends here: nothing of the file is needed any more
    if (ilength >= IBUFFER)
        fail("Input buffer overflow\n");
    if (read_error)
        fail("Can't read file %s\n", ifile);
    if (std::fclose(f) != 0)
        fail("Can't close file %s\n", ifile);
    return true;
}

// One mapping question; an empty reply keeps the default, any other keeps its low 8 bits.
static BYTE ask_number(BYTE default_value)
{
    char buf[REPLY_SIZE];
    NUMSCAN scan{};
    read_reply(buf, sizeof buf, &scan);
    if (buf[0] == 0)
        return default_value;
    return static_cast<BYTE>(num_value(scan) & 0xFF);
}

void mapping_dialogue()
{
    if (Format == 0) {
        Track1 = 0;
        std::printf("MIDI channel to map to PIC channel #1 (1 to 16) ? ");
        Channel1 = ask_number(1);
        Track2 = 0;
        std::printf("MIDI channel to map to PIC channel #2 (1 to 16) ? ");
        Channel2 = ask_number(2);
    } else if (Format == 1 || Format == 2) {
        bool one = Format == 1;
        int last = signed16(static_cast<WORD>(NumTracks - 1));
        std::printf("MIDI track to map to PIC channel #1 (0 to %d) ? ", last);
        Track1 = ask_number(one ? 1 : 0);
        std::printf("MIDI channel to map to PIC channel #1 (1 to 16, or 0 for all) ? ");
        Channel1 = ask_number(one ? 0 : 1);
        std::printf("MIDI track to map to PIC channel #2 (0 to %d) ? ", last);
        Track2 = ask_number(one ? 2 : 0);
        std::printf("MIDI channel to map to PIC channel #2 (1 to 16, or 0 for all) ? ");
        Channel2 = ask_number(one ? 0 : 2);
    }
    // Any other format asks nothing: both PIC channels take every channel of track 0.
}

void track_pass(DWORD first)
{
    HPSTR s = ibuffer + first;
    HPSTR end = data_end();
    Track = 0;
    make_empty(obuffer1);
    make_empty(obuffer2);
    while (s < end) {
        HPSTR d1 = obuffer1;
        HPSTR d2 = obuffer2;
        do_track(s, d1, d2);
        close_list(d1, obuffer1);
        close_list(d2, obuffer2);
        Track++;
    }
}

void report_tempo()
{
    std::printf("\nTempo = %ld\n\n", static_cast<long>(Tempo));
}

// True when the file exists, is a regular file (a device or a pipe is never read here) and
// begins with a MIDI file's MThd.
static bool holds_midi(const char *name)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec))
        return false;
    std::FILE *f = std::fopen(name, "rb");
    if (!f)
        return false;
    char start[4];
    bool midi = std::fread(start, 1, sizeof start, f) == sizeof start && std::memcmp(start, "MThd", 4) == 0;
    std::fclose(f);
    return midi;
}

bool open_output()
{
    std::printf("Output assembler filename (DOS 8.3 format) ? ");
    if (!ask_file_name(ofile, ".asm"))
        return false;
    // Creating the listing would empty the MIDI file if both names were one file, however
    // spelled: another path, a link. Nothing is created or truncated then.
    std::error_code ec;
    if (std::filesystem::equivalent(ifile, ofile, ec) && !ec)
        fail("Output file %s is the input file\n", ofile);
    // An answer typed by habit (song.mid) would empty another MIDI file: a file that holds
    // one is kept. Any other existing file is written over: the reply names the listing's file.
    if (holds_midi(ofile))
        fail("Output file %s is a MIDI file\n", ofile);
    // Binary mode: the writer puts CR LF line ends on disk itself, on every platform.
    ListingFile = std::fopen(ofile, "wb");
    if (!ListingFile)
        fail("Can't open file %s\n", ofile);
    return true;
}

void write_listing()
{
    write_header();
    merge();
    write_end();
}

// The run may be one of many in a process (a test, a page): it starts from the program-start
// values, and whichever way it ends it closes what it opened and frees its buffers, which
// to the user is the same as leaving both to the end of the program.
int conversion_run()
{
    std::FILE *replies = Replies;  // the caller's choice, kept over the start values
    start_values();
    Replies = replies;
    int status = 0;
    try {
        std::printf("MIDI file to PIC 2-channel converter\n\n");
        allocate_buffers();
        if (load_input()) {
            DWORD first = header_step();
            mapping_dialogue();
            std::printf("\n");
            track_pass(first);
            report_tempo();
            if (open_output())
                write_listing();
        }
    } catch (const RUN_END &end) {
        // A run that ends inside the listing keeps every line written before the end.
        keep_listing();
        if (ListingFile)
            std::fclose(ListingFile);
        ListingFile = nullptr;
        status = end.status;
    }
    release_buffers();
    return status;
}
