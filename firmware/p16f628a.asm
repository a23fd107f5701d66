; picduet player for the PIC16F628A: plays a picduet table as two square waves, channel #1 on
; RB0 (pin 6) and channel #2 on RB1 (pin 7), from the internal 4 MHz oscillator, then sleeps.
; picduet-player assembles it with tune.inc, which holds the table and its rest channels.

	radix	dec
	processor 16f628a
	#include <p16f628a.inc>
	errorlevel -302			; banks are switched by hand, and only in start_tune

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
AT_END		equ	0		; the end marker FF FF has been read
STARTED		equ	1		; the tune is playing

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
	; The main program's.
	mflags
	ptr_l, ptr_h			; the next byte of the tune
	rptr_l, rptr_h			; the next byte of the rest channels
	at_l, at_h			; an entry of the key table
	rbits				; rest channels of the next events, two bits each
	rleft				; events left in rbits
	d_l, d_h			; the delay just read
	code				; the event byte
	rchan				; its rest channels: bit PIN1 for #1, bit PIN2 for #2
	count
	inc_l, inc_h			; the increment of a note
	; The group being read: its channels, pins to keep, increments and delay.
	m_set, m_keep
	m_inc1_l, m_inc1_h, m_inc2_l, m_inc2_h
	m_delay_l, m_delay_h
	endc

	cblock	0x70			; common to all banks: the interrupt may come in any bank
	w_save, status_save
	endc

; ---------------------------------------------------------------------------------------------
; Reset: the first words up to the interrupt vector.
	org	0
	clrf	INTCON			; no interrupt until the tune starts
	clrf	PCLATH			; the program lives in the first 2K, so PCLATH<4:3> stay 0
	goto	start
	nop

; ---------------------------------------------------------------------------------------------
; isr: one sample, every SAMPLE_CYCLES cycles. Steps both tone generators, writes PORTB when
; a pin toggles, counts the samples of a step and, at the start of a step, plays the group that
; is due. Runs in bank 0 (main leaves it only before timer 2 starts) and touches neither FSR
; nor PCLATH (its gotos stay in the first 2K words, whatever PCLATH<2:0> hold).
; Cycles from the vector, with 3 to 4 cycles of latency before it:
;   save 4, both generators 14, port 6 (both paths), step count 3, restore 6: 33, so 37 of the
;   50 cycles of a sample at most; main keeps at least 13. The port write is the 24th cycle
;   after the vector on every path, so the edges keep the samples' spacing.
;   At the start of a step up to 45 more (78 at most, below two samples): the next sample is
;   then late by up to 32 cycles, and no sample is lost, as each interrupt clears TMR2IF
;   before timer 2 matches again.
	org	4
isr
	movwf	w_save			; 1
	swapf	STATUS,w		; 1  swapf leaves the flags as they are
	movwf	status_save		; 1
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
; read_byte: W = the table byte at the pointer that FSR addresses (low byte, then high byte),
; and the pointer moves on. The table is RETLW words anywhere in program memory: PCLATH takes
; the high byte of the address and the write to PCL jumps to the word, whose RETLW returns to
; the caller. Any number of 256-word pages can be crossed.
read_byte
	incf	FSR,f
	movf	INDF,w			; the pointer's high byte
	movwf	PCLATH
	decf	FSR,f
	movf	INDF,w			; its low byte
	incf	INDF,f			; the pointer moves on,
	btfss	STATUS,Z		; carrying into its high byte when the low byte wraps
	movwf	PCL
	incf	FSR,f
	incf	INDF,f
	decf	FSR,f
	movwf	PCL

; read_delay: d = the next delay of the tune in steps: one byte below 80 hex, otherwise (first
; AND 7F) + 128 * second. Sets AT_END instead at the end marker FF FF.
read_delay
	movlw	ptr_l
	movwf	FSR
	call	read_byte
	movwf	d_l
	clrf	d_h
	btfss	d_l,7
	return
	call	read_byte		; FSR still addresses ptr
	movwf	d_h
	andwf	d_l,w			; FF only when both bytes are FF
	xorlw	0xFF
	btfsc	STATUS,Z
	goto	delay_end
	bcf	d_l,7			; d = (first AND 7F) + 128 * second:
	bcf	STATUS,C		; the second byte's bit 0 becomes bit 7 of d_l
	rrf	d_h,f
	btfsc	STATUS,C
	bsf	d_l,7
	return
delay_end
	bsf	mflags,AT_END
	clrf	d_l			; a tune without events ends at time 0
	clrf	d_h
	return

; rest_channels: W = the channels that the next event silences when it is a rest, as PORTB
; bits, from the rest table (four events a byte, the first in the low bits).
rest_channels
	movf	rleft,f
	btfss	STATUS,Z
	goto	rest_next
	movlw	rptr_l
	movwf	FSR
	call	read_byte
	movwf	rbits
	movlw	4
	movwf	rleft
rest_next
	decf	rleft,f
	movf	rbits,w
	rrf	rbits,f			; the next event's two bits down
	rrf	rbits,f
	andlw	(1 << PIN1) | (1 << PIN2)
	return

; note_increment: inc = the phase increment of note code `code`: the key's from the key table
; (key + 1 in bits 3-0), doubled once per octave above 3 (octave - 3 in bits 5-4).
note_increment
	movf	code,w
	andlw	0x0F
	movwf	at_l
	decf	at_l,f			; the key
	bcf	STATUS,C
	rlf	at_l,f			; two table bytes a key
	movlw	low keys
	addwf	at_l,f
	movlw	high keys
	btfsc	STATUS,C
	addlw	1
	movwf	at_h
	movlw	at_l
	movwf	FSR
	call	read_byte
	movwf	inc_l
	call	read_byte
	movwf	inc_h
	swapf	code,w
	andlw	0x03			; octave - 3
	btfsc	STATUS,Z
	return
	movwf	count
octave_up
	bcf	STATUS,C
	rlf	inc_l,f
	rlf	inc_h,f
	decfsz	count,f
	goto	octave_up
	return

; read_event: reads the next event byte and adds it to the group being read: a note sets its
; channel's increment; the rest code 00 silences the channels its rest bits name.
read_event
	movlw	ptr_l
	movwf	FSR
	call	read_byte
	movwf	code
	call	rest_channels
	movwf	rchan
	movf	code,f
	btfsc	STATUS,Z
	goto	event_rest
	call	note_increment
	btfsc	code,7			; bit 7: the channel
	goto	event_note2
	movf	inc_l,w
	movwf	m_inc1_l
	movf	inc_h,w
	movwf	m_inc1_h
	bsf	m_set,PIN1
	bsf	m_keep,PIN1
	return
event_note2
	movf	inc_l,w
	movwf	m_inc2_l
	movf	inc_h,w
	movwf	m_inc2_h
	bsf	m_set,PIN2
	bsf	m_keep,PIN2
	return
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

; read_group: reads one group, the events that share one time: the delay already read in d,
; then events up to the next delay that is not 0, which it leaves in d, or up to the end marker.
read_group
	movf	d_l,w
	movwf	m_delay_l
	movf	d_h,w
	movwf	m_delay_h
	clrf	m_set
	movlw	0xFF
	movwf	m_keep
group_event
	btfsc	mflags,AT_END		; a tune without events
	return
	call	read_event
	call	read_delay
	btfsc	mflags,AT_END
	return
	movf	d_l,w
	iorwf	d_h,w
	btfsc	STATUS,Z
	goto	group_event		; delay 0: the same time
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
	clrf	mflags
	clrf	rleft
	clrf	wait_l
	clrf	wait_h
	clrf	inc1_l			; both channels silent
	clrf	inc1_h
	clrf	inc2_l
	clrf	inc2_h
	movlw	low tune
	movwf	ptr_l
	movlw	high tune
	movwf	ptr_h
	movlw	low rests
	movwf	rptr_l
	movlw	high rests
	movwf	rptr_h
	call	read_delay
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

; The tune, right behind the program: the labels tune (the listing's bytes) and rests (the
; rest channels, four events a byte).
	#include "tune.inc"

	end
