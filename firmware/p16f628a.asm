; picduet player for the PIC16F628A, and through p16f648a.asm for the PIC16F648A: plays a
; picduet table as two square waves, channel #1 on RB0 (pin 6) and channel #2 on RB1 (pin 7),
; from the internal 4 MHz oscillator, then sleeps. picduet-player places the tune's store at
; the label tune (tune.inc); everything below it, the configuration and every literal of the
; program are the same for every tune, so one assembled image serves them all.

	radix	dec
; The one chip switch: the PIC16F648A is the PIC16F628A with 4096 words of program memory
; instead of 2048, so its store may lie in the upper 2K page (PAGED, see store16.inc).
	ifdef	PLAYER_16F648A
	processor 16f648a
	#include <p16f648a.inc>
PAGED		equ	1
	else
	processor 16f628a
	#include <p16f628a.inc>
PAGED		equ	0
	endif
	errorlevel -302			; banks are switched by hand, and only in start and start_tune

; Internal oscillator with RA6/RA7 as I/O, no watchdog (SLEEP ends the tune for good), power-up
; timer on, RA5 is the reset pin (MCLR: a 10k pull-up, a button to ground replays the tune),
; no brown-out reset (it would hold the chip in reset on batteries below 4 V), no low-voltage
; programming (RB4 stays I/O), no code protection.
	__config _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _PWRTE_ON & _MCLRE_ON & _BOREN_OFF & _LVP_OFF & _CPD_OFF & _CP_OFF

	#include "timing.inc"

; The pins: bit numbers in PORTB. The interrupt shifts channel #2's carry in first, so channel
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
END_TOKEN	equ	0x30
LONG_TABLE	equ	15		; the long durations, from tune on
DEPTH		equ	6		; levels of each stream's return stack, 3 bytes a level:
					; four stacks of 18 bytes take 72 of bank 1's 80
STREAM_SIZE	equ	4		; a stream's state: cur_l, cur_h, cur_sp, cur_base
RHYTHM_STATES	equ	2 * STREAM_SIZE	; from a channel's event stream state to its rhythm's

	cblock	0x20
	; The tone generators, owned by the interrupt: increment and phase of each channel.
	inc1_l, inc1_h, acc1_l, acc1_h
	inc2_l, inc2_h, acc2_l, acc2_h
	toggles				; the phase carries of this sample, shifted in
	out				; PORTB as last written
	tick				; samples left until the next step begins
	wait_l, wait_h			; steps until the handed-over group is due, minus one (signed)
	flags
	; The group handed over: main writes it while READY is clear, the interrupt reads it.
	g_set				; the channels (PORTB bits) that take a new increment
	g_keep				; PORTB bits that stay as they are: a rest clears its pin
	g_inc1_l, g_inc1_h, g_inc2_l, g_inc2_h
	g_delay_l, g_delay_h		; steps from the previous group to this one
	; The main program's, for both stores.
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
	store_ram			; from here on each store has its own registers
	endc

	cblock	store_ram		; the raw store's
	ptr_l, ptr_h			; the next byte of the table
	rptr_l, rptr_h			; the next byte of the rest channels
	rbits				; rest channels of the next events, two bits each
	rleft				; events left in rbits
	d_l, d_h			; the delay just read
	endc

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
	if store_ram_end > 0x70
	error "the registers run into the common bank"
	endif

	cblock	0xA0			; bank 1, through FSR only: the four return stacks
	stack1: 4 * 3 * DEPTH
	stacks_end
	endc
	if stacks_end > 0xF0
	error "the return stacks run past bank 1's registers"
	endif

	cblock	0x70			; common to all banks: the interrupt may come in any bank
	w_save, status_save
	pclath_save			; PAGED: main's PCLATH, which may point into the upper 2K
	endc

; ---------------------------------------------------------------------------------------------
; Reset: the first words up to the interrupt vector.
	org	0
	clrf	INTCON			; no interrupt until the tune starts
	clrf	PCLATH			; the program lives in the first 2K: PCLATH<4:3> stay 0 but in reads
	goto	start
	nop

; ---------------------------------------------------------------------------------------------
; isr: one sample, every SAMPLE_CYCLES cycles. Steps both tone generators, writes PORTB when
; a pin toggles, counts the samples of a step and, at the start of a step, plays the group that
; is due. Runs in bank 0 (main leaves it only before timer 2 starts) and touches no FSR. Its
; gotos stay in the first 2K words whatever PCLATH<2:0> hold; where PAGED, a read of the
; store may have left PCLATH<3> set for the upper 2K (or be about to jump there), so the
; interrupt keeps main's PCLATH and clears it for its own gotos, 5 cycles more.
; Cycles from the vector, with 3 to 4 cycles of latency before it:
;   save 4, both generators 14, port 6 (both paths), step count 3, restore 6: 33, so 37 of the
;   50 cycles of a sample at most; main keeps at least 13. The port write is the 24th cycle
;   after the vector on every path, so the edges keep the samples' spacing. Where PAGED: 38,
;   42 of 50, main keeps 8, and the port write is the 27th cycle.
;   At the start of a step up to 45 more (78 at most, 83 where PAGED, below two samples): the
;   next sample is then late by up to 37 cycles, and no sample is lost, as each interrupt
;   clears TMR2IF before timer 2 matches again.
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
	bcf	PIR1,TMR2IF		; 1
	; Channel #2: acc2 += inc2, the carry out of the 16 bits into C, 6 cycles on every path
	; (with C set: incfsz makes inc2_h + 1, or skips the add when that is 256, keeping C).
	movf	inc2_l,w		; 1
	addwf	acc2_l,f		; 1
	movf	inc2_h,w		; 1
	btfsc	STATUS,C		; 2 when C is clear, skipping incfsz
	incfsz	inc2_h,w		; 1, or 2 skipping addwf
	addwf	acc2_h,f		; 1
	rlf	toggles,f		; 1  channel #2's carry into bit 0
	; Channel #1, the same: 6 + 1 cycles.
	movf	inc1_l,w
	addwf	acc1_l,f
	movf	inc1_h,w
	btfsc	STATUS,C
	incfsz	inc1_h,w
	addwf	acc1_h,f
	rlf	toggles,f		; channel #1's carry into bit 0, channel #2's now in bit 1
	; An edge: flip the pins whose phase overflowed and write the port, 6 cycles either way.
	movf	toggles,w		; 1
	andlw	(1 << PIN1) | (1 << PIN2)	; 1
	btfsc	STATUS,Z		; 1, or 2 skipping the goto
	goto	isr_step		; 2
	xorwf	out,f			; 1
	movf	out,w			; 1
	movwf	PORTB			; 1  every edge of the tune is this write (or a rest's below)
isr_step
	decfsz	tick,f			; 1, or 2 at the end of a step
	goto	isr_return		; 2
	call	step_begins		; 2 + 44 at most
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

; step_begins: the first sample of a step. Counts the step against the handed-over group and
; plays it when it is due. 44 cycles at most, with the return.
step_begins
	movlw	SAMPLES_PER_STEP	; 1
	movwf	tick			; 1
	movlw	1			; 1  wait -= 1, 16 bits
	subwf	wait_l,f		; 1  C clear on a borrow
	btfss	STATUS,C		; 1-2
	decf	wait_h,f		; 1
	btfss	flags,READY		; 1-2
	return				; 2  nothing handed over yet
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
	return				; 2
	; Play the group: each channel it sets takes its new increment, with its phase at all ones
	; so that the next sample overflows and a note's first edge comes one sample later.
	btfss	g_set,PIN1		; 1-2
	goto	play_2			; 2
	movf	g_inc1_l,w		; 1
	movwf	inc1_l			; 1
	movf	g_inc1_h,w		; 1
	movwf	inc1_h			; 1
	movlw	0xFF			; 1
	movwf	acc1_l			; 1
	movwf	acc1_h			; 1
play_2
	btfss	g_set,PIN2		; 1-2
	goto	play_port		; 2
	movf	g_inc2_l,w		; 1
	movwf	inc2_l			; 1
	movf	g_inc2_h,w		; 1
	movwf	inc2_h			; 1
	movlw	0xFF			; 1
	movwf	acc2_l			; 1
	movwf	acc2_h			; 1
play_port
	movf	g_keep,w		; 1  a rest's pin goes low now
	andwf	out,f			; 1
	movf	out,w			; 1
	movwf	PORTB			; 1
	clrf	flags			; 1  played: main may hand over the next group
	return				; 2

; ---------------------------------------------------------------------------------------------
; The main program: reads the store group by group (store16.inc) and hands each group to the
; interrupt. read_group and hand_over are the whole of what the two sides share.

	#include "store16.inc"

; note_increment: inc = the phase increment of note code `code`: the key's from the key table
; (key + 1 in bits 3-0), doubled once per octave above 3 (octave - 3 in bits 5-4).
; 79 cycles at most with its return (read_at twice, three doublings), 10 more where PAGED.
note_increment
	movf	code,w			; 1
	andlw	0x0F			; 1
	movwf	at_l			; 1
	decf	at_l,f			; 1  the key
	bcf	STATUS,C		; 1
	rlf	at_l,f			; 1  two table bytes a key
	movlw	low keys		; 1
	addwf	at_l,f			; 1
	movlw	high keys		; 1
	btfsc	STATUS,C		; 1-2
	addlw	1			; 1
	movwf	at_h			; 1
	call	read_at			; 2 + 19
	movwf	inc_l			; 1
	call	read_at			; 2 + 19
	movwf	inc_h			; 1
	swapf	code,w			; 1
	andlw	0x03			; 1  octave - 3
	btfsc	STATUS,Z		; 1-2
	return				; 2
	movwf	count			; 1
octave_up
	bcf	STATUS,C		; 1
	rlf	inc_l,f			; 1
	rlf	inc_h,f			; 1
	decfsz	count,f			; 1-2
	goto	octave_up		; 2  6 a doubling
	return				; 2

; apply_event: adds the event `code` to the group being read: a note sets its channel's
; increment; the rest code 00 silences the channels that rchan names. With its return 95
; cycles at most for a note (note_increment's call and 79 of them), 15 for a rest of one
; channel, 17 for a rest of both.
apply_event
	movf	code,f			; 1
	btfsc	STATUS,Z		; 1-2
	goto	event_rest		; 2
	call	note_increment		; 2 + 79
	btfsc	code,7			; 1-2  bit 7: the channel
	goto	event_note2		; 2
	movf	inc_l,w
	movwf	m_inc1_l
	movf	inc_h,w
	movwf	m_inc1_h
	bsf	m_set,PIN1
	bsf	m_keep,PIN1
	return
event_note2
	movf	inc_l,w			; 1
	movwf	m_inc2_l		; 1
	movf	inc_h,w			; 1
	movwf	m_inc2_h		; 1
	bsf	m_set,PIN2		; 1
	bsf	m_keep,PIN2		; 1
	return				; 2
event_rest
	btfss	rchan,PIN1
	goto	event_rest2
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
	goto	hand_over
	movf	m_set,w
	movwf	g_set
	movf	m_keep,w
	movwf	g_keep
	movf	m_inc1_l,w
	movwf	g_inc1_l
	movf	m_inc1_h,w
	movwf	g_inc1_h
	movf	m_inc2_l,w
	movwf	g_inc2_l
	movf	m_inc2_h,w
	movwf	g_inc2_h
	movf	m_delay_l,w
	movwf	g_delay_l
	movf	m_delay_h,w
	movwf	g_delay_h
	bsf	flags,READY
	btfsc	mflags,STARTED
	return
	bsf	mflags,STARTED
	goto	start_tune

; start_tune: time 0 of the tune is the first write to PORTB, which drives both pins low; timer
; 2 starts 5 cycles later. Its first interrupt begins step 0, so a group with delay d plays at
; the start of step d, d * STEP_CYCLES cycles after the first.
start_tune
	movlw	1
	movwf	tick			; the first sample begins step 0
	clrf	TMR2
	bcf	PIR1,TMR2IF
	movlw	(1 << GIE) | (1 << PEIE)
	movwf	INTCON			; timer 2 is still off: nothing happens before it starts
	clrf	out
	clrf	PORTB			; time 0
	bsf	STATUS,RP0
	clrf	TRISB			; every PORTB pin an output, low
	bcf	STATUS,RP0
	bsf	T2CON,TMR2ON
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
	movlw	SAMPLE_CYCLES - 1
	movwf	PR2			; timer 2 matches after SAMPLE_CYCLES cycles
	bsf	PIE1,TMR2IE
	bcf	STATUS,RP0
	clrf	T2CON			; prescaler and postscaler 1:1, timer off
	clrf	flags
	clrf	wait_l
	clrf	wait_h
	clrf	inc1_l			; both channels silent
	clrf	inc1_h
	clrf	inc2_l
	clrf	inc2_h
	call	start_store
play
	call	read_group
	call	hand_over
	btfss	mflags,AT_END
	goto	play
played
	btfsc	flags,READY		; the last group plays
	goto	played
	; The end: no more samples, both pins low, sleep until reset.
stop
	bcf	INTCON,GIE
	btfsc	INTCON,GIE		; an interrupt during bcf could leave it set
	goto	stop
	bcf	T2CON,TMR2ON
	clrf	PORTB
	sleep
	goto	$-1

	#include "keys.inc"

; The tune's store, right behind the program: its kind, its header and its bytes (store.h).
; Nothing above depends on it but through the label.
tune
	#include "tune.inc"

	end
