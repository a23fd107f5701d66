; picduet player for the PIC18F2620: plays a picduet table as two square waves, channel #1 on
; RB0 (pin 21) and channel #2 on RB1 (pin 22), from the internal 4 MHz oscillator, then sleeps.
; picduet-player assembles it with tune.inc, which holds the table and its rest channels.
; The same program as the PIC16F628A's, in the PIC18 instruction set: the table is read with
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
AT_END		equ	0		; the end marker FF FF has been read
STARTED		equ	1		; the tune is playing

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
	; The main program's. Table pointers are byte addresses: low, high, upper.
	mflags
	ptr_l, ptr_h, ptr_u		; the next byte of the tune
	rptr_l, rptr_h, rptr_u		; the next byte of the rest channels
	at_l, at_h, at_u		; an entry of the key table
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
; read_byte: W = the table byte at the pointer that FSR0 addresses (low, high, upper byte), and
; the pointer moves on one RETLW word. TBLRD reads the word's low byte, the RETLW's literal;
; the table may lie anywhere in program memory.
read_byte
	movff	POSTINC0,TBLPTRL
	movff	POSTINC0,TBLPTRH
	movff	INDF0,TBLPTRU
	tblrd*+				; the literal
	movf	TABLAT,w
	tblrd*+				; the opcode byte: the pointer is at the next word
	movff	TBLPTRU,POSTDEC0
	movff	TBLPTRH,POSTDEC0
	movff	TBLPTRL,INDF0
	return

; read_delay: d = the next delay of the tune in steps: one byte below 80 hex, otherwise (first
; AND 7F) + 128 * second. Sets AT_END instead at the end marker FF FF.
read_delay
	lfsr	FSR0,ptr_l
	rcall	read_byte
	movwf	d_l
	clrf	d_h
	btfss	d_l,7
	return
	rcall	read_byte		; FSR0 still addresses ptr
	movwf	d_h
	andwf	d_l,w			; FF only when both bytes are FF
	xorlw	0xFF
	bz	delay_end
	bcf	d_l,7			; d = (first AND 7F) + 128 * second:
	bcf	STATUS,C		; the second byte's bit 0 becomes bit 7 of d_l
	rrcf	d_h,f
	btfsc	STATUS,C
	bsf	d_l,7
	return
delay_end
	bsf	mflags,AT_END
	clrf	d_l			; a tune without events ends at time 0
	clrf	d_h
	return

; rest_channels: W = the channels that the next event silences when it is a rest, as LATB
; bits, from the rest table (four events a byte, the first in the low bits).
rest_channels
	movf	rleft,f
	bnz	rest_next
	lfsr	FSR0,rptr_l
	rcall	read_byte
	movwf	rbits
	movlw	4
	movwf	rleft
rest_next
	decf	rleft,f
	movf	rbits,w
	rrncf	rbits,f			; the next event's two bits down
	rrncf	rbits,f
	andlw	(1 << PIN1) | (1 << PIN2)
	return

; note_increment: inc = the phase increment of note code `code`: the key's from the key table
; (key + 1 in bits 3-0), doubled once per octave above 3 (octave - 3 in bits 5-4).
note_increment
	movf	code,w
	andlw	0x0F
	addlw	-1			; the key
	mullw	4			; four bytes a key: two RETLW words
	movf	PRODL,w
	addlw	low keys
	movwf	at_l
	movlw	high keys
	movwf	at_h
	movlw	upper keys
	movwf	at_u
	movlw	0
	addwfc	at_h,f			; the carry of the low byte
	addwfc	at_u,f
	lfsr	FSR0,at_l
	rcall	read_byte
	movwf	inc_l
	rcall	read_byte
	movwf	inc_h
	swapf	code,w
	andlw	0x03			; octave - 3
	bz	octave_done
	movwf	count
octave_up
	bcf	STATUS,C
	rlcf	inc_l,f
	rlcf	inc_h,f
	decfsz	count,f
	bra	octave_up
octave_done
	return

; read_event: reads the next event byte and adds it to the group being read: a note sets its
; channel's increment; the rest code 00 silences the channels its rest bits name.
read_event
	lfsr	FSR0,ptr_l
	rcall	read_byte
	movwf	code
	rcall	rest_channels
	movwf	rchan
	movf	code,f
	bz	event_rest
	rcall	note_increment
	btfsc	code,7			; bit 7: the channel
	bra	event_note2
	movff	inc_l,m_inc1_l
	movff	inc_h,m_inc1_h
	bsf	m_set,PIN1
	bsf	m_keep,PIN1
	return
event_note2
	movff	inc_l,m_inc2_l
	movff	inc_h,m_inc2_h
	bsf	m_set,PIN2
	bsf	m_keep,PIN2
	return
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

; read_group: reads one group, the events that share one time: the delay already read in d,
; then events up to the next delay that is not 0, which it leaves in d, or up to the end marker.
read_group
	movff	d_l,m_delay_l
	movff	d_h,m_delay_h
	clrf	m_set
	setf	m_keep
group_event
	btfsc	mflags,AT_END		; a tune without events
	return
	rcall	read_event
	rcall	read_delay
	btfsc	mflags,AT_END
	return
	movf	d_l,w
	iorwf	d_h,w
	bz	group_event		; delay 0: the same time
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
	movlw	upper tune
	movwf	ptr_u
	movlw	low rests
	movwf	rptr_l
	movlw	high rests
	movwf	rptr_h
	movlw	upper rests
	movwf	rptr_u
	rcall	read_delay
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

; The tune, right behind the program: the labels tune (the listing's bytes) and rests (the
; rest channels, four events a byte).
	#include "tune.inc"

	end
