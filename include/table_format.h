// picduet: the facts of the two-voice note table, written once for the converter that makes
// it and the companions that arrange for it, read it, play it and store it: a list's capacity,
// the step and the longest delay, the octave window, the note code, the delay bytes, the names.
#pragma once

#include <cstdint>

// ---- The note record lists that collect each PIC channel's note events ----

constexpr std::uint32_t OBUFFER = 65536;       // one note record list, in bytes
constexpr std::uint32_t RECORD_SIZE = 6;       // tick (4, most significant first), status, note
constexpr std::uint32_t TERMINATOR_SIZE = 4;   // FF FF FF FF where the next tick would stand
// The records a list holds with its terminator behind the last: 10922.
constexpr std::uint32_t MAX_RECORDS = (OBUFFER - TERMINATOR_SIZE) / RECORD_SIZE;
// A tick with bit 31 set ends a list: the terminator's has it, and so has any tick from 2^31.
constexpr std::uint32_t LIST_END_BIT = 0x80000000u;

// ---- Time: a delay counts steps of 8 ms ----

// Ticks become 2 ms units (tempo / division / 2000 per tick), and four units make a step.
constexpr std::uint32_t UNIT_US = 2000;
constexpr std::uint32_t UNITS_PER_STEP = 4;
constexpr std::uint32_t STEP_US = UNIT_US * UNITS_PER_STEP;  // 8000
constexpr double STEP_SECONDS = STEP_US / 1e6;                 // 0.008, the nearest double
constexpr std::uint32_t STEPS_PER_SECOND = 1000000 / STEP_US;  // 125, exactly
static_assert(1000000 % STEP_US == 0, "a second is a whole number of steps");

// ---- The delay bytes ----

// A delay of fewer than 128 steps is one byte, 0 to 7F. A longer one is two: the low 7 bits
// with bit 7 set, then the next 7 bits. Two bytes of 7 bits hold 14 bits: 16383 steps at most,
// 131.064 s.
constexpr unsigned DELAY_BITS = 7;                       // bits of the delay in each byte
constexpr std::uint8_t DELAY_LOW = (1u << DELAY_BITS) - 1;  // 0x7F
constexpr std::uint8_t DELAY_MORE = 0x80;                // bit 7: a second byte follows
constexpr std::uint32_t MAX_DELAY = (1u << (2 * DELAY_BITS)) - 1;  // 16383 steps

// The bytes of a delay of at most MAX_DELAY steps; gives their count, 1 or 2.
inline int encode_delay(std::uint32_t steps, std::uint8_t delay[2])
{
    std::uint8_t hi = static_cast<std::uint8_t>(steps >> DELAY_BITS);
    std::uint8_t lo = static_cast<std::uint8_t>(steps & DELAY_LOW);
    if (hi == 0) {
        delay[0] = lo;
        return 1;
    }
    delay[0] = static_cast<std::uint8_t>(lo | DELAY_MORE);
    delay[1] = hi;
    return 2;
}

// The number of bytes the delay takes.
constexpr int delay_length(std::uint64_t steps)
{
    return steps >> DELAY_BITS ? 2 : 1;
}

// The steps of a two-byte delay; the second byte must not be above DELAY_LOW.
constexpr unsigned decode_delay(unsigned first, unsigned second)
{
    return (first & DELAY_LOW) | (second << DELAY_BITS);
}

// The end marker: the two-byte "delay" FF FF, which no delay can be (its second byte is above
// DELAY_LOW). The table ends there.
constexpr std::uint8_t END_MARK = 0xFF;
constexpr unsigned END_MARK_BYTES = 2;

// ---- The notes: octaves 3 to 6 ----

// A note byte n is octave n / 12, key n % 12 (note 60 is C5). The table holds the four
// octaves 3 to 6, notes 36 (C3) to 83 (B6); the merge drops every other note.
constexpr unsigned LOW_OCTAVE = 3;
constexpr unsigned HIGH_OCTAVE = 6;
constexpr unsigned KEYS = 12;
constexpr unsigned WINDOW_NOTES = (HIGH_OCTAVE - LOW_OCTAVE + 1) * KEYS;  // 48
constexpr int LOW_NOTE = static_cast<int>(LOW_OCTAVE * KEYS);                // 36
constexpr int HIGH_NOTE = LOW_NOTE + static_cast<int>(WINDOW_NOTES) - 1;     // 83

// ---- The event byte: a note code or the rest code ----

// A note code: bit 7 the PIC channel (0 for #1, 1 for #2), bits 4 to 6 the octave - 3
// (0 to 3), bits 0 to 3 the key + 1 (1 to 12). The rest code 0 stops a channel's note.
constexpr std::uint8_t REST_CODE = 0;
constexpr std::uint8_t CHANNEL_BIT = 0x80;
constexpr unsigned OCTAVE_SHIFT = 4;
constexpr unsigned OCTAVE_BITS = 0x07;  // after the shift
constexpr unsigned KEY_BITS = 0x0F;

// The note code of a key (0 to 11) in an octave of the window on PIC channel 0 or 1.
constexpr std::uint8_t note_code(unsigned channel, unsigned octave, unsigned key)
{
    return static_cast<std::uint8_t>((channel << 7) | ((octave - LOW_OCTAVE) << OCTAVE_SHIFT) | (key + 1));
}

// True for a byte that note_code makes for some channel, octave and key.
constexpr bool is_note_code(unsigned code)
{
    unsigned octave = (code >> OCTAVE_SHIFT) & OCTAVE_BITS;
    unsigned key = code & KEY_BITS;
    return octave <= HIGH_OCTAVE - LOW_OCTAVE && key >= 1 && key <= KEYS;
}

// The PIC channel (0 or 1) and the note byte of a note code.
constexpr unsigned code_channel(unsigned code)
{
    return (code & CHANNEL_BIT) ? 1 : 0;
}
constexpr int code_note(unsigned code)
{
    return static_cast<int>((((code >> OCTAVE_SHIFT) & OCTAVE_BITS) + LOW_OCTAVE) * KEYS + (code & KEY_BITS) - 1);
}

// The names of the keys, as the listing's comments and the companions write a note: key name,
// then octave ("C#5").
constexpr const char *KEY_NAMES[KEYS] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Each side of the table agrees with the other.
static_assert(MAX_RECORDS == 10922, "a list holds 10922 note events");
static_assert(MAX_DELAY == 16383 && MAX_DELAY * STEP_US == 131064000, "the longest delay");
static_assert(code_note(note_code(0, LOW_OCTAVE, 0)) == LOW_NOTE, "C3 round trip");
static_assert(code_note(note_code(1, HIGH_OCTAVE, KEYS - 1)) == HIGH_NOTE, "B6 round trip");
static_assert(code_channel(note_code(1, 4, 5)) == 1 && is_note_code(note_code(1, 4, 5)), "channel bit");
static_assert(!is_note_code(REST_CODE) && decode_delay(END_MARK, END_MARK) > MAX_DELAY, "reserved codes");
