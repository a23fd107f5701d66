// The WAV writer: 16-bit mono PCM through libsndfile, the field's standard library for it,
// the samples taken from the renderer a block at a time.
#include "wav.h"

#include <sndfile.h>

#include <vector>

namespace render {

bool write_wav(const table::TABLE &table, const WINDOW &window, const std::string &path, int rate,
               std::string &error)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = "can't write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    RENDERER r;
    start_render(r, table, window, rate);
    std::vector<short> block(4096);
    bool ok = true;
    for (std::size_t n; ok && (n = render_samples(r, block.data(), block.size())) > 0;)
        ok = sf_write_short(file, block.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
    if (!ok)
        error = "can't write " + path + ": " + sf_strerror(file);
    if (sf_close(file) != 0 && ok) {
        error = "can't close " + path;
        ok = false;
    }
    return ok;
}

}  // namespace render
