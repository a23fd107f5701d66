// A model of the player firmware's store decoder, written for the tests from the format as
// tools/common/store.h describes it, apart from the encoder's own decoder: it plays a store's
// bytes into each channel's events, and says where the store holds what the tests look for
// (the deepest nesting, references that cross a page of the read pointer, what lies at the
// end).
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "store.h"

namespace model {

// An event as a channel plays it: its time in steps and its six bits (0 a rest).
struct PLAY {
    unsigned long time;
    int event;
    bool operator==(const PLAY &o) const { return time == o.time && event == o.event; }
};

struct RESULT {
    std::vector<PLAY> channel[2];
    int depth = 0;                  // the deepest return stack any stream reached
    bool crosses_page = false;      // a reference plays tokens that run across a page: where the
                                    // read pointer's high byte changes (a 256-word page of a
                                    // PIC16's PCLATH, 256 bytes of a PIC18's TBLPTRH)
    bool references = false;
    unsigned long last_token = 0;   // the offset of the store's last token
    bool last_is_reference = false;
    std::string error;              // set when the store could not be played
};

struct STREAM {
    unsigned at;
    std::vector<std::pair<unsigned, int>> stack;  // where to go on, tokens left
};

inline unsigned u16(const std::vector<std::uint8_t> &b, unsigned at)
{
    return b.at(at) | b.at(at + 1) << 8;
}

// The token tags of store.h, read as the firmware reads a token's first byte.
inline bool is_reference(unsigned first)
{
    return (first & store::TAG_BITS) == store::REFERENCE_TAG;
}
inline bool is_far(unsigned first)
{
    return (first & store::EVENT_BITS) == store::FAR_REF;
}
inline bool is_end(unsigned first)
{
    return (first & store::EVENT_BITS) == store::END;
}

// The bytes of the token that begins with this byte.
inline unsigned token_size(unsigned first)
{
    unsigned tag = first & store::TAG_BITS;
    return tag == store::REFERENCE_TAG ? store::REFERENCE_SIZE
           : is_far(first)             ? store::FAR_SIZE
           : tag == store::LONG_TAG    ? store::LONG_SIZE
           : tag == store::EXACT_TAG   ? store::EXACT_SIZE
                                       : 1;
}

// Plays a compact store whose first byte the chip reads at address `base` (for the pages): its
// program word where the chip keeps a store byte a word, its byte address where it keeps two.
inline RESULT play(const std::vector<std::uint8_t> &b, unsigned base, int depth_limit)
{
    RESULT r;
    if (b.empty() || b[0] != 1) {
        r.error = "not a compact store";
        return r;
    }
    STREAM streams[4];
    for (int k = 0; k < 4; k++)
        streams[k].at = u16(b, 1 + 2 * static_cast<unsigned>(k));
    auto duration_of = [&](int number) -> unsigned {
        // 0 to 2 short at word 9; long ones from word 15, numbered from 4 on.
        return number < 3 ? u16(b, 9 + 2 * static_cast<unsigned>(number))
                          : u16(b, 15 + 2 * static_cast<unsigned>(number - 4));
    };
    // The stream's next event token, following references: its event, and its duration
    // (-1: the rhythm stream's). false at the end token.
    auto next = [&](STREAM &s, int &event, long &duration) -> bool {
        for (int guard = 0; guard < 100000; guard++) {
            unsigned at = s.at, first = b.at(at), size = token_size(first);
            bool reference = false;
            unsigned target = 0, count = 0;
            event = -1;
            duration = 0;
            if (is_reference(first)) {
                reference = true;
                target = (first >> 4) << 8 | b.at(at + 1);
                count = b.at(at + 2);
            } else if (is_far(first)) {
                reference = true;
                target = u16(b, at + 1);
                count = b.at(at + 3);
            } else if (is_end(first)) {
                return false;
            } else if ((first & store::TAG_BITS) == store::LONG_TAG) {
                unsigned second = b.at(at + 1);
                event = static_cast<int>(second & store::EVENT_BITS);
                duration = duration_of(4 + static_cast<int>((first >> 4) * 4 + (second >> 6)));
            } else if ((first & store::TAG_BITS) == store::EXACT_TAG) {
                unsigned second = b.at(at + 1);
                event = static_cast<int>(second & store::EVENT_BITS);
                duration = static_cast<long>((first >> 4) << 10 | (second >> 6) << 8 | b.at(at + 2));
            } else {
                event = static_cast<int>(first & store::EVENT_BITS);
                // -1 as a long: beside the unsigned durations it would turn into 2^32 - 1.
                duration = (first >> 6) == 3 ? -1L : static_cast<long>(duration_of(static_cast<int>(first >> 6)));
            }
            if (at + size > b.size())
                throw std::out_of_range("a token past the end of the store");
            s.at = at + size;
            if (!s.stack.empty() && --s.stack.back().second == 0) {
                s.at = s.stack.back().first;
                s.stack.pop_back();
            }
            if (!reference)
                return true;
            r.references = true;
            s.stack.push_back({s.at, static_cast<int>(count)});
            r.depth = std::max(r.depth, static_cast<int>(s.stack.size()));
            if (static_cast<int>(s.stack.size()) > depth_limit)
                throw std::out_of_range("the return stack overflows");
            // The tokens it plays, to the page of the last of them.
            unsigned end = target;
            for (unsigned n = 0; n < count; n++) {
                unsigned f = b.at(end);
                end += token_size(f);
            }
            if ((base + target) / 256 != (base + end - 1) / 256)
                r.crosses_page = true;
            s.at = target;
        }
        throw std::out_of_range("a stream of references without events");
    };
    try {
        for (int c = 0; c < 2; c++) {
            unsigned long time = 0;
            int event;
            long duration;
            while (next(streams[c], event, duration)) {
                if (duration < 0) {
                    int wait;
                    if (!next(streams[2 + c], wait, duration) || wait != store::WAIT || duration < 0)
                        throw std::out_of_range("a rhythm stream without its duration");
                }
                if (event != store::WAIT)
                    r.channel[c].push_back({time, event});
                time += static_cast<unsigned long>(duration);
            }
        }
    } catch (const std::out_of_range &e) {
        r.error = e.what();
        return r;
    }
    // The store's last token: walk the last stream that holds any, up to the end.
    unsigned starts[5];
    for (int k = 0; k < 4; k++)
        starts[k] = u16(b, 1 + 2 * static_cast<unsigned>(k));
    starts[4] = static_cast<unsigned>(b.size());
    for (int k = 3; k >= 0; k--) {
        if (starts[k] >= starts[k + 1])
            continue;
        unsigned at = starts[k], last = at;
        while (at < starts[k + 1]) {
            last = at;
            unsigned f = b[at];
            at += token_size(f);
        }
        r.last_token = last;
        r.last_is_reference = is_reference(b[last]) || is_far(b[last]);
        break;
    }
    return r;
}

}  // namespace model
