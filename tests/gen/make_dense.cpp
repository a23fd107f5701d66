// Writes the dense benchmark file (see dense.h) to the path given, or dense.mid.
// The benchmarks and the whole-process script convert it.
#include <cstdio>

#include "dense.h"

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "dense.mid";
    smf::Bytes file = dense::file();
    if (file.size() != dense::SIZE) {
        std::printf("dense file came out %zu bytes, not %zu\n", file.size(), dense::SIZE);
        return 1;
    }
    if (!smf::write_file(path, file)) {
        std::printf("Can't write file %s\n", path);
        return 1;
    }
    return 0;
}
