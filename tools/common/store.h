// The tune store of picduet-player: the bytes the player firmware reads its tune from, from
// the label `tune` on, in the chip's words (chips::CHIP::bytes_per_word): one RETLW word a
// byte on the PIC16 chips, two bytes a word, low byte first, on the PIC18s, which read
// program memory a byte at a time with TBLRD. The encoder lives here, for picduet-player and
// picduet-arrange alike; the decoders are the firmware's, firmware/store16.inc for the PIC16
// players and firmware/store18.inc for the PIC18's, which follow this description token for
// token, under the same names (token_short ... token_end) and in the same order.
//
// Two stores. Both begin with a kind byte, and every offset in them counts bytes from `tune`
// (on the PIC16 chips as many words).
//
// The raw store (kind 0) is the listing's table as it stands:
//   tune+0      0
//   tune+1, 2   offset of the rest table (low byte, high byte)
//   tune+3 ...  every operand of the listing's dt lines, end marker included
//   then        the rest table: two bits an event (bit 0 silences channel #1, bit 1 channel
//               #2; 0 for a note), four events a byte, the first in the low bits
//
// The compact store (kind 1) holds each channel's part as a stream of its own, and plays the
// music that comes back by reference to where it was first stored. A channel's notes and its
// rhythm may also lie in two streams, so that each plays by reference on its own: a riff over
// new chords, a tune whose steps fall unevenly on the 8 ms grid.
//   tune+0      1
//   tune+1, 2   offset of channel #1's stream
//   tune+3, 4   offset of channel #2's stream
//   tune+5, 6   offset of channel #1's rhythm stream
//   tune+7, 8   offset of channel #2's rhythm stream
//   tune+9 ..14 the three short durations, in steps (low byte, high byte each)
//   tune+15 ... the long durations, up to 64, two bytes each
//   then        the streams, in this order
//
// A stream is a list of tokens. Each event token holds an event E of six bits and how long
// the channel waits after it, its duration D, before its next event:
//   E = 00      a rest: the channel falls silent
//   E = 10      a wait: nothing happens, only time passes
//   E = OOKKKK  a note, KKKK = key + 1 (1 for C to 12 for B), OO = octave - 3: the listing's
//               note code without its channel bit
// The tokens, by their first byte (bits 7 to 0):
//   short      DDEEEEEE                     event E, short duration number DD: 0 to 2, or
//                                           3 for the next duration of the channel's rhythm
//                                           stream
//   long       CCCC1101 DDEEEEEE            event E, long duration number 4 * CCCC + DD (0
//                                           to 63)
//   exact      HHHH1110 MMEEEEEE LLLLLLLL   event E, D = HHHH MM LLLLLLLL steps (0 to 16383)
//   reference  HHHH1111 LLLLLLLL NNNNNNNN   play the N tokens (2 to 255) stored at offset
//                                           HHHH LLLLLLLL (below 4096: the store's first
//                                           4096 words on the PIC16 chips, 2048 on a PIC18)
//   far        00100000 LLLLLLLL HHHHHHHH NNNNNNNN   the same, at offset HHHHHHHH LLLLLLLL
//                                           (only where the chip's decoder takes it: the
//                                           PIC18F2620's, whose 64 KiB it reaches whole)
//   end        00110000                     the end of the channel's part
// A rhythm stream holds waits (E = 10) alone, whose durations are the channel's durations
// number 3 in turn; its short durations are 0 to 2, and it has no end token.
// The tokens a reference plays may themselves be references. A reference pushes where to go
// on and how many tokens are left onto its stream's return stack; reading the last token of
// a reference pops its entry before that token acts, so a reference that is the last token
// of another takes its place on the stack. No reference ever needs more levels than the
// chip's decoder has.
//
// Playing: a channel's first event is at time 0; each of its events takes effect at its
// channel's time and moves that time on by its duration. Events of both channels at one time
// form a group, which the interrupt plays at the start of that step; of a channel's events
// at one time the last decides what it plays. The tune ends with the last event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table.h"

namespace chips {
struct CHIP;
}

namespace store {

enum KIND { RAW = 0, COMPACT = 1 };

// How many short and long durations a compact store holds, and where the long ones begin.
constexpr int SHORT_DURATIONS = 3;
constexpr int RHYTHM = 3;              // the short duration number that reads the rhythm stream
constexpr int LONG_DURATIONS = 64;
constexpr unsigned SHORT_TABLE = 9;
constexpr unsigned LONG_TABLE = 15;
constexpr unsigned NEAR_LIMIT = 4096;   // offsets a near reference reaches, in bytes
constexpr unsigned MAX_STORE = 65536;   // bytes a compact store may hold: its offsets, from
                                        // the header's to a far reference's, have 16 bits
// A duration holds 14 bits, as a delay does: a gap longer than the longest delay is made of
// waits.
constexpr unsigned MAX_DURATION = MAX_DELAY;
static_assert(MAX_DURATION == (1u << 14) - 1, "a duration's fourteen bits");
constexpr int MAX_COUNT = 255;          // tokens a reference plays

// Event codes of a stream: an event token's six bits E (EVENT_BITS of its byte).
constexpr int REST = 0x00;
constexpr int WAIT = 0x10;
constexpr int EVENT_BITS = 0x3F;
// The token tags, by a token's first byte: the low four bits (TAG_BITS) of a long, an exact
// and a near reference; the six event bits of a far reference and of the end (written as the
// whole byte, read as the firmware reads them, DD left out); any other first byte is a short
// event token. These names are the format's only spelling of them: the
// encoder and its decoder below, the tests' model of the firmware (tests/store_model.h) and
// the fuzz target use them, and the firmware's decoders take them from
// firmware/store_format.inc, which the build checks against this header.
constexpr int TAG_BITS = 0x0F;
constexpr int LONG_TAG = 0x0D;       // CCCC1101
constexpr int EXACT_TAG = 0x0E;      // HHHH1110
constexpr int REFERENCE_TAG = 0x0F;  // HHHH1111
constexpr int FAR_REF = 0x20;        // the whole first byte of a far reference
constexpr int END = 0x30;            // the whole end token
static_assert((FAR_REF & TAG_BITS) != LONG_TAG && (FAR_REF & TAG_BITS) != EXACT_TAG &&
                  (FAR_REF & TAG_BITS) != REFERENCE_TAG && (END & TAG_BITS) != LONG_TAG &&
                  (END & TAG_BITS) != EXACT_TAG && (END & TAG_BITS) != REFERENCE_TAG,
              "a far reference and the end are told from the tagged tokens by their low bits");
static_assert((FAR_REF & ~EVENT_BITS) == 0 && (END & ~EVENT_BITS) == 0 && FAR_REF != WAIT && END != WAIT,
              "a far reference and the end are the short event tokens whose event no note or wait has");
// Bytes of each token: a short event token 1, a long 2, an exact and a near reference 3, a
// far reference 4, the end 1.
constexpr unsigned LONG_SIZE = 2, EXACT_SIZE = 3, REFERENCE_SIZE = 3, FAR_SIZE = 4;

// What a chip's decoder takes and how long it takes, in instruction cycles counted in the
// firmware (each routine's comment counts its worst path). A group of events must be read
// before its step comes: the main program has at least main_cycles of every step.
struct DECODER {
    int depth;                 // levels of each stream's return stack
    bool far;                  // far references
    unsigned main_cycles;      // the main program's cycles in one step, at least
    unsigned group;            // a group: reading it and handing it over, without its channels
    unsigned channel;          // one channel's part of a group, without its tokens
    unsigned short_event;      // a short event token read and its rest added to the group
    unsigned long_event;       // the same for a long event token
    unsigned exact_event;      // and for an exact one
    unsigned note;             // more for a note than a rest (a wait costs no more than a rest)
    unsigned reference;        // a reference read and its entry pushed
    unsigned far_reference;    // a far reference, the same
    unsigned pop;              // the return stack's entry popped after a reference's last token
    unsigned rhythm;           // turning to the rhythm stream for a duration and back
    unsigned end;              // a channel's end token
};

// A store and what went into it.
struct STORE {
    KIND kind = RAW;
    std::vector<std::uint8_t> bytes;  // from tune on, in the order the decoder reads them
    unsigned references = 0;          // compact: reference tokens
    int depth = 0;                    // compact: the deepest return stack it needs
};

// The raw store of a table: its operands' bytes (end marker included) and its events.
STORE raw_store(const std::vector<int> &table_bytes, const std::vector<table::EVENT> &events);

// The compact store of the events for the decoder. False when it cannot hold them: a store
// larger than MAX_STORE. On a decoder without far references, music that would be played
// again from beyond NEAR_LIMIT is stored again instead.
bool compact_store(const std::vector<table::EVENT> &events, const DECODER &decoder, STORE &out);

// Which store the player writes: the compact one where it takes fewer words of program
// memory (its image's decoder included), unless one is asked for. The raw one whenever the
// compact one cannot be made.
enum CHOICE { AUTO, ONLY_RAW, ONLY_COMPACT };
STORE choose(const std::vector<int> &table_bytes, const std::vector<table::EVENT> &events,
             const chips::CHIP &chip, CHOICE choice);

// The table's bytes as picduet writes them (one-byte delays below 128 steps, two from 128),
// end marker included, for events that come from no listing.
std::vector<int> table_bytes(const std::vector<table::EVENT> &events);

// ---- what the firmware plays, as the encoder proves it -------------------------------------

// One channel's events as a stream holds them, in its order.
struct PLAYED {
    unsigned long time;  // steps
    int event;           // REST or a note's six bits; waits are not events
};

// Decodes a compact store as the firmware does: each channel's events, the deepest stack it
// needs and, for every group after the first, whether the decoder keeps up with it. False
// with error set on a store the firmware could not play.
struct DECODED {
    std::vector<PLAYED> channel[2];
    int depth = 0;
    unsigned long late_groups = 0;     // groups read slower than their delay allows
    unsigned long late_references = 0; // of them, those that read a reference or popped one
    unsigned long worst_cycles = 0;    // the slowest group's reading
    unsigned long worst_budget = 0;    // and the cycles its delay gave it
    double worst_share = 0;            // the largest share of its budget a group took
    std::vector<std::size_t> late[4];  // symbols of each stream (events #1, #2, rhythm #1, #2) read in late groups
    std::vector<unsigned long> cycles; // every group's reading, from the first
    std::vector<unsigned> events;      // and the events it holds (waits are none)
};
bool decode_compact(const std::vector<std::uint8_t> &bytes, const DECODER &decoder, DECODED &out,
                    std::string &error);

}  // namespace store
