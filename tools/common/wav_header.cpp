// The 16-bit mono PCM WAV header, the RIFF chunk, the fmt chunk and the data chunk's head,
// little-endian, as libsndfile writes it for SF_FORMAT_WAV | SF_FORMAT_PCM_16.
#include "wav_header.h"

namespace wav {

namespace {

void put(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out += static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

std::string header(std::uint64_t samples, int rate)
{
    const std::uint32_t data = static_cast<std::uint32_t>(2 * samples);
    std::string out = "RIFF";
    put(out, 36 + data, 4);
    out += "WAVEfmt ";
    put(out, 16, 4);                                     // the fmt chunk's length
    put(out, 1, 2);                                      // PCM
    put(out, 1, 2);                                      // mono
    put(out, static_cast<std::uint32_t>(rate), 4);
    put(out, static_cast<std::uint32_t>(rate) * 2, 4);  // bytes a second
    put(out, 2, 2);                                      // bytes a sample
    put(out, 16, 2);                                     // bits a sample
    out += "data";
    put(out, data, 4);
    return out;
}

void append_samples(std::string &out, const short *samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; i++)
        put(out, static_cast<std::uint16_t>(samples[i]), 2);
}

}  // namespace wav
