// picduet: definitions of the program-wide values and their start values.
// Tests and the fuzz target run many conversions in one process, so the start is a procedure.
#include "values.h"

#include <cstring>

char ifile[NAME_SIZE];
char ofile[NAME_SIZE];

HPSTR ibuffer = nullptr;
HPSTR obuffer1 = nullptr;
HPSTR obuffer2 = nullptr;
DWORD ilength = 0;

WORD Format = 0;
WORD NumTracks = 0;
WORD Division = 0;

WORD Track1 = 0;
WORD Track2 = 0;
BYTE Channel1 = 0;
BYTE Channel2 = 0;

WORD Track = 0;
DWORD Ticks = 0;
BOOL EOT = 0;
DWORD Tempo = 500000;
char SongName[NAME_SIZE];
char TrackName[NAME_SIZE];

BYTE event = 0;
BOOL Truncated = 0;

double Scale = 0.0;

FILE *Replies = stdin;
FILE *ListingFile = nullptr;

void start_values()
{
    std::memset(ifile, 0, sizeof ifile);
    std::memset(ofile, 0, sizeof ofile);
    ilength = 0;
    Format = NumTracks = Division = 0;
    Track1 = Track2 = 0;
    Channel1 = Channel2 = 0;
    Track = 0;
    Ticks = 0;
    EOT = 0;
    Tempo = 500000;
    SongName[0] = 0;
    TrackName[0] = 0;
    event = 0;
    Truncated = 0;
    Scale = 0.0;
    Replies = stdin;
    ListingFile = nullptr;
}
