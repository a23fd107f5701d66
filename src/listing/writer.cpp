// picduet: the PIC assembler listing: comment header, one dt line per note change, end marker.
// Line ends reach the file as CR LF on every platform; every write and the close are checked.
#include <cstdio>
#include <cstring>

#include "run_end.h"
#include "listing.h"
#include "values.h"

static constexpr char HEX[] = "0123456789abcdef";

// The delay field is 16 characters in both forms, so the event bytes stand in one column;
// the event field of every note the merge passes is 16 at most ("h'xx'\t; 1:C#6\r\n").
constexpr std::size_t FIELD = 16;

// The listing's text is gathered here and handed to the stream a large piece at a time, as
// a stream's own buffer would, but without a library call for every field of every line.
// A failed hand-over is a failed write; what was handed over before it stays in the file.
// A field is copied whole, 16 characters, even when shorter: the slack behind the piece
// takes what lies beyond the field's length, and it is never handed over.
constexpr std::size_t PIECE = 65536;
static char Pending[PIECE + FIELD];
static std::size_t PendingLength = 0;

static void hand_over()
{
    std::size_t n = PendingLength;
    PendingLength = 0;
    if (n && std::fwrite(Pending, 1, n, ListingFile) != n)
        fail("Can't write file %s\n", ofile);
}

void keep_listing()
{
    std::size_t n = PendingLength;
    PendingLength = 0;
    if (ListingFile && n)
        std::fwrite(Pending, 1, n, ListingFile);  // the run is ending already: nothing more to report
}

static void put(const char *text, std::size_t length)
{
    if (PendingLength + length > PIECE)
        hand_over();
    std::memcpy(Pending + PendingLength, text, length);
    PendingLength += length;
}

// Writes text as one write, each line feed as CR LF, as a DOS text file has it.
static void put_text(const char *text)
{
    char line[2 * (NAME_SIZE + 16)];  // the song name line, every line feed with its CR
    std::size_t n = 0;
    for (; *text; text++) {
        if (*text == '\n')
            line[n++] = '\r';
        line[n++] = *text;
    }
    put(line, n);
}

static constexpr char *put_number(char *p, unsigned value)
{
    char digits[10] = {};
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
static constexpr char *put_hex(char *p, BYTE value)
{
    *p++ = 'h';
    *p++ = '\'';
    *p++ = HEX[value >> 4];
    *p++ = HEX[value & 0x0F];
    *p++ = '\'';
    return p;
}

// An event field and its length; room for any octave a caller might pass ("2:C#255").
struct FIELD_TEXT {
    char text[32];
    BYTE length;
};

// The delay field of the one-byte form, for each value of the first delay byte; the
// two-byte form is the same field with the second byte in its last six characters.
struct DELAY_FIELD {
    char text[FIELD];
};

static constexpr DELAY_FIELD delay_field(BYTE first)
{
    DELAY_FIELD f{};
    char *p = f.text;
    *p++ = '\t';
    *p++ = 'd';
    *p++ = 't';
    *p++ = ' ';
    p = put_hex(p, first);
    *p++ = ',';
    while (p < f.text + FIELD)
        *p++ = ' ';
    return f;
}

// The event field: the note code or the rest code, then the comment naming channel and note.
static constexpr FIELD_TEXT event_field(BYTE channel, bool start, BYTE octave, BYTE key)
{
    FIELD_TEXT f{};
    char *p = f.text;
    BYTE code = start ? note_code(channel, octave, key) : REST_CODE;
    p = put_hex(p, code);
    *p++ = '\t';
    *p++ = ';';
    *p++ = ' ';
    *p++ = static_cast<char>('1' + channel);
    *p++ = ':';
    if (start) {
        for (const char *name = KEY_NAMES[key]; *name;)
            *p++ = *name++;
        p = put_number(p, octave);
    } else {
        *p++ = '-';
    }
    *p++ = '\r';
    *p++ = '\n';
    f.length = static_cast<BYTE>(p - f.text);
    return f;
}

// Every field the merge can ask for, made when the program is compiled: the 256 delay
// fields, the "h'xx'," of every second delay byte, and the event fields of both PIC
// channels: a note start for each of the WINDOW_NOTES notes (octaves 3 to 6), then the
// two rests.
struct LISTING_FIELDS {
    DELAY_FIELD delay[256];
    char second[256][6];
    char event[2 * WINDOW_NOTES + 2][FIELD];
    BYTE event_length[2 * WINDOW_NOTES + 2];
};

static constexpr void set_event_field(LISTING_FIELDS &t, unsigned index, const FIELD_TEXT &f)
{
    for (std::size_t i = 0; i < FIELD; i++)
        t.event[index][i] = f.text[i];
    t.event_length[index] = f.length;
}

static constexpr LISTING_FIELDS listing_fields()
{
    LISTING_FIELDS t{};
    for (unsigned b = 0; b < 256; b++) {
        t.delay[b] = delay_field(static_cast<BYTE>(b));
        put_hex(t.second[b], static_cast<BYTE>(b));
        t.second[b][5] = ',';
    }
    for (unsigned channel = 0; channel < 2; channel++) {
        for (unsigned note = 0; note < WINDOW_NOTES; note++)
            set_event_field(t, channel * WINDOW_NOTES + note,
                            event_field(static_cast<BYTE>(channel), true, static_cast<BYTE>(LOW_OCTAVE + note / KEYS),
                                        static_cast<BYTE>(note % KEYS)));
        set_event_field(t, 2 * WINDOW_NOTES + channel, event_field(static_cast<BYTE>(channel), false, 0, 0));
    }
    return t;
}
static constexpr LISTING_FIELDS Fields = listing_fields();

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
    // The merge passes octaves 3 to 6 and keys 0 to 11, which the table holds; any other
    // start is formatted here.
    if (channel >= 2 || (start && (octave - LOW_OCTAVE > HIGH_OCTAVE - LOW_OCTAVE || key >= KEYS))) {
        put(Fields.delay[delay[0]].text, FIELD);
        if (ndelay == 2)
            std::memcpy(Pending + PendingLength - 6, Fields.second[delay[1]], 6);
        FIELD_TEXT other = event_field(channel, start, octave, key);
        put(other.text, other.length);
        return;
    }
    constexpr int NOTES = WINDOW_NOTES;  // int: the index is then reckoned in fewer instructions
    unsigned index = start ? channel * NOTES + (octave - LOW_OCTAVE) * KEYS + key : 2 * NOTES + channel;
    std::size_t length = Fields.event_length[index];

    // The line goes in as two pieces, as two writes would, each tested against the end of
    // the piece in turn; away from that end one test covers both.
    std::size_t n = PendingLength;
    if (n + 2 * FIELD > PIECE) {
        if (n + FIELD > PIECE) {
            hand_over();
            n = 0;
        }
        if (n + FIELD + length > PIECE) {
            std::memcpy(Pending + n, Fields.delay[delay[0]].text, FIELD);
            if (ndelay == 2)
                std::memcpy(Pending + n + 10, Fields.second[delay[1]], 6);
            PendingLength = n + FIELD;
            hand_over();
            std::memcpy(Pending, Fields.event[index], FIELD);
            PendingLength = length;
            return;
        }
    }
    char *p = Pending + n;
    std::memcpy(p, Fields.delay[delay[0]].text, FIELD);
    if (ndelay == 2)
        std::memcpy(p + 10, Fields.second[delay[1]], 6);
    std::memcpy(p + FIELD, Fields.event[index], FIELD);
    PendingLength = n + FIELD + length;
}

void write_end()
{
    put_text("\n\tdt h'ff',h'ff'\n");
    hand_over();
    std::FILE *f = ListingFile;
    ListingFile = nullptr;
    if (std::fclose(f) != 0)
        fail("Can't close file %s\n", ofile);
}
