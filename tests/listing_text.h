// Listings in picduet's own form, written from (delay, channel, note) lines, for the player's
// tests: the delay bytes, note codes and names are the table format's own.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "table_format.h"

// After `delay` steps, a note on `channel` (1 or 2), or a rest (note -1) of that channel; a
// rest of channel 0 names none, so it silences both.
struct LINE {
    unsigned delay;
    int channel;
    int note;
};

inline std::string listing_text(const std::vector<LINE> &lines)
{
    std::string out = "; a tune of the tests\r\n\r\n";
    char buf[96];
    for (const LINE &l : lines) {
        std::uint8_t delay[2];
        if (encode_delay(l.delay, delay) == 1)
            std::snprintf(buf, sizeof buf, "\tdt h'%02x',      ", delay[0]);
        else
            std::snprintf(buf, sizeof buf, "\tdt h'%02x',h'%02x',", delay[0], delay[1]);
        out += buf;
        if (l.note < 0 && l.channel == 0) {
            std::snprintf(buf, sizeof buf, "h'%02x'\r\n", REST_CODE);
        } else if (l.note < 0) {
            std::snprintf(buf, sizeof buf, "h'%02x'\t; %d:-\r\n", REST_CODE, l.channel);
        } else {
            unsigned octave = static_cast<unsigned>(l.note) / KEYS, key = static_cast<unsigned>(l.note) % KEYS;
            std::snprintf(buf, sizeof buf, "h'%02x'\t; %d:%s%u\r\n", note_code(l.channel == 2, octave, key), l.channel,
                          KEY_NAMES[key], octave);
        }
        out += buf;
    }
    return out + "\r\n\tdt h'ff',h'ff'\r\n";
}
