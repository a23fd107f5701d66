// A stand-in for gpasm on Windows, where a script cannot stand in: it fails as gpasm does on
// a bad source, so that the player's tests see how picduet-player reports a failing gpasm.
#include <cstdio>

int main()
{
    std::printf("player.asm:1:Error[108]   Illegal character (stand-in for a failing gpasm)\n");
    return 1;
}
