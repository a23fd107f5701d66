; picduet player for the PIC16F648A: the PIC16F628A's player (the same pins, the same program),
; with the 4096 words of program memory that this chip has. p16f628a.asm reads the switch.
#define PLAYER_16F648A
	#include "p16f628a.asm"
