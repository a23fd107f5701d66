; picduet player for the mid-range PICs (PIC16F628A, PIC16F648A, PIC16F88, PIC16F887,
; PIC16F877A): plays a picduet table as two square waves on two pins of one port,
; channel #1 on the CCP1 pin, at a 4 MHz clock, then sleeps, every edge timed by CCP1's
; compare interrupt on a timer 1 that nothing writes while it runs. One source for the family:
; what differs between its chips is the chip's block below, chosen by a define of the assembly
; (gpasm -D CHIP_16F628A), and read side by side with tools/common/chips.cpp.
; picduet-player places the tune's store at the label tune (tune.inc). The store's kind is a
; define too, gpasm -D STORE_KIND=0 for the raw store or 1 for the compact one: each image
; holds only its own decoder. Everything below tune, the configuration and every literal of
; the program are the same for every tune of that chip and kind, so one assembled image per
; chip and kind serves them all.

	radix	dec
; ---------------------------------------------------------------------------------------------
; The chips: what differs between the chips of this source. Each names its processor, whether
; its store may lie beyond the first 2K words (PAGED: a read of the store sets PCLATH to its
; word's high byte, bits 4 and 3 the page, and clears it before it returns, so that 8K words
; need nothing more), whether the store may reach past its first 4096 bytes, beyond a near
; reference's offset (FAR: the decoder takes far references), the port of both channels and its
; direction register, the pins (PIN1 the CCP1 pin, PIN2 another pin of that port: the interrupt
; writes the whole port), the configuration and SET_UP, what the chip needs before the tune:
; every pin digital, the comparators off, the oscillator at 4 MHz, the ports the channels do
; not use driven low, so that nothing floats while the chip sleeps; it ends in bank 1. Every
; chip runs at 4 MHz, 1 000 000 cycles a second. The configuration on each: no watchdog (SLEEP
; ends the tune for good), power-up timer on, MCLR the reset pin where the chip lets it be I/O
; (a 10k pull-up, a button to ground replays the tune), no brown-out reset (at its 4 V it would
; hold the chip in reset on batteries; where it is 2.1 V it stays off as well, so that every
; chip plays alike down to its least supply), no low-voltage programming (its pin stays I/O),
; no code protection.
	errorlevel -206			; gpasm takes the SET_UP line of each chip's block after the
					; one assembled for a call of that one's macro, and skips it
	ifdef	CHIP_16F628A
	processor 16f628a
	#include <p16f628a.inc>
PAGED		equ	0		; 2048 words: everything in the first 2K page
FAR		equ	0		; the store's offsets below 4096: every reference near
CHIP_16F628	equ	1		; the two chips' pins and set-up, below
	endif
	ifdef	CHIP_16F648A
	processor 16f648a
	#include <p16f648a.inc>
PAGED		equ	1		; 4096 words: the store may lie in the upper 2K page
FAR		equ	0
CHIP_16F628	equ	1
	endif
	ifdef	CHIP_16F628
PINS_PORT	equ	PORTB
PINS_TRIS	equ	TRISB
PIN1		equ	3		; channel #1: RB3, pin 9
PIN2		equ	1		; channel #2: RB1, pin 7
; The internal oscillator at 4 MHz with RA6/RA7 as I/O.
	__config _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _PWRTE_ON & _MCLRE_ON & _BOREN_OFF & _LVP_OFF & _CPD_OFF & _CP_OFF
SET_UP		macro
	clrf	PORTA
	movlw	0x07
	movwf	CMCON			; comparators off: RA0-RA3 digital
	bsf	STATUS,RP0
	clrf	TRISA
	endm
	endif
	ifdef	CHIP_16F88
	processor 16f88
	#include <p16f88.inc>
PAGED		equ	1		; 4096 words
FAR		equ	0
PINS_PORT	equ	PORTB		; the 16F628A's pins: the same board
PINS_TRIS	equ	TRISB
PIN1		equ	3		; channel #1: RB3, pin 9 (CCP1 there: CCPMX)
PIN2		equ	1		; channel #2: RB1, pin 7
; The internal oscillator with RA6/RA7 as I/O, CCP1 on RB3, no fail-safe clock monitor, no
; two-speed start-up.
	__config _CONFIG1, _INTRC_IO & _WDT_OFF & _PWRTE_ON & _MCLR_ON & _BODEN_OFF & _LVP_OFF & _CPD_OFF & _WRT_PROTECT_OFF & _DEBUG_OFF & _CCP1_RB3 & _CP_OFF
	__config _CONFIG2, _FCMEN_OFF & _IESO_OFF
SET_UP		macro
	local	settle
	clrf	PORTA
	bsf	STATUS,RP0
	movlw	b'01100000'		; the internal oscillator at 4 MHz (it starts at 31.25 kHz)
	movwf	OSCCON
settle
	btfss	OSCCON,IOFS		; stable
	goto	settle
	clrf	ANSEL			; every pin digital
	movlw	0x07
	movwf	CMCON			; comparators off
	clrf	TRISA
	endm
	endif
	ifdef	CHIP_16F887
	processor 16f887
	#include <p16f887.inc>
PAGED		equ	1		; 8192 words
FAR		equ	1		; the store may reach past 4096 bytes: far references
PINS_PORT	equ	PORTC
PINS_TRIS	equ	TRISC
PIN1		equ	2		; channel #1: RC2, pin 17
PIN2		equ	1		; channel #2: RC1, pin 16
; The internal oscillator with RA6/RA7 as I/O, no fail-safe clock monitor, no two-speed
; start-up, no write protection of program memory.
	__config _CONFIG1, _INTRC_OSC_NOCLKOUT & _WDT_OFF & _PWRTE_ON & _MCLRE_ON & _BOR_OFF & _LVP_OFF & _CPD_OFF & _CP_OFF & _FCMEN_OFF & _IESO_OFF & _DEBUG_OFF
	__config _CONFIG2, _WRT_OFF & _BOR40V
SET_UP		macro
	clrf	PORTA
	clrf	PORTB
	clrf	PORTD
	clrf	PORTE
	bsf	STATUS,RP0
	bsf	STATUS,RP1		; bank 3
	clrf	ANSEL			; every pin digital
	clrf	ANSELH
	bcf	STATUS,RP0		; bank 2
	clrf	CM1CON0			; comparators off
	clrf	CM2CON0
	bcf	STATUS,RP1
	bsf	STATUS,RP0		; bank 1
	movlw	b'01100000'		; the internal oscillator at 4 MHz, as reset leaves it: stable
	movwf	OSCCON			; long before the power-up timer lets the chip run
	clrf	TRISA
	clrf	TRISB
	clrf	TRISD
	clrf	TRISE
	endm
	endif
	ifdef	CHIP_16F877A
	processor 16f877a
	#include <p16f877a.inc>
PAGED		equ	1		; 8192 words
FAR		equ	1		; the store may reach past 4096 bytes: far references
PINS_PORT	equ	PORTC
PINS_TRIS	equ	TRISC
PIN1		equ	2		; channel #1: RC2, pin 17
PIN2		equ	1		; channel #2: RC1, pin 16
; The chip has no internal oscillator: a 4 MHz crystal (XT) on OSC1/OSC2; MCLR is always the
; reset pin.
	__config _XT_OSC & _WDT_OFF & _PWRTE_ON & _BODEN_OFF & _LVP_OFF & _CPD_OFF & _WRT_OFF & _DEBUG_OFF & _CP_OFF
SET_UP		macro
	clrf	PORTA
	clrf	PORTB
	clrf	PORTD
	clrf	PORTE
	bsf	STATUS,RP0
	movlw	0x06
	movwf	ADCON1			; every pin digital
	movlw	0x07
	movwf	CMCON			; comparators off
	clrf	TRISA
	clrf	TRISB
	clrf	TRISD
	clrf	TRISE
	endm
	endif
	ifndef	PAGED
	error	"assemble with -D CHIP_16F628A, CHIP_16F648A, CHIP_16F88, CHIP_16F887 or CHIP_16F877A"
	endif
	errorlevel +206
CLOCK_HZ	equ	4000000		; 1 000 000 cycles a second
; ---------------------------------------------------------------------------------------------

	errorlevel -302			; banks are switched by hand: the set-up's bank 1 registers

	ifndef	STORE_KIND
	error	"assemble with -D STORE_KIND=0 (the raw store) or -D STORE_KIND=1 (the compact store)"
	endif

	#include "timing.inc"

; ---------------------------------------------------------------------------------------------
; How the chip plays. Timer 1 counts every cycle from the tune's start on, never written while
; it runs, and CCP1 compares it with CCPR1 in its software-interrupt mode (CCP1M = 1010): the
; match sets CCP1IF and nothing else, and its interrupt is the only one. Both pins are plain
; port pins that the interrupt writes. CCPR1 holds the time of the next event less K, the
; cycles from a match to the interrupt's write of the port: every edge is its event's time,
; whatever the path through the interrupt (a constant offset on a chip whose latency differs
; from the LATENCY below moves every edge alike).
;
; The events: each channel's next edge (e1, e2: the time the port is written, in timer 1
; counts, with a fraction of 1/256 cycle, so that the pitch is exact on average and every
; edge lies on its whole cycle), a rest that silences a channel at its step, and the next step
; (8 ms), which writes nothing. An interrupt writes the port twice, W1 at its event's time and
; W2 a gap of 2 to BURST - 1 cycles later, in code of its own for each gap (burst_2 on; the
; gap of an interrupt with one event is 2, and W2 writes what W1 wrote): so two events closer
; than BURST are written in one interrupt, each on its cycle, and the interrupt after them
; starts BURST or more after the first. Events at one cycle are one write; events one cycle
; apart are written together at the first one's cycle, the second a cycle early, as two writes
; of one port cannot come one cycle apart without a read-modify-write of the port.
;
; What the interrupt does after its writes (every cycle counted below, in the order of the
; code): moves the channels it played on (ADVANCE; a rest's edge turns its channel off, a
; change takes its new half period at the note before's last edge before its step), marks the
; step's window once its last write comes at sp or later, decides the next interrupt's events
; (decide), does one job where the room before its next match allows (decide_jobs: the
; window's count, the due group's check, each channel's arming, a change due at once), and
; writes CCPR1. The group armed for a step: a rest's pin falls at the step's cycle (the
; channel's edges from REST_BEFORE before it on are left out, so that its rest is never near
; its own edge), a note after a rest has its first edge there, and a note that follows
; another keeps the wave whole: its first edge comes the new half period after the last edge
; before the step, or at the step where that is earlier.
;
; The constants, in cycles:
LATENCY		equ	3		; a match to the vector: the mid-range manual's 3 cycles
EDGE_AT		equ	12		; the vector to W1 (burst_table and its goto, below)
K		equ	LATENCY + EDGE_AT	; a match to W1
; The longest paths, each the sum of the counts beside the code: an interrupt of one event,
; W1 to the end of RETFIE: W2 2, the goto to burst_done 2, burst_done and the played
; channel's change 46, the other channel's test 3, the window's test 9, decide 91 (both
; channels, the first's silent test and a burst's entry), decide_jobs to RETFIE with a job
; that finds no room 55: 208. An interrupt of two events, W2 to the end of RETFIE: 2, both
; channels' changes 46 and 44, 9, 91 and 55: 247. A job, from the room test's read of timer 1
; to the end of RETFIE: the window's count or the due group's 119, a channel's 122 (ARM, NOW
; and job_moved's test).
ISR_SINGLE	equ	208
ISR_BURST	equ	247
JOB_CYCLES	equ	119
JOB_CYCLES_MOVED equ	122
; BURST: the interrupt after one of a single event comes BURST or more after that event (two
; events closer than that are one interrupt's two writes), and that interrupt's RETFIE, two
; cycles more (the chips' before a pending interrupt: gpsim's none) and one comes before the
; next match. The farthest W2 lies BURST - 1 after W1, and a channel's next edge a half period
; after its own, 506 cycles at B6, the highest note: that interrupt ends before it, too.
BURST		equ	234
	if BURST < ISR_SINGLE + 2 + 1 + K || BURST - 1 + ISR_BURST + 2 + 1 + K > HALF_WHOLE(F_B3) / 8
	error	"BURST must leave each interrupt the room for its work"
	endif
REST_BEFORE	equ	2 * BURST	; a resting channel's edges this near its rest are left out
; JOB_ROOM: a job, and the interrupt's end after it.
JOB_ROOM	equ	JOB_CYCLES + 2 + 1
JOB_ROOM_MOVED	equ	JOB_CYCLES_MOVED + 2 + 1
; EARLY: a step's window comes EARLY before it: the first interrupt whose last write comes
; there or later (a silent one BURST after it where no event comes near) sets the jobs of the
; step's count and the group due at it, done by the interrupts that have the room, a silent
; one where no event comes soon: all of them long before the channels' edges from REST_BEFORE
; before the step on are decided.
EARLY		equ	STEP_CYCLES - 1500
; START: the first group's step, just after time 0 (the write of PINS_TRIS, once timer 1 has
; reached T0_TMR1), and FIRST_CALL, the first interrupt's event, silent, which decides the
; first notes.
T0_TMR1		equ	256
START		equ	T0_TMR1 + 8 + K + 16	; after the write of PINS_TRIS, which comes 3 cycles
FIRST_CALL	equ	START - BURST		; after T0_TMR1 at the latest, and the match of its edge
	if FIRST_CALL < K + 10
	error	"the first interrupt comes after the set-up's enable"
	endif

; What the main program keeps of a step (DECODER's main_cycles in chips.cpp): the busiest
; steps have B6, the highest note, on both channels, 31.6 edges a step, each its own
; interrupt at the most: 3 cycles of latency, 12 to W1, W2 and the post of a plain edge, 28,
; decide 61, the jobs' test 5 and finish 22, 131, 4140 a step; the step's work, its count,
; the group's check and each channel's arming and change, 6 jobs of at most 122 cycles after
; a read of timer 1 and the 30 before it, 910; and the changes at the last edges, 2 x 23 more:
; 5100 of the 8000. DECODER counts on 2500 of the 2900 left.

; flags, shared by the interrupt and the main program: the main program hands a group over
; when both are clear.
READY		equ	0		; main handed over a group that is not taken yet
ADDED		equ	1		; the interrupt has added its delay to wait
ARMED		equ	2		; and armed it for its step
; tflags, the interrupt's.
ON1		equ	0		; channel #1 plays a note (bits 0 and 1: decide's jump)
ON2		equ	1		; channel #2 plays a note
SW1		equ	2		; channel #1's new note waits for its last edge before the step
SW2		equ	3
REST1		equ	4		; channel #1 rests at the armed step
REST2		equ	5
RESTING1	equ	6		; channel #1's next edge is its rest's: it turns off after it
RESTING2	equ	7
; jobs, the interrupt's: bits PIN1 and PIN2 for the channels of a group to arm, and its own
; five in the bits that the pins leave, from bit 7 down (on RB3 and RB1: 7, 6, 5, 4 and 2).
	variable job_bit = 8
; NEXT_JOB_BIT: job_bit = the next bit below it that neither channel's pin takes.
NEXT_JOB_BIT	macro
job_bit = job_bit - 1
	while job_bit == PIN1 || job_bit == PIN2
job_bit = job_bit - 1
	endw
	endm
	NEXT_JOB_BIT
JOBS_AGAIN	equ	job_bit		; the job done: decide again
	NEXT_JOB_BIT
JOBS_NOW2	equ	job_bit		; channel #2's change of its next edge, now
	NEXT_JOB_BIT
JOBS_NOW1	equ	job_bit		; channel #1's
	NEXT_JOB_BIT
JOBS_DUE	equ	job_bit		; the group due at the window's step: its check
	NEXT_JOB_BIT
JOBS_WINDOW	equ	job_bit		; the window has come: its count
JOB_BITS	equ	(1 << PIN1) | (1 << PIN2) | (1 << JOBS_WINDOW) | (1 << JOBS_DUE) | (1 << JOBS_NOW1) | (1 << JOBS_NOW2)
	if ((1 << PIN1) | (1 << PIN2)) & ((1 << JOBS_WINDOW) | (1 << JOBS_DUE) | (1 << JOBS_NOW1) | (1 << JOBS_NOW2) | (1 << JOBS_AGAIN))
	error	"jobs holds the pins' bits and its own apart"
	endif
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
	endif

	cblock	0x20			; bank 0
	; The group: main reads it here while flags are clear, the interrupt reads it once READY.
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
	chan				; the channel being read, as its bit of the port
	store_ram_end
	endc
RHYTHM_STATES	equ	2 * STREAM_SIZE	; from a channel's event stream state to its rhythm's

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

	cblock	0x120			; bank 2: the interrupt's own (it runs with RP1 set)
	e1_f, e1_l, e1_h		; channel #1's next edge, in 1/256 cycle
	h1_f, h1_l, h1_h		; its half period
	n1_f, n1_l, n1_h		; a change's new half period,
	sl1_l, sl1_h			; as - h1: the note before's edge from here on is its last
	cl1_l, cl1_h			; as - n1: the new note's first edge at the step before here
	e2_f, e2_l, e2_h		; channel #2's
	h2_f, h2_l, h2_h
	n2_f, n2_l, n2_h
	sl2_l, sl2_h
	cl2_l, cl2_h
	as_l, as_h			; the armed step
	rl_l, rl_h			; as - REST_BEFORE: a resting channel's edges from here on are left out
	ws_l, ws_h			; the step whose window came last
	sp_l, sp_h			; the next step's window (the step less EARLY)
	ss_l, ss_h			; sp + 2 BURST: a silent interrupt BURST after sp where no event
					; comes before this
	ta_l, ta_h			; the next interrupt's event: W1's time
	tz_l, tz_h			; and its last write's (W2's where it writes two events)
	wait_l, wait_h			; steps from the last step's window to the handed-over group's
	rb_l, rb_h			; rl - BURST: a moved edge makes decide run again from here on
	bank2_end
	endc
	if bank2_end > 0x150
	error	"the interrupt's registers run past bank 2's"
	endif

	cblock	0x70			; common to all banks
	w_save, status_save
	pclath_save			; main's PCLATH, which a read of the store sets
	flags				; shared with the main program
	port				; the port as written: the channels' pins, every other bit 0
	v1, v2				; the next interrupt's W1 and W2
	bcls				; its burst's entry in burst_table
	cnt				; its loop count
	cons				; its events: the pins it changes
	tflags
	jobs				; the armed group's channels still to be armed
	now_l, now_h			; timer 1, as the interrupt read it
	gap_l, gap_h			; decide's
	endc

; ---------------------------------------------------------------------------------------------
; Reset: the first words up to the interrupt vector.
	org	0
	clrf	INTCON			; no interrupt until the tune starts
	clrf	PCLATH			; the program lives in the first 2K: PCLATH<4:3> stay 0 but in reads
	goto	start
	nop

; ---------------------------------------------------------------------------------------------
; Macros of the interrupt.

; BEFORE a, b: W = 0x80 with Z clear where a - b < 0 (a comes before b), W = 0 with Z set
; where not: 16 bits, the fractions left out (every two times the interrupt compares lie
; within 32 767 cycles of each other: the farthest are a step apart, 8000). 7 cycles.
BEFORE		macro	a_l, a_h, b_l, b_h
	movf	b_l,w			; 1
	subwf	a_l,w			; 1
	movf	b_h,w			; 1
	btfss	STATUS,C		; 1-2
	incf	b_h,w			; 1  (b_h + 1 wraps to 0 where b_h is FF: the same high byte)
	subwf	a_h,w			; 1
	andlw	0x80			; 1
	endm

; ADD24 d, s: d += s, three bytes, fraction first. 10 cycles.
ADD24		macro	d_f, d_l, d_h, s_f, s_l, s_h
	movf	s_f,w			; 1
	addwf	d_f,f			; 1
	movf	s_l,w			; 1
	btfsc	STATUS,C		; 1-2
	incfsz	s_l,w			; 1
	addwf	d_l,f			; 1
	movf	s_h,w			; 1
	btfsc	STATUS,C		; 1-2
	incfsz	s_h,w			; 1
	addwf	d_h,f			; 1
	endm

; SUB24 d, s: d -= s. 10 cycles.
SUB24		macro	d_f, d_l, d_h, s_f, s_l, s_h
	movf	s_f,w			; 1
	subwf	d_f,f			; 1
	movf	s_l,w			; 1
	btfss	STATUS,C		; 1-2
	incfsz	s_l,w			; 1
	subwf	d_l,f			; 1
	movf	s_h,w			; 1
	btfss	STATUS,C		; 1-2
	incfsz	s_h,w			; 1
	subwf	d_h,f			; 1
	endm

; MOV24 d, s: d = s. 6 cycles.
MOV24		macro	d_f, d_l, d_h, s_f, s_l, s_h
	movf	s_f,w			; 1
	movwf	d_f			; 1
	movf	s_l,w			; 1
	movwf	d_l			; 1
	movf	s_h,w			; 1
	movwf	d_h			; 1
	endm

; ADDK16 d = s + k, 16 bits. 8 cycles.
ADDK16		macro	d_l, d_h, s_l, s_h, k
	movlw	low (k)			; 1
	addwf	s_l,w			; 1
	movwf	d_l			; 1
	movlw	high (k)		; 1
	btfsc	STATUS,C		; 1-2
	movlw	(high (k) + 1) & 0xFF	; 1
	addwf	s_h,w			; 1
	movwf	d_h			; 1
	endm

; SILENT: to `silent` where no event comes soon enough: with a job waiting, a silent
; interrupt 2 BURST after this one's last write where ta comes BURST or more after that;
; else BURST after the step's window, sp, where ta comes BURST or more after that. 21 cycles
; at most.
SILENT		macro	silent
	local	no, window
	movf	jobs,w			; 1
	andlw	JOB_BITS		; 1
	btfsc	STATUS,Z		; 1-2
	goto	window			; 2
	ADDK16	now_l, now_h, tz_l, tz_h, 3 * BURST	; 8  (now_ free here: decide keeps gap_)
	BEFORE	ta_l, ta_h, now_l, now_h	; 7
	btfsc	STATUS,Z		; 1-2
	goto	silent			; 2
	goto	no			; 2
window
	BEFORE	ta_l, ta_h, ss_l, ss_h	; 7
	btfsc	STATUS,Z		; 1-2
	goto	silent			; 2
no
	endm

; SUB16 d = a - b, 16 bits. 8 cycles.
SUB16		macro	d_l, d_h, a_l, a_h, b_l, b_h
	movf	b_l,w			; 1
	subwf	a_l,w			; 1
	movwf	d_l			; 1
	movf	b_h,w			; 1
	btfss	STATUS,C		; 1-2
	incf	b_h,w			; 1
	subwf	a_h,w			; 1
	movwf	d_h			; 1
	endm

; AT_STEP: e = as, no fraction. 5 cycles.
AT_STEP		macro	e_f, e_l, e_h
	movf	as_l,w			; 1
	movwf	e_l			; 1
	movf	as_h,w			; 1
	movwf	e_h			; 1
	clrf	e_f			; 1
	endm

; MOVE_G: a byte of the group (bank 0) to the interrupt's (bank 2), from bank 2. 4 cycles.
MOVE_G		macro	d, g
	bcf	STATUS,RP1		; 1
	movf	g,w			; 1
	bsf	STATUS,RP1		; 1
	movwf	d			; 1
	endm

; ADVANCE: the channel's event was written (cons): an edge moves on a half period, the edge of
; a rest turns the channel off. A change (sw) waits for the note before's last edge before the
; armed step, from sl on: the next one is the new note's first, the new half period later, or
; at the step where that is earlier (before cl); the new half period holds on. A rest (rest)
; waits for the first next edge from rl on: where the pin is high, that edge moves to the step
; and the channel turns off after it (resting); where low, the channel turns off at once.
; 42 cycles at most, a change's; 19 for a plain edge.
ADVANCE		macro	pin, on, sw, rest, resting, e_f, e_l, e_h, h_f, h_l, h_h, n_f, n_l, n_h, sl_l, sl_h, cl_l, cl_h, done
	local	off, change, plain, at_step, rest_pin
	btfss	cons,pin		; 1-2
	goto	done			; 2
	btfsc	tflags,resting		; 1-2
	goto	off			; 2
	btfsc	tflags,sw		; 1-2
	goto	change			; 2
	ADD24	e_f, e_l, e_h, h_f, h_l, h_h	; 10
	btfss	tflags,rest		; 1-2
	goto	done			; 2
	BEFORE	e_l, e_h, rl_l, rl_h	; 7
	btfss	STATUS,Z		; 1-2
	goto	done			; 2
	bcf	tflags,rest		; 1
	btfss	port,pin		; 1-2
	goto	rest_pin		; 2
	AT_STEP	e_f, e_l, e_h		; 5
	bsf	tflags,resting		; 1
	goto	done			; 2
rest_pin
	bcf	tflags,on		; 1  the pin is low: off at once
	goto	done			; 2
change
	BEFORE	e_l, e_h, sl_l, sl_h	; 7
	btfss	STATUS,Z		; 1-2
	goto	plain			; 2  an edge of the note before still to come before the step
	bcf	tflags,sw		; 1
	MOV24	h_f, h_l, h_h, n_f, n_l, n_h	; 6
	BEFORE	e_l, e_h, cl_l, cl_h	; 7
	btfss	STATUS,Z		; 1-2
	goto	at_step			; 2
	ADD24	e_f, e_l, e_h, n_f, n_l, n_h	; 10
	goto	done			; 2
at_step
	AT_STEP	e_f, e_l, e_h		; 5
	goto	done			; 2
plain
	ADD24	e_f, e_l, e_h, h_f, h_l, h_h	; 10
	goto	done			; 2
off
	movlw	~((1 << on) | (1 << resting))	; 1
	andwf	tflags,f		; 1
	endm

; ARM: the job of one channel of the group armed for its step, as: a rest where the channel
; plays (and at once where its next edge comes from rl on); a note after a rest, its first
; edge at the step; a change, the new half period and its limits sl and cl for ADVANCE, and a
; job of its own (now) for where the note before's last edge before the step is past already.
; To `again` where it moved an edge or set a new one.
ARM		macro	pin, on, sw, rest, resting, now, e_f, e_l, e_h, h_f, h_l, h_h, n_f, n_l, n_h, sl_l, sl_h, cl_l, cl_h, g_f, g_l, g_h, done, again
	local	note, change, rest_pin
	bcf	jobs,pin		; 1
	bcf	STATUS,RP1		; 1
	movf	g_keep,w		; 1  W: the channel's bit where it plays a note
	bsf	STATUS,RP1		; 1
	andlw	1 << pin		; 1
	btfss	STATUS,Z		; 1-2
	goto	note			; 2
	btfss	tflags,on		; 1-2
	goto	done			; 2  a rest of a silent channel
	bsf	tflags,rest		; 1
	BEFORE	e_l, e_h, rl_l, rl_h	; 7
	btfss	STATUS,Z		; 1-2
	goto	done			; 2
	bcf	tflags,rest		; 1  its next edge from rl on: the rest now
	btfss	port,pin		; 1-2
	goto	rest_pin		; 2
	AT_STEP	e_f, e_l, e_h		; 5
	bsf	tflags,resting		; 1
	goto	again			; 2
rest_pin
	bcf	tflags,on		; 1
	goto	again			; 2
note
	MOVE_G	n_f, g_f		; 4
	MOVE_G	n_l, g_l		; 4
	MOVE_G	n_h, g_h		; 4
	btfsc	tflags,on		; 1-2
	goto	change			; 2
	AT_STEP	e_f, e_l, e_h		; 5  after a rest
	MOV24	h_f, h_l, h_h, n_f, n_l, n_h	; 6
	bsf	tflags,on		; 1
	goto	again			; 2
change
	bsf	tflags,sw		; 1
	SUB16	sl_l, sl_h, as_l, as_h, h_l, h_h	; 8
	SUB16	cl_l, cl_h, as_l, as_h, n_l, n_h	; 8
	bsf	jobs,now		; 1
	endm

; NOW: the job of a change: where the note before has had its last edge before the step
; already (its next edge, e, comes at or after the step), e becomes the new note's first, as
; in ADVANCE from the edge before it (e - h).
NOW		macro	sw, now, e_f, e_l, e_h, h_f, h_l, h_h, n_f, n_l, n_h, cl_l, cl_h, done, again
	local	at_step
	bcf	jobs,now		; 1
	BEFORE	e_l, e_h, as_l, as_h	; 7
	btfss	STATUS,Z		; 1-2
	goto	done			; 2  ADVANCE makes the change at the last edge
	bcf	tflags,sw		; 1
	SUB24	e_f, e_l, e_h, h_f, h_l, h_h	; 10
	MOV24	h_f, h_l, h_h, n_f, n_l, n_h	; 6
	BEFORE	e_l, e_h, cl_l, cl_h	; 7
	btfss	STATUS,Z		; 1-2
	goto	at_step			; 2
	ADD24	e_f, e_l, e_h, n_f, n_l, n_h	; 10
	goto	again			; 2
at_step
	AT_STEP	e_f, e_l, e_h		; 5
	goto	again			; 2
	endm

; ---------------------------------------------------------------------------------------------
; isr: CCP1's match, the only interrupt. Comes in bank 0 (the main program never leaves it
; while the tune plays), writes the port from the common bank, and runs on in bank 2, where
; its registers are; touches no FSR. Keeps main's PCLATH and clears it for its table jumps
; and gotos.
	org	4
isr
	movwf	w_save			; vector + 0
	swapf	STATUS,w		; 1  swapf leaves the flags as they are
	movwf	status_save		; 2
	movf	PCLATH,w		; 3
	movwf	pclath_save		; 4
	clrf	PCLATH			; 5
	movf	bcls,w			; 6
	addwf	PCL,f			; 7, 8
burst_table
	goto	burst_2			; 9, 10
	goto	burst_3
	goto	burst_4
	goto	burst_4n1
	goto	burst_4n2
	goto	burst_4n3
	goto	burst_4n4
; The bursts: W1 at vector + 12 (EDGE_AT) on each, W2 the gap later: 2, 3, 4, or 4 cnt + 1
; to 4 cnt + 4 (cnt >= 1) through the loop, whose turn takes 4 cycles and its last 3.
burst_2
	movf	v1,w			; 11
	movwf	PINS_PORT		; 12: W1
	movf	v2,w			; W1 + 1
	movwf	PINS_PORT		; W1 + 2
	goto	burst_done		; + 3, 4
burst_3
	movf	v1,w
	movwf	PINS_PORT		; W1
	movf	v2,w
	nop
	movwf	PINS_PORT		; W1 + 3
	goto	burst_done
burst_4
	movf	v1,w
	movwf	PINS_PORT		; W1
	movf	v2,w			; + 1
	goto	burst_w2		; + 2, 3: W1 + 4
burst_4n2
	movf	v1,w
	movwf	PINS_PORT		; W1
	movf	v2,w			; + 1
	goto	burst_dl2		; + 2, 3, the loop 4 cnt - 2: W1 + 4 cnt + 2
burst_4n3
	movf	v1,w
	movwf	PINS_PORT		; W1
	movf	v2,w			; + 1
	goto	burst_dl		; + 2, 3, the loop 4 cnt - 1: W1 + 4 cnt + 3
burst_4n4
	movf	v1,w
	movwf	PINS_PORT		; W1
	movf	v2,w			; + 1
	nop				; + 2
	goto	burst_dl		; + 3, 4, the loop 4 cnt - 1: W1 + 4 cnt + 4
burst_4n1
	movf	v1,w
	movwf	PINS_PORT		; W1
	movf	v2,w			; + 1, the loop 4 cnt - 1: W1 + 4 cnt + 1
burst_dl
	nop				; 1
burst_dl2
	decfsz	cnt,f			; 1-2
	goto	burst_dl		; 2
burst_w2
	movwf	PINS_PORT		; W2
burst_done
	movwf	port			; 1  W = v2, the port as it is now
	bsf	STATUS,RP1		; 1  the interrupt's registers
	ADVANCE	PIN1, ON1, SW1, REST1, RESTING1, e1_f, e1_l, e1_h, h1_f, h1_l, h1_h, n1_f, n1_l, n1_h, sl1_l, sl1_h, cl1_l, cl1_h, advanced_1
advanced_1
	ADVANCE	PIN2, ON2, SW2, REST2, RESTING2, e2_f, e2_l, e2_h, h2_f, h2_l, h2_h, n2_f, n2_l, n2_h, sl2_l, sl2_h, cl2_l, cl2_h, advanced_2
advanced_2
	; The step's window: the first interrupt whose last write, tz, comes at sp or later leaves
	; the step's count to the jobs (JOBS_WINDOW), and they arm the group due at it.
	BEFORE	tz_l, tz_h, sp_l, sp_h	; 7
	btfsc	STATUS,Z		; 1-2
	bsf	jobs,JOBS_WINDOW	; 1

; decide: the next interrupt's events, every one a toggle of its pin: the earlier of the
; channels' next edges, with the other one where it comes less than BURST after it; or, where
; the step's window comes BURST or more before them, a silent interrupt there.
decide
	movlw	high decide_table	; 1
	movwf	PCLATH			; 1  (gotos take PCLATH's bits 4 and 3 alone: 0)
	movf	tflags,w		; 1  by the channels that play: ON1, ON2 in bits 0 and 1
	andlw	(1 << ON1) | (1 << ON2)	; 1
	addwf	PCL,f			; 2
decide_table
	goto	decide_none		; 2
	goto	decide_1		; 2
	goto	decide_2		; 2
	; Both: gap = e2 - e1; the first one's time in ta, its pin in cons.
	movf	e1_l,w			; 1
	subwf	e2_l,w			; 1
	movwf	gap_l			; 1
	movf	e1_h,w			; 1
	btfss	STATUS,C		; 1-2
	incf	e1_h,w			; 1
	subwf	e2_h,w			; 1
	movwf	gap_h			; 1
	btfsc	gap_h,7			; 1-2
	goto	decide_2nd		; 2
	movf	e1_l,w			; 1  channel #1's first
	movwf	ta_l			; 1
	movf	e1_h,w			; 1
	movwf	ta_h			; 1
	movlw	1 << PIN1		; 1
	goto	decide_first		; 2
decide_2nd
	comf	gap_l,f			; 1  channel #2's first: the gap the other way
	comf	gap_h,f			; 1
	incf	gap_l,f			; 1
	btfsc	STATUS,Z		; 1-2
	incf	gap_h,f			; 1
	movf	e2_l,w			; 1
	movwf	ta_l			; 1
	movf	e2_h,w			; 1
	movwf	ta_h			; 1
	movlw	1 << PIN2		; 1
decide_first
	movwf	cons			; 1
	SILENT	decide_none		; 11
	movf	cons,w			; 1  W1: the first's edge
	xorwf	port,w			; 1
	movwf	v1			; 1
	movf	gap_h,f			; 1
	btfss	STATUS,Z		; 1-2
	goto	decide_alone		; 2
	movlw	BURST			; 1
	subwf	gap_l,w			; 1
	btfsc	STATUS,C		; 1-2
	goto	decide_alone		; 2  BURST or more apart: the first alone
	movlw	(1 << PIN1) | (1 << PIN2)	; 1  both: W2 both edges, tz the second's time
	movwf	cons			; 1
	xorwf	port,w			; 1
	movwf	v2			; 1
	movf	gap_l,w			; 1
	addwf	ta_l,w			; 1
	movwf	tz_l			; 1
	movf	ta_h,w			; 1
	btfsc	STATUS,C		; 1-2
	incf	ta_h,w			; 1
	movwf	tz_h			; 1
	movlw	2			; 1
	subwf	gap_l,w			; 1  W = gap - 2
	btfss	STATUS,C		; 1-2
	goto	decide_one		; 2  at one cycle or one apart: one write
	movwf	bcls			; 1  gaps 2, 3 and 4: burst_2, _3, _4
	sublw	2			; 1
	btfsc	STATUS,C		; 1-2
	goto	decide_jobs		; 2
	decf	gap_l,w			; 1  from 5 on: cnt = (gap - 1) / 4, the entry by (gap - 1) mod 4
	movwf	cnt			; 1
	andlw	3			; 1
	addlw	3			; 1
	movwf	bcls			; 1
	rrf	cnt,f			; 1
	rrf	cnt,w			; 1
	andlw	0x3F			; 1
	movwf	cnt			; 1
	goto	decide_jobs		; 2
decide_one
	movf	v2,w			; 1
	movwf	v1			; 1
	clrf	bcls			; 1
	goto	decide_jobs		; 2
decide_1
	movf	e1_l,w			; 1
	movwf	ta_l			; 1
	movf	e1_h,w			; 1
	movwf	ta_h			; 1
	movlw	1 << PIN1		; 1
	goto	decide_alone_w		; 2
decide_2
	movf	e2_l,w			; 1
	movwf	ta_l			; 1
	movf	e2_h,w			; 1
	movwf	ta_h			; 1
	movlw	1 << PIN2		; 1
decide_alone_w
	movwf	cons			; 1
	SILENT	decide_none		; 11
	movf	cons,w			; 1
	xorwf	port,w			; 1
	movwf	v1			; 1
decide_alone
	movf	v1,w			; 1
	movwf	v2			; 1
	xorwf	port,w			; 1  the first's pin alone
	movwf	cons			; 1
	clrf	bcls			; 1  one write: tz = ta
	movf	ta_l,w			; 1
	movwf	tz_l			; 1
	movf	ta_h,w			; 1
	movwf	tz_h			; 1
	goto	decide_jobs		; 2
decide_none
	movf	jobs,w			; 1  a job's silent interrupt,
	andlw	JOB_BITS		; 1
	btfsc	STATUS,Z		; 1-2
	goto	decide_window		; 2
	ADDK16	ta_l, ta_h, tz_l, tz_h, 2 * BURST	; 8
	goto	decide_silent		; 2
decide_window
	ADDK16	ta_l, ta_h, sp_l, sp_h, BURST	; 8  the window's, BURST after sp
decide_silent
	movf	ta_l,w			; 1
	movwf	tz_l			; 1
	movf	ta_h,w			; 1
	movwf	tz_h			; 1
	clrf	cons			; 1
	movf	port,w			; 1
	movwf	v1			; 1
	movwf	v2			; 1
	clrf	bcls			; 1

; decide_jobs: a job waiting (jobs), where the next match comes JOB_ROOM (JOB_ROOM_MOVED for a
; channel's) or more from now: the window's count, the group's due check, then each channel's
; arming, then a change of an edge due now. Where the next interrupt's events lie BURST before
; rl or later, decide runs again (the armed channel may have had one of them, or have a new
; note there): that next match then lies 3 BURST before the step or later, and the jobs come
; in the first interrupts after the window, EARLY (6.5 ms) before it, with room for decide
; and this again. The group is taken (flags cleared) once each of its channels is armed.
decide_jobs
	movf	jobs,w			; 1
	andlw	JOB_BITS		; 1
	btfsc	STATUS,Z		; 1-2
	goto	finish			; 2
	bcf	STATUS,RP1		; 1
jobs_read
	movf	TMR1L,w			; 1  timer 1, its low byte first: where it wraps between the
	movwf	now_l			; 1  reads, now is 256 late, which leaves less room
	movf	TMR1H,w			; 1
	movwf	now_h			; 1
	bsf	STATUS,RP1		; 1
	movf	jobs,w			; 1
	andlw	(1 << JOBS_WINDOW) | (1 << JOBS_DUE)	; 1
	btfsc	STATUS,Z		; 1-2
	goto	jobs_arm		; 2
	ADDK16	gap_l, gap_h, now_l, now_h, K + JOB_ROOM	; 8  the next match must come later
	BEFORE	ta_l, ta_h, gap_l, gap_h	; 7
	btfss	STATUS,Z		; 1-2
	goto	finish			; 2
	btfss	jobs,JOBS_WINDOW	; 1-2
	goto	job_due			; 2
	; The window's count: the step's time (ws) and the next window; wait falls by one.
	bcf	jobs,JOBS_WINDOW	; 1
	bsf	jobs,JOBS_DUE		; 1
	ADDK16	ws_l, ws_h, sp_l, sp_h, EARLY	; 8
	movlw	low STEP_CYCLES		; 1
	addwf	sp_l,f			; 1
	movlw	high STEP_CYCLES	; 1
	btfsc	STATUS,C		; 1-2
	movlw	high STEP_CYCLES + 1	; 1
	addwf	sp_h,f			; 1
	ADDK16	ss_l, ss_h, sp_l, sp_h, 2 * BURST	; 8
	movlw	1			; 1
	subwf	wait_l,f		; 1
	btfss	STATUS,C		; 1-2
	decf	wait_h,f		; 1
	goto	finish			; 2
jobs_arm
	ADDK16	gap_l, gap_h, now_l, now_h, K + JOB_ROOM_MOVED	; 8
	BEFORE	ta_l, ta_h, gap_l, gap_h	; 7
	btfss	STATUS,Z		; 1-2
	goto	finish			; 2
	btfsc	jobs,PIN1		; 1-2
	goto	job_1			; 2
	btfsc	jobs,PIN2		; 1-2
	goto	job_2			; 2
	btfsc	jobs,JOBS_NOW1		; 1-2
	goto	job_now1		; 2
job_now2
	NOW	SW2, JOBS_NOW2, e2_f, e2_l, e2_h, h2_f, h2_l, h2_h, n2_f, n2_l, n2_h, cl2_l, cl2_h, job_done, job_moved
job_now1
	NOW	SW1, JOBS_NOW1, e1_f, e1_l, e1_h, h1_f, h1_l, h1_h, n1_f, n1_l, n1_h, cl1_l, cl1_h, job_done, job_moved
job_1
	ARM	PIN1, ON1, SW1, REST1, RESTING1, JOBS_NOW1, e1_f, e1_l, e1_h, h1_f, h1_l, h1_h, n1_f, n1_l, n1_h, sl1_l, sl1_h, cl1_l, cl1_h, g_h1_f, g_h1_l, g_h1_h, job_done, job_moved
	goto	job_done
job_2
	ARM	PIN2, ON2, SW2, REST2, RESTING2, JOBS_NOW2, e2_f, e2_l, e2_h, h2_f, h2_l, h2_h, n2_f, n2_l, n2_h, sl2_l, sl2_h, cl2_l, cl2_h, g_h2_f, g_h2_l, g_h2_h, job_done, job_moved
	goto	job_done
job_due
	; The group due at the window's step: its delay added to wait once (wait falls by one a
	; step and is -1 after the step of the group before, so it is -1 at this one's window);
	; armed where it is due (wait -1, or less: a late one plays at this step) and the group
	; before is done, with a job for each channel it sets.
	bcf	jobs,JOBS_DUE		; 1
	btfss	flags,READY		; 1-2
	goto	job_done		; 2
	btfsc	flags,ADDED		; 1-2
	goto	job_due_added		; 2
	bcf	STATUS,RP1		; 1
	movf	g_delay_l,w		; 1
	bsf	STATUS,RP1		; 1
	addwf	wait_l,f		; 1
	btfsc	STATUS,C		; 1-2
	incf	wait_h,f		; 1
	bcf	STATUS,RP1		; 1
	movf	g_delay_h,w		; 1
	bsf	STATUS,RP1		; 1
	addwf	wait_h,f		; 1
	bsf	flags,ADDED		; 1
job_due_added
	btfss	wait_h,7		; 1-2
	goto	job_done		; 2
	movf	tflags,w		; 1
	andlw	(1 << SW1) | (1 << SW2) | (1 << REST1) | (1 << REST2) | (1 << RESTING1) | (1 << RESTING2)	; 1
	btfss	STATUS,Z		; 1-2
	goto	job_done		; 2
	movlw	0xFF			; 1
	movwf	wait_l			; 1
	movwf	wait_h			; 1
	movf	ws_l,w			; 1  as: the step; rl: REST_BEFORE before it
	movwf	as_l			; 1
	movf	ws_h,w			; 1
	movwf	as_h			; 1
	ADDK16	rl_l, rl_h, as_l, as_h, -REST_BEFORE	; 8
	ADDK16	rb_l, rb_h, as_l, as_h, -REST_BEFORE - BURST	; 8
	bsf	flags,ARMED		; 1
	bcf	STATUS,RP1		; 1
	movf	g_set,w			; 1
	bsf	STATUS,RP1		; 1
	iorwf	jobs,f			; 1
job_moved
	; An edge moved or set: decide again where the next interrupt's events lie BURST before
	; rl or later (then the next match lies far: see above).
	BEFORE	ta_l, ta_h, rb_l, rb_h	; 7
	btfsc	STATUS,Z		; 1-2
	bsf	jobs,JOBS_AGAIN		; 1
job_done
	movf	jobs,w			; 1  taken once every channel is armed: a change keeps
	andlw	(1 << PIN1) | (1 << PIN2) | (1 << JOBS_DUE)	; 1  its new half period itself
	btfsc	STATUS,Z		; 1-2
	btfss	flags,ARMED		; 1-2  (a group handed over and armed)
	goto	job_again		; 2
	clrf	flags			; 1
job_again
	btfss	jobs,JOBS_AGAIN		; 1-2
	goto	finish			; 2
	bcf	jobs,JOBS_AGAIN		; 1
	goto	decide			; 2
	if (burst_table & 0xFF) > 0xFF - 6 || (decide_table & 0xFF) > 0xFF - 2
	error	"a table jump of the interrupt crosses a 256-word page"
	endif

; finish: CCPR1 = ta - K, both bytes, then CCP1IF cleared (a half-written CCPR1 may match on
; the way); a compare time of 0 is written as 1, a cycle late: gpsim never matches 0. Then
; back to main in its bank (STATUS restored).
finish
	movlw	K			; 1
	subwf	ta_l,w			; 1
	movwf	gap_l			; 1
	movf	ta_h,w			; 1
	btfss	STATUS,C		; 1-2
	decf	ta_h,w			; 1
	bcf	STATUS,RP1		; 1
	movwf	CCPR1H			; 1
	movf	gap_l,w			; 1
	movwf	CCPR1L			; 1
	iorwf	CCPR1H,w		; 1
	btfsc	STATUS,Z		; 1-2
	incf	CCPR1L,f		; 1
	bcf	PIR1,CCP1IF		; 1
	movf	pclath_save,w		; 1
	movwf	PCLATH			; 1
	swapf	status_save,w		; 1
	movwf	STATUS			; 1
	swapf	w_save,f		; 1  swapf leaves Z as restored
	swapf	w_save,w		; 1
isr_end
	retfie				; 2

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

; hand_over: gives the group just read to the interrupt as soon as it has taken the one before:
; its channels, half periods and delay. The first group starts the tune. 25 cycles up to READY,
; 3 after it once the tune plays.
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

; start_tune: time 0 of the tune is the write of PINS_TRIS that drives both pins low, with timer 1
; at T0_TMR1 (it starts from 0 two cycles before). The first group plays at START (its notes'
; first edges there), a step 0 that lies FIRST_CALL + BURST after time 0 on every tune, so
; that the first interrupt, a silent one at FIRST_CALL, decides them; the step after it is
; counted first.
start_tune
	bsf	STATUS,RP1		; the interrupt's registers, in bank 2
	movlw	low START
	movwf	as_l
	movlw	high START
	movwf	as_h
	movlw	low (START + STEP_CYCLES - EARLY)
	movwf	sp_l
	movlw	high (START + STEP_CYCLES - EARLY)
	movwf	sp_h
	movlw	low (START + STEP_CYCLES - EARLY + 2 * BURST)
	movwf	ss_l
	movlw	high (START + STEP_CYCLES - EARLY + 2 * BURST)
	movwf	ss_h
	movlw	0xFF			; wait -1: step 0 is the last group's step
	movwf	wait_l
	movwf	wait_h
	movlw	low FIRST_CALL
	movwf	ta_l
	movwf	tz_l
	movlw	high FIRST_CALL
	movwf	ta_h
	movwf	tz_h
	bcf	STATUS,RP1
	movf	g_delay_l,w		; a first group at step 0 plays there; a later one is armed
	iorwf	g_delay_h,w		; by the interrupt, as every other group
	btfss	STATUS,Z
	goto	start_timer
	clrf	flags			; taken: its notes (the channels are silent: a rest is none)
	movf	g_set,w
	andwf	g_keep,w
	movwf	gap_l			; the channels with a note (gap_l is common to the banks)
	bsf	STATUS,RP1
	btfss	gap_l,PIN1
	goto	start_2
	AT_STEP	e1_f, e1_l, e1_h
	MOVE_G	h1_f, g_h1_f
	MOVE_G	h1_l, g_h1_l
	MOVE_G	h1_h, g_h1_h
	bsf	tflags,ON1
start_2
	btfss	gap_l,PIN2
	goto	start_timer
	AT_STEP	e2_f, e2_l, e2_h
	MOVE_G	h2_f, g_h2_f
	MOVE_G	h2_l, g_h2_l
	MOVE_G	h2_h, g_h2_h
	bsf	tflags,ON2
start_timer
	bcf	STATUS,RP1
	clrf	port
	clrf	v1
	clrf	v2
	clrf	bcls
	clrf	cons
	clrf	jobs
	movlw	low (FIRST_CALL - K)
	movwf	CCPR1L
	movlw	high (FIRST_CALL - K)
	movwf	CCPR1H
	movlw	b'00001010'		; CCP1: compare, a software interrupt on match
	movwf	CCP1CON
	clrf	PINS_PORT
	clrf	TMR1L			; timer 1 is off since start
	clrf	TMR1H
	bcf	PIR1,CCP1IF
	bsf	STATUS,RP0
	bsf	PIE1,CCP1IE
	bcf	STATUS,RP0
	movlw	(1 << GIE) | (1 << PEIE)	; CCP1's interrupt, the only one
	movwf	INTCON
	movlw	b'00000001'		; timer 1: the instruction clock, prescaler 1:1, on
	movwf	T1CON
start_wait
	btfss	TMR1H,0			; T0_TMR1: the first interrupt decides the first notes
	goto	start_wait		; meanwhile
	bsf	STATUS,RP0
	clrf	PINS_TRIS		; time 0: every pin of the port an output, low
	bcf	STATUS,RP0
	return

; ---------------------------------------------------------------------------------------------
; start: sets up the chip, reads the first group and starts the tune, then reads and hands over
; group after group, each as soon as the interrupt has taken the one before. After the end
; marker the last group plays, both pins go low and the chip sleeps.
start
	SET_UP				; the chip's own: digital pins, its clock, unused pins low
	movlw	b'10001000'		; no pull-ups, timer 0 on the instruction clock (unused), its
	movwf	OPTION_REG		; prescaler given to the watchdog (off)
	bcf	STATUS,RP0
	clrf	T1CON			; timer 1 off
	clrf	CCP1CON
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
	movf	flags,f			; the last group taken,
	btfss	STATUS,Z
	goto	played_all
	movf	tflags,w		; and its rests made: both pins low
	andlw	(1 << ON1) | (1 << ON2)
	btfss	STATUS,Z
	goto	played_all
	; The end: no interrupt can wake the chip. Interrupts off (GIE cleared for sure), the
	; timer stopped, CCP1 off, then no source enabled and no flag left, both pins low: SLEEP
	; then stops the chip until reset, where a flag left set would make it a NOP and the chip
	; would spin on at full current.
stop
	bcf	INTCON,GIE
	btfsc	INTCON,GIE		; an interrupt during bcf could leave it set
	goto	stop
	clrf	INTCON			; every enable off, timer 0's flag clear (it stops in sleep)
	clrf	T1CON
	clrf	CCP1CON
	bsf	STATUS,RP0
	clrf	PIE1
	bcf	STATUS,RP0
	clrf	PIR1
	clrf	PINS_PORT
	sleep
	goto	$-1

	#include "keys.inc"

; The tune's store, right behind the program: its kind, its header and its bytes (store.h).
; Nothing above depends on it but through the label.
tune
	#include "tune.inc"

	end
