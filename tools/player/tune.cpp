// tune.inc, the part of the firmware that is the tune: the listing's bytes as they stand in
// its dt lines, and the rest channels that only its comments tell.
#include <cstdio>

#include "player.h"
#include "text.h"

namespace player {

namespace {

std::string byte_operand(int value)
{
    return text::format("h'%02x'", value & 0xFF);
}

}  // namespace

int rest_bits(const table::EVENT &event)
{
    if (event.note >= 0)
        return 0;
    // A rest that names no channel silences both, as picduet-preview plays it.
    return event.channel == 1 ? 1 : event.channel == 2 ? 2 : 3;
}

std::string tune_source(const table::TABLE &table)
{
    std::string out = "; The tune: the listing's table bytes, one RETLW word each, as its dt lines hold them.\n"
                      "tune\n";
    // One dt line for each dt line of the listing, so that the two read side by side; a long
    // hand-edited line is cut into lines of 16 bytes.
    const std::vector<table::OPERAND> &ops = table.operands;
    for (std::size_t i = 0; i < ops.size();) {
        std::size_t j = i;
        std::string line = "\tdt\t";
        for (; j < ops.size() && j < i + 16 && ops[j].line == ops[i].line; j++)
            line += (j > i ? "," : "") + byte_operand(ops[j].value);
        out += line + "\t; line " + std::to_string(ops[i].line) + "\n";
        i = j;
    }

    out += "; The channels each rest silences, two bits an event (bit 0 channel #1, bit 1 channel\n"
           "; #2), four events a byte, the first in the low bits.\n"
           "rests\n";
    const std::vector<table::EVENT> &events = table.events;
    for (std::size_t i = 0; i < events.size(); i += 4 * 16) {
        std::string line = "\tdt\t";
        for (std::size_t b = i; b < events.size() && b < i + 4 * 16; b += 4) {
            int byte = 0;
            for (std::size_t k = 0; k < 4 && b + k < events.size(); k++)
                byte |= rest_bits(events[b + k]) << (2 * k);
            line += (b > i ? "," : "") + byte_operand(byte);
        }
        out += line + "\t; events " + std::to_string(i + 1) + " on\n";
    }
    return out;
}

}  // namespace player
