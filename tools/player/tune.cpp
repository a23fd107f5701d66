// tune.inc, the part of the firmware that is the tune: the store's bytes (store.h), which the
// firmware reads from its label tune on, in the chip's words: one dt operand a byte, a RETLW
// word each, or db operands, two bytes a word.
#include <cstdio>

#include "player.h"

namespace player {

std::string tune_source(const chips::CHIP &chip, const store::STORE &s)
{
    // Sixteen bytes a line: db fills a line of an odd count to a whole word, which only the
    // last line may be.
    const char *directive = chip.bytes_per_word == 1 ? "\tdt\t" : "\tdb\t";
    std::string out = s.kind == store::RAW
                          ? "; The raw store: its header, the listing's table bytes, the rest channels.\n"
                          : "; The compact store: its header, its durations and its streams.\n";
    for (std::size_t i = 0; i < s.bytes.size(); i += 16) {
        std::string line = directive;
        for (std::size_t j = i; j < s.bytes.size() && j < i + 16; j++) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%s0x%02x", j > i ? "," : "", s.bytes[j]);
            line += buf;
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace player
