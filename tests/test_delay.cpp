// Tick scaling and delay encoding: the worked values, the limit, and the agreement of the
// long double and the exact integer computation on a large seeded sample.
#include <cfloat>
#include <cmath>
#include <random>

#include "listing.h"
#include "support.h"

namespace {

// Steps of a delay, or -1 when it is too long.
long steps_of(DWORD tempo, WORD division, DWORD delta)
{
    start_values();
    Tempo = tempo;
    Division = division;
    set_scale();
    DWORD steps = 0;
    testing::internal::CaptureStdout();
    int status = ends_with([&] { steps = scale_delay(delta); });
    std::string out = testing::internal::GetCapturedStdout();
    if (status == 1) {
        EXPECT_EQ(out, "Delta-time too long\n");
        return -1;
    }
    EXPECT_EQ(out, "");
    return static_cast<long>(steps);
}

}  // namespace

TEST(Scale, TwoDivisionsThenOneDouble)
{
    start_values();
    Tempo = 500000;
    Division = 96;
    set_scale();
    EXPECT_EQ(Scale, 2.6041666666666665);
    EXPECT_EQ(units_exact(96), 249u);
    EXPECT_EQ(units_exact(384), 999u) << "not 1000: the scale lies just below 2.6041666...";
    EXPECT_EQ(units_exact(1), 2u);
    // The long double products give these values only with a 64-bit significand; a plain
    // double rounds 384 times the scale up to 1000.
    if (LDBL_MANT_DIG == 64) {
        EXPECT_EQ(units_long_double(96), 249u);
        EXPECT_EQ(units_long_double(384), 999u);
        EXPECT_EQ(units_long_double(1), 2u);
    }
}

TEST(Scale, StepsAndTheLimit)
{
    struct {
        DWORD tempo;
        WORD division;
        DWORD delta;
        long steps;
    } cases[] = {
        {500000, 96, 0, 0},          {500000, 96, 1, 0},        {500000, 96, 96, 62},
        // The same delay again under other tempos: each Scale has step counts of its own.
        {1000000, 96, 96, 124},      {250000, 96, 96, 31},      {500000, 96, 96, 62},
        {500000, 96, 384, 249},      {500000, 96, 480, 312},    {0, 96, 4000000000u, 0},
        {16777215, 1, 7, 14680},     {16777215, 1, 8, -1},      {500000, 1, 0xFFFFFFFF, -1},
        {1, 32767, 0xFFFFFFFF, 16}, {500000, 96, 25165, 16383}, {500000, 96, 25166, -1},
        {500000, 96, 50331, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(steps_of(c.tempo, c.division, c.delta), c.steps)
            << c.tempo << "/" << c.division << " delta " << c.delta;
        // The one rule, called with values of its own: the same steps, nothing program-wide
        // read or changed.
        start_values();
        Tempo = 1;
        Division = 1;
        Scale = 0.25;
        std::uint64_t steps = delay_steps(delay_scale(c.tempo, c.division), c.delta);
        EXPECT_EQ(c.steps < 0 ? steps > MAX_DELAY : steps == std::uint64_t(c.steps), true)
            << c.tempo << "/" << c.division << " delta " << c.delta << ": " << steps;
        EXPECT_EQ(Tempo, 1u);
        EXPECT_EQ(Division, 1u);
        EXPECT_EQ(Scale, 0.25);
    }
}

TEST(Scale, TwoRoundingsOnBothPaths)
{
    // Pairs where one division by Division * 2000, with a single rounding, gives another
    // Scale and, at these delays, another step count than the two divisions do.
    struct {
        DWORD tempo;
        WORD division;
        DWORD delta;
        std::uint64_t steps;
    } cases[] = {
        {83880, 723, 48200, 698},       // dt h'ba',h'05',; one rounding gives 699
        {312174, 621, 184000, 11562},   // one rounding gives 11561
        {894720, 482, 60250, 13979},    // one rounding gives 13980
        {1791104, 844, 52750, 13993},   // one rounding gives 13992
    };
    for (const auto &c : cases) {
        EXPECT_EQ(steps_of(c.tempo, c.division, c.delta), static_cast<long>(c.steps)) << c.tempo << "/" << c.division;
        Scale = scale_exact();
        EXPECT_EQ(units_exact(c.delta) >> 2, c.steps) << "exact path " << c.tempo << "/" << c.division;
        if (LDBL_MANT_DIG == 64) {
            Scale = scale_long_double();
            EXPECT_EQ(units_long_double(c.delta) >> 2, c.steps) << "long double " << c.tempo << "/" << c.division;
        }
    }
    BYTE delay[2];
    ASSERT_EQ(encode_delay(698, delay), 2);
    EXPECT_EQ(delay[0], 0xBA);
    EXPECT_EQ(delay[1], 0x05);
}

TEST(Scale, ExactArithmeticAgreesWithLongDouble)
{
    if (LDBL_MANT_DIG != 64)
        GTEST_SKIP() << "this platform's long double has no 64-bit significand to compare with";
    std::mt19937_64 rng(0x5EED);
    const DWORD tempos[] = {0, 1, 2, 3, 500000, 16777215, 16777214, 8388608, 1000000, 999999};
    const WORD divisions[] = {1, 2, 3, 96, 120, 192, 384, 480, 960, 1000, 32767, 32766};
    long compared = 0;
    auto compare = [&](DWORD delta) {
        std::uint64_t exact = units_exact(delta);
        ASSERT_EQ(exact, units_long_double(delta))
            << "tempo " << Tempo << " division " << Division << " delta " << delta;
        ASSERT_EQ(exact, scale_units(delta))
            << "tempo " << Tempo << " division " << Division << " delta " << delta;
        compared++;
    };
    auto check_scale = [&]() {
        double exact = scale_exact();
        ASSERT_EQ(exact, scale_long_double()) << "tempo " << Tempo << " division " << Division;
        Scale = exact;
        if (Scale == 0.0) {
            compare(0xFFFFFFFF);
            return;
        }
        // Around every kind of step boundary and around the limit.
        for (double steps : {1.0, 2.0, 62.0, 127.0, 128.0, 1000.0, 16383.0, 16384.0}) {
            double delta = steps * 4.0 / Scale;
            for (int d = -3; d <= 3; d++)
                if (delta + d >= 0 && delta + d < 4294967296.0)
                    compare(static_cast<DWORD>(delta + d));
        }
        for (int i = 0; i < 200; i++)
            compare(static_cast<DWORD>(rng()));
        for (int i = 0; i < 200; i++)
            compare(static_cast<DWORD>(rng() % 100000));
        for (int i = 0; i < 100; i++)
            compare(static_cast<DWORD>(rng() % 4096));  // around the fast case's edge
    };
    for (DWORD t : tempos)
        for (WORD d : divisions) {
            Tempo = t;
            Division = d;
            check_scale();
        }
    for (int i = 0; i < 3000; i++) {
        Tempo = static_cast<DWORD>(rng() % 16777216);
        Division = static_cast<WORD>(1 + rng() % 32767);
        check_scale();
    }
    EXPECT_GT(compared, 1000000);
}

TEST(Encoding, OneOrTwoBytesLowPartFirst)
{
    struct {
        DWORD steps;
        int n;
        BYTE b0, b1;
    } cases[] = {
        {0, 1, 0x00, 0},    {62, 1, 0x3E, 0},    {127, 1, 0x7F, 0}, {128, 2, 0x80, 0x01},
        {249, 2, 0xF9, 0x01}, {16383, 2, 0xFF, 0x7F}, {8192, 2, 0x80, 0x40},
    };
    for (const auto &c : cases) {
        BYTE delay[2] = {0xAA, 0xAA};
        EXPECT_EQ(encode_delay(c.steps, delay), c.n) << c.steps;
        EXPECT_EQ(delay[0], c.b0) << c.steps;
        if (c.n == 2) {
            EXPECT_EQ(delay[1], c.b1) << c.steps;
        }
    }
}
