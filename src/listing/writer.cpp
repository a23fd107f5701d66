// picduet: the PIC assembler listing: comment header, one dt line per note change, end marker.
// Line ends reach the file as CR LF on every platform; every write and the close are checked.
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "listing.h"
#include "values.h"

static const char *const Notes[12] = {"C", "C#", "D", "D#", "E", "F",
                                      "F#", "G", "G#", "A", "A#", "B"};
static const char HEX[] = "0123456789abcdef";

// The listing's text is gathered here and handed to the stream a large piece at a time, as
// a stream's own buffer would, but without a library call for every field of every line.
// A failed hand-over is a failed write; what was handed over before it stays in the file.
static char Pending[65536];
static std::size_t PendingLength = 0;

static void hand_over()
{
    std::size_t n = PendingLength;
    PendingLength = 0;
    if (n && std::fwrite(Pending, 1, n, Listing) != n)
        fail("Can't write file %s\n", ofile);
}

void keep_listing()
{
    std::size_t n = PendingLength;
    PendingLength = 0;
    if (Listing && n)
        std::fwrite(Pending, 1, n, Listing);  // the run is ending already: nothing more to report
}

static void put(const char *text, std::size_t length)
{
    if (PendingLength + length > sizeof Pending)
        hand_over();
    std::memcpy(Pending + PendingLength, text, length);
    PendingLength += length;
}

// Writes text as one write, each line feed as CR LF, as a DOS text file has it.
static void put_text(const char *text)
{
    char line[2 * (NAME_SIZE + 16)];  // the song name line even if every byte is a line feed
    std::size_t n = 0;
    for (; *text; text++) {
        if (*text == '\n')
            line[n++] = '\r';
        line[n++] = *text;
    }
    put(line, n);
}

static char *put_number(char *p, unsigned value)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n)
        *p++ = digits[--n];
    return p;
}

// "h'xx'" with two lower-case hexadecimal digits.
static char *put_hex(char *p, BYTE value)
{
    *p++ = 'h';
    *p++ = '\'';
    *p++ = HEX[value >> 4];
    *p++ = HEX[value & 0x0F];
    *p++ = '\'';
    return p;
}

void write_header()
{
    PendingLength = 0;
    put_text("; ***************************************\n"
             "; ** MIDI file converted to 2 channels **\n"
             "; ***************************************\n\n");
    if (SongName[0] != 0) {
        char line[NAME_SIZE + 8];
        std::snprintf(line, sizeof line, "; \"%s\"\n\n", SongName);
        put_text(line);
    }
    char mapping[160];
    std::snprintf(mapping, sizeof mapping,
                  "; channel #1 <- MIDI track #%d channel #%d (0 = all)\n"
                  "; channel #2 <- MIDI track #%d channel #%d (0 = all)\n\n\n",
                  Track1, Channel1, Track2, Channel2);
    put_text(mapping);
}

void write_event(const BYTE *delay, int ndelay, BYTE channel, bool start, BYTE octave, BYTE key)
{
    // The delay field is 16 characters in both forms, so the event bytes stand in one column.
    char field[16];
    char *p = field;
    *p++ = '\t';
    *p++ = 'd';
    *p++ = 't';
    *p++ = ' ';
    p = put_hex(p, delay[0]);
    *p++ = ',';
    if (ndelay == 2) {
        p = put_hex(p, delay[1]);
        *p++ = ',';
    } else {
        std::memset(p, ' ', 6);
        p += 6;
    }
    put(field, sizeof field);

    char text[32];
    p = text;
    BYTE code = start ? static_cast<BYTE>((channel << 7) | ((octave - 3) << 4) | (key + 1)) : 0;
    p = put_hex(p, code);
    *p++ = '\t';
    *p++ = ';';
    *p++ = ' ';
    *p++ = static_cast<char>('1' + channel);
    *p++ = ':';
    if (start) {
        for (const char *name = Notes[key]; *name;)
            *p++ = *name++;
        p = put_number(p, octave);
    } else {
        *p++ = '-';
    }
    *p++ = '\r';
    *p++ = '\n';
    put(text, static_cast<std::size_t>(p - text));
}

void write_end()
{
    put_text("\n\tdt h'ff',h'ff'\n");
    hand_over();
    std::FILE *f = Listing;
    Listing = nullptr;
    if (std::fclose(f) != 0)
        fail("Can't close file %s\n", ofile);
}
