// picduet's WebAssembly module: the companions' WAV writer without libsndfile, which a browser
// does not have: the same 44-byte header libsndfile writes for 16-bit mono PCM, then the
// renderer's samples, little-endian. The worker hears of the progress of a long rendering.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "wav.h"

// Hands the samples done so far to the page's progress bar (Module.onProgress, when set).
EM_JS(void, report_progress, (double done, double total), {
    if (Module["onProgress"])
        Module["onProgress"](done, total);
});

namespace render {

namespace {

void put(std::vector<unsigned char> &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void put(std::vector<unsigned char> &out, const char *text)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(text[i]));
}

}  // namespace

bool write_wav(const table::TABLE &table, const WINDOW &window, output::OUTPUT &out, int rate, std::string &error)
{
    const long long total = window_samples(table, window, rate);
    // A RIFF size field holds 32 bits: no browser holds so long a WAV in memory anyway.
    if (2 * total + 36 > 0xFFFFFFFFLL) {
        error = "can't write " + out.name + ": too long for a WAV file";
        return false;
    }
    const std::uint32_t data = static_cast<std::uint32_t>(2 * total);
    std::vector<unsigned char> bytes;
    put(bytes, "RIFF");
    put(bytes, 36 + data, 4);
    put(bytes, "WAVE");
    put(bytes, "fmt ");
    put(bytes, 16, 4);                                      // the fmt chunk's length
    put(bytes, 1, 2);                                       // PCM
    put(bytes, 1, 2);                                       // mono
    put(bytes, static_cast<std::uint32_t>(rate), 4);
    put(bytes, static_cast<std::uint32_t>(rate) * 2, 4);   // bytes a second
    put(bytes, 2, 2);                                       // bytes a sample
    put(bytes, 16, 2);                                      // bits a sample
    put(bytes, "data");
    put(bytes, data, 4);
    auto write = [&]() { return output::write(out, reinterpret_cast<const char *>(bytes.data()), bytes.size(), error); };
    if (!write())
        return false;

    RENDERER r;
    start_render(r, table, window, rate);
    std::vector<short> block(4096);
    long long done = 0;
    for (std::size_t n; (n = render_samples(r, block.data(), block.size())) > 0;) {
        bytes.clear();
        for (std::size_t i = 0; i < n; i++)
            put(bytes, static_cast<std::uint16_t>(block[i]), 2);
        done += static_cast<long long>(n);
        report_progress(static_cast<double>(done), static_cast<double>(total));
        if (!write())
            return false;
    }
    return true;
}

}  // namespace render
