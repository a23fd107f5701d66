// picduet-player: the tune in a PIC, built from a picduet listing.
// The command itself is player_main (cli.cpp), which a harness may call too.
#include "player.h"

int main(int argc, char **argv)
{
    return player_main(argc, argv);
}
