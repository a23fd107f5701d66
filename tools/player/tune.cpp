// tune.inc, the part of the firmware that is the tune: the store's bytes (store.h), one dt
// operand each, which the firmware reads from its label tune on.
#include <cstdio>

#include "player.h"

namespace player {

std::string tune_source(const store::STORE &s)
{
    std::string out = s.kind == store::RAW
                          ? "; The raw store: its header, the listing's table bytes, the rest channels.\n"
                          : "; The compact store: its header, its durations and its streams.\n";
    for (std::size_t i = 0; i < s.bytes.size(); i += 16) {
        std::string line = "\tdt\t";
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
