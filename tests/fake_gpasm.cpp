// A stand-in for gpasm that fails as gpasm does on a bad source: the player's tests put it on
// PATH as gpasm to see how picduet-player reports a failing assembler.
#include <cstdio>

int main()
{
    std::printf("player.asm:1:Error[108]   Illegal character (stand-in for a failing gpasm)\n");
    return 1;
}
