// libFuzzer target for the tune store: each three input bytes make an event of a table (a
// delay, then a note of either channel or a rest of one channel or both); for every chip the
// compact store of the table, played by the tests' own model of the firmware's decoder,
// must give back each channel's events exactly, within the chip's stack, and the encoder's
// own reading must find no group late for a reference.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "chips.h"
#include "store.h"
#include "store_model.h"
#include "table.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<table::EVENT> events;
    unsigned long time = 0;
    for (std::size_t i = 0; i + 2 < size && events.size() < 3000; i += 3) {
        // Short delays mostly, the longest now and then.
        unsigned delay = data[i + 1] & 0x80 ? (data[i] | (data[i + 1] & 0x3F) << 8) : data[i] % 16;
        unsigned e = data[i + 2];
        time += delay;
        if (e < 2 * WINDOW_NOTES) {
            unsigned channel = e / WINDOW_NOTES, note = LOW_NOTE + e % WINDOW_NOTES;
            events.push_back({delay, time, static_cast<int>(channel + 1), static_cast<int>(note), 0,
                              note_code(channel, note / KEYS, note % KEYS)});
        } else {
            events.push_back({delay, time, static_cast<int>(e % 3), -1, 0, REST_CODE});
        }
    }
    for (int c = 0; c < chips::CHIP_COUNT; c++) {
        const chips::CHIP &chip = chips::CHIPS[c];
        store::STORE s;
        if (!store::compact_store(events, chip.decoder, s))
            continue;  // then the player takes the raw store
        model::RESULT r =
            model::play(s.bytes, chip.player_words[store::COMPACT] * chip.bytes_per_word, chip.decoder.depth);
        check(r.error.empty());
        for (int channel = 1; channel <= 2; channel++) {
            std::vector<model::PLAY> want;
            for (const table::EVENT &e : events)
                if (e.channel == channel || (e.note < 0 && e.channel == 0))
                    want.push_back({e.time, e.note < 0 ? store::REST : e.code & store::EVENT_BITS});
            check(r.channel[channel - 1] == want);
        }
        store::DECODED d;
        std::string error;
        check(store::decode_compact(s.bytes, chip.decoder, d, error) && d.late_references == 0);
    }
    return 0;
}
