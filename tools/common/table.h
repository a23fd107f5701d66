// The listing reader of picduet's companions: reads the dt table of a picduet listing and
// decodes it as the PIC player does: a delay of one or two bytes in 8 ms steps, then a note
// code or a rest. picduet-preview and picduet-player both read listings through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "table_format.h"

namespace table {

// One byte of the table and where its operand stands in the listing (from 1).
struct OPERAND {
    int value;
    int line;
    int column;
};

// One event of the table: a note start or a rest on one channel, after its delay.
struct EVENT {
    unsigned delay;      // 8 ms steps since the previous event
    unsigned long time;  // 8 ms steps since the start
    int channel;         // 1 or 2; 0: a rest that names no channel, silencing both
    int note;            // MIDI note number (octave * 12 + key), or -1 for a rest
    int line;            // listing line of the event byte
    int code;            // the event byte itself
};

struct TABLE {
    std::vector<OPERAND> operands;  // every dt operand, in order, end marker included
    std::vector<EVENT> events;
    unsigned long duration = 0;     // 8 ms steps up to the end marker
};

// Reads and decodes a listing's text. On a bad listing, returns false and sets error to
// one line naming the line and column, or to NOT_A_LISTING when the text holds no dt line.
extern const char NOT_A_LISTING[];
bool read_table(const std::string &text, TABLE &table, std::string &error);

// The largest listing file read: picduet's own are below 1 MB (two full lists of 10922 event
// lines of at most 31 bytes), so this leaves room for any hand-edited one and bounds the
// memory a file given by mistake can take.
const std::size_t MAX_LISTING = 8u << 20;

// Reads the listing file name and its table. False with error set to one line that names the
// file: no such file, a folder, too large, a MIDI or Intel HEX file, or read_table's message.
bool load_listing(const std::string &name, TABLE &table, std::string &error);

// "C5", "A#3": the listing's own note naming (note 60 is C5).
std::string note_name(int note);

// Equal-temperament pitch, A5 (note 69) at 440 Hz.
double note_frequency(int note);

}  // namespace table
