// Writes the songs of the web page's tests (make_web_songs FOLDER, printing each name): valid
// files of every format, multi-track bands, two-voice tunes, drums alone, the largest file
// picduet loads and a larger one, an empty one, and the damaged files of the regression tests.
#include <cstdio>
#include <string>

#include "bands.h"
#include "dense.h"
#include "fixtures.h"
#include "tunes.h"

namespace {

// A file name from a fixture's description: "cut in the header" gives cut-in-the-header.
std::string file_name(const std::string &prefix, const std::string &description)
{
    std::string out = prefix;
    for (char c : description)
        out += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '-';
    return out + ".mid";
}

// A large song as big files are: four minutes of 17 tracks, a melody among runs of
// fast notes, chords, a bass and drums, more than the 262143 bytes picduet loads.
smf::Bytes large_song()
{
    std::mt19937 rng(2024);
    const std::uint32_t division = 240, minutes = 4, eighth = 120;
    const int eighths = static_cast<int>(minutes * 60 * 4);  // at 120 bpm
    std::vector<bands::PLAYED> melody = bands::line(rng, 0, eighths / 2, eighth, 60, 84);
    std::vector<smf::Bytes> tracks = {bands::track_of("Tempo", {}, {{0, 500000}}),
                                      bands::track_of("Melody", {{1, 73, melody}}),
                                      bands::track_of("Chords", {{2, 0, bands::under(rng, melody, 1, 6)}}),
                                      bands::track_of("Bass", {{3, 33, bands::line(rng, 0, eighths / 2, 2 * eighth, 28, 52)}}),
                                      bands::track_of("Drums", {bands::drums(0, eighths * 2, eighth / 2)})};
    const int channels[] = {4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};
    for (int k = 0; k < 12; k++)
        tracks.push_back(bands::track_of("Runs " + std::to_string(k + 1),
                                         {{channels[k], 5 * k, bands::line(rng, 0, eighths * 8 / 3, eighth / 4, 40 + 2 * k,
                                                                           70 + 2 * k)}}));
    smf::Bytes out = smf::header(1, static_cast<std::uint16_t>(tracks.size()), division);
    for (const smf::Bytes &t : tracks)
        out.insert(out.end(), t.begin(), t.end());
    return out;
}

bool write(const std::string &folder, const std::string &name, const smf::Bytes &bytes)
{
    if (!smf::write_file(folder + "/" + name, bytes)) {
        std::printf("make_web_songs: can't write %s/%s\n", folder.c_str(), name.c_str());
        return false;
    }
    std::printf("%s\n", name.c_str());
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_web_songs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (const fixtures::FIXTURE &f : fixtures::valid_files())
        ok = ok && write(folder, file_name("valid-", f.name), f.file);
    for (const fixtures::FIXTURE &f : fixtures::malformed_files())
        ok = ok && write(folder, file_name("damaged-", f.name), f.file);
    // Bands of three tracks: a conductor, a lead with chords and drums, a bass.
    ok = ok && write(folder, "band-small.mid", bands::band(1, 24)) && write(folder, "band.mid", bands::band(19, 100)) &&
         write(folder, "scale.mid", tunes::scale()) && write(folder, "busy.mid", tunes::busy(5, 1500)) &&
         write(folder, "dense.mid", dense::file());
    // More than picduet loads, which picduet-arrange still reads whole.
    smf::Bytes large = large_song();
    if (large.size() < 262144) {
        std::printf("make_web_songs: the large song came out %zu bytes, fewer than 262144\n", large.size());
        return 1;
    }
    ok = ok && write(folder, "large.mid", large);
    // Drums alone: a file that reports, but holds nothing to arrange.
    ok = ok && write(folder, "drums.mid", smf::cat({smf::header(1, 1, 96), bands::track_of("Beat", {bands::drums(0, 32, 48)})}));
    ok = ok && write(folder, "empty.mid", {});
    // More than an hour: 32 short notes two minutes apart, which the page builds but does not
    // render to sound.
    smf::Bytes slow;
    for (int i = 0; i < 32; i++) {
        smf::note_on(slow, i ? 23040 : 0, 0, 60 + i % 12);
        smf::note_off(slow, 24, 0, 60 + i % 12);
    }
    smf::end_of_track(slow);
    ok = ok && write(folder, "hours.mid", smf::cat({smf::header(0, 1, 96), smf::track(slow)}));
    return ok ? 0 : 1;
}
