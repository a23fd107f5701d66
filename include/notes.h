// picduet: the note record lists and the two-channel merge.
// The lists are filled during the track pass and read once, front to back, by the merge.
#pragma once

#include "types.h"

void make_empty(HPSTR list);
void append_record(HPSTR &d, HPSTR list, DWORD tick, BYTE status, BYTE note);
void close_list(HPSTR d, HPSTR list);
DWORD read_tick(const BYTE *p);

void merge();
