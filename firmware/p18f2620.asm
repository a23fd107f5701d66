; picduet player for the PIC18F2620: plays a picduet table as two square waves, channel #1 on
; RB0 (pin 21) and channel #2 on RB1 (pin 22), from the internal 4 MHz oscillator, then sleeps.
; picduet-player places the tune's store at the label tune (tune.inc); everything below it,
; the configuration and every literal of the program are the same for every tune, so one
; assembled image serves them all.
; The same program as the PIC16F628A's, in the PIC18 instruction set: the store is read with
; TBLRD (the data byte of each RETLW word), the pins are written through LATB.

	radix	dec
	processor 18f2620
	#include <p18f2620.inc>
	errorlevel -302, -1301		; every register is in the access bank, which is the default

; Internal oscillator with RA6/RA7 as I/O, no watchdog (SLEEP ends the tune for good), power-up
; timer on, RE3 is the reset pin (MCLR: a 10k pull-up, a button to ground replays the tune),
; no brown-out reset (it would hold the chip in reset on low batteries), RB0-RB4 digital, no
; low-voltage programming, no extended instruction set, no code protection.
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

	#include "timing.inc"

; The pins: bit numbers in LATB. The interrupt shifts channel #2's carry in first, so channel
; #1 lands in bit 0 and channel #2 in bit 1.
PIN1		equ	0
PIN2		equ	1

; flags, shared by the interrupt and the main program.
READY		equ	0		; main handed over a group that is not played yet
ADDED		equ	1		; the interrupt has added that group's delay to wait
; mflags, the main program's own.
AT_END		equ	0		; the last group has been read
STARTED		equ	1		; the tune is playing
COMPACT		equ	2		; the store is the compact one
DEFER		equ	3		; next_symbol: the duration is the rhythm stream's
ENDED		equ	4		; next_symbol: the stream's end token
END1		equ	5		; channel #1's stream has ended
END2		equ	6		; channel #2's

; The compact store's codes (store.h) and its return stacks.
WAIT_EVENT	equ	0x10
FAR_TOKEN	equ	0x20
END_TOKEN	equ	0x30
LONG_TABLE	equ	15		; the long durations, from tune on, in words
DEPTH		equ	8		; levels of each stream's return stack, 3 bytes a level:
					; 96 bytes of bank 1, which holds nothing else
STREAM_SIZE	equ	4		; a stream's state: cur_l, cur_h, cur_sp, cur_base
RHYTHM_STATES	equ	2 * STREAM_SIZE	; from a channel's event stream state to its rhythm's

	cblock	0x00			; access RAM: no bank selection anywhere
	; The tone generators, owned by the interrupt: increment and phase of each channel.
	inc1_l, inc1_h, acc1_l, acc1_h
	inc2_l, inc2_h, acc2_l, acc2_h
	toggles				; the phase carries of this sample, shifted in
	out				; LATB as last written
	tick				; samples left until the next step begins
	wait_l, wait_h			; steps until the handed-over group is due, minus one (signed)
	flags
	; The group handed over: main writes it while READY is clear, the interrupt reads it.
	g_set				; the channels (LATB bits) that take a new increment
	g_keep				; LATB bits that stay as they are: a rest clears its pin
	g_inc1_l, g_inc1_h, g_inc2_l, g_inc2_h
	g_delay_l, g_delay_h		; steps from the previous group to this one
	; The main program's, for both stores. Table pointers are byte addresses: low, high.
	mflags
	at_l, at_h			; an entry of the key table or the header
	code				; the event byte, as the raw store has it
	rchan				; its rest channels: bit PIN1 for #1, bit PIN2 for #2
	count
	inc_l, inc_h			; the increment of a note
	; The group being read: its channels, pins to keep, increments and delay.
	m_set, m_keep
	m_inc1_l, m_inc1_h, m_inc2_l, m_inc2_h
	m_delay_l, m_delay_h
	; The raw store's.
	ptr_l, ptr_h			; the next byte of the table
	rptr_l, rptr_h			; the next byte of the rest channels
	rbits				; rest channels of the next events, two bits each
	rleft				; events left in rbits
	d_l, d_h			; the delay just read
	; The compact store's.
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
	chan				; the channel being read, as its LATB bit
	ram_end
	endc
	if ram_end > 0x60
	error "the registers run past the access bank's own RAM"
	endif

	cblock	0x101			; bank 1, through FSR1 only: the four return stacks, so that
	stack1: 4 * 3 * DEPTH		; each stack's bottom (stack1 - 1 + ...) keeps FSR1H at 1
	endc

; ---------------------------------------------------------------------------------------------
; Reset: the words up to the interrupt vector at byte address 8.
	org	0
	clrf	INTCON			; no interrupt until the tune starts
	bra	start
	nop
	nop

; ---------------------------------------------------------------------------------------------
; isr: one sample, every SAMPLE_CYCLES cycles. Steps both tone generators, writes LATB when a
; pin toggles, counts the samples of a step and, at the start of a step, plays the group that
; is due. Interrupt priorities are off (RCON.IPEN = 0), so every interrupt comes here and
; RETFIE FAST restores W, STATUS and BSR from the shadow registers. Touches neither FSR0 nor
; TBLPTR. Cycles from the vector, with 3 to 4 cycles of latency before it:
;   the flag and both generators 11, port 4 without an edge or 6 with one, step count 1,
;   return 2: 20 at most, so 24 of the 50 cycles of a sample; main keeps at least 26. The
;   LATB write is the 16th and 17th cycle after the vector.
;   At the start of a step up to 42 more (62 at most, below two samples): the next sample is
;   then late by up to 16 cycles, and no sample is lost, as each interrupt clears TMR2IF
;   before timer 2 matches again.
	org	8
isr
	bcf	PIR1,TMR2IF		; 1
	movf	inc2_l,w		; 1  channel #2: acc2 += inc2, the carry out into C
	addwf	acc2_l,f		; 1
	movf	inc2_h,w		; 1
	addwfc	acc2_h,f		; 1
	rlcf	toggles,f		; 1  channel #2's carry into bit 0
	movf	inc1_l,w		; 1  channel #1, the same
	addwf	acc1_l,f		; 1
	movf	inc1_h,w		; 1
	addwfc	acc1_h,f		; 1
	rlcf	toggles,f		; 1  channel #1's carry into bit 0, channel #2's now in bit 1
	movf	toggles,w		; 1  an edge: flip the pins whose phase overflowed
	andlw	(1 << PIN1) | (1 << PIN2)	; 1
	bz	isr_step		; 1, or 2 when no pin toggles
	xorwf	out,f			; 1
	movff	out,LATB		; 2  every edge of the tune is this write (or a rest's below)
isr_step
	decfsz	tick,f			; 1, or 2 at the end of a step
	retfie	FAST			; 2
	rcall	step_begins		; 2 + 39 at most
	retfie	FAST			; 2

; step_begins: the first sample of a step. Counts the step against the handed-over group and
; plays it when it is due. 39 cycles at most, with the return.
step_begins
	movlw	SAMPLES_PER_STEP	; 1
	movwf	tick			; 1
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
	; Play the group: each channel it sets takes its new increment, with its phase at all ones
	; so that the next sample overflows and a note's first edge comes one sample later.
	btfss	g_set,PIN1		; 1-2
	bra	play_2			; 2
	movff	g_inc1_l,inc1_l		; 2
	movff	g_inc1_h,inc1_h		; 2
	setf	acc1_l			; 1
	setf	acc1_h			; 1
play_2
	btfss	g_set,PIN2		; 1-2
	bra	play_port		; 2
	movff	g_inc2_l,inc2_l		; 2
	movff	g_inc2_h,inc2_h		; 2
	setf	acc2_l			; 1
	setf	acc2_h			; 1
play_port
	movf	g_keep,w		; 1  a rest's pin goes low now
	andwf	out,f			; 1
	movff	out,LATB		; 2
	clrf	flags			; 1  played: main may hand over the next group
	return				; 2

; ---------------------------------------------------------------------------------------------
; The main program: reads the store group by group (store18.inc) and hands each group to the
; interrupt. read_group and hand_over are the whole of what the two sides share.

	#include "store18.inc"

; note_increment: inc = the phase increment of note code `code`: the key's from the key table
; (key + 1 in bits 3-0), doubled once per octave above 3 (octave - 3 in bits 5-4).
; 80 cycles at most with its return (read_at twice, three doublings).
note_increment
	movf	code,w			; 1
	andlw	0x0F			; 1
	addlw	-1			; 1  the key
	mullw	4			; 1  four bytes a key: two RETLW words
	movf	PRODL,w			; 1
	addlw	low keys		; 1
	movwf	at_l			; 1
	movlw	high keys		; 1
	movwf	at_h			; 1
	movlw	0			; 1
	addwfc	at_h,f			; 1  the carry of the low byte
	rcall	read_at			; 2 + 20
	movwf	inc_l			; 1
	rcall	read_at			; 2 + 20
	movwf	inc_h			; 1
	swapf	code,w			; 1
	andlw	0x03			; 1  octave - 3
	bz	octave_done		; 1-2
	movwf	count			; 1
octave_up
	bcf	STATUS,C		; 1
	rlcf	inc_l,f			; 1
	rlcf	inc_h,f			; 1
	decfsz	count,f			; 1-2
	bra	octave_up		; 2  6 a doubling
octave_done
	return				; 2

; apply_event: adds the event `code` to the group being read: a note sets its channel's
; increment; the rest code 00 silences the channels that rchan names. With its return 95
; cycles at most for a note (note_increment's rcall and 80 of them), 14 for a rest of one
; channel, 16 for a rest of both.
apply_event
	movf	code,f			; 1
	bz	event_rest		; 1-2
	rcall	note_increment		; 2 + 80
	btfsc	code,7			; 1-2  bit 7: the channel
	bra	event_note2		; 2
	movff	inc_l,m_inc1_l
	movff	inc_h,m_inc1_h
	bsf	m_set,PIN1
	bsf	m_keep,PIN1
	return
event_note2
	movff	inc_l,m_inc2_l		; 2
	movff	inc_h,m_inc2_h		; 2
	bsf	m_set,PIN2		; 1
	bsf	m_keep,PIN2		; 1
	return				; 2
event_rest
	btfss	rchan,PIN1
	bra	event_rest2
	clrf	m_inc1_l
	clrf	m_inc1_h
	bsf	m_set,PIN1
	bcf	m_keep,PIN1
event_rest2
	btfss	rchan,PIN2
	return
	clrf	m_inc2_l
	clrf	m_inc2_h
	bsf	m_set,PIN2
	bcf	m_keep,PIN2
	return

; hand_over: gives the group just read to the interrupt as soon as it has played the one
; before. The first group starts the tune.
hand_over
	btfsc	flags,READY
	bra	hand_over
	movff	m_set,g_set
	movff	m_keep,g_keep
	movff	m_inc1_l,g_inc1_l
	movff	m_inc1_h,g_inc1_h
	movff	m_inc2_l,g_inc2_l
	movff	m_inc2_h,g_inc2_h
	movff	m_delay_l,g_delay_l
	movff	m_delay_h,g_delay_h
	bsf	flags,READY
	btfsc	mflags,STARTED
	return
	bsf	mflags,STARTED
	; start_tune follows

; start_tune: time 0 of the tune is the first write to LATB, which drives both pins low; timer
; 2 starts 2 cycles later. Its first interrupt begins step 0, so a group with delay d plays at
; the start of step d, d * STEP_CYCLES cycles after the first.
start_tune
	movlw	1
	movwf	tick			; the first sample begins step 0
	clrf	TMR2
	bcf	PIR1,TMR2IF
	movlw	(1 << GIE) | (1 << PEIE)
	movwf	INTCON			; timer 2 is still off: nothing happens before it starts
	clrf	out
	clrf	LATB			; time 0
	clrf	TRISB			; every PORTB pin an output, low
	bsf	T2CON,TMR2ON
	return

; ---------------------------------------------------------------------------------------------
; start: sets up the chip, reads the first group and starts the tune, then reads and hands over
; group after group. After the end marker the last group plays, both pins go low and the chip
; sleeps.
start
	movlw	b'01100000'		; IRCF = 110: the internal oscillator block at 4 MHz
	movwf	OSCCON			; SCS = 00: the oscillator the configuration names
	movlw	0x0F
	movwf	ADCON1			; every analog input digital
	clrf	LATA			; unused pins drive low, so that nothing floats while asleep
	clrf	LATC
	clrf	TRISA
	clrf	TRISC
	movlw	SAMPLE_CYCLES - 1
	movwf	PR2			; timer 2 matches after SAMPLE_CYCLES cycles
	clrf	T2CON			; prescaler and postscaler 1:1, timer off
	bsf	PIE1,TMR2IE
	clrf	flags
	clrf	wait_l
	clrf	wait_h
	clrf	inc1_l			; both channels silent
	clrf	inc1_h
	clrf	inc2_l
	clrf	inc2_h
	rcall	start_store
play
	rcall	read_group
	rcall	hand_over
	btfss	mflags,AT_END
	bra	play
played
	btfsc	flags,READY		; the last group plays
	bra	played
	; The end: no more samples, both pins low, sleep until reset.
	bcf	INTCON,GIE
	bcf	T2CON,TMR2ON
	clrf	LATB
	sleep
	bra	$-2

	#include "keys.inc"

; The tune's store, right behind the program: its kind, its header and its bytes (store.h).
; Nothing above depends on it but through the label.
tune
	#include "tune.inc"

	end
