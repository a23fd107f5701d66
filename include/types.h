// picduet: the plain types, sizes and records shared by every part of the converter.
// Numbers read from the MIDI file are unsigned; a cursor is a plain byte pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table_format.h"

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::uint16_t BOOL;
typedef BYTE *HPSTR;          // byte cursor into the input buffer or a note record list

typedef DWORD CKID;
typedef DWORD CKSIZE;
typedef DWORD FOURCC;

// The header chunk, taken from the start of the loaded file into host order.
struct HCK {
    CKID ckID;
    CKSIZE ckSize;
    WORD Format;
    WORD NumTracks;
    WORD Division;
};

constexpr DWORD IBUFFER = 262144;     // input buffer: the whole MIDI file
// OBUFFER, the size of a note record list, and the facts of the table: table_format.h.

constexpr DWORD ID_MTHD = 0x4D546864;  // "MThd"
constexpr DWORD ID_MTRK = 0x4D54726B;  // "MTrk"

constexpr std::size_t NAME_SIZE = 256;   // ifile, ofile, SongName, TrackName
constexpr std::size_t REPLY_SIZE = 16;   // buf, for numeric replies

// Keeps a procedure with a hot loop a procedure of its own. Inlined into the run, the loop
// shares the registers with everything else there, and its values go to memory and back on
// every turn. (GCC and Clang; elsewhere it is a plain procedure, as written.)
#if defined(__GNUC__)
#define OUT_OF_LINE __attribute__((noinline))
#else
#define OUT_OF_LINE
#endif
