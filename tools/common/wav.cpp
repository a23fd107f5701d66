// The WAV writer: 16-bit mono PCM through libsndfile, the field's standard library for it,
// the samples taken from the renderer a block at a time.
#include "wav.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace render {

bool write_wav(const table::TABLE &table, const WINDOW &window, output::OUTPUT &out, int rate, std::string &error)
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
    RENDERER r;
    start_render(r, table, window, rate);
    std::vector<short> block(4096);
    bool ok = true;
    for (std::size_t n; ok && (n = render_samples(r, block.data(), block.size())) > 0;)
        ok = sf_write_short(file, block.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
    int why = errno;
    if (sf_close(file) != 0)
        ok = false;
    return ok || failed(why);
}

}  // namespace render
