// picduet-preview: writes the samples of a table, or of a window of it, as a 16-bit mono WAV
// through libsndfile.
#include <sndfile.h>

#include "render.h"

namespace preview {

bool write_wav(const TABLE &table, const WINDOW &window, const std::string &path, int rate, std::string &error)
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
    bool ok = render_samples(table, window, rate, [&](const short *samples, std::size_t count) {
        sf_count_t n = static_cast<sf_count_t>(count);
        return sf_write_short(file, samples, n) == n;
    });
    if (!ok)
        error = "can't write " + path + ": " + sf_strerror(file);
    if (sf_close(file) != 0 && ok) {
        error = "can't close " + path;
        ok = false;
    }
    return ok;
}

}  // namespace preview
