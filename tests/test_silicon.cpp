// The hardware behaviours the player's timing may build on, probed on gpsim with small programs
// of their own: where gpsim and the chips' data sheets agree, a test holds what gpsim does, and
// where they do not (the PIC16F628A's timer 2 period match driving a compare output), a test
// holds gpsim's own behaviour, so that a player keeps clear of it. docs/picduet-player.md
// lists them.
#include <string>
#include <vector>

#include "chips.h"
#include "player.h"
#include "support.h"

namespace {

// Assembles a probe with gpasm and plays it on the chip's simulation for `cycles`, reading the
// chip's two player pins (channel #1's and #2's) through the file recorders, as --verify does.
// Time 0 is the first cycle a pin is driven low.
bool run_probe(const char *chip_name, const std::string &source, unsigned long long cycles, player::PINS &pins)
{
    std::string dir = temp_dir();
    EXPECT_TRUE(smf::write_file(dir + "/probe.asm", Bytes(source.begin(), source.end())));
    RESULT as = run_program({"gpasm", "-o", "probe.hex", "probe.asm"}, dir, nullptr);
    EXPECT_EQ(as.status, 0) << as.out << as.err;
    if (as.status != 0)
        return false;
    std::string error;
    bool ok = player::watch_pins(*chips::find_chip(chip_name), file_text(dir + "/probe.hex"), cycles, 60, pins, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// The cycles between a pin's edges.
std::vector<long> gaps(const std::vector<player::EDGE> &edges)
{
    std::vector<long> out;
    for (std::size_t i = 1; i < edges.size(); i++)
        out.push_back(static_cast<long>(edges[i].cycle - edges[i - 1].cycle));
    return out;
}

// The lengths the probes' interrupts step through, over and over: short and long, odd and
// even, the longest timer 2 period among them.
const int LENGTHS[8] = {100, 150, 60, 256, 200, 80, 130, 43};

// Every gap after the first few is the next of LENGTHS, in turn, from wherever the run is.
void expect_lengths(const std::vector<long> &g, std::size_t at_least)
{
    ASSERT_GE(g.size(), at_least);
    std::size_t phase = 8;
    for (std::size_t p = 0; p < 8; p++)
        if (g[2] == LENGTHS[p])
            phase = p;
    ASSERT_LT(phase, 8u) << "a gap of " << g[2];
    for (std::size_t i = 2; i < g.size(); i++)
        ASSERT_EQ(g[i], LENGTHS[(phase + i - 2) % 8]) << "gap " << i;
}

// The PIC16F628A's probe: an interrupt on CCP1's compare in its software-interrupt mode
// (CCP1M = 1010), timer 1 counting every cycle and never written while it runs; at each match
// the interrupt writes RB1 first, then moves the compare time on by the next length. With
// TIMER2 defined, timer 2 runs too, with no interrupt, and CCP1 is in its "set RB3 on match"
// mode at 500 instead.
std::string probe_16(bool timer2)
{
    std::string s = "\tprocessor 16f628a\n\t#include <p16f628a.inc>\n\tradix dec\n\terrorlevel -302\n"
                    "\t__config _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _PWRTE_ON & _MCLRE_ON & _BOREN_OFF & _LVP_OFF & _CP_OFF\n"
                    "\tcblock 0x70\n\tw_s, s_s, idx, sh\n\tendc\n"
                    "\torg 0\n\tgoto start\n\torg 4\n"
                    "\tmovwf w_s\n\tswapf STATUS,w\n\tmovwf s_s\n"
                    "\tmovf sh,w\n\tmovwf PORTB\n\txorlw 2\n\tmovwf sh\n"
                    "\tincf idx,f\n\tmovf idx,w\n\tandlw 7\n\tcall lens\n"
                    "\taddwf CCPR1L,f\n\tbtfsc STATUS,C\n\tincf CCPR1H,f\n\tiorlw 0\n\tbtfsc STATUS,Z\n\tincf CCPR1H,f\n"
                    "\tbcf PIR1,CCP1IF\n"
                    "\tswapf s_s,w\n\tmovwf STATUS\n\tswapf w_s,f\n\tswapf w_s,w\n\tretfie\n"
                    "lens\n\taddwf PCL,f\n";
    for (int n : LENGTHS)
        s += "\tretlw " + std::to_string(n & 0xFF) + "\n";
    s += "start\n\tmovlw 7\n\tmovwf CMCON\n\tclrf PORTB\n\tmovlw 2\n\tmovwf sh\n\tclrf TMR1L\n\tclrf TMR1H\n"
         "\tclrf idx\n\tmovlw " + std::string(timer2 ? "low 500" : "100") + "\n\tmovwf CCPR1L\n\tmovlw " +
         (timer2 ? "high 500" : "0") + "\n\tmovwf CCPR1H\n"
         "\tbsf STATUS,RP0\n\tmovlw 99\n\tmovwf PR2\n" + (timer2 ? "" : "\tbsf PIE1,CCP1IE\n") +
         "\tclrf TRISB\n\tbcf STATUS,RP0\n\tclrf TMR2\n";
    if (timer2)
        s += "\tmovlw 4\n\tmovwf T2CON\n\tmovlw 1\n\tmovwf T1CON\n\tmovlw b'00001000'\n\tmovwf CCP1CON\n";
    else
        s += "\tmovlw b'00001010'\n\tmovwf CCP1CON\n\tmovlw (1<<GIE)|(1<<PEIE)\n\tmovwf INTCON\n\tmovlw 1\n\tmovwf T1CON\n";
    return s + "loop\n\tgoto loop\n\tend\n";
}

// The PIC18F2620's: the same, LATC's RC1 for RB1 and RC2 for RB3.
std::string probe_18(bool timer2)
{
    std::string s = "\tprocessor 18f2620\n\t#include <p18f2620.inc>\n\tradix dec\n"
                    "\tconfig OSC = INTIO67, WDT = OFF, LVP = OFF, PBADEN = OFF, MCLRE = ON, XINST = OFF\n"
                    "\tcblock 0x00\n\tidx, sh\n\tendc\n"
                    "\torg 0\n\tbra start\n\torg 8\n"
                    "\tmovff sh,LATC\n\tmovlw 2\n\txorwf sh,f\n"
                    "\tincf idx,f\n\tmovlw upper lens\n\tmovwf TBLPTRU\n"
                    "\tmovlw high lens\n\tmovwf TBLPTRH\n\tmovlw low lens\n\tmovwf TBLPTRL\n"
                    "\tmovf idx,w\n\tandlw 7\n\taddwf TBLPTRL,f\n\ttblrd*\n\tmovf TABLAT,w\n"
                    "\taddwf CCPR1L,f\n\tmovlw 0\n\taddwfc CCPR1H,f\n"
                    "\tmovf TABLAT,w\n\tbnz $+4\n\tincf CCPR1H,f\n"
                    "\tbcf PIR1,CCP1IF\n\tretfie FAST\n"
                    "lens\n\tdb ";
    for (int i = 0; i < 8; i++)
        s += (i ? "," : "") + std::to_string(LENGTHS[i] & 0xFF);
    s += "\nstart\n\tmovlw 0x0F\n\tmovwf ADCON1\n\tclrf LATC\n\tmovlw 2\n\tmovwf sh\n\tclrf idx\n"
         "\tclrf TMR1H\n\tclrf TMR1L\n\tmovlw " + std::string(timer2 ? "high 500" : "0") + "\n\tmovwf CCPR1H\n\tmovlw " +
         (timer2 ? "low 500" : "100") + "\n\tmovwf CCPR1L\n\tmovlw 99\n\tmovwf PR2\n\tclrf TMR2\n\tclrf TRISC\n";
    if (timer2)
        s += "\tmovlw 4\n\tmovwf T2CON\n\tmovlw 1\n\tmovwf T1CON\n\tmovlw b'00001000'\n\tmovwf CCP1CON\n";
    else
        s += "\tmovlw b'00001010'\n\tmovwf CCP1CON\n\tbsf PIE1,CCP1IE\n\tmovlw (1<<GIE)|(1<<PEIE)\n\tmovwf INTCON\n"
             "\tmovlw 1\n\tmovwf T1CON\n";
    return s + "loop\n\tbra loop\n\tend\n";
}

struct PROBE_CHIP {
    const char *chip;
    std::string (*probe)(bool);
    bool timer2_drives_compare;  // what gpsim 0.31 does against the data sheet
};
const PROBE_CHIP CHIPS[] = {{"16f628a", probe_16, true}, {"18f2620", probe_18, false}};

class Silicon : public ::testing::TestWithParam<PROBE_CHIP> {};

TEST_P(Silicon, ACompareInterruptComesOnItsCycleWhateverTheNextCompareTime)
{
    // Data sheets: in its software-interrupt mode CCP1 sets CCP1IF when timer 1 equals CCPR1
    // and leaves its pin alone; timer 1 counts every cycle. gpsim does so: the interrupt
    // that writes RB1 (RC1) at its fixed cycle makes edges exactly the lengths it sets, the
    // long and the short, across the 16-bit wrap, and the compare pin never moves.
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    player::PINS pins;
    ASSERT_TRUE(run_probe(GetParam().chip, GetParam().probe(false), 150000, pins));
    EXPECT_TRUE(pins.edges[0].empty()) << "the compare pin stays low";
    expect_lengths(gaps(pins.edges[1]), 1000);
}

TEST_P(Silicon, Timer2BesideACompareOutput)
{
    // Data sheets: a compare output is CCP1's own, set on its match with timer 1; timer 2
    // drives it only in PWM mode. gpsim 0.31's PIC16F628A sets the compare pin at timer 2's
    // first period match (100 cycles in) instead of at the compare's 500, so no PIC16 player
    // may run timer 2 beside a compare output: that rules out a period timer for channel #2
    // with channel #1 on CCP1's output there. Its PIC18F2620 keeps them apart, as the data
    // sheet does: the pin rises at the compare.
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    player::PINS pins;
    ASSERT_TRUE(run_probe(GetParam().chip, GetParam().probe(true), 3000, pins));
    ASSERT_FALSE(pins.edges[0].empty());
    if (GetParam().timer2_drives_compare)
        EXPECT_LT(pins.edges[0][0].cycle, 200u) << "gpsim's timer 2 does not drive the compare output";
    else
        EXPECT_GT(pins.edges[0][0].cycle, 490u) << "gpsim lets timer 2 drive the compare output";
}

INSTANTIATE_TEST_SUITE_P(Chips, Silicon, ::testing::ValuesIn(CHIPS),
                         [](const ::testing::TestParamInfo<PROBE_CHIP> &info) {
                             return std::string("pic") + info.param.chip;
                         });

// ---- The PIC18F2620's player: CCP1's output and CCP2's interrupt on one free timer 1 -----

// A probe for the PIC18F2620: `isr` at the vector (RETFIE FAST after it), `setup` after the
// pins are digital and LATC low; time 0 is `clrf TRISC`, where setup puts it, and timer 1
// starts 2 cycles later with `start_t1`.
std::string probe_18f(const std::string &isr, const std::string &setup)
{
    std::string s = "\tprocessor 18f2620\n\t#include <p18f2620.inc>\n\tradix dec\n\terrorlevel -302, -1301\n"
                    "\tconfig OSC = INTIO67, WDT = OFF, LVP = OFF, PBADEN = OFF, MCLRE = ON, XINST = OFF, CCP2MX = PORTC\n"
                    "\tcblock 0x00\n\tidx, sh\n\tendc\n"
                    "start_t1\tmacro\n\tclrf TRISC\n\tmovlw 1\n\tmovwf T1CON\n\tendm\n"
                    "\torg 0\n\tbra start\n\torg 8\n" +
                    isr + "\tretfie FAST\nlens\n\tdb ";
    for (int i = 0; i < 8; i++)
        s += (i ? "," : "") + std::to_string(LENGTHS[i] & 0xFF);
    return s + "\nstart\n\tmovlw 0x0F\n\tmovwf ADCON1\n\tclrf LATC\n\tmovlw 2\n\tmovwf sh\n\tclrf idx\n" + setup +
           "loop\n\tbra loop\n\tend\n";
}

// The player's interrupt as a probe: at CCP2's match (CCP2M = 1010) it writes RC1, then moves
// CCPR2 on by the next of LENGTHS, high byte first, as the player does.
const char ISR_CCP2[] = "\tmovff sh,LATC\n\tmovlw 2\n\txorwf sh,f\n"
                        "\tincf idx,f\n\tmovlw upper lens\n\tmovwf TBLPTRU\n\tmovlw high lens\n\tmovwf TBLPTRH\n"
                        "\tmovlw low lens\n\tmovwf TBLPTRL\n\tmovf idx,w\n\tandlw 7\n\taddwf TBLPTRL,f\n\ttblrd*\n"
                        "\tmovf TABLAT,w\n\tbnz $+4\n\tincf CCPR2H,f\n"
                        "\taddwf CCPR2L,w\n\tbtfsc STATUS,C\n\tincf CCPR2H,f\n\tmovwf CCPR2L\n"
                        "\tbcf PIR2,CCP2IF\n";

// CCP1 set on match at `at` (RC2 rises), CCP2's first match at 100.
std::string setup_both(unsigned at, bool timer3)
{
    return "\tclrf TMR1H\n\tclrf TMR1L\n\tclrf TMR3H\n\tclrf TMR3L\n\tmovlw " + std::to_string(at >> 8) +
           "\n\tmovwf CCPR1H\n\tmovlw " + std::to_string(at & 0xFF) + "\n\tmovwf CCPR1L\n" +
           "\tclrf CCPR2H\n\tmovlw 100\n\tmovwf CCPR2L\n\tmovlw b'00001000'\n\tmovwf CCP1CON\n"
           "\tmovlw b'00001010'\n\tmovwf CCP2CON\n\tbsf PIE2,CCP2IE\n\tmovlw (1<<GIE)|(1<<PEIE)\n\tmovwf INTCON\n" +
           (timer3 ? "\tmovlw b'00001001'\n\tmovwf T3CON\n" : "") + "\tstart_t1\n";
}

TEST(Silicon18f2620, Ccp2sCompareInterruptBesideCcp1sCompareOutputOnOneTimer)
{
    // Data sheet: both compare modules compare timer 1 (T3CON's T3CCP bits 00) each with its
    // own CCPRx; CCP1 in "set on match" drives RC2 high at its match, CCP2 in its
    // software-interrupt mode sets CCP2IF and leaves RC1 alone. gpsim does so: the interrupt
    // makes RC1's edges exactly the lengths it sets, across timer 1's wrap, and RC2 rises on
    // its count, 2 + 1 + 700 cycles after clrf TRISC (timer 1 counts from the cycle after its
    // start), 702 after time 0 of the pins' reading.
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    player::PINS pins;
    ASSERT_TRUE(run_probe("18f2620", probe_18f(ISR_CCP2, setup_both(700, false)), 150000, pins));
    ASSERT_EQ(pins.edges[0].size(), 1u);
    EXPECT_EQ(pins.edges[0][0].cycle, 702u);
    expect_lengths(gaps(pins.edges[1]), 1000);
}

TEST(Silicon18f2620, Timer3MisplacesCompareMatchesAcrossItsWrap)
{
    // Data sheet: CCP2 may compare timer 3 instead (T3CCP = 01), as exactly as timer 1. gpsim
    // 0.31 places a match early where timer 3 wraps, every time, so the player leaves timer 3
    // alone: a test that fails here means gpsim now has it right.
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    player::PINS pins;
    ASSERT_TRUE(run_probe("18f2620", probe_18f(ISR_CCP2, setup_both(700, true)), 150000, pins));
    std::vector<long> g = gaps(pins.edges[1]);
    ASSERT_GT(g.size(), 1000u);
    std::size_t phase = 8;
    for (std::size_t p = 0; p < 8; p++)
        if (g[2] == LENGTHS[p])
            phase = p;
    ASSERT_LT(phase, 8u);
    int misplaced = 0;
    for (std::size_t i = 2; i < 400; i++)
        misplaced += g[i] != LENGTHS[(phase + i - 2) % 8];
    EXPECT_EQ(misplaced, 0) << "only past the wrap";
    misplaced = 0;
    for (std::size_t i = 2; i < g.size(); i++)
        misplaced += g[i] != LENGTHS[(phase + i - 2) % 8];
    EXPECT_GT(misplaced, 0) << "gpsim's timer 3 now keeps its matches across its wrap";
}

TEST(Silicon18f2620, AWriteOfCcpr2OnTheCycleBeforeCcp1sMatchLosesIt)
{
    // Data sheet: a write of CCPR2 has nothing to do with CCP1. gpsim 0.31 loses CCP1's match
    // where CCPR2 is written on the cycle before it, and only there; the player's interrupt
    // keeps its writes of CCPR2 away from CCP1's matches (its GUARD). CCP1 matches at 50, on
    // the 53rd cycle from clrf TRISC (timer 1 starts 2 cycles after it and counts from the
    // next), where RC2 rises: 52 cycles from time 0 of the pins' reading, the first cycle the
    // pins are low. CCPR2 is written 6 cycles before the match to 6 after.
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    std::vector<int> lost;
    for (int at = -6; at <= 6; at++) {
        std::string setup = "\tclrf TMR1H\n\tclrf TMR1L\n\tclrf CCPR1H\n\tmovlw 50\n\tmovwf CCPR1L\n"
                            "\tclrf CCPR2H\n\tmovlw 200\n\tmovwf CCPR2L\n\tmovlw b'00001000'\n\tmovwf CCP1CON\n"
                            "\tmovlw b'00001010'\n\tmovwf CCP2CON\n\tstart_t1\n";
        // start_t1's 3 cycles from clrf TRISC, NOPs, and the movlw on the cycle before the
        // write, on the cycle 53 + at.
        for (int i = 0; i < 49 + at; i++)
            setup += "\tnop\n";
        setup += "\tmovlw 220\n\tmovwf CCPR2L\n";
        player::PINS pins;
        ASSERT_TRUE(run_probe("18f2620", probe_18f("", setup), 400, pins));
        if (pins.edges[0].empty())
            lost.push_back(at);
        else
            EXPECT_EQ(pins.edges[0][0].cycle, 52u) << "CCPR2 written " << at << " cycles from the match";
    }
    EXPECT_EQ(lost, std::vector<int>{-1}) << "the writes of CCPR2 that lose CCP1's match, in cycles from it";
}

TEST(Silicon18f2620, TheLostMatchIsAtTheCountAReadOfTimer1GivesWhereCcpr2IsWritten)
{
    // The same fault in the terms of the player's guard, which reads TMR1L and writes CCPR2
    // a known number of cycles later: CCPR1 is set `ahead` counts past a read of TMR1L, and
    // CCPR2 written 12 cycles after the read. gpsim loses the match only where CCPR1 is the
    // count a read in the cycle of the write would give (ahead 12); the others make RC2 rise
    // a cycle later for each count further ahead.
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    const int write = 12;
    std::vector<int> lost;
    unsigned long long first = 0;
    for (int ahead = write - 4; ahead <= write + 4; ahead++) {
        // The read, CCPR1's low byte from it (timer 1 is far from a carry into its high
        // byte), NOPs, and the movlw on the cycle before the write.
        std::string setup = "\tclrf TMR1H\n\tclrf TMR1L\n\tclrf CCPR1H\n\tmovlw 250\n\tmovwf CCPR1L\n"
                            "\tclrf CCPR2H\n\tmovlw 200\n\tmovwf CCPR2L\n\tmovlw b'00001000'\n\tmovwf CCP1CON\n"
                            "\tmovlw b'00001010'\n\tmovwf CCP2CON\n\tstart_t1\n";
        for (int i = 0; i < 40; i++)
            setup += "\tnop\n";
        setup += "\tmovf TMR1L,w\n\taddlw " + std::to_string(ahead) + "\n\tmovwf CCPR1L\n";
        for (int i = 0; i < write - 4; i++)
            setup += "\tnop\n";
        setup += "\tmovlw 220\n\tmovwf CCPR2L\n";
        player::PINS pins;
        ASSERT_TRUE(run_probe("18f2620", probe_18f("", setup), 400, pins));
        if (pins.edges[0].empty()) {
            lost.push_back(ahead);
            continue;
        }
        if (first == 0)
            first = pins.edges[0][0].cycle - static_cast<unsigned long long>(ahead - (write - 4));
        EXPECT_EQ(pins.edges[0][0].cycle, first + static_cast<unsigned long long>(ahead - (write - 4)))
                << "CCPR1 " << ahead << " counts past the read";
    }
    EXPECT_EQ(lost, std::vector<int>{write}) << "the counts past the read of CCPR1 whose match is lost";
}

TEST(Silicon18f2620, NoCompareMatchesACountOf0)
{
    // Data sheet: timer 1 passes through 0 at each wrap, and a compare time of 0 matches there.
    // gpsim 0.31 never matches it: the player writes 1 for 0, a cycle late on both.
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string setup = "\tclrf TMR1H\n\tclrf TMR1L\n\tclrf CCPR1H\n\tclrf CCPR1L\n\tmovlw b'00001000'\n"
                        "\tmovwf CCP1CON\n\tstart_t1\n";
    player::PINS pins;
    ASSERT_TRUE(run_probe("18f2620", probe_18f("", setup), 3 * 65536, pins));
    EXPECT_TRUE(pins.edges[0].empty()) << "gpsim now matches a compare time of 0";
}

TEST(Silicon18f26k22, APrescaledTimer1DriftsAgainstItsCompareMatches)
{
    // Data sheet: timer 1 at a prescale of 1:2 counts every second cycle, and a compare match
    // comes on its count, so that CCP2's compare interrupt stepping CCPR2 by LENGTHS makes
    // edges of exactly twice those lengths. gpsim 0.31's PIC18F26K22 makes one of them a
    // cycle long in every round of the eight (the 256): the round is 2039 cycles, not 2038, so
    // no player of that chip can time its edges on a prescaled timer 1 there.
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string s = "\tprocessor 18f26k22\n\t#include <p18f26k22.inc>\n\tradix dec\n\terrorlevel -302, -1301\n"
                    "\tconfig FOSC = INTIO67, WDTEN = OFF, LVP = OFF, PBADEN = OFF, MCLRE = EXTMCLR, XINST = OFF\n"
                    "\tcblock 0x00\n\tidx, sh\n\tendc\n\torg 0\n\tbra start\n\torg 8\n" +
                    std::string(ISR_CCP2) + "\tretfie FAST\nlens\n\tdb ";
    for (int i = 0; i < 8; i++)
        s += (i ? "," : "") + std::to_string(LENGTHS[i] & 0xFF);
    s += "\nstart\n\tmovlw 0\n\tmovff WREG,ANSELC\n\tclrf LATC\n\tmovlw 2\n\tmovwf sh\n\tclrf idx\n"
         "\tclrf TMR1H\n\tclrf TMR1L\n\tclrf CCPR2H\n\tmovlw 100\n\tmovwf CCPR2L\n\tmovlw b'00001010'\n"
         "\tmovwf CCP2CON\n\tbsf PIE2,CCP2IE\n\tmovlw (1<<GIE)|(1<<PEIE)\n\tmovwf INTCON\n\tclrf TRISC\n"
         "\tmovlw 11h\n\tmovwf T1CON\nloop\n\tbra loop\n\tend\n";
    player::PINS pins;
    std::string dir = temp_dir();
    ASSERT_TRUE(smf::write_file(dir + "/probe.asm", Bytes(s.begin(), s.end())));
    RESULT as = run_program({"gpasm", "-o", "probe.hex", "probe.asm"}, dir, nullptr);
    ASSERT_EQ(as.status, 0) << as.out << as.err;
    chips::CHIP k22 = *chips::find_chip("18f2620");
    k22.processor = "p18f26k22";
    std::string error;
    ASSERT_TRUE(player::watch_pins(k22, file_text(dir + "/probe.hex"), 100000, 60, pins, error)) << error;
    std::vector<long> g = gaps(pins.edges[1]);
    ASSERT_GT(g.size(), 200u);
    // Every round of eight edges, from the third edge on.
    std::vector<long> rounds;
    for (std::size_t i = 2; i + 8 <= g.size(); i += 8) {
        long round = 0;
        for (std::size_t k = i; k < i + 8; k++)
            round += g[k];
        rounds.push_back(round);
    }
    long sum = 0;
    for (int n : LENGTHS)
        sum += 2 * n;
    int drifting = 0;
    for (long r : rounds)
        drifting += r != sum;
    EXPECT_EQ(drifting, static_cast<int>(rounds.size())) << "gpsim's prescaled timer 1 keeps its compare matches now";
}

TEST(Silicon18f2620, Timer2OverwritesTheCompareTimesHighByte)
{
    // Data sheet: timer 2's period match loads CCPR1L into CCPR1H only in PWM mode. gpsim
    // 0.31 does it in compare mode too, so no player runs timer 2 beside a compare: CCP1 set
    // to match at 1234h, its low byte written again once timer 2 (period 100) has matched,
    // matches at 3434h.
    REQUIRE_TOOL("gpasm", "gputils");
    REQUIRE_TOOL("gpsim", "gpsim");
    std::string setup = "\tclrf TMR1H\n\tclrf TMR1L\n\tmovlw 12h\n\tmovwf CCPR1H\n\tmovlw 34h\n\tmovwf CCPR1L\n"
                        "\tmovlw b'00001000'\n\tmovwf CCP1CON\n"
                        "\tmovlw 99\n\tmovwf PR2\n\tclrf TMR2\n\tmovlw 4\n\tmovwf T2CON\n\tstart_t1\n"
                        "\tmovlw 100\n\tmovwf idx\n\tdecfsz idx,f\n\tbra $-2\n\tmovlw 34h\n\tmovwf CCPR1L\n";
    player::PINS pins;
    ASSERT_TRUE(run_probe("18f2620", probe_18f("", setup), 0x4000, pins));
    ASSERT_EQ(pins.edges[0].size(), 1u) << "the compare pin rises once";
    EXPECT_EQ(pins.edges[0][0].cycle, 0x3434u + 2) << "gpsim no longer lets timer 2 move CCPR1H";
}

}  // namespace
