// picduet-preview: renders the table, or a window of it, as a 16-bit mono WAV through
// libsndfile. Every event starts at the sample nearest its time, so timing never drifts, and
// the end marker ends the sound. Two square waves at 40 % of full scale each: no clipping.
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "render.h"

namespace preview {

long long sample_at(unsigned long steps, int rate)
{
    // steps * 8 ms * rate, rounded to the nearest sample: steps * rate / 125.
    return (static_cast<long long>(steps) * rate * 2 + STEPS_PER_SECOND) / (2 * STEPS_PER_SECOND);
}

long long sample_at_seconds(double seconds, int rate)
{
    return std::llround(seconds * rate);
}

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
    const double amplitude = 0.4 * 32767.0;
    double step[2] = {0, 0};   // phase increment per sample, 0 when silent
    double phase[2] = {0, 0};
    std::vector<short> block;
    long long done = 0;
    bool ok = true;
    // The whole tune is rendered from its start, so a window begins in the very phase the
    // whole WAV has there; only the window's samples are written.
    const long long first = sample_at_seconds(window.from, rate);
    const long long last = std::min(sample_at_seconds(window.to, rate), sample_at(table.duration, rate));

    auto render_to = [&](long long end) {
        end = std::min(end, last);
        while (ok && done < end) {
            long long n = end - done < 4096 ? end - done : 4096;
            block.resize(static_cast<std::size_t>(n));
            for (long long i = 0; i < n; i++) {
                double v = 0;
                for (int c = 0; c < 2; c++) {
                    if (step[c] == 0)
                        continue;
                    v += phase[c] < 0.5 ? amplitude : -amplitude;
                    phase[c] += step[c];
                    if (phase[c] >= 1.0)
                        phase[c] -= 1.0;
                }
                block[static_cast<std::size_t>(i)] = static_cast<short>(v);
            }
            long long skip = std::max(0LL, std::min(n, first - done));
            ok = sf_write_short(file, block.data() + skip, n - skip) == n - skip;
            done += n;
        }
    };

    for (const EVENT &e : table.events) {
        render_to(sample_at(e.time, rate));
        double inc = e.note < 0 ? 0 : note_frequency(e.note) / rate;
        if (e.channel == 0) {
            step[0] = step[1] = 0;
        } else {
            step[e.channel - 1] = inc;
        }
    }
    render_to(sample_at(table.duration, rate));
    int why = errno;
    if (sf_close(file) != 0)
        ok = false;
    return ok || failed(why);
}

}  // namespace preview
