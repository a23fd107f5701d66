// picduet: the program-wide values of one conversion run.
// Each is a single variable that lives for the whole run; start_values() sets their start values.
#pragma once

#include <cstdio>

#include "types.h"

extern char ifile[NAME_SIZE];
extern char ofile[NAME_SIZE];

extern HPSTR ibuffer;    // the loaded file
extern HPSTR obuffer1;   // note record list of PIC channel #1
extern HPSTR obuffer2;   // note record list of PIC channel #2
extern DWORD ilength;    // bytes loaded into ibuffer

extern WORD Format;
extern WORD NumTracks;
extern WORD Division;

extern WORD Track1;
extern WORD Track2;
extern BYTE Channel1;    // 0 = every channel
extern BYTE Channel2;

extern WORD Track;       // number of the chunk being read, from 0
extern DWORD Ticks;
extern BOOL EOT;
extern DWORD Tempo;      // microseconds per quarter note
extern char SongName[NAME_SIZE];
extern char TrackName[NAME_SIZE];

extern BYTE event;       // status byte in force, kept across the whole pass (running status)
extern BOOL Truncated;   // the chunk being read met the end of the loaded data inside an event

extern double Scale;     // 2-millisecond units per tick

extern FILE *Replies;    // where console replies are read from: stdin
extern FILE *ListingFile;    // the open output file, or nullptr

// Puts every value above back to its program-start value (buffers and files are left alone).
void start_values();
