; picduet player for the PIC16F628A: plays a picduet table as two square waves, channel #1 on
; RB3 (pin 9, the compare output CCP1) and channel #2 on RB1 (pin 7), from the internal 4 MHz
; oscillator, then sleeps. picduet-player places the tune's store at the label tune (tune.inc).
; The store's kind is a define of the assembly, gpasm -D STORE_KIND=0 for the raw store or 1
; for the compact one: each image holds only its own decoder. Everything below tune, the
; configuration and every literal of the program are the same for every tune of that kind, so
; one assembled image per kind serves them all.

	radix	dec
	processor 16f628a
	#include <p16f628a.inc>
PAGED		equ	0		; 2048 words: the store never reaches the upper page
	errorlevel -302			; banks are switched by hand: OPTION_REG in the set-up

	ifndef	STORE_KIND
	error	"assemble with -D STORE_KIND=0 (the raw store) or -D STORE_KIND=1 (the compact store)"
	endif

; Internal oscillator with RA6/RA7 as I/O, no watchdog (SLEEP ends the tune for good), power-up
; timer on, RA5 is the reset pin (MCLR: a 10k pull-up, a button to ground replays the tune),
; no brown-out reset (it would hold the chip in reset on batteries below 4 V), no low-voltage
; programming (RB4 stays I/O), no code protection.
	__config _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _PWRTE_ON & _MCLRE_ON & _BOREN_OFF & _LVP_OFF & _CPD_OFF & _CP_OFF

CLOCK_HZ	equ	4000000		; the internal oscillator: 1 000 000 cycles a second
	#include "timing.inc"

; ---------------------------------------------------------------------------------------------
; How the chip plays. Timer 1 counts every cycle, free: channel #1's edges are its compare
; matches, made by CCP1 on RB3 in hardware (set or clear on match, turned round at each
; match), each on its exact cycle. Channel #2's edges are timer 0's overflows: timer 0
; counts segments of at most SEG_MAX cycles (the interrupt sets each one's length, below, no
; cycle lost between them), the interrupt at each overflow writes PORTB first thing, on its
; 5th cycle (8th where PAGED), and one segment in every half period ends on the edge. The interrupt is the only one: it also
; turns CCP1 round after each of its matches, counts the 8 ms steps in segment lengths, and
; plays the group that is due.
;
; The segments. The interrupt at a segment's start runs while it lasts, so each segment is
; long enough for what that interrupt does, and no interrupt ever starts late at an edge:
;   SEG_MAX, the longest segment: CCP1 is turned round by the interrupt after its match, at
;     most 290 cycles after it (a match just after the longest interrupt, 263 cycles, tested
;     CCP1IF, and the next one's start and test), before its next match B6's half period
;     (506.2 cycles, the shortest) on.
;   EDGE_MIN, the shortest segment that ends on an edge: an interrupt with a step fits in it
;     (in a segment that ends on an edge it does no job: 143 cycles at most, PAGED, measured
;     on gpsim; 164 elsewhere). A half period of channel #2 that is longer than
;     SEG_MAX is cut into segments of SEG_MAX while more than SEG_MAX + LAST are left (where
;     SEG_MAX would leave less than LAST, into one of what is left but LAST), then, where more
;     than SEG_MAX are left, one of what remains but EDGE_MIN, then the edge's: the shortest
;     segment is 91 cycles, longer than the 12 (15 PAGED) cycles after which the interrupt has
;     set timer 0 for the next.
;   An interrupt that runs past the end of its segment (a step, or a note's job) delays the
;   next interrupt: the jobs wait for an interrupt with the room (ROOM, below), and the two
;   segments before an edge hold LAST or more, so that the interrupt at the edge still starts
;   on time.
SEG_MAX		equ	200
EDGE_MIN	equ	150
; LAST: the two segments that end on an edge, the one before the edge's and the edge's, hold
; at least LAST cycles together wherever the first is cut short to give the second EDGE_MIN,
; so that an interrupt with a step at the first's start (164 cycles at most, PAGED, with a
; turn of CCP1), the one after it (ISR_MAX, 100 PAGED) and the edge's write (8 cycles in) fit,
; 272, and that channel #1's job finds its room there (ROOM_1, below). A half period's last
; SEG_MAX cut is shortened where it would leave less.
LAST		equ	310
SEG_SHORTEST	equ	2 * SEG_MAX + 1 - LAST	; the shortest segment, 91
	if LAST < 256 || LAST > SEG_MAX + EDGE_MIN || SEG_MAX + LAST > 511
	error	"the segments' arithmetic takes 256 <= LAST <= SEG_MAX + EDGE_MIN, SEG_MAX + LAST < 512"
	endif
; Timer 0 counts every cycle and overflows from 255 to 0; a write of it holds its count for 2
; cycles. The interrupt adds 256 - length + 2 (T0_FIX - length, modulo 256) to the count it
; finds, so that each overflow comes exactly the segment's length after the last, whenever in
; the segment the add falls (measured on gpsim: a segment of every length, every half period
; to the cycle). T0_START: the count written at the tune's start, 1 cycle after time 0, for its first overflow SEG_MAX + 2 cycles
; after time 0. T1_START: timer 1's count when it starts, 3 cycles after time 0, so that it
; counts alike.
T0_FIX		equ	(256 + 2) & 0xFF
T0_START	equ	256 - SEG_MAX + 3
T1_START	equ	1
	if 290 >= HALF_WHOLE(F_B3) / 8
	error	"CCP1 must be turned round before B6's next edge"
	endif
; STEP_AHEAD: a step is taken at the first segment that starts no more than STEP_AHEAD cycles
; before it, so that a rest's pin, written at least STEP_AHEAD cycles into that interrupt,
; falls silent at the step or after it, and at most SEG_MAX - STEP_AHEAD + 13 cycles after:
; 0.17 ms.
STEP_AHEAD	equ	40
; FIRST_1: channel #1's job reads timer 1 and takes its earliest edge, the first after a rest,
; this many cycles later, after CCPR1 is written (60 cycles on at most, in its longest path):
; however late the job's interrupt runs, no compare time it writes has passed already, which
; would cost the note a wrap of timer 1, 65 ms.
FIRST_1		equ	96
; ROOM: an interrupt that does both channels' jobs, and the interrupt after it (ISR_MAX, with
; a turn of CCP1), end before channel #2's next edge where that lies ROOM after the first's
; segment's start; ROOM_1 the same for channel #1's job alone, ROOM_S and ROOM_1S in the
; interrupt of a step, which is longer. Measured on gpsim on the PIC16F648A (PAGED), from the
; vector's latency to RETFIE, at the busiest steps (both channels changing at every step
; among the highest notes, and C6 to B6 held against channel #1 changing at every step): at
; most 258 cycles with both jobs and 200 with channel #1's, 300 and 240 with a step (the
; step's share of the tests of the room counted in), and ISR_MAX 100 (below): 358, 300, 400 and 340, each at least 10 cycles short of its ROOM. A
; note after a rest on channel #2 starts ROOM_S after the running segment's start. B6's half
; period, 506 cycles, the shortest, holds segments of 196, 160 and 150, whose first has the
; room for everything (196 + 310), the second for channel #1's job (160 + 150): LAST (above)
; is ROOM_1, so that each half period of any note has that room in every segment but the
; edge's.
ROOM		equ	380
ROOM_1		equ	310
ROOM_S		equ	420
ROOM_1S		equ	350
STEP_ROOM	equ	ROOM_S - ROOM	; the step's interrupt's more, for both jobs and for one
	if ROOM_1S - ROOM_1 != STEP_ROOM || STEP_ROOM >= SEG_SHORTEST
	error	"the step's rooms must lie STEP_ROOM above the others, less than the shortest segment"
	endif
	if ROOM_S >= HALF_WHOLE(F_B3) / 8 || ROOM - SEG_MAX < EDGE_MIN
	error	"ROOM must come within B6's half period, and leave EDGE_MIN after a segment"
	endif

; The pins: bit numbers in PORTB.
PIN1		equ	3		; CCP1's output
PIN2		equ	1

; flags, shared by the interrupt and the main program: the main program hands a group over
; when both are clear.
READY		equ	0		; main handed over a group that is not played yet
ADDED		equ	1		; the interrupt has added that group's delay to wait
BUSY		equ	2		; the interrupt has taken it, and a job of it waits
; tflags, the interrupt's.
ON1		equ	0		; channel #1 plays a note
ON2		equ	1		; channel #2 plays a note
EDGE_NEXT	equ	2		; the segment after the running one ends on channel #2's edge
PEND1		equ	3		; channel #1's new note waits for an interrupt with room
PEND2		equ	4		; channel #2's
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
DEPTH		equ	6		; levels of each stream's return stack, 3 bytes a level:
					; four stacks of 18 bytes take 72 of bank 1's 80
STREAM_SIZE	equ	4		; a stream's state: cur_l, cur_h, cur_sp, cur_base
RHYTHM_STATES	equ	2 * STREAM_SIZE	; from a channel's event stream state to its rhythm's
	endif

	cblock	0x20
	; The interrupt's: each channel's half period in 1/256 cycle (fraction, low, high).
	h1_f, h1_l, h1_h
	c1_f				; the fraction of channel #1's next compare time
	h2_f, h2_l, h2_h
	r2_f, r2_l, r2_h		; from the end of the running segment to channel #2's next edge
	wait_l, wait_h			; steps until the handed-over group is due, minus one (signed)
	flags
	; The group handed over: main writes it while READY is clear, the interrupt reads it.
	g_set				; the channels (bits PIN1, PIN2) it sets
	g_keep				; of them, those that play a note; the others rest
	g_h1_f, g_h1_l, g_h1_h		; the half periods of the notes
	g_h2_f, g_h2_l, g_h2_h
	g_delay_l, g_delay_h		; steps from the previous group to this one
	; The main program's, for both stores.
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
	store_ram			; from here on the store's registers
	endc

	if STORE_KIND == 0
	cblock	store_ram		; the raw store's
	ptr_l, ptr_h			; the next byte of the table
	rptr_l, rptr_h			; the next byte of the rest channels
	rbits				; rest channels of the next events, two bits each
	rleft				; events left in rbits
	d_l, d_h			; the delay just read
	store_ram_end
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
	tok, t2				; the token being read, its second byte
	tev				; its event E
	dur_l, dur_h			; its duration
	ev_keep				; the event while its duration comes from the rhythm stream
	chan				; the channel being read, as its PORTB bit
	store_ram_end
	endc

	cblock	0xA0			; bank 1, through FSR only: the four return stacks
	stack1: 4 * 3 * DEPTH
	stacks_end
	endc
	if stacks_end > 0xF0
	error "the return stacks run past bank 1's registers"
	endif
	endif
	if store_ram_end > 0x70
	error "the registers run into the common bank"
	endif

	cblock	0x70			; common to all banks: the interrupt may come in any bank
	w_save, status_save
	pclath_save			; PAGED: main's PCLATH, which may point into the upper 2K
	port				; PORTB as last written: channel #2's pin, every other bit 0
	next				; PORTB at the end of the running segment
	seg_next			; the length of the segment after the running one
	seg_run				; the running segment's length
	tflags
	to_step_l, to_step_h		; from there to STEP_AHEAD before the next step, minus 1
	t_l, t_h			; channel #1's earliest next edge, in its job
	c1_l, c1_h			; channel #1's next compare time: CCPR1 as written (gpsim
	endc				; reads CCPR1H back wrong in a read-modify-write)

; ---------------------------------------------------------------------------------------------
; Reset: the first words up to the interrupt vector.
	org	0
	clrf	INTCON			; no interrupt until the tune starts
	clrf	PCLATH			; the program lives in the first 2K: PCLATH<4:3> stay 0 but in reads
	goto	start
	nop

; ---------------------------------------------------------------------------------------------
; The interrupt calls nothing: the compact store's decoder uses 6 levels of the 8-level return
; stack (7 where PAGED: play, read_group, read_channel1, read_channel, rhythm_duration or
; apply_event, next_symbol or note_half, then fetch or read_at and, where PAGED, the jump into
; the store), and the interrupt's own return address takes the last. So its two routines that
; come up more than once are macros.

; WRITE_C1: CCPR1 = c1. A compare time of 0 is written as 1, a cycle late: gpsim never matches
; 0 (the count timer 1 wraps to), and the chip's edge is then still within a cycle of its time.
; 7 cycles.
WRITE_C1	macro
	movf	c1_h,w			; 1
	movwf	CCPR1H			; 1
	iorwf	c1_l,w			; 1  Z: c1 is 0
	movlw	1			; 1  movlw leaves Z alone
	btfss	STATUS,Z		; 1-2
	movf	c1_l,w			; 1
	movwf	CCPR1L			; 1
	endm

; H1_NEW: the new half period, for every edge from the next on. 6 cycles.
call_h1_new	macro
	movf	g_h1_f,w		; 1
	movwf	h1_f			; 1
	movf	g_h1_l,w		; 1
	movwf	h1_l			; 1
	movf	g_h1_h,w		; 1
	movwf	h1_h			; 1
	endm

; C1_BEFORE_T: W = 0x80 with Z clear when c1 - t < 0 (c1 comes before t), W = 0 with Z
; set when not; 16-bit, the fraction left out. 7 cycles.
C1_BEFORE_T	macro
	movf	t_l,w			; 1
	subwf	c1_l,w			; 1
	movf	t_h,w			; 1
	btfss	STATUS,C		; 1-2
	incf	t_h,w			; 1
	subwf	c1_h,w			; 1
	andlw	0x80			; 1
	endm

; T_C1: c1 = t, with no fraction. 5 cycles.
call_t_c1	macro
	movf	t_l,w			; 1
	movwf	c1_l			; 1
	movf	t_h,w			; 1
	movwf	c1_h			; 1
	clrf	c1_f			; 1
	endm

; TURN_1: channel #1's edge has been made: its compare time c1 (CCPR1, with c1_f, the
; fraction) moves on by its half period and CCP1 takes the other level at the next match.
; While CCPR1 changes, CCP1 still makes the level the pin has, so a passing match of a
; half-written CCPR1 changes nothing. 18 cycles.
TURN_1		macro
	movf	h1_f,w			; 1
	addwf	c1_f,f			; 1
	movf	h1_l,w			; 1
	btfsc	STATUS,C		; 1-2
	incfsz	h1_l,w			; 1
	addwf	c1_l,f			; 1
	movf	h1_h,w			; 1
	btfsc	STATUS,C		; 1-2
	incfsz	h1_h,w			; 1
	addwf	c1_h,f			; 1
	WRITE_C1			; 7
	movlw	1			; 1
	xorwf	CCP1CON,f		; 1  set on match <-> clear on match
	bcf	PIR1,CCP1IF		; 1
	endm

; ROOM_TEST: C set where channel #2's next edge lies `room` or more after the running
; segment's start: t = seg_run + r2 (t is free here: channel #1's job reckons it afresh) and
; t >= room. 13 cycles. ROOM_AT_LEAST: the same test of t again. 6 cycles.
ROOM_AT_LEAST	macro	room
	movlw	low (room)		; 1
	subwf	t_l,w			; 1  C: no borrow
	movlw	high (room)		; 1
	btfss	STATUS,C		; 1-2
	movlw	high (room) + 1		; 1
	subwf	t_h,w			; 1  C: t >= room
	endm
ROOM_TEST	macro	room
	movf	seg_run,w		; 1
	ROOM_FROM_W			; 6
	ROOM_AT_LEAST room		; 6
	endm
; ROOM_FROM_W: t = W + r2, W seg_run or less. 6 cycles.
ROOM_FROM_W	macro
	addwf	r2_l,w			; 1
	movwf	t_l			; 1
	movf	r2_h,w			; 1
	btfsc	STATUS,C		; 1-2
	incf	r2_h,w			; 1  (r2 stays below 8000: no carry out)
	movwf	t_h			; 1
	endm

; ---------------------------------------------------------------------------------------------
; isr: timer 0's overflow, the end of a segment; the only interrupt. Writes PORTB with channel
; #2's edge when the segment ended on it, starts the next segment, turns CCP1 round after its
; match, counts the step and plays a group that is due, and decides the segment after. Runs
; in bank 0 and touches no FSR. Its gotos stay in the first 2K words whatever
; PCLATH<2:0> hold; where PAGED, a read of the store may have left PCLATH<3> set for the upper
; 2K (or be about to jump there), so the interrupt keeps main's PCLATH and clears it for its
; own gotos, 3 cycles more on entry and 2 on return.
; Cycles from the vector (3 to 4 cycles of latency before it), every path counted:
;   the latency 4, entry 10 (PAGED 13), CCP1 3, or 22 with its turn, the segment's end and
;   the step test 15, the next segment 33 at most, return 6 (PAGED 8): ISR_MAX 4 + 10 + 22 +
;   15 + 33 + 6 = 90 (95 PAGED) with a turn, 71 (76) without; ROOM and LAST (above) count
;   on 100, a margin of 5 over the PAGED figure. With a step and the jobs, as measured
;   (ROOM, above), 300 at most.
; What the main program keeps of a step (DECODER's main_cycles in chips.cpp): the most
; segments a step holds are B6's on channel #2, three in each 506.2-cycle half period (196,
; 160 and the edge's 150), 48 in a step's 8000 cycles; channel #1's B6 turns CCP1 round 16
; times, 19 cycles each. Measured on gpsim with B6 on both channels, the interrupts take 3265
; cycles of a step (3410 PAGED), with their latency; a step that plays both channels, its
; jobs included, adds under 250. The main program keeps 4485 (4340 PAGED) of every step, and
; a group's notes hold the next hand-over back until their jobs are done, at most 373 cycles
; after the step's interrupt (370 measured at the busiest steps, and the 3 that the step's
; shared tests of the room add): 4112 (3967 PAGED) are left, of which DECODER takes 3900
; (3600 on the PIC16F648A).
	org	4
isr
	movwf	w_save			; 1
	swapf	STATUS,w		; 1  swapf leaves the flags as they are
	movwf	status_save		; 1
	if PAGED
	movf	PCLATH,w		; 1
	movwf	pclath_save		; 1
	clrf	PCLATH			; 1  the gotos below are in the first 2K
	endif
	movf	next,w			; 1
	movwf	PORTB			; 1  channel #2's edge, on the 5th cycle (8th PAGED) after the vector
	movwf	port			; 1
	movf	seg_next,w		; 1  the segment that starts now, decided by the last interrupt:
	sublw	T0_FIX			; 1  timer 0 overflows again seg_next cycles after it did,
	addwf	TMR0,f			; 1  whenever this add comes (9th cycle, 12th PAGED)
	bcf	INTCON,T0IF		; 1  13 (16)
	; Channel #1: a match since the last interrupt made its edge; the next one a half period on.
	btfss	PIR1,CCP1IF		; 1-2
	goto	isr_segment		; 2
	TURN_1				; 18
isr_segment
	; The segment that ended: the way to the step.
	movf	seg_run,w		; 1
	subwf	to_step_l,f		; 1
	btfss	STATUS,C		; 1-2
	decf	to_step_h,f		; 1
	movf	seg_next,w		; 1
	movwf	seg_run			; 1  the running segment's length
	movf	port,w			; 1  and the pin at its end
	btfsc	tflags,EDGE_NEXT	; 1-2
	xorlw	1 << PIN2		; 1
	movwf	next			; 1
	btfsc	to_step_h,7		; 1-2
	goto	step			; 2
	movf	tflags,w		; 1  a job waiting from the step
	andlw	(1 << PEND1) | (1 << PEND2)	; 1
	btfss	STATUS,Z		; 1-2
	goto	jobs			; 2  18 without a step or a job
; isr_next: decides the segment after the running one from r2, the time from the running
; one's end to channel #2's next edge: the edge's own segment when it comes within SEG_MAX,
; else SEG_MAX or all but EDGE_MIN (see above). 17 cycles at most to isr_return, 21 with
; the goto from step (step's count holds it).
isr_next
	bcf	tflags,EDGE_NEXT	; 1
	btfss	tflags,ON2		; 1-2
	goto	next_long		; 2
	movf	r2_h,w			; 1
	btfss	STATUS,Z		; 1-2
	goto	next_far		; 2
	movf	r2_l,w			; 1
	sublw	SEG_MAX			; 1  C: r2 <= SEG_MAX
	btfss	STATUS,C		; 1-2
	goto	next_split		; 2
	; The edge's segment; the edge after it a half period on (r2's whole part used up).
	movf	r2_l,w			; 1
	movwf	seg_next		; 1
	bsf	tflags,EDGE_NEXT	; 1
	movf	h2_f,w			; 1
	addwf	r2_f,f			; 1
	movf	h2_l,w			; 1
	movwf	r2_l			; 1
	movf	h2_h,w			; 1
	movwf	r2_h			; 1  movf and movwf leave C alone
	btfss	STATUS,C		; 1-2
	goto	isr_return		; 2  21 here
	incf	r2_l,f			; 1
	btfsc	STATUS,Z		; 1-2
	incf	r2_h,f			; 1
	goto	isr_return		; 2  22 here
next_far
	xorlw	1			; 1  256 <= r2 < 512: SEG_MAX + EDGE_MIN = 350 = 256 + 94
	btfss	STATUS,Z		; 1-2
	goto	next_long_r		; 2
	movlw	SEG_MAX + EDGE_MIN - 256	; 1
	subwf	r2_l,w			; 1  C: r2 >= SEG_MAX + EDGE_MIN
	btfss	STATUS,C		; 1-2
	goto	next_split		; 2
	movlw	2 * SEG_MAX + 1 - 256	; 1
	subwf	r2_l,w			; 1  C: r2 > 2 * SEG_MAX
	btfss	STATUS,C		; 1-2
	goto	next_long_r		; 2
	movlw	SEG_MAX + LAST - 256	; 1
	subwf	r2_l,w			; 1  C: r2 >= SEG_MAX + LAST
	btfsc	STATUS,C		; 1-2
	goto	next_long_r		; 2
	; 2 SEG_MAX < r2 < SEG_MAX + LAST: all but LAST now, which is split after it, so that no
	; segment before the edge's is short.
	movf	r2_l,w			; 1
	addlw	low (512 - LAST)	; 1  r2 - LAST, from 91 to 199
	movwf	seg_next		; 1
	movlw	low LAST		; 1
	movwf	r2_l			; 1
	movlw	high LAST		; 1
	movwf	r2_h			; 1
	goto	isr_return		; 2  31 from next_far
next_split
	; SEG_MAX < r2 < SEG_MAX + EDGE_MIN: all but EDGE_MIN now, the edge's segment after it.
	movlw	EDGE_MIN		; 1
	subwf	r2_l,w			; 1  r2 - EDGE_MIN, below SEG_MAX, whatever r2_h holds
	movwf	seg_next		; 1
	movlw	EDGE_MIN		; 1
	movwf	r2_l			; 1
	clrf	r2_h			; 1
	goto	isr_return		; 2  17 from next_far
next_long_r
	movlw	SEG_MAX			; 1  r2 -= SEG_MAX
	subwf	r2_l,f			; 1
	btfss	STATUS,C		; 1-2
	decf	r2_h,f			; 1
next_long
	movlw	SEG_MAX			; 1
	movwf	seg_next		; 1  a whole segment without an edge: 17 from next_far
isr_return
	if PAGED
	movf	pclath_save,w		; 1
	movwf	PCLATH			; 1
	endif
	swapf	status_save,w		; 1
	movwf	STATUS			; 1
	swapf	w_save,f		; 1  swapf leaves Z as restored
	swapf	w_save,w		; 1
	retfie				; 2

; step: the running segment starts at most STEP_AHEAD cycles before a step: counts it, and
; takes the group handed over when this is its step. Its rests act at once; each note is a job
; (ch1_job, ch2_job) done here when this interrupt has room for it, else by the next one that
; has (PEND1, PEND2 in tflags): 36 cycles from step to the rests, 8 for them (both).
step
	movlw	low STEP_CYCLES		; 1  the step after this one
	addwf	to_step_l,f		; 1
	movlw	high STEP_CYCLES	; 1
	btfsc	STATUS,C		; 1-2
	movlw	high STEP_CYCLES + 1	; 1
	addwf	to_step_h,f		; 1
	movlw	1			; 1  wait -= 1, 16 bits
	subwf	wait_l,f		; 1  C clear on a borrow
	btfss	STATUS,C		; 1-2
	decf	wait_h,f		; 1
	btfss	flags,READY		; 1-2
	goto	jobs_step		; 2  nothing handed over yet
	btfsc	flags,ADDED		; 1-2
	goto	step_due		; 2
	; The first step since the hand-over: add the group's delay. wait falls by one a step and
	; is -1 after the step that played the group before, so it turns negative again exactly
	; g_delay steps after that one. Steps that pass before a late hand-over are counted all
	; the same: the group is never played later than its time because of them, unless its
	; time has passed already, and no step is lost.
	movf	g_delay_l,w		; 1  wait += g_delay, 16 bits
	addwf	wait_l,f		; 1
	btfsc	STATUS,C		; 1-2
	incf	wait_h,f		; 1
	movf	g_delay_h,w		; 1
	addwf	wait_h,f		; 1
	bsf	flags,ADDED		; 1
step_due
	btfss	wait_h,7		; 1-2  wait < 0: this is the group's step
	goto	jobs_step		; 2
	movlw	1 << BUSY		; 1  taken: main hands over the next group once its jobs are
	movwf	flags			; 1  done
	; Rests: channel #1's CCP1 off, which drives its pin low at once; channel #2's pin low.
	btfss	g_set,PIN1		; 1-2
	goto	rest_2			; 2
	btfsc	g_keep,PIN1		; 1-2
	goto	note_1			; 2
	clrf	CCP1CON			; 1
	bcf	tflags,ON1		; 1
	goto	rest_2			; 2
note_1
	bsf	tflags,PEND1		; 1
rest_2
	btfss	g_set,PIN2		; 1-2
	goto	jobs_step		; 2
	btfsc	g_keep,PIN2		; 1-2
	goto	note_2			; 2
	clrf	port			; 1  port holds channel #2's pin alone: now low,
	clrf	PORTB			; 1  the rest's pin, at least STEP_AHEAD cycles into the interrupt
	clrf	next			; 1  and no edge at the running segment's end
	bcf	tflags,ON2		; 1
	goto	jobs_step		; 2
note_2
	bsf	tflags,PEND2		; 1
; jobs_step, jobs: the notes waiting, done in an interrupt that has the room for them:
; channel #2 silent, or the running segment ends on no edge and channel #2's next edge lies
; far enough after the running segment's start (ROOM for both jobs, ROOM_1 for channel #1's
; alone; ROOM_S and ROOM_1S in the step's interrupt, which is longer), so that this interrupt
; and the one after it end before that edge and the interrupt there starts on time. The
; step's tests are the others' on t - STEP_ROOM (t >= ROOM + STEP_ROOM is t >= ROOM_S), its
; seg_run taken STEP_ROOM less (no borrow: a segment is longer).
jobs_step
	movf	tflags,w		; 1
	andlw	(1 << PEND1) | (1 << PEND2)	; 1
	btfsc	STATUS,Z		; 1-2
	goto	jobs_done		; 2  no note: the group is played
	btfss	tflags,ON2		; 1-2
	goto	jobs_2			; 2  channel #2 silent: no edge to keep
	movf	next,w			; 1
	xorwf	port,w			; 1
	btfss	STATUS,Z		; 1-2
	goto	isr_next		; 2  the running segment ends on an edge (a job waits on)
	movf	seg_run,w		; 1
	addlw	-STEP_ROOM		; 1
	goto	jobs_room		; 2
jobs
	btfss	tflags,ON2		; 1-2
	goto	jobs_2			; 2  channel #2 silent: no edge to keep
	movf	next,w			; 1
	xorwf	port,w			; 1
	btfss	STATUS,Z		; 1-2
	goto	isr_next		; 2  the running segment ends on an edge
	movf	seg_run,w		; 1
jobs_room
	ROOM_FROM_W			; 6  t = W + r2
	ROOM_AT_LEAST ROOM		; 6
	btfsc	STATUS,C		; 1-2
	goto	jobs_2			; 2  room for both
	btfss	tflags,PEND1		; 1-2
	goto	isr_next		; 2
	ROOM_AT_LEAST ROOM_1		; 6
	btfsc	STATUS,C		; 1-2
	goto	ch1_job			; 2
	goto	isr_next		; 2  not room enough
jobs_2
	btfss	tflags,PEND2		; 1-2
	goto	jobs_1			; 2
	btfss	tflags,ON2		; 1-2
	goto	start_2			; 2  after a rest: no edge to wait for
; ch2_job: channel #2's new note: its next edge a new half period after its last one, which
; keeps the half period that goes on whole, unless that is past or less than ROOM after the
; running segment's start: then ROOM after it, where the interrupt has the room (never less
; than EDGE_MIN after the segment's end). After a rest it starts there. 46 cycles at most.
ch2_job
	movf	h2_f,w			; 1  r2 -= h2
	subwf	r2_f,f			; 1
	movf	h2_l,w			; 1
	btfss	STATUS,C		; 1-2
	incfsz	h2_l,w			; 1
	subwf	r2_l,f			; 1
	movf	h2_h,w			; 1
	btfss	STATUS,C		; 1-2
	incfsz	h2_h,w			; 1
	subwf	r2_h,f			; 1
	movf	g_h2_f,w		; 1  r2 += the new half period
	addwf	r2_f,f			; 1
	movf	g_h2_l,w		; 1
	btfsc	STATUS,C		; 1-2
	incfsz	g_h2_l,w		; 1
	addwf	r2_l,f			; 1
	movf	g_h2_h,w		; 1
	btfsc	STATUS,C		; 1-2
	incfsz	g_h2_h,w		; 1
	addwf	r2_h,f			; 1
	btfsc	r2_h,7			; 1-2  past: ROOM_S
	goto	start_2			; 2
	ROOM_TEST ROOM_S		; 13
	btfsc	STATUS,C		; 1-2
	goto	set_2			; 2
start_2
	movf	seg_run,w		; 1  r2 = ROOM_S - seg_run: from ROOM_S - SEG_MAX to
	sublw	low ROOM_S		; 1  ROOM_S - SEG_SHORTEST, past EDGE_MIN
	movwf	r2_l			; 1
	movlw	high ROOM_S		; 1
	btfss	STATUS,C		; 1-2
	movlw	high ROOM_S - 1		; 1
	movwf	r2_h			; 1
	clrf	r2_f			; 1
	bsf	tflags,ON2		; 1
set_2
	; A next edge from SEG_MAX to LAST after the running segment would be split into a short
	; segment and the edge's: it moves on to LAST, a note change's half period longer.
	movf	r2_h,w			; 1
	btfss	STATUS,Z		; 1-2
	goto	set_2_high		; 2
	movlw	SEG_MAX + 1		; 1
	subwf	r2_l,w			; 1  C: r2 > SEG_MAX
	btfss	STATUS,C		; 1-2
	goto	set_2h			; 2
	goto	set_2_last		; 2  SEG_MAX < r2 < 256 <= LAST
set_2_high
	xorlw	1			; 1  256 <= r2 < 512
	btfss	STATUS,Z		; 1-2
	goto	set_2h			; 2
	movlw	low LAST		; 1
	subwf	r2_l,w			; 1  C: r2 >= LAST
	btfsc	STATUS,C		; 1-2
	goto	set_2h			; 2
set_2_last
	movlw	low LAST		; 1
	movwf	r2_l			; 1
	movlw	high LAST		; 1
	movwf	r2_h			; 1
	clrf	r2_f			; 1
set_2h
	movf	g_h2_f,w		; 1
	movwf	h2_f			; 1
	movf	g_h2_l,w		; 1
	movwf	h2_l			; 1
	movf	g_h2_h,w		; 1
	movwf	h2_h			; 1
	bcf	tflags,PEND2		; 1
jobs_1
	btfss	tflags,PEND1		; 1-2
	goto	jobs_done		; 2

; ch1_job: channel #1's new note on CCP1: its next edge a new half period after its last one,
; which keeps the half period that goes on whole, or, where that has passed, at t, FIRST_1
; after the job reads timer 1; where CCP1 matched during this interrupt, the new half period
; from that edge: the job leaves CCP1IF set and the next interrupt turns CCP1 round with the
; new half period, as it does for any match that comes after an interrupt's test of CCP1IF
; (SEG_MAX, above); where the next edge comes before t, it stays, and the new half period
; follows it (no match can then come while the job works). After a rest its first edge at t.
; 66 cycles at most to jobs_done.
ch1_job
	bcf	tflags,PEND1		; 1
	; t = timer 1 + FIRST_1, its high byte read again after the low one: where the low byte
	; wrapped between them, it is all read again (once at most). 10 cycles, 13 read again.
t_now
	movf	TMR1H,w			; 1
	movwf	t_h			; 1
	movf	TMR1L,w			; 1
	addlw	FIRST_1			; 1
	movwf	t_l			; 1
	movf	TMR1H,w			; 1  movf leaves C alone
	xorwf	t_h,w			; 1
	btfss	STATUS,Z		; 1-2
	goto	t_now			; 2
	btfsc	STATUS,C		; 1-2
	incf	t_h,f			; 1
	btfss	tflags,ON1		; 1-2
	goto	start_1			; 2
	btfsc	PIR1,CCP1IF		; 1-2  an edge during this interrupt: the next a new half
	goto	kept_1			; 2    period on, turned round by the next interrupt
cut_1
	C1_BEFORE_T			; 7  c1 - t < 0: the next edge is near, kept
	btfss	STATUS,Z		; 1-2
	goto	kept_1			; 2
	movlw	1			; 1  CCP1 makes the level the pin has while CCPR1 changes
	xorwf	CCP1CON,f		; 1
	movf	h1_f,w			; 1  c1 -= h1, the old half period
	subwf	c1_f,f			; 1
	movf	h1_l,w			; 1
	btfss	STATUS,C		; 1-2
	incfsz	h1_l,w			; 1
	subwf	c1_l,f			; 1
	movf	h1_h,w			; 1
	btfss	STATUS,C		; 1-2
	incfsz	h1_h,w			; 1
	subwf	c1_h,f			; 1
	movf	g_h1_f,w		; 1  c1 += the new one
	addwf	c1_f,f			; 1
	movf	g_h1_l,w		; 1
	btfsc	STATUS,C		; 1-2
	incfsz	g_h1_l,w		; 1
	addwf	c1_l,f			; 1
	movf	g_h1_h,w		; 1
	btfsc	STATUS,C		; 1-2
	incfsz	g_h1_h,w		; 1
	addwf	c1_h,f			; 1
	C1_BEFORE_T			; 7  c1 - t < 0: past, t
	btfsc	STATUS,Z		; 1-2
	goto	cut_write		; 2
	call_t_c1			; 5
cut_write
	WRITE_C1			; 7
	movlw	1			; 1  the pending edge's level again
	xorwf	CCP1CON,f		; 1
	bcf	PIR1,CCP1IF		; 1  a match while CCPR1 changed made no edge
	goto	kept_1			; 2
start_1
	call_t_c1			; 5  CCP1 is off after the rest: no match counts yet
	WRITE_C1			; 7
	movlw	b'00001000'		; 1  compare, set RB3 on match: the pin is low after the rest
	movwf	CCP1CON			; 1
	bcf	PIR1,CCP1IF		; 1
	bsf	tflags,ON1		; 1
kept_1
	call_h1_new			; 6
jobs_done
	movf	tflags,w		; 1
	andlw	(1 << PEND1) | (1 << PEND2)	; 1
	btfsc	STATUS,Z		; 1-2
	bcf	flags,BUSY		; 1  every job done
	goto	isr_next		; 2

; ---------------------------------------------------------------------------------------------
; The main program: reads the store group by group (store16.inc) and hands each group to the
; interrupt. read_group and hand_over are the whole of what the two sides share.

	#include "store16.inc"

; note_half: half = the half period of note code `code`: the key's from the key table (key + 1
; in bits 3-0), halved once per octave above 3 (octave - 3 in bits 5-4). 106 cycles at most
; with its return (read_at three times, three halvings), 15 more where PAGED.
note_half
	movf	code,w			; 1
	andlw	0x0F			; 1
	movwf	at_l			; 1
	decf	at_l,f			; 1  the key
	movf	at_l,w			; 1
	addwf	at_l,f			; 1
	addwf	at_l,f			; 1  three table bytes a key
	movlw	low keys		; 1
	addwf	at_l,f			; 1
	movlw	high keys		; 1
	btfsc	STATUS,C		; 1-2
	addlw	1			; 1
	movwf	at_h			; 1
	call	read_at			; 2 + 19
	movwf	half_f			; 1
	call	read_at			; 2 + 19
	movwf	half_l			; 1
	call	read_at			; 2 + 19
	movwf	half_h			; 1
	swapf	code,w			; 1
	andlw	0x03			; 1  octave - 3
	btfsc	STATUS,Z		; 1-2
	return				; 2
	movwf	count			; 1
octave_up
	bcf	STATUS,C		; 1
	rrf	half_h,f		; 1
	rrf	half_l,f		; 1
	rrf	half_f,f		; 1
	decfsz	count,f			; 1-2
	goto	octave_up		; 2  7 a halving
	return				; 2

; apply_event: adds the event `code` to the group being read: a note sets its channel's half
; period; the rest code 00 silences the channels that rchan names. With its call and return
; 124 cycles at most for a note (note_half's call and 106 of them), 12 for a rest (DECODER
; counts the 15 that a rest of one channel took before).
apply_event
	movf	code,f			; 1
	btfsc	STATUS,Z		; 1-2
	goto	event_rest		; 2
	call	note_half		; 2 + 106
	btfsc	code,7			; 1-2  bit 7: the channel
	goto	event_note2		; 2
	movf	half_f,w
	movwf	m_h1_f
	movf	half_l,w
	movwf	m_h1_l
	movf	half_h,w
	movwf	m_h1_h
	bsf	m_set,PIN1
	bsf	m_keep,PIN1
	return
event_note2
	movf	half_f,w		; 1
	movwf	m_h2_f			; 1
	movf	half_l,w		; 1
	movwf	m_h2_l			; 1
	movf	half_h,w		; 1
	movwf	m_h2_h			; 1
	bsf	m_set,PIN2		; 1
	bsf	m_keep,PIN2		; 1
	return				; 2
event_rest
	movf	rchan,w			; 1  rchan holds bits PIN1 and PIN2 alone
	iorwf	m_set,f			; 1
	xorlw	0xFF			; 1
	andwf	m_keep,f		; 1
	return				; 2

; hand_over: gives the group just read to the interrupt as soon as it has taken the one before
; and done its jobs: its channels, half periods and delay. The first group starts the tune.
; 25 cycles up to READY, 3 after it once the tune plays.
hand_over
	movf	flags,f			; 1
	btfss	STATUS,Z		; 1-2
	goto	hand_over		; 2
	movf	m_set,w			; 1
	movwf	g_set			; 1
	movf	m_keep,w		; 1
	movwf	g_keep			; 1
	movf	m_h1_f,w		; 1
	movwf	g_h1_f			; 1
	movf	m_h1_l,w		; 1
	movwf	g_h1_l			; 1
	movf	m_h1_h,w		; 1
	movwf	g_h1_h			; 1
	movf	m_h2_f,w		; 1
	movwf	g_h2_f			; 1
	movf	m_h2_l,w		; 1
	movwf	g_h2_l			; 1
	movf	m_h2_h,w		; 1
	movwf	g_h2_h			; 1
	movf	m_delay_l,w		; 1
	movwf	g_delay_l		; 1
	movf	m_delay_h,w		; 1
	movwf	g_delay_h		; 1
	bsf	flags,READY		; 1
	btfsc	mflags,STARTED		; 1-2
	return				; 2
	bsf	mflags,STARTED		; and on into start_tune

; start_tune: time 0 of the tune is the write of TRISB that drives both pins low. Timer 0
; (which always counts) is set there to overflow SEG_MAX cycles after a point 2 cycles later,
; where timer 1 starts from 0, so that the two count alike. That first segment's interrupt
; takes step 0 (to_step is negative already), so a group with delay d plays at the first
; segment that starts STEP_AHEAD cycles before step d or later.
start_tune
	movlw	SEG_MAX
	movwf	seg_run			; the first segment,
	movwf	seg_next		; and the second, both silent
	movlw	low (-STEP_AHEAD - 1)
	movwf	to_step_l
	movlw	high (-STEP_AHEAD - 1)
	movwf	to_step_h
	clrf	port
	clrf	next
	clrf	TMR1H
	movlw	T1_START
	movwf	TMR1L
	clrf	PORTB
	movlw	T0_START
	bsf	STATUS,RP0
	clrf	TRISB			; time 0: every PORTB pin an output, low
	bcf	STATUS,RP0
	movwf	TMR0			; 1 cycle after time 0: overflows SEG_MAX + T0_START... on
	movlw	b'00000001'		; timer 1: the instruction clock, prescaler 1:1,
	movwf	T1CON			; on, 3 cycles after time 0
	bcf	INTCON,T0IF
	bcf	PIR1,CCP1IF
	bsf	INTCON,T0IE		; timer 0's overflow, the only interrupt
	bsf	INTCON,GIE
	return

; ---------------------------------------------------------------------------------------------
; start: sets up the chip, reads the first group and starts the tune, then reads and hands over
; group after group. After the end marker the last group plays, both pins go low and the chip
; sleeps.
start
	clrf	PORTA			; unused pins drive low, so that nothing floats while asleep
	movlw	0x07
	movwf	CMCON			; comparators off: RA0-RA3 digital
	bsf	STATUS,RP0
	clrf	TRISA
	movlw	b'10001000'		; no pull-ups, timer 0 on the instruction clock, its prescaler
	movwf	OPTION_REG		; given to the watchdog (off): timer 0 counts every cycle
	bcf	STATUS,RP0
	clrf	T1CON			; timer 1 off
	clrf	CCP1CON			; channel #1 silent
	clrf	flags
	clrf	tflags			; both channels silent
	clrf	wait_l
	clrf	wait_h
	call	start_store
play
	call	read_group		; 2
	btfss	mflags,AT_END		; 1-2
	goto	play_on			; 2
	; The last group: the tune ends at its time, where both channels fall silent.
	movlw	(1 << PIN1) | (1 << PIN2)
	movwf	m_set
	clrf	m_keep
play_on
	call	hand_over		; 2
	btfss	mflags,AT_END		; 1-2
	goto	play			; 2
played_all
	btfsc	flags,READY		; the last group is taken: both pins low
	goto	played_all
	; The end: no interrupt can wake the chip. Interrupts off (GIE cleared for sure), the
	; timers stopped, CCP1 off, then no source enabled and no flag left, both pins low: SLEEP
	; then stops the chip until reset, where a flag left set would make it a NOP and the chip
	; would spin on at full current.
stop
	bcf	INTCON,GIE
	btfsc	INTCON,GIE		; an interrupt during bcf could leave it set
	goto	stop
	clrf	INTCON			; timer 0's interrupt off, its flag clear (it stops in sleep)
	clrf	T1CON
	clrf	CCP1CON
	bsf	STATUS,RP0
	clrf	PIE1
	bcf	STATUS,RP0
	clrf	PIR1
	clrf	PORTB
	sleep
	goto	$-1

	#include "keys.inc"

; The tune's store, right behind the program: its kind, its header and its bytes (store.h).
; Nothing above depends on it but through the label.
tune
	#include "tune.inc"

	end
