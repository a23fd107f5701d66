// picduet's WebAssembly module: the companions' WAV writer without libsndfile, which a browser
// does not have: the same 44-byte header libsndfile writes for 16-bit mono PCM (wav_header.h),
// then the renderer's samples, little-endian. The worker hears of the progress of a long rendering.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "wav.h"
#include "wav_header.h"

// Hands the samples done so far to the page's progress bar (Module.onProgress, when set).
EM_JS(void, report_progress, (double done, double total), {
    if (Module["onProgress"])
        Module["onProgress"](done, total);
});

namespace render {

bool write_wav(const table::TABLE &table, const WINDOW &window, output::OUTPUT &out, int rate, std::string &error)
{
    const long long total = window_samples(table, window, rate);
    // A RIFF size field holds 32 bits: no browser holds so long a WAV in memory anyway.
    if (static_cast<std::uint64_t>(total) > wav::MAX_SAMPLES) {
        error = "can't write " + out.name + ": too long for a WAV file";
        return false;
    }
    std::string bytes = wav::header(static_cast<std::uint64_t>(total), rate);
    auto write = [&]() { return output::write(out, bytes.data(), bytes.size(), error); };
    if (!write())
        return false;

    RENDERER r;
    start_render(r, table, window, rate);
    std::vector<short> block(4096);
    long long done = 0;
    for (std::size_t n; (n = render_samples(r, block.data(), block.size())) > 0;) {
        bytes.clear();
        wav::append_samples(bytes, block.data(), n);
        done += static_cast<long long>(n);
        report_progress(static_cast<double>(done), static_cast<double>(total));
        if (!write())
            return false;
    }
    return true;
}

}  // namespace render
