// A stand-in for gpsim on Windows, where a script cannot stand in: it fails as gpsim does on
// a file it cannot load, so that the player's tests see how --verify reports a failing gpsim.
#include <cstdio>

int main()
{
    std::printf("gpsim: cannot load player.hex\n");
    return 2;
}
