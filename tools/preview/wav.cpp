// picduet-preview: writes the samples of a table, or of a window of it, as a 16-bit mono WAV
// through libsndfile.
#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>

#include "render.h"

namespace preview {

bool write_wav(const TABLE &table, const WINDOW &window, output::OUTPUT &out, int rate, std::string &error)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // libsndfile goes back to the start to write the sizes, which a pipe cannot do.
    struct stat st;
    const bool pipe = fstat(out.fd, &st) == 0 && S_ISFIFO(st.st_mode);
    auto failed = [&](int why) {
        error = "can't write " + out.name + ": " +
                (pipe ? std::string("a WAV cannot be written into a pipe") : output::reason(why ? why : EIO));
        return false;
    };
    // The output keeps its descriptor: landing it closes it.
    SNDFILE *file = sf_open_fd(out.fd, SFM_WRITE, &info, SF_FALSE);
    if (!file)
        return failed(errno);
    bool ok = render_samples(table, window, rate, [&](const short *samples, std::size_t count) {
        sf_count_t n = static_cast<sf_count_t>(count);
        return sf_write_short(file, samples, n) == n;
    });
    int why = errno;
    if (sf_close(file) != 0)
        ok = false;
    return ok || failed(why);
}

}  // namespace preview
