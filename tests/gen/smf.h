// Standard MIDI File byte builder for picduet's tests, sample and generators.
// Plain procedures that append the bytes of headers, chunks and events to a byte vector.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace smf {

using Bytes = std::vector<std::uint8_t>;

// Splits v into groups of seven bits, lowest first, then writes them highest first, with the top
// bit set on all but the last byte: 200 gives groups 0x48 and 1, written as 0x81 0x48.
inline void var_len(Bytes &b, std::uint32_t v)
{
    // Five groups of seven bits hold any 32-bit value.
    std::uint8_t groups[5];
    int n = 0;
    // The body runs once even for zero, which must still take one byte.
    do {
        groups[n++] = v & 0x7F;
        v >>= 7;
    } while (v);
    while (n > 1)
        b.push_back(groups[--n] | 0x80);
    b.push_back(groups[0]);
}

inline void be16(Bytes &b, std::uint16_t v)
{
    b.push_back(v >> 8);
    b.push_back(v & 0xFF);
}

inline void be32(Bytes &b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back((v >> shift) & 0xFF);
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division,
                    std::uint32_t size = 6)
{
    Bytes b = {'M', 'T', 'h', 'd'};
    be32(b, size);
    be16(b, format);
    be16(b, tracks);
    be16(b, division);
    // The size field takes size as given, but at least six bytes of data follow it and at most 64,
    // so a size outside 6 to 64 disagrees with the data.
    for (std::uint32_t i = 6; i < size && i < 64; i++)
        b.push_back(0);
    return b;
}

// Reads exactly four characters of id; the length counts data alone, not the eight bytes before
// it.
inline Bytes chunk(const char *id, const Bytes &data)
{
    Bytes b(id, id + 4);
    be32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Adds no end-of-track event, so events must already hold one, from end_of_track.
inline Bytes track(const Bytes &events)
{
    return chunk("MTrk", events);
}

// Events: each appends a delta time and the event. Channels are 0 to 15 as on the wire.
inline void note_on(Bytes &b, std::uint32_t delta, int ch, int note, int velocity = 100)
{
    var_len(b, delta);
    // A channel above 15 would spill into the event type in the high four bits.
    b.insert(b.end(), {std::uint8_t(0x90 | ch), std::uint8_t(note), std::uint8_t(velocity)});
}

inline void note_off(Bytes &b, std::uint32_t delta, int ch, int note, int velocity = 64)
{
    var_len(b, delta);
    b.insert(b.end(), {std::uint8_t(0x80 | ch), std::uint8_t(note), std::uint8_t(velocity)});
}

inline void meta(Bytes &b, std::uint32_t delta, int type, const Bytes &data)
{
    var_len(b, delta);
    b.push_back(0xFF);
    b.push_back(type);
    var_len(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
}

inline void name(Bytes &b, std::uint32_t delta, const std::string &text)
{
    meta(b, delta, 0x03, Bytes(text.begin(), text.end()));
}

inline void tempo(Bytes &b, std::uint32_t delta, std::uint32_t us)
{
    // Keeps the low 24 bits, high byte first: 500000 becomes 07 A1 20 in hex.
    meta(b, delta, 0x51, {std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)});
}

inline void end_of_track(Bytes &b, std::uint32_t delta = 0)
{
    meta(b, delta, 0x2F, {});
}

inline bool write_file(const std::string &path, const Bytes &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors in flushing buffered bytes.
    return std::fclose(f) == 0 && ok;
}

}  // namespace smf
