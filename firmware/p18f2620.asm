; picduet player for the PIC18F2620: plays a picduet table as two square waves, channel #1 on
; RC2 (pin 13, the compare output CCP1) and channel #2 on RC1 (pin 12, CCP2), from the
; internal oscillator at 32 MHz (8 MHz and its PLL), then sleeps. picduet-player places the
; tune's store at the label tune (tune.inc). The store's kind is a define of the assembly,
; gpasm -D STORE_KIND=0 for the raw store or 1 for the compact one: each image holds only its
; own decoder. Everything below tune, the configuration and every literal of the program are
; the same for every tune of that kind, so one assembled image per kind serves them all.
; The same program as the PIC16F628A's where it can be, in the PIC18 instruction set: the
; store is read with TBLRD (the data byte of each RETLW word); both channels' edges are made
; by the two compare modules in hardware.

	radix	dec
	processor 18f2620
	#include <p18f2620.inc>
	errorlevel -302, -1301		; every register is in the access bank, which is the default

	ifndef	STORE_KIND
	error	"assemble with -D STORE_KIND=0 (the raw store) or -D STORE_KIND=1 (the compact store)"
	endif

; Internal oscillator with RA6/RA7 as I/O, no watchdog (SLEEP ends the tune for good), power-up
; timer on, RE3 is the reset pin (MCLR: a 10k pull-up, a button to ground replays the tune),
; no brown-out reset (it would hold the chip in reset on low batteries), RB0-RB4 digital, CCP2
; on RC1, no low-voltage programming, no extended instruction set, no code protection.
	config	OSC = INTIO67, FCMEN = OFF, IESO = OFF, PWRT = ON, BOREN = OFF, WDT = OFF
	config	MCLRE = ON, PBADEN = OFF, LPT1OSC = OFF, CCP2MX = PORTC
	config	STVREN = ON, LVP = OFF, XINST = OFF, DEBUG = OFF
	config	CP0 = OFF, CP1 = OFF, CP2 = OFF, CP3 = OFF, CPB = OFF, CPD = OFF
	config	WRT0 = OFF, WRT1 = OFF, WRT2 = OFF, WRT3 = OFF, WRTB = OFF, WRTC = OFF, WRTD = OFF
	config	EBTR0 = OFF, EBTR1 = OFF, EBTR2 = OFF, EBTR3 = OFF, EBTRB = OFF
; The configuration bytes this chip lacks (CONFIG1L, CONFIG3L, CONFIG4H) as 00, the value they
; read back as, so that the configuration is one record from 300000h: gpsim misreads a
; configuration record that starts at an odd address, and would leave the watchdog on.
	errorlevel -220			; these addresses lie outside the program memory
	org	0x300000
	db	0x00
	org	0x300004
	db	0x00
	org	0x300007
	db	0x00

CLOCK_HZ	equ	32000000	; the internal 8 MHz block and its 4x PLL: 8 000 000 cycles a second
	#include "timing.inc"

; ---------------------------------------------------------------------------------------------
; How the chip plays. Timer 1 counts every cycle, free; both channels' edges are its compare
; matches, made by CCP1 (RC2) and CCP2 (RC1) in hardware, each on its exact cycle (set or clear
; on match, turned round at each match). Timer 3 counts the 8 ms steps: it overflows every
; STEP_CYCLES cycles, its count advanced at each overflow, and its interrupt plays the group
; that is due. One interrupt vector takes all three (priorities off). (Timer 2 would count the
; steps as well, but gpsim 0.31 lets its period match drive the compare outputs, and its timer
; 0 of 16 bits stops when its count is written while it runs: timer 3 is simulated right.)
;
; A compare time is written high byte first, so that a match of the half-written value can
; only fall within 256 cycles of the new one: every compare time is written at least
; FIRST_EDGE cycles ahead, and a note's half period is 4049 cycles or more (B6's, 506 us).
; FIRST_EDGE: a note's first edge after a rest, this many cycles after the interrupt reads
; timer 1, later than its compare time is written (under 60 cycles on): 32 us.
FIRST_EDGE	equ	256
; Timer 3, 16 bits without a prescaler, overflows from 65535 to 0; the interrupt adds
; 65536 - STEP_CYCLES + T3_FIX to the count it reads, 6 cycles before the add's write: so each
; overflow comes exactly STEP_CYCLES after the last, whenever the add comes (measured on
; gpsim: every step to the cycle).
T3_FIX		equ	6
T3_ADD		equ	65536 - STEP_CYCLES + T3_FIX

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
; mflags, the main program's own.
AT_END		equ	0		; the last group has been read
STARTED		equ	1		; the tune is playing
DEFER		equ	3		; next_symbol: the duration is the rhythm stream's
ENDED		equ	4		; next_symbol: the stream's end token
END1		equ	5		; channel #1's stream has ended
END2		equ	6		; channel #2's

	if STORE_KIND == 1
; The compact store's codes (store.h) and its return stacks.
WAIT_EVENT	equ	0x10
FAR_TOKEN	equ	0x20
END_TOKEN	equ	0x30
LONG_TABLE	equ	15		; the long durations, from tune on, in words
DEPTH		equ	8		; levels of each stream's return stack, 3 bytes a level:
					; 96 bytes of bank 1, which holds nothing else
STREAM_SIZE	equ	4		; a stream's state: cur_l, cur_h, cur_sp, cur_base
RHYTHM_STATES	equ	2 * STREAM_SIZE	; from a channel's event stream state to its rhythm's
	endif

	cblock	0x00			; access RAM: no bank selection anywhere
	; The interrupt's: each channel's half period in 1/256 cycle (fraction, low, high), and
	; its next compare time (fraction, low, high: CCPRx as written).
	h1_f, h1_l, h1_h
	c1_f, c1_l, c1_h
	h2_f, h2_l, h2_h
	c2_f, c2_l, c2_h
	tflags
	now_l, now_h			; timer 1's count, read in a step
	t_l, t_h			; a compare time being worked out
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
; isr: a compare match of either channel (its edge made: turned round), or timer 3's overflow
; (a step: counted, and the group that is due played). Interrupt priorities are off
; (RCON.IPEN = 0), so every interrupt comes here and RETFIE FAST restores W, STATUS and BSR
; from the shadow registers; another flag still set brings it back at once. Touches neither
; FSR0, FSR1 nor TBLPTR. Cycles: a channel's turn 25 with the test, a step 167 at most (step):
; with both channels and a step at once 230 of a step's 64 000 cycles.
	org	8
isr
	btfsc	PIR1,CCP1IF		; 1-2
	rcall	turn_1			; 2 + 20
	btfsc	PIR2,CCP2IF		; 1-2
	rcall	turn_2			; 2 + 20
	btfsc	PIR2,TMR3IF		; 1-2
	rcall	step			; 2 + 160
	; The main program about to idle in wait_played with the group played: back past SLEEP.
	btfsc	flags,READY		; 1-2
	retfie	FAST			; 2
	movlw	low wait_sleep		; 1
	cpfseq	TOSL			; 1-2
	retfie	FAST			; 2
	movlw	high wait_sleep		; 1
	cpfseq	TOSH			; 1-2
	retfie	FAST			; 2
	movlw	2			; 1
	addwf	TOSL,f			; 1  (W is restored from the shadow register)
	movlw	0			; 1
	addwfc	TOSH,f			; 1
	retfie	FAST			; 2

; turn_1, turn_2: the channel's edge has been made: its compare time moves on by its half
; period (c, with its fraction), written high byte first, and its compare module takes the
; other level at the next match. 20 cycles with the return.
turn_1
	movf	h1_f,w			; 1
	addwf	c1_f,f			; 1
	movf	h1_l,w			; 1
	addwfc	c1_l,f			; 1
	movf	h1_h,w			; 1
	addwfc	c1_h,f			; 1
	movff	c1_h,CCPR1H		; 2
	movff	c1_l,CCPR1L		; 2
	btg	CCP1CON,0		; 1  set on match <-> clear on match
	bcf	PIR1,CCP1IF		; 1
	return				; 2
turn_2
	movf	h2_f,w			; 1
	addwf	c2_f,f			; 1
	movf	h2_l,w			; 1
	addwfc	c2_l,f			; 1
	movf	h2_h,w			; 1
	addwfc	c2_h,f			; 1
	movff	c2_h,CCPR2H		; 2
	movff	c2_l,CCPR2L		; 2
	btg	CCP2CON,0		; 1
	bcf	PIR2,CCP2IF		; 1
	return				; 2

; step: the start of a step: timer 3 set for the next one, the step counted against the
; handed-over group, and the group played when it is due. Each channel's note takes its next
; edge at the latest a new half period after now, so that a lower note keeps the half period
; that goes on whole and a higher one cuts it to its own; where its compare module matched
; during this interrupt, the new half period from that edge; after a rest the first edge
; FIRST_EDGE after now. A rest turns the compare module off, which drives its pin low at once.
step
	movf	TMR3L,w			; 1  reads TMR3H into its buffer too (RD16)
	addlw	low T3_ADD		; 1
	movwf	t_l			; 1
	movlw	high T3_ADD		; 1
	addwfc	TMR3H,w			; 1
	movwf	TMR3H			; 1  into the buffer,
	movff	t_l,TMR3L		; 2  and both bytes at once
	bcf	PIR2,TMR3IF		; 1
	decf	wait_l,f		; 1  wait -= 1, 16 bits: C clear on a borrow
	btfss	STATUS,C		; 1-2
	decf	wait_h,f		; 1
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
	movf	TMR1L,w			; 1  now: timer 1, both bytes at once (RD16)
	movwf	now_l			; 1
	movff	TMR1H,now_h		; 2
	; Channel #1.
	btfss	g_set,PIN1		; 1-2
	bra	play_2			; 2
	btfss	g_keep,PIN1		; 1-2
	bra	rest_1			; 2
	movff	g_h1_f,h1_f		; 2  the new half period, for every edge from the next on
	movff	g_h1_l,h1_l		; 2
	movff	g_h1_h,h1_h		; 2
	btfss	tflags,ON1		; 1-2
	bra	start_1			; 2
	btfsc	PIR1,CCP1IF		; 1-2
	bra	turned_1		; 2
	movf	h1_l,w			; 1  t = now + h1
	addwf	now_l,w			; 1
	movwf	t_l			; 1
	movf	h1_h,w			; 1
	addwfc	now_h,w			; 1
	movwf	t_h			; 1
	movf	t_l,w			; 1  c1 - t >= 0: t
	subwf	c1_l,w			; 1
	movf	t_h,w			; 1
	subwfb	c1_h,w			; 1
	bn	play_2			; 1-2  the next edge comes sooner: kept
	movff	t_h,c1_h		; 2
	movff	t_h,CCPR1H		; 2
	movff	t_l,c1_l		; 2
	movff	t_l,CCPR1L		; 2
	movff	h1_f,c1_f		; 2
	bra	play_2			; 2
turned_1
	rcall	turn_1			; 2 + 20
	bra	play_2			; 2
rest_1
	clrf	CCP1CON			; 1
	bcf	PIR1,CCP1IF		; 1
	bcf	tflags,ON1		; 1
	bra	play_2			; 2
start_1
	movlw	low FIRST_EDGE		; 1  CCP1 is off after the rest: no match counts yet
	addwf	now_l,w			; 1
	movwf	c1_l			; 1
	movlw	high FIRST_EDGE		; 1
	addwfc	now_h,w			; 1
	movwf	c1_h			; 1
	clrf	c1_f			; 1
	movff	c1_h,CCPR1H		; 2
	movff	c1_l,CCPR1L		; 2
	movlw	b'00001000'		; 1  compare, initialize RC2 low (it is), set it on match
	movwf	CCP1CON			; 1
	bcf	PIR1,CCP1IF		; 1
	bsf	tflags,ON1		; 1
play_2
	; Channel #2, the same.
	btfss	g_set,PIN2		; 1-2
	bra	played			; 2
	btfss	g_keep,PIN2		; 1-2
	bra	rest_2			; 2
	movff	g_h2_f,h2_f		; 2
	movff	g_h2_l,h2_l		; 2
	movff	g_h2_h,h2_h		; 2
	btfss	tflags,ON2		; 1-2
	bra	start_2			; 2
	btfsc	PIR2,CCP2IF		; 1-2
	bra	turned_2		; 2
	movf	h2_l,w			; 1
	addwf	now_l,w			; 1
	movwf	t_l			; 1
	movf	h2_h,w			; 1
	addwfc	now_h,w			; 1
	movwf	t_h			; 1
	movf	t_l,w			; 1
	subwf	c2_l,w			; 1
	movf	t_h,w			; 1
	subwfb	c2_h,w			; 1
	bn	played			; 1-2
	movff	t_h,c2_h		; 2
	movff	t_h,CCPR2H		; 2
	movff	t_l,c2_l		; 2
	movff	t_l,CCPR2L		; 2
	movff	h2_f,c2_f		; 2
	bra	played			; 2
turned_2
	rcall	turn_2			; 2 + 20
	bra	played			; 2
rest_2
	clrf	CCP2CON			; 1
	bcf	PIR2,CCP2IF		; 1
	bcf	tflags,ON2		; 1
	bra	played			; 2
start_2
	movlw	low FIRST_EDGE		; 1
	addwf	now_l,w			; 1
	movwf	c2_l			; 1
	movlw	high FIRST_EDGE		; 1
	addwfc	now_h,w			; 1
	movwf	c2_h			; 1
	clrf	c2_f			; 1
	movff	c2_h,CCPR2H		; 2
	movff	c2_l,CCPR2L		; 2
	movlw	b'00001000'		; 1
	movwf	CCP2CON			; 1
	bcf	PIR2,CCP2IF		; 1
	bsf	tflags,ON2		; 1
played
	clrf	flags			; 1  played: main may hand over the next group
	return				; 2

; ---------------------------------------------------------------------------------------------
; The main program: reads the store group by group (store18.inc) and hands each group to the
; interrupt. read_group and hand_over are the whole of what the two sides share.

	#include "store18.inc"

; note_half: half = the half period of note code `code`: the key's from the key table (key + 1
; in bits 3-0), halved once per octave above 3 (octave - 3 in bits 5-4). 109 cycles at most
; with its return (read_at three times, three halvings).
note_half
	movf	code,w			; 1
	andlw	0x0F			; 1
	addlw	-1			; 1  the key
	mullw	6			; 1  six bytes a key: three RETLW words
	movf	PRODL,w			; 1
	addlw	low keys		; 1
	movwf	at_l			; 1
	movlw	high keys		; 1
	movwf	at_h			; 1
	movlw	0			; 1
	addwfc	at_h,f			; 1  the carry of the low byte
	rcall	read_at			; 2 + 20
	movwf	half_f			; 1
	rcall	read_at			; 2 + 20
	movwf	half_l			; 1
	rcall	read_at			; 2 + 20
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
; period; the rest code 00 silences the channels that rchan names. With its return 126 cycles
; at most for a note (note_half's rcall and 109 of them), 14 for a rest of one channel, 16 for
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

; wait_played: returns once the interrupt has played the group handed over. Until then the
; CPU idles (SLEEP with IDLEN set: the clock and the timers run on, the CPU stops until the
; next interrupt), which saves current. An interrupt that comes between the test and SLEEP and
; plays the group returns past SLEEP (isr), so the main program never sleeps with work to do.
; 5 cycles with its call when the group has played already.
wait_played
	btfss	flags,READY		; 1-2
	return				; 2
wait_sleep
	sleep				; idle until the next interrupt
	bra	wait_played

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

; start_tune: time 0 of the tune is the write of TRISC that drives both pins low; timer 1
; starts 2 cycles later from 0, timer 3 4 cycles later just before its overflow, whose
; interrupt begins step 0, so that a group with delay d plays at the start of step d,
; d * STEP_CYCLES cycles later.
start_tune
	movlw	0xFF			; timer 3 (off) just before its overflow
	movwf	TMR3H			; into the buffer,
	movlw	0xF0
	movwf	TMR3L			; both bytes
	clrf	TMR1H
	clrf	TMR1L
	bcf	PIR1,CCP1IF
	bcf	PIR2,CCP2IF
	bcf	PIR2,TMR3IF
	bsf	PIE2,TMR3IE
	movlw	(1 << GIE) | (1 << PEIE)
	movwf	INTCON			; the timers are still off: nothing happens before they start
	clrf	TRISC			; time 0: every PORTC pin an output, low
	movlw	b'10000001'		; timer 1: 16-bit reads, the instruction clock, 1:1, on
	movwf	T1CON
	movwf	T3CON			; timer 3 the same; both compare modules on timer 1
	return

; ---------------------------------------------------------------------------------------------
; start: sets up the chip, reads the first group and starts the tune, then reads and hands over
; group after group. After the end marker the last group plays, both pins go low and the chip
; sleeps.
start
	movlw	b'01110000'		; IRCF = 111: the internal oscillator block at 8 MHz
	movwf	OSCCON			; SCS = 00: the oscillator the configuration names
	bsf	OSCTUNE,PLLEN		; and its 4x PLL: 32 MHz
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
	clrf	T3CON			; both compare modules on timer 1
	clrf	CCP1CON			; both channels silent
	clrf	CCP2CON
	bsf	PIE1,CCP1IE
	bsf	PIE2,CCP2IE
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
	bsf	OSCCON,IDLEN		; SLEEP idles (hand_over) until the end clears it
	rcall	start_store
play
	rcall	read_group
	rcall	hand_over
	btfss	mflags,AT_END
	bra	play
	rcall	wait_played		; the last group plays
	; The end: no interrupt can wake the chip. Interrupts off, every source disabled and its
	; flag cleared, the timers stopped, both compare modules off (their pins low), then SLEEP
	; stops the chip until reset; a flag left enabled would make SLEEP a NOP and the chip would
	; spin on at full current.
	clrf	INTCON			; GIE and PEIE off
	clrf	T1CON
	clrf	T3CON
	clrf	CCP1CON
	clrf	CCP2CON
	clrf	PIE1
	clrf	PIE2
	clrf	PIR1
	clrf	PIR2
	clrf	LATC
	bcf	OSCCON,IDLEN		; a true sleep: the oscillator stops
	sleep
	bra	$-2

	#include "keys.inc"

; The tune's store, right behind the program: its kind, its header and its bytes (store.h).
; Nothing above depends on it but through the label.
tune
	#include "tune.inc"

	end
