// Writes picduet's fuzzing seed corpus: every valid and malformed fixture, a few small bands
// and a few labelled songs of each family (for the suggestion), each behind the four leading
// bytes of the fuzz targets (for the converter, its answers: FF an empty reply, other bytes
// the byte - 0x80; for picduet-arrange, its knobs).
#include <cstdio>
#include <string>

#include "bands.h"
#include "fixtures.h"
#include "songs.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::printf("usage: make_seeds DIRECTORY\n");
        return 2;
    }
    const smf::Bytes answers[] = {
        {0xFF, 0xFF, 0xFF, 0xFF},  // every default
        {0x81, 0x80, 0x82, 0x80},  // tracks 1 and 2, every channel
        {0x80, 0x81, 0x80, 0x82},  // track 0, channels 1 and 2
        {0x80, 0x80, 0x80, 0x80},  // track 0, every channel, on both
    };
    int n = 0;
    auto write = [&](const fixtures::FIXTURE &f) {
        for (const smf::Bytes &a : answers) {
            std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
            if (!smf::write_file(path, smf::cat({a, f.file}))) {
                std::printf("Can't write file %s\n", path.c_str());
                return false;
            }
        }
        return true;
    };
    for (const auto &f : fixtures::valid_files())
        if (!write(f))
            return 1;
    for (const auto &f : fixtures::malformed_files())
        if (!write(f))
            return 1;
    for (unsigned seed = 1; seed <= 3; seed++)
        if (!write({"band", bands::band(seed, 40 * int(seed))}))
            return 1;
    for (unsigned seed = 1; seed <= 2; seed++)
        if (!write({"folk", songs::folk(seed).file}) || !write({"game", songs::game(seed).file}) ||
            !write({"mislead", songs::mislead(seed).file}))
            return 1;
    return 0;
}
