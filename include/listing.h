// picduet: tick scaling, delay encoding and the assembler listing.
// The merge hands every emitted record to these, in this order: scale, encode, write.
#pragma once

#include <cstdint>

#include "types.h"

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
