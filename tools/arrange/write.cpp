// picduet-arrange: writes the arranged file: format 0, one track, 96 ticks per quarter note
// at 768000 us per quarter note, so that one tick is one 8 ms step; voice 1 on MIDI
// channel 1 and voice 2 on channel 2, where picduet's empty replies look for them.
#include "arrange.h"

namespace arrange {

namespace {

void var_len(std::string &b, std::uint64_t v)
{
    char groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<char>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1)
        b += static_cast<char>(groups[--n] | 0x80);
    b += groups[0];
}

void be(std::string &b, std::uint32_t v, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        b += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

std::string midi_bytes(const std::vector<STEP_EVENT> &events, const std::string &name)
{
    std::string t;
    if (!name.empty()) {
        t += std::string("\0\xFF\x03", 3);
        var_len(t, name.size());
        t += name;
    }
    t += std::string("\0\xFF\x51\x03", 4);
    be(t, OUT_TEMPO, 3);
    std::uint64_t last = 0;
    for (const STEP_EVENT &e : events) {
        var_len(t, e.step - last);
        last = e.step;
        t += static_cast<char>((e.start ? 0x90 : 0x80) | e.voice);
        t += static_cast<char>(e.pitch);
        // A start keeps its velocity when it is a data byte that sounds; else it sounds at 100.
        int velocity = e.velocity & 0x7F;
        t += static_cast<char>(e.start ? (velocity ? velocity : 100) : 64);
    }
    t += std::string("\0\xFF\x2F\x00", 4);

    std::string file = "MThd";
    be(file, 6, 4);
    be(file, 0, 2);
    be(file, 1, 2);
    be(file, OUT_DIVISION, 2);
    file += "MTrk";
    be(file, static_cast<std::uint32_t>(t.size()), 4);
    return file + t;
}

}  // namespace arrange
