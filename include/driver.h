// picduet: the conversion run, its stages and the console replies.
// Every failure goes through fail() (run_end.h), so that a harness can catch the end of the run.
#pragma once

#include <cstddef>

#include "run_end.h"
#include "types.h"

// One whole conversion, from the banner to the exit status. A harness may call it once per
// conversion: each call starts from the program-start values, reading replies from Replies.
int conversion_run();

// The stages of the run, in their order.
void allocate_buffers();
void release_buffers();
bool load_input();              // false when the input name reply is empty
void mapping_dialogue();
void track_pass(DWORD first);
void report_tempo();
bool open_output();             // false when the output name reply is empty
void write_listing();

// Console replies.
// State of the numeric conversion, fed one character at a time so that a reply of any
// length converts from its whole text.
struct NUMSCAN {
    BYTE phase;     // 0 leading white space, 1 after the sign, 2 in the digits, 3 done
    bool negative;
    DWORD value;
};
void num_feed(NUMSCAN &scan, int c);
DWORD num_value(const NUMSCAN &scan);
DWORD convert_number(const char *text);

// Reads one reply line from Replies: keeps what fits in buf (size bytes with the NUL),
// feeds every character to scan when given, and returns the length of the whole line.
std::size_t read_reply(char *buf, std::size_t size, NUMSCAN *scan);
bool needs_extension(const char *filename);
void add_extension(char *filename, const char *extension);

// Prints a 16-bit value as the console shows it: as a signed 16-bit number.
int signed16(WORD value);
