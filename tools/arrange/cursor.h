// picduet-arrange: the cursor over a MIDI file's bytes. It knows where the data ends, and
// every read goes through these helpers, which refuse to read past it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arrange {

struct CURSOR {
    const std::uint8_t *p;
    const std::uint8_t *end;
};

inline std::size_t left(const CURSOR &c)
{
    return static_cast<std::size_t>(c.end - c.p);
}

inline bool get_byte(CURSOR &c, std::uint8_t &b)
{
    if (c.p >= c.end)
        return false;
    b = *c.p++;
    return true;
}

// n bytes at the cursor: their start, and the cursor moved behind them.
inline bool get_bytes(CURSOR &c, std::uint64_t n, const std::uint8_t *&start)
{
    if (n > left(c))
        return false;
    start = c.p;
    c.p += n;
    return true;
}

// A big-endian number of n bytes (n at most 4).
inline bool get_number(CURSOR &c, int n, std::uint32_t &v)
{
    const std::uint8_t *b;
    if (!get_bytes(c, static_cast<std::uint64_t>(n), b))
        return false;
    v = 0;
    for (int i = 0; i < n; i++)
        v = (v << 7 << 1) | b[i];
    return true;
}

// A variable-length number; as in picduet, bits shifted beyond bit 31 are lost.
inline bool get_var_len(CURSOR &c, std::uint32_t &v)
{
    v = 0;
    std::uint8_t b;
    do {
        if (!get_byte(c, b))
            return false;
        v = (v << 7) + (b & 0x7Fu);
    } while (b & 0x80);
    return true;
}

}  // namespace arrange
