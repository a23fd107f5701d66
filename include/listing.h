// picduet: tick scaling, delay encoding and the assembler listing.
// The merge hands every emitted record to these, in this order: scale, encode, write.
#pragma once

#include <cstdint>

#include "types.h"

// A tempo and a division's scale for delays: 2-millisecond units per tick, and the same taken
// apart for exact products (scale = mantissa * 2^exponent, a 53-bit mantissa).
struct DELAY_SCALE {
    double scale;
    std::uint64_t mantissa;
    int exponent;
};

// The one rule of scaling a delay, pure: the scale of a tempo (us per quarter note) and a
// division (ticks per quarter note), and a delay of delta ticks at that scale in 2 ms units
// and in whole 8 ms steps, each cut on its own. More than MAX_DELAY steps is too long for the
// table. The converter calls them with its program-wide Tempo and Division (set_scale,
// scale_delay), picduet-arrange with the tempo and division of the file it reads.
DELAY_SCALE delay_scale(DWORD tempo, WORD division);
std::uint64_t delay_units(const DELAY_SCALE &scale, DWORD delta);
std::uint64_t delay_steps(const DELAY_SCALE &scale, DWORD delta);

// The converter's own: Scale from Tempo and Division, and a delay in steps at Scale, which
// ends the run with "Delta-time too long" beyond MAX_DELAY.
void set_scale();
DWORD scale_delay(DWORD delta);
// encode_delay, the delay bytes of a number of steps: table_format.h.

// The two ways of computing the scale and the 2 ms units of a delay; set_scale and
// scale_delay use the exact one where long double has no 64-bit significand.
double scale_long_double();
double scale_exact();
std::uint64_t units_long_double(DWORD delta);
std::uint64_t units_exact(DWORD delta);
// The 2 ms units of a delay as scale_delay computes them (exact products taken directly).
std::uint64_t scale_units(DWORD delta);

void write_header();
void write_event(const BYTE *delay, int ndelay, BYTE channel, bool start, BYTE octave, BYTE key);
void write_end();
// Hands the lines written so far to the file when the run ends inside the listing.
void keep_listing();
