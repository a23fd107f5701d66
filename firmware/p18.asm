; picduet player for the PIC18 chips: plays a picduet table as two square waves, channel #1 on
; RC2 (the compare output CCP1) and channel #2 on RC1, from the internal oscillator, then
; sleeps. The chip is a define of the assembly (gpasm -D CHIP_18F2620), and what differs
; between the chips of the family is in the table below, read side by side with
; tools/common/chips.cpp's rows. picduet-player places the tune's store at the label tune
; (tune.inc). The store's kind is a define of the assembly too, -D STORE_KIND=0 for the raw
; store or 1 for the compact one: each image holds only its own decoder. Everything below
; tune, the configuration and every literal of the program are the same for every tune of
; that kind, so one assembled image per chip and kind serves them all.
; The same program as the PIC16F628A's where it can be, in the PIC18 instruction set: the
; store is read with TBLRD, two bytes a word (store18.inc); channel #1's edges are made by
; the compare module CCP1 in hardware, channel #2's by the interrupt on CCP2's compare
; matches. No instruction writes a running timer's count.

	radix	dec
	errorlevel -302, -1301		; every register is in the access bank, which is the default

	ifndef	STORE_KIND
	error	"assemble with -D STORE_KIND=0 (the raw store) or -D STORE_KIND=1 (the compact store)"
	endif

; ---------------------------------------------------------------------------------------------
; The chips: each one's processor, configuration, clock and program memory. On every one,
; channel #1 is RC2 (CCP1's output), channel #2 RC1 (a port pin: CCP2 in its software-interrupt
; mode leaves it alone), timer 1 is the time of both compare modules (T3CON's T3CCP bits 00,
; as from reset), RAM from 000h is the access bank's own to 05Fh, bank 1 is RAM, and ADCON1 =
; 0Fh makes every analog pin digital.
; Each: internal oscillator with RA6 (and RA7) as I/O, no watchdog (SLEEP ends the tune for
; good), power-up timer on, MCLR as the reset pin (a 10k pull-up, a button to ground replays
; the tune), brown-out reset at its highest level in hardware and off in SLEEP (where the
; clock stands still and the tune is over), PORTB digital, CCP2 on RC1, no low-voltage
; programming, no extended instruction set, no code protection. The configuration bytes a chip
; lacks are written as 00, the value they read back as, so that the configuration is one
; record from 300000h: gpsim misreads a configuration record that starts at an odd address,
; and would leave the watchdog on.
; A chip of the family is added here and in chips.cpp. The PIC18F2550 and PIC18F4550 (gpsim
; simulates both) are not, yet: at their 8 MHz without the PLL (which takes only the primary
; oscillator) a step is 16 000 cycles, and this interrupt takes a step up to about 730 cycles
; (0.37 ms) late where channel #2's edge comes near it, past the 0.25 ms every event is held
; to; their step needs its work armed ahead, as the PIC16F648A's player does. Nor is the
; PIC18F26K22: at 64 MHz a half period of C3 is 122 312 cycles, beyond timer 1's 16 bits, and
; on gpsim 0.31's 18F26K22 the compare matches of timer 1 at a prescale of 1:2 drift (a probe
; of CCP2's compare interrupt lost a cycle in every 2038).
	errorlevel -220			; the configuration's addresses lie outside the program memory

	ifdef	CHIP_18F2620
	processor 18f2620
	#include <p18f2620.inc>
WORDS		equ	32768		; program memory
CLOCK_HZ	equ	32000000	; the internal 8 MHz block and its 4x PLL: 8 000 000 cycles a second
PLL		equ	1
OSC_SELECT	equ	b'01110000'	; OSCCON: IRCF = 111, the block at 8 MHz; SCS = 00, the
					; oscillator the configuration names
DECODER_CYCLES	equ	43000		; chips.cpp's main_cycles (below)
; Brown-out reset at BORV = 0: 4.36 V at the least, 4.59 V typical, in the data sheet's DC
; characteristics, so that the chip never runs at 32 MHz below the 4.2 V that speed needs.
	config	OSC = INTIO67, FCMEN = OFF, IESO = OFF, PWRT = ON, BOREN = NOSLP, BORV = 0, WDT = OFF
	config	MCLRE = ON, PBADEN = OFF, LPT1OSC = OFF, CCP2MX = PORTC
	config	STVREN = ON, LVP = OFF, XINST = OFF, DEBUG = OFF
	config	CP0 = OFF, CP1 = OFF, CP2 = OFF, CP3 = OFF, CPB = OFF, CPD = OFF
	config	WRT0 = OFF, WRT1 = OFF, WRT2 = OFF, WRT3 = OFF, WRTB = OFF, WRTC = OFF, WRTD = OFF
	config	EBTR0 = OFF, EBTR1 = OFF, EBTR2 = OFF, EBTR3 = OFF, EBTRB = OFF
	org	0x300000		; CONFIG1L, CONFIG3L, CONFIG4H
	db	0x00
	org	0x300004
	db	0x00
	org	0x300007
	db	0x00
	endif

	ifndef	WORDS
	error	"assemble with -D CHIP_18F2620"
	endif
; ---------------------------------------------------------------------------------------------
	#include "timing.inc"

; ---------------------------------------------------------------------------------------------
; How the chip plays. Timer 1 counts every cycle, free, and nothing writes it once it runs;
; both compare modules compare it with their own time. Channel #1's edges are CCP1's matches,
; made on RC2 in hardware (set or clear on match, turned round after each match), each on its
; exact cycle. CCP2, in its software-interrupt mode (CCP2M = 1010: the match sets CCP2IF and
; leaves its pin alone), cuts the time into segments of at most SEG_MAX cycles: CCPR2 holds
; the end of the running one, and each match's interrupt writes LATC first thing, on its 2nd
; cycle, then moves CCPR2 on by the segment that starts. One segment in every half period of
; channel #2 ends on its edge; every edge of it lies the same cycles after its match, so the
; half periods are exact. The interrupt is the only one: it also turns CCP1 round after each
; of its matches, counts the 8 ms steps in segment lengths and plays the group that is due.
; (Two compare outputs would place both channels in hardware, each turned round by an
; interrupt, but gpsim 0.31 loses a compare match where the other module's CCPR is written on
; the cycle before it (GUARD, below), which two interrupts of their own could not keep apart;
; its timer 2 loads CCPR1L into CCPR1H and CCPR2L into CCPR2H at each period match in compare
; mode too, and its timer 3 misplaces compare matches across its wrap: the tests could not
; prove a player on those. tests/test_silicon.cpp holds each.)
;
; The segments. Every interrupt ends within the segment it starts, so each comes on its
; match's cycle (3 to 4 of latency) and no interrupt is ever pending at a RETFIE (where the
; data sheet's chip takes 2 cycles more than gpsim's before the vector):
;   SEG_MAX, the longest, without an edge at its end: the only length a step is taken in. The
;     interrupt of a step, the busiest, ends 233 cycles from its match at the most (isr, below),
;     17 before the next. A step is taken at the first whole segment that starts at or after
;     it: at most a split and an edge's segment later (under SEG_MAX + EDGE_MIN), so that a
;     rest's pin falls silent at most 249 + 374 + 111 cycles (92 us) after its step. CCP1 is
;     turned round long before its next match (B6's half period, 4049 cycles: the next
;     interrupt comes within SEG_MAX of a match, and turns it round 59 cycles after its own
;     at the most).
;   EDGE_MIN, the shortest that ends on an edge. A half period of channel #2 is cut into
;     segments of SEG_MAX while more than SEG_MAX + EDGE_MIN are left, then one of what remains
;     but EDGE_MIN (a split), then the edge's: the shortest segment is EDGE_MIN, the shortest
;     split SEG_MAX - EDGE_MIN + 1 = 126, and an interrupt without a step, 102 cycles from its
;     match at the most, ends 23 or more before the next match.
; CCPR2: the next segment's end is written high byte first, 19 to 35 cycles after the match;
; the value between the two writes, where the low byte carried, lies 256 - length cycles
; after the new end, which lies EDGE_MIN = 125 cycles or more after the match.
SEG_MAX		equ	250
EDGE_MIN	equ	125
	if SEG_MAX > 255 || SEG_MAX + EDGE_MIN < 256 || SEG_MAX + EDGE_MIN >= 512 || 2 * EDGE_MIN > SEG_MAX
	error	"isr_next takes 256 <= SEG_MAX + EDGE_MIN < 512, a segment of a byte, and a split no shorter than EDGE_MIN"
	endif
;
; GUARD: gpsim loses a compare match of CCP1 where CCPR2 is written on the cycle before it:
; the cycle in which timer 1 counts CCPR1's value, as a read of TMR1L there gives it (the
; match sets CCP1IF and moves the pin in the next), which the data sheet does not have
; (tests/test_silicon.cpp). The interrupt's writes of CCPR2 come WRITE_FIRST to WRITE_LAST
; counts of timer 1 after its read of TMR1L (the carry into the high byte, the low byte, the
; low byte again for 0, one later after a segment end at 0), and so would lose the match of
; a CCPR1 as many counts ahead of that read. Where CCPR1, the value CCP1 compares (1 for a
; compare time of 0), lies GUARD_LO to GUARD_LO + GUARD_N - 1 counts ahead, those counts with
; GUARD_MARGIN more on each side, the writes come GUARD_D cycles later, with GUARD_MARGIN
; counts again between the last of them and the first write.
WRITE_FIRST	equ	12
WRITE_LAST	equ	17
GUARD_MARGIN	equ	2
GUARD_LO	equ	WRITE_FIRST - GUARD_MARGIN
GUARD_N		equ	WRITE_LAST + 1 - WRITE_FIRST + 2 * GUARD_MARGIN
GUARD_D		equ	10
	if WRITE_FIRST + GUARD_D < GUARD_LO + GUARD_N + GUARD_MARGIN
	error	"the guarded writes of CCPR2 must come GUARD_MARGIN counts and more after the guarded matches"
	endif
; The main program's share of a step, from the interrupt's counts (isr, below): 74 cycles from
; the match for an interrupt with its guard but without a step or CCP1, 23 more with CCP1
; turned round, the step's 134 more, a step due but not taken 3 more (twice), a segment end
; at 0 and after it 2 more (twice); the most segments with B6 on channel #2, whose half period
; it cuts into SEGS_A_HALF (17 at 32 MHz), in each of the HALVES half periods a step touches
; (16 at 32 MHz), and B6 on channel #1, turned round HALVES + 1 times. DECODER_CYCLES, what
; the encoder counts on (main_cycles in tools/common/chips.cpp), must lie within what is
; left: 43 337 of 64 000 at 32 MHz.
HALF_B6		equ	HALF_WHOLE(F_B3) / 8
SEGS_A_HALF	equ	2 + (HALF_B6 - (SEG_MAX + EDGE_MIN) + SEG_MAX - 1) / SEG_MAX
HALVES		equ	(STEP_CYCLES + HALF_B6 - 1) / HALF_B6
MAIN_CYCLES	equ	STEP_CYCLES - (HALVES * SEGS_A_HALF * 74 + (HALVES + 1) * 23 + 134 + 2 * 3 + 2 * 2)
	if HALF_B6 <= SEG_MAX + EDGE_MIN || DECODER_CYCLES > MAIN_CYCLES
	error	"the decoder's share of a step must lie within what the interrupts leave"
	endif
; FIRST_1: channel #1's first edge after a rest, this many cycles after the step reads timer 1,
; later than CCPR1 is written (under 80 cycles on): 32 us.
FIRST_1		equ	256
; The pins: channel #2's bit in LATC; CCP1 drives RC2.
PIN2_BIT	equ	1

; Channels as bits of g_set, g_keep, m_set, m_keep and rchan.
PIN1		equ	0
PIN2		equ	1

; flags, shared by the interrupt and the main program: the main program hands a group over
; when READY is clear.
READY		equ	0		; main handed over a group that is not played yet
ADDED		equ	1		; the interrupt has added that group's delay to wait
; tflags, the interrupt's.
ON1		equ	0		; channel #1 plays a note
ON2		equ	1		; channel #2 plays a note
EDGE_NEXT	equ	2		; the segment after the running one ends on channel #2's edge
STEP_DUE	equ	3		; a step has come and is not taken yet
C2_LATE		equ	4		; CCPR2 holds 1 for the segment end 0
; mflags, the main program's own.
AT_END		equ	0		; the last group has been read
STARTED		equ	1		; the tune is playing
DEFER		equ	3		; next_symbol: the duration is the rhythm stream's
ENDED		equ	4		; next_symbol: the stream's end token
END1		equ	5		; channel #1's stream has ended
END2		equ	6		; channel #2's

	if STORE_KIND == 1
; The compact store's codes (store.h, through store_format.inc) and its return stacks.
	#include "store_format.inc"
DEPTH		equ	8		; levels of each stream's return stack, 3 bytes a level:
					; 96 bytes of bank 1, which holds nothing else
STREAM_SIZE	equ	4		; a stream's state: cur_l, cur_h, cur_sp, cur_base
RHYTHM_STATES	equ	2 * STREAM_SIZE	; from a channel's event stream state to its rhythm's
	endif

	cblock	0x00			; access RAM: no bank selection anywhere
	tflags				; first: the tests log its writes, the last of each interrupt
	; The interrupt's: each channel's half period in 1/256 cycle (fraction, low, high),
	; channel #1's next compare time (fraction, low, high: CCPR1 as written) and channel #2's
	; time from the end of the running segment to its next edge.
	h1_f, h1_l, h1_h
	c1_f, c1_l, c1_h
	h2_f, h2_l, h2_h
	r2_f, r2_l, r2_h
	port				; LATC as last written: channel #2's pin, every other bit 0
	next				; LATC at the end of the running segment
	seg_next			; the length of the segment after the running one
	seg_run				; the running segment's length
	to_step_l, to_step_h		; cycles from the running segment's start to the next step
	now_l, now_h			; timer 1's count, read in a step
	t_l, t_h			; how far channel #1's next edge is
	wait_l, wait_h			; steps until the handed-over group is due, minus one (signed)
	flags
	; The group handed over: main writes it while READY is clear, the interrupt reads it.
	g_set				; the channels (bits PIN1, PIN2) it sets
	g_keep				; of them, those that play a note; the others rest
	g_h1_f, g_h1_l, g_h1_h		; the half periods of the notes
	g_h2_f, g_h2_l, g_h2_h
	g_delay_l, g_delay_h		; steps from the previous group to this one
	; The main program's, for both stores. Table pointers are byte addresses: low, high.
	mflags
	at_l, at_h			; an entry of the key table or the header
	code				; the event byte, as the raw store has it
	rchan				; its rest channels: bit PIN1 for #1, bit PIN2 for #2
	count
	half_f, half_l, half_h		; the half period of a note
	; The group being read: its channels, notes, half periods and delay.
	m_set, m_keep
	m_h1_f, m_h1_l, m_h1_h
	m_h2_f, m_h2_l, m_h2_h
	m_delay_l, m_delay_h
	store_ram
	endc

	if STORE_KIND == 0
	cblock	store_ram		; the raw store's
	ptr_l, ptr_h			; the next byte of the table
	rptr_l, rptr_h			; the next byte of the rest channels
	rbits				; rest channels of the next events, two bits each
	rleft				; events left in rbits
	d_l, d_h			; the delay just read
	tok, t2				; the header's offsets being read
	ram_end
	endc
	else
	cblock	store_ram		; the compact store's
	cur_l, cur_h			; the stream being read: where,
	cur_sp, cur_base		; its return stack's top entry (its last byte), and its bottom
	cur_at				; and which stream's state it is
	stream1: STREAM_SIZE		; the states: channel #1's events, channel #2's,
	stream2: STREAM_SIZE
	stream1r: STREAM_SIZE		; channel #1's rhythm, channel #2's
	stream2r: STREAM_SIZE
	due1_l, due1_h			; steps from the last group to each channel's next events
	due2_l, due2_h
	short0_l, short0_h		; the three short durations
	short1_l, short1_h
	short2_l, short2_h
	tok, t2, t3			; the token being read, its second byte; a count
	tev				; its event E
	dur_l, dur_h			; its duration
	ev_keep				; the event while its duration comes from the rhythm stream
	chan				; the channel being read, as its bit
	ram_end
	endc

	cblock	0x101			; bank 1, through FSR1 only: the four return stacks, so that
	stack1: 4 * 3 * DEPTH		; each stack's bottom (stack1 - 1 + ...) keeps FSR1H at 1
	endc
	endif
	if ram_end > 0x60
	error "the registers run past the access bank's own RAM"
	endif

; ---------------------------------------------------------------------------------------------
; Reset: the words up to the interrupt vector at byte address 8.
	org	0
	clrf	INTCON			; no interrupt until the tune starts
	bra	start
	nop
	nop

; ---------------------------------------------------------------------------------------------
; isr: CCP2's match, the end of a segment; the only interrupt. Writes LATC with channel
; #2's edge when the segment ended on it, starts the next segment, turns CCP1 round after its
; match, counts the step and plays a group that is due, and decides the segment after.
; Interrupt priorities are off (RCON.IPEN = 0): RETFIE FAST restores W, STATUS and BSR from
; the shadow registers. Touches neither FSR0, FSR1 nor TBLPTR. Every path ends by writing
; tflags, then RETFIE FAST: the tests read its end from that write (tflags is the first byte
; of RAM). Cycles from the vector to the end of RETFIE: up to CCP1's test 22 (4, the guard
; 6, CCPR2 11, 1), 35 more at most (the guard's 10, CCPR2's 2 for a segment end at 0 or after
; one, CCP1 turned round 23); then 15 (18 with a step due but not taken here), or 17 + 132
; with the step; isr_next 21 at most. So 98 without a step and 229 with one at the most, and
; 3 to 4 of latency before the vector: 102 and 233 from the match.
; The main program's share of a step: MAIN_CYCLES, above.
	org	8
isr
	movff	next,LATC		; 2  channel #2's edge, on the 2nd cycle after the vector
	movff	next,port		; 2
	movf	TMR1L,w			; 1  CCPR1 lies GUARD_LO to GUARD_LO + GUARD_N - 1 counts
	subwf	CCPR1L,w		; 1  ahead of this read (CCPR1 - now, low byte: the value
	addlw	-GUARD_LO		; 1  CCP1 compares, not c1), where the writes of CCPR2
	addlw	-GUARD_N		; 1  below could fall on the cycle before its match: C clear
	bc	isr_c2_at		; 1-2
	bra	$ + 2			; 2  so they come after it, GUARD_D cycles later (and the
	bra	$ + 2			; 2  matches at other distances that this low byte takes
	bra	$ + 2			; 2  for the one near are as far from them)
	bra	$ + 2			; 2
	bra	$ + 2			; 2
	nop				; 1  12 in all, 2 of them the skipped branch's: GUARD_D
isr_c2_at
	movf	seg_next,w		; 1  the segment that starts now, decided by the last interrupt:
	btfss	tflags,C2_LATE		; 1-2  CCP2 matches again seg_next cycles after it did (from
	bra	isr_c2_add		; 2    0 where CCPR2 held 1 for it)
	decf	WREG,f			; 1
	bcf	tflags,C2_LATE		; 1
isr_c2_add
	addwf	CCPR2L,w		; 1  W: the low byte, C: its carry
	btfsc	STATUS,C		; 1-2
	incf	CCPR2H,f		; 1  high byte first: between the writes CCPR2 lies ahead
	movwf	CCPR2L			; 1
	iorwf	CCPR2H,w		; 1  Z: CCPR2 is 0, which gpsim never matches (the count
	bnz	isr_c2			; 1-2  timer 1 wraps to): 1 instead, on the chip and on
	incf	CCPR2L,f		; 1    gpsim, a cycle late
	bsf	tflags,C2_LATE		; 1
isr_c2
	bcf	PIR2,CCP2IF		; 1
	btfsc	PIR1,CCP1IF		; 1-2  channel #1's edge since the last interrupt
	rcall	turn_1			; 2 + 22
	movf	seg_run,w		; 1  the segment that ended, W
	movff	seg_next,seg_run	; 2  the running segment's length
	subwf	to_step_l,f		; 1  to_step -= W: a borrow when the step has come
	movlw	0			; 1
	subwfb	to_step_h,f		; 1
	btfss	STATUS,C		; 1-2
	bsf	tflags,STEP_DUE		; 1  kept until a whole segment takes the step
	movf	port,w			; 1  the pin at the running segment's end
	btfsc	tflags,EDGE_NEXT	; 1-2
	xorlw	1 << PIN2_BIT		; 1
	movwf	next			; 1
	btfss	tflags,STEP_DUE		; 1-2
	bra	isr_next		; 2
	movlw	SEG_MAX			; 1
	cpfseq	seg_run			; 1-2  a whole segment runs: the step's interrupt fits in it
	bra	isr_next		; 2
	rcall	step			; 2 + 130
; isr_next: decides the segment after the running one from r2, the time from the running
; one's end to channel #2's next edge: the edge's own segment when it comes within SEG_MAX,
; else SEG_MAX or all but EDGE_MIN (see above). 21 cycles at most with the return.
isr_next
	btfss	tflags,ON2		; 1-2
	bra	next_long		; 2
	movf	r2_h,w			; 1
	bnz	next_far		; 1-2
	movlw	SEG_MAX			; 1
	cpfsgt	r2_l			; 1-2  r2 > SEG_MAX: split
	bra	next_edge		; 2
	bra	next_split		; 2  SEG_MAX < r2 < 256 < SEG_MAX + EDGE_MIN
next_edge
	; The edge's segment; the edge after it a half period on (r2's whole part used up).
	movff	r2_l,seg_next		; 2
	movf	h2_f,w			; 1
	addwf	r2_f,f			; 1
	movlw	0			; 1
	addwfc	h2_l,w			; 1
	movwf	r2_l			; 1
	movlw	0			; 1
	addwfc	h2_h,w			; 1
	movwf	r2_h			; 1
	bsf	tflags,EDGE_NEXT	; 1
	retfie	FAST			; 2
next_far
	xorlw	1			; 1  256 <= r2 < 512: SEG_MAX + EDGE_MIN = 375 = 256 + 119
	bnz	next_long_r		; 1-2
	movlw	SEG_MAX + EDGE_MIN - 256	; 1
	cpfslt	r2_l			; 1-2
	bra	next_long_r		; 2
next_split
	; SEG_MAX < r2 < SEG_MAX + EDGE_MIN: all but EDGE_MIN now, the edge's segment after it.
	movlw	EDGE_MIN		; 1
	subwf	r2_l,w			; 1  r2 - EDGE_MIN, below SEG_MAX, whatever r2_h holds
	movwf	seg_next		; 1
	subwf	r2_l,f			; 1  r2_l - (r2_l - EDGE_MIN): EDGE_MIN
	clrf	r2_h			; 1
	bcf	tflags,EDGE_NEXT	; 1
	retfie	FAST			; 2
next_long_r
	movlw	SEG_MAX			; 1  r2 -= SEG_MAX
	subwf	r2_l,f			; 1
	movlw	0			; 1
	subwfb	r2_h,f			; 1
next_long
	movlw	SEG_MAX			; 1
	movwf	seg_next		; 1  a whole segment without an edge
	bcf	tflags,EDGE_NEXT	; 1
	retfie	FAST			; 2

; turn_1: channel #1's edge has been made: its compare time c1 moves on by its half period
; (with its fraction), written high byte first, so that a match of the half-written value can
; only fall within 256 cycles of the new one, a half period ahead (4049 cycles or more), while
; the edge came 300 cycles ago at the most; and CCP1 takes the other level at the next match.
; 22 cycles with its return.
turn_1
	movf	h1_f,w			; 1
	addwf	c1_f,f			; 1
	movf	h1_l,w			; 1
	addwfc	c1_l,f			; 1
	movf	h1_h,w			; 1
	addwfc	c1_h,f			; 1
	rcall	write_c1		; 2 + 10
	btg	CCP1CON,0		; 1  set on match <-> clear on match
	bcf	PIR1,CCP1IF		; 1
	return				; 2

; step: the running segment starts a step: counts it, and plays the group handed over when
; this is its step. A rest turns CCP1 off, which drives its pin low at once, or drives channel
; #2's low. A note on channel #1 takes its next edge at the latest a new half period after
; now, so that a lower note keeps the half period that goes on whole and a higher one cuts it
; to its own; where CCP1 matched during this interrupt, the new half period from that edge;
; after a rest its first edge FIRST_1 after now. On channel #2 the next edge comes a new half
; period after its last one, or, where that has passed or comes sooner, EDGE_MIN after the
; running segment; after a rest there. 130 cycles at most with the return: 19 to the group
; that is due, 42 for channel #2 (a note that follows a note, its edge too near), 66 for
; channel #1 (a note that follows a note, timer 1 read twice, its edge moved nearer), 3.
step
	bcf	tflags,STEP_DUE		; 1
	movlw	low STEP_CYCLES		; 1  the step after this one
	addwf	to_step_l,f		; 1
	movlw	high STEP_CYCLES	; 1
	addwfc	to_step_h,f		; 1
	decf	wait_l,f		; 1  wait -= 1, 16 bits: C clear on a borrow
	movlw	0			; 1
	subwfb	wait_h,f		; 1
	btfss	flags,READY		; 1-2
	return				; 2  nothing handed over yet
	btfsc	flags,ADDED		; 1-2
	bra	step_due		; 2
	; The first step since the hand-over: add the group's delay. wait falls by one a step and
	; is -1 after the step that played the group before, so it turns negative again exactly
	; g_delay steps after that one. Steps that pass before a late hand-over are counted all
	; the same: the group is never played later than its time because of them, unless its
	; time has passed already, and no step is lost.
	movf	g_delay_l,w		; 1  wait += g_delay, 16 bits
	addwf	wait_l,f		; 1
	movf	g_delay_h,w		; 1
	addwfc	wait_h,f		; 1
	bsf	flags,ADDED		; 1
step_due
	btfss	wait_h,7		; 1-2  wait < 0: this is the group's step
	return				; 2
	; Channel #2 first: its rest's pin, or its note.
	btfss	g_set,PIN2		; 1-2
	bra	play_1			; 2
	btfsc	g_keep,PIN2		; 1-2
	bra	note_2			; 2
	bcf	port,PIN2_BIT		; 1
	movff	port,LATC		; 2
	movff	port,next		; 2  and no edge at the running segment's end
	bcf	tflags,ON2		; 1
	bra	play_1			; 2
note_2
	btfss	tflags,ON2		; 1-2
	bra	start_2			; 2
	; r2 += the new half period - the old, in 24 bits with t_l as the top byte (free until
	; channel #1's note below reckons it afresh): a half period of C3 or E3 is more than
	; 32 767 cycles, so the 16 bits alone would take a past edge for one far ahead.
	clrf	t_l			; 1
	movf	h2_f,w			; 1
	subwf	r2_f,f			; 1
	movf	h2_l,w			; 1
	subwfb	r2_l,f			; 1
	movf	h2_h,w			; 1
	subwfb	r2_h,f			; 1
	movlw	0			; 1
	subwfb	t_l,f			; 1
	movf	g_h2_f,w		; 1
	addwf	r2_f,f			; 1
	movf	g_h2_l,w		; 1
	addwfc	r2_l,f			; 1
	movf	g_h2_h,w		; 1
	addwfc	r2_h,f			; 1
	movlw	0			; 1
	addwfc	t_l,f			; 1
	btfsc	t_l,7			; 1-2  past: EDGE_MIN
	bra	start_2			; 2
	movf	r2_h,f			; 1
	bnz	set_2			; 1-2
	movlw	EDGE_MIN		; 1
	cpfslt	r2_l			; 1-2
	bra	set_2			; 2
start_2
	movlw	EDGE_MIN		; 1
	movwf	r2_l			; 1
	clrf	r2_h			; 1
	clrf	r2_f			; 1
	bsf	tflags,ON2		; 1
set_2
	movff	g_h2_f,h2_f		; 2
	movff	g_h2_l,h2_l		; 2
	movff	g_h2_h,h2_h		; 2
play_1
	; Channel #1.
	btfss	g_set,PIN1		; 1-2
	bra	played			; 2
	btfss	g_keep,PIN1		; 1-2
	bra	rest_1			; 2
	movff	g_h1_f,h1_f		; 2  the new half period, for every edge from the next on
	movff	g_h1_l,h1_l		; 2
	movff	g_h1_h,h1_h		; 2
	rcall	read_t1			; 2 + 17 at most
	btfss	tflags,ON1		; 1-2
	bra	start_1			; 2
	btfsc	PIR1,CCP1IF		; 1-2
	bra	turned_1		; 2
	movf	now_l,w			; 1  t = c1 - now: how far the next edge is, less than a
	subwf	c1_l,w			; 1  half period (C3's 61 156 cycles) and so within 16 bits
	movwf	t_l			; 1
	movf	now_h,w			; 1
	subwfb	c1_h,w			; 1
	movwf	t_h			; 1
	movf	h1_l,w			; 1  t >= h1: the next edge at now + h1
	subwf	t_l,w			; 1
	movf	h1_h,w			; 1
	subwfb	t_h,w			; 1
	bnc	played			; 1-2  it comes sooner: kept
	movf	h1_l,w			; 1
	addwf	now_l,w			; 1
	movwf	c1_l			; 1
	movf	h1_h,w			; 1
	addwfc	now_h,w			; 1
	movwf	c1_h			; 1
	rcall	write_c1		; 2 + 10
	movff	h1_f,c1_f		; 2
	bra	played			; 2
turned_1
	rcall	turn_1			; 2 + 22
	bra	played			; 2
rest_1
	clrf	CCP1CON			; 1
	bcf	PIR1,CCP1IF		; 1
	bcf	tflags,ON1		; 1
	bra	played			; 2
start_1
	movlw	low FIRST_1		; 1  CCP1 is off after the rest: no match counts yet
	addwf	now_l,w			; 1
	movwf	c1_l			; 1
	movlw	high FIRST_1		; 1
	addwfc	now_h,w			; 1
	movwf	c1_h			; 1
	clrf	c1_f			; 1
	rcall	write_c1		; 2 + 10
	movlw	b'00001000'		; 1  compare, initialize RC2 low (it is), set it on match
	movwf	CCP1CON			; 1
	bcf	PIR1,CCP1IF		; 1
	bsf	tflags,ON1		; 1
played
	clrf	flags			; 1  played: main may hand over the next group
	return				; 2

; write_c1: CCPR1 = c1, high byte first. A compare time of 0 is written as 1, a cycle late:
; gpsim never matches 0 (the count timer 1 wraps to), and the chip's edge is then still
; within a cycle of its time. 10 cycles at most with the return.
write_c1
	movff	c1_h,CCPR1H		; 2
	movf	c1_h,w			; 1
	iorwf	c1_l,w			; 1  Z: c1 is 0
	bz	write_c1_0		; 1-2
	movff	c1_l,CCPR1L		; 2
	return				; 2
write_c1_0
	movlw	1			; 1
	movwf	CCPR1L			; 1
	return				; 2

; read_t1: now = timer 1's count. Its high byte again after the low one: where the low byte
; wrapped between the two, it is all read again (timer 1's 16-bit reads would do it in one,
; but gpsim gives a stale high byte for them). 17 cycles at most with the return: 9, and 8
; for a second turn.
read_t1
	movff	TMR1H,now_h		; 2
	movff	TMR1L,now_l		; 2
	movf	TMR1H,w			; 1
	cpfseq	now_h			; 1-2
	bra	read_t1			; 2  (once at most: the timer moves on a byte every 256 cycles)
	return				; 2

; ---------------------------------------------------------------------------------------------
; The main program: reads the store group by group (store18.inc) and hands each group to the
; interrupt. read_group and hand_over are the whole of what the two sides share.

	#include "store18.inc"

; note_half: half = the half period of note code `code`: the key's from the key table (key + 1
; in bits 3-0), halved once per octave above 3 (octave - 3 in bits 5-4). 100 cycles at most
; with its return (read_at three times, three halvings).
note_half
	movf	code,w			; 1
	andlw	0x0F			; 1
	addlw	-1			; 1  the key
	mullw	3			; 1  three bytes a key
	movf	PRODL,w			; 1
	addlw	low keys		; 1
	movwf	at_l			; 1
	movlw	high keys		; 1
	movwf	at_h			; 1
	movlw	0			; 1
	addwfc	at_h,f			; 1  the carry of the low byte
	rcall	read_at			; 2 + 18
	movwf	half_f			; 1
	rcall	read_at			; 2 + 18
	movwf	half_l			; 1
	rcall	read_at			; 2 + 18
	movwf	half_h			; 1
	swapf	code,w			; 1
	andlw	0x03			; 1  octave - 3
	bz	octave_done		; 1-2
	movwf	count			; 1
octave_up
	bcf	STATUS,C		; 1
	rrcf	half_h,f		; 1
	rrcf	half_l,f		; 1
	rrcf	half_f,f		; 1
	decfsz	count,f			; 1-2
	bra	octave_up		; 2  7 a halving
octave_done
	return				; 2

; apply_event: adds the event `code` to the group being read: a note sets its channel's half
; period; the rest code 00 silences the channels that rchan names. With its return 117 cycles
; at most for a note (note_half's rcall and 100 of them), 12 for a rest of one channel, 13 for
; a rest of both.
apply_event
	movf	code,f			; 1
	bz	event_rest		; 1-2
	rcall	note_half		; 2 + 109
	btfsc	code,7			; 1-2  bit 7: the channel
	bra	event_note2		; 2
	movff	half_f,m_h1_f
	movff	half_l,m_h1_l
	movff	half_h,m_h1_h
	bsf	m_set,PIN1
	bsf	m_keep,PIN1
	return
event_note2
	movff	half_f,m_h2_f		; 2
	movff	half_l,m_h2_l		; 2
	movff	half_h,m_h2_h		; 2
	bsf	m_set,PIN2		; 1
	bsf	m_keep,PIN2		; 1
	return				; 2
event_rest
	btfss	rchan,PIN1
	bra	event_rest2
	bsf	m_set,PIN1
	bcf	m_keep,PIN1
event_rest2
	btfss	rchan,PIN2
	return
	bsf	m_set,PIN2
	bcf	m_keep,PIN2
	return

; wait_played: returns once the interrupt has played the group handed over. 6 cycles with
; its call when it has.
wait_played
	btfsc	flags,READY		; 1-2
	bra	wait_played		; 2
	return				; 2

; hand_over: gives the group just read to the interrupt as soon as it has played the one
; before. The first group starts the tune. 27 cycles up to READY when the group before has
; played already, 3 after it once the tune plays.
hand_over
	rcall	wait_played		; 2 + 3
	movff	m_set,g_set		; 2
	movff	m_keep,g_keep		; 2
	movff	m_h1_f,g_h1_f		; 2
	movff	m_h1_l,g_h1_l		; 2
	movff	m_h1_h,g_h1_h		; 2
	movff	m_h2_f,g_h2_f		; 2
	movff	m_h2_l,g_h2_l		; 2
	movff	m_h2_h,g_h2_h		; 2
	movff	m_delay_l,g_delay_l	; 2
	movff	m_delay_h,g_delay_h	; 2
	bsf	flags,READY		; 1
	btfsc	mflags,STARTED		; 1-2
	return				; 2
	bsf	mflags,STARTED
	; start_tune follows

; start_tune: time 0 of the tune is the write of TRISC that drives both pins low. Timer 1
; starts from 0 just after it, and CCP2, set to match SEG_MAX cycles later, ends a
; first segment without an edge whose interrupt takes step 0 (to_step is 0 already): a
; group with delay d plays at the first segment that starts at step d or after it.
start_tune
	movlw	SEG_MAX
	movwf	seg_run			; the first segment,
	movwf	seg_next		; and the second, both silent
	clrf	to_step_l		; step 0 at the first interrupt
	clrf	to_step_h
	clrf	port
	clrf	next
	clrf	TMR1H			; timer 1 is off: its count is set before it runs
	clrf	TMR1L
	clrf	CCPR2H			; the first segment's end: SEG_MAX after time 0
	movlw	SEG_MAX - 2
	movwf	CCPR2L
	movlw	b'00001010'		; CCP2: compare, CCP2IF on the match, the pin left alone
	movwf	CCP2CON
	bcf	PIR1,CCP1IF
	bcf	PIR2,CCP2IF
	bsf	PIE2,CCP2IE
	movlw	(1 << GIE) | (1 << PEIE)
	movwf	INTCON			; timer 1 is still off: nothing matches before it starts
	clrf	TRISC			; time 0: every PORTC pin an output, low
	movlw	b'00000001'		; timer 1: the instruction clock, 1:1, on
	movwf	T1CON
	return

; ---------------------------------------------------------------------------------------------
; start: sets up the chip, reads the first group and starts the tune, then reads and hands over
; group after group. After the end marker the last group plays, both pins go low and the chip
; sleeps.
start
	movlw	OSC_SELECT		; the internal oscillator block at 8 MHz
	movwf	OSCCON
	if	PLL
	bsf	OSCTUNE,PLLEN		; and its 4x PLL: 32 MHz
	endif
	movlw	0x0F
	movwf	ADCON1			; every analog input digital
	clrf	LATA			; unused pins drive low, so that nothing floats while asleep
	clrf	LATB
	clrf	LATC
	clrf	TRISA
	clrf	TRISB
	movlw	b'10001000'		; no pull-ups on PORTB
	movwf	INTCON2
	clrf	T1CON			; timer 1 off
	clrf	T0CON			; timer 0 off (it runs from reset), unused
	clrf	CCP1CON			; both channels silent
	clrf	CCP2CON
	clrf	flags
	clrf	tflags
	clrf	wait_l
	clrf	wait_h
	; The PLL locks within 2 ms (its TPLL) before the tune starts: the program waits 256 * 256
	; * 3 cycles, 25 ms at 32 MHz and longer however slowly the clock runs until it locks.
	clrf	count
	clrf	at_l
pll_wait
	decfsz	at_l,f			; 1-2
	bra	pll_wait		; 2: 3 a turn
	decfsz	count,f
	bra	pll_wait
	rcall	start_store
play
	rcall	read_group		; 2
	btfss	mflags,AT_END		; 1-2
	bra	play_on			; 2
	; The last group: the tune ends at its time, where both channels fall silent.
	movlw	(1 << PIN1) | (1 << PIN2)
	movwf	m_set
	clrf	m_keep
play_on
	rcall	hand_over		; 2
	btfss	mflags,AT_END		; 1-2
	bra	play			; 2
	rcall	wait_played		; the last group is played: both pins low
	; The end: no interrupt can wake the chip. Interrupts off, every source disabled and its
	; flag cleared, the timers stopped, both compare modules off (their pins low), then SLEEP
	; stops the chip until reset; a flag left enabled would make SLEEP a NOP and the chip would
	; spin on at full current.
	clrf	INTCON			; GIE and PEIE off
	clrf	T1CON
	clrf	CCP1CON
	clrf	CCP2CON
	clrf	PIE1
	clrf	PIE2
	clrf	PIR1
	clrf	PIR2
	clrf	LATC
	sleep
	bra	$-2

	#include "keys.inc"

; The tune's store, right behind the program: its kind, its header and its bytes (store.h).
; Nothing above depends on it but through the label.
tune
	if tune >= 2 * WORDS
	error	"the player fills the chip's program memory"
	endif
	#include "tune.inc"

	end
