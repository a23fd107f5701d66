// The .hex without gpasm: the tune's store placed into the program image that gpasm built of
// the chip's firmware for its kind (firmware_image.cmake), at the label tune, in the chip's
// words (one RETLW word a byte, or two bytes a word), and the whole written as gpasm writes
// Intel HEX. Nothing of the firmware is known here but what the image and the chip say.
#include <string>
#include <vector>

#include "player.h"

namespace player {

const IMAGE *find_image(const chips::CHIP &chip, store::KIND kind)
{
    for (int i = 0; i < IMAGE_COUNT; i++)
        if (std::string(IMAGES[i]->chip) == chip.name && IMAGES[i]->kind == kind)
            return IMAGES[i];
    return nullptr;
}

bool build_hex(const chips::CHIP &chip, const store::STORE &store, std::string &hex, std::string &error)
{
    const char *kind = store.kind == store::COMPACT ? "compact" : "raw";
    const IMAGE *image = find_image(chip, store.kind);
    if (!image) {
        error = std::string("this picduet-player holds no program for the ") + chip.name + "'s " + kind +
                " store: build it again";
        return false;
    }
    // The store's words, low byte first: on a chip of a byte a word the literal, then RETLW's
    // opcode; on one of two bytes a word the bytes as they come, and a last word of an odd
    // count filled with 0, as gpasm's db fills it.
    const unsigned count = chips::store_words(chip, store.bytes.size());
    std::vector<std::uint8_t> words(2ul * count, 0);
    for (std::size_t i = 0; i < store.bytes.size(); i++) {
        if (chip.bytes_per_word == 1) {
            words[2 * i] = store.bytes[i];
            words[2 * i + 1] = image->retlw;
        } else {
            words[i] = store.bytes[i];
        }
    }
    const unsigned long from = image->tune, to = image->tune + words.size();
    if (to > 2ul * chip.words) {
        error = "the " + std::string(kind) + " store of " + std::to_string(count) + " words does not fit the " +
                chip.name + " behind its player";
        return false;
    }
    std::vector<BLOCK> blocks(image->blocks, image->blocks + image->block_count);
    for (const BLOCK &b : blocks)
        if (b.address < to && from < b.address + b.size) {
            error = std::string("the ") + kind + " store meets the firmware's own words in the " + chip.name +
                    "'s program: the firmware must keep everything after tune free";
            return false;
        }
    if (!words.empty())
        blocks.push_back({from, words.data(), words.size()});
    hex = intel_hex(blocks);
    return true;
}

}  // namespace player
