// The 44-byte header of a 16-bit mono PCM WAV file, byte for byte as libsndfile writes it, and
// samples in the file's byte order: for the writers that do without libsndfile (the web page's
// module, picduet-player's sound of the chip's pins).
#pragma once

#include <cstdint>
#include <string>

namespace wav {

// The largest count of samples a WAV's 32-bit sizes can hold.
const std::uint64_t MAX_SAMPLES = (0xFFFFFFFFull - 36) / 2;

// The header of a file of `samples` samples (at most MAX_SAMPLES) at `rate` a second.
std::string header(std::uint64_t samples, int rate);

// The samples as the file holds them: little-endian 16-bit words.
void append_samples(std::string &out, const short *samples, std::size_t count);

}  // namespace wav
