// picduet: MIDI ticks to 8-millisecond steps, and steps to the one- or two-byte delay code.
// The scaling is defined in 64-bit-significand arithmetic. Where long double has one it is
// used directly; elsewhere exact integer arithmetic reproduces the same two roundings.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "run_end.h"
#include "listing.h"
#include "values.h"

constexpr bool NATIVE_EXTENDED = LDBL_MANT_DIG == 64;

// Tempo / Division / UNIT_US in 64-bit-significand arithmetic, each division to nearest,
// narrowed to a double once.
static double quotient_long_double(DWORD tempo, WORD division)
{
    long double quotient = static_cast<long double>(tempo) / static_cast<long double>(division);
    quotient = quotient / static_cast<long double>(UNIT_US);
    return static_cast<double>(quotient);
}

double scale_long_double()
{
    return quotient_long_double(Tempo, Division);
}

// delta * scale in 64-bit-significand arithmetic, truncated to whole units.
static std::uint64_t product_long_double(DWORD delta, double scale)
{
    long double product = static_cast<long double>(delta) * static_cast<long double>(scale);
    return static_cast<std::uint64_t>(product);
}

std::uint64_t units_long_double(DWORD delta)
{
    return product_long_double(delta, Scale);
}

// A value m * 2^e with m normalised to 64 bits (bit 63 set), or m == 0 for zero.
struct EXTENDED {
    std::uint64_t m;
    int e;
};

// num * 2^e / den rounded to 64 significant bits, to nearest, ties to even.
static EXTENDED divide_extended(std::uint64_t num, int e, std::uint32_t den)
{
    if (num == 0)
        return {0, 0};
    std::uint64_t q = num / den;
    std::uint64_t r = num % den;
    // Long division, one quotient bit at a time, until q holds 64 significant bits.
    while (!(q >> 63)) {
        r <<= 1;
        q <<= 1;
        if (r >= den) {
            q |= 1;
            r -= den;
        }
        e--;
    }
    r <<= 1;
    bool half = r >= den;
    if (half)
        r -= den;
    if (half && (r != 0 || (q & 1))) {
        if (++q == 0) {
            q = std::uint64_t(1) << 63;
            e++;
        }
    }
    return {q, e};
}

// The same quotient as quotient_long_double, in exact integer arithmetic.
static double quotient_exact(DWORD tempo, WORD division)
{
    EXTENDED per_tick = divide_extended(tempo, 0, division);
    EXTENDED units = divide_extended(per_tick.m, per_tick.e, UNIT_US);
    if (units.m == 0)
        return 0.0;
    // The nearest double: 53 of the 64 bits, ties to even.
    std::uint64_t m = units.m >> 11;
    std::uint64_t rest = units.m & 0x7FF;
    int e = units.e + 11;
    if (rest > 0x400 || (rest == 0x400 && (m & 1))) {
        if (++m >> 53) {
            m >>= 1;
            e++;
        }
    }
    return std::ldexp(static_cast<double>(m), e);
}

double scale_exact()
{
    return quotient_exact(Tempo, Division);
}

// A scale taken apart: scale = mantissa * 2^exponent, with a 53-bit mantissa (exact).
static DELAY_SCALE split(double scale)
{
    int e;
    DELAY_SCALE s;
    s.scale = scale;
    s.mantissa = static_cast<std::uint64_t>(std::ldexp(std::frexp(scale, &e), 53));
    s.exponent = e - 53;
    return s;
}

DELAY_SCALE delay_scale(DWORD tempo, WORD division)
{
    return split(NATIVE_EXTENDED ? quotient_long_double(tempo, division) : quotient_exact(tempo, division));
}

// delta * scale to 64 significant bits, to nearest, ties to even, then truncated to whole
// units: the long double product in exact integer arithmetic.
static std::uint64_t product_exact(const DELAY_SCALE &s, DWORD delta)
{
    if (delta == 0 || s.scale == 0.0)
        return 0;
    std::uint64_t ms = s.mantissa;
    int e = s.exponent;

    // The exact product delta * ms, up to 85 bits, as hi:lo.
    std::uint64_t p0 = static_cast<std::uint64_t>(delta) * (ms & 0xFFFFFFFFu);
    std::uint64_t p1 = static_cast<std::uint64_t>(delta) * (ms >> 32);
    std::uint64_t lo = p0 + (p1 << 32);
    std::uint64_t hi = (p1 >> 32) + (lo < p0 ? 1 : 0);

    // Rounded to 64 significant bits, to nearest, ties to even.
    std::uint64_t r = lo;
    if (hi != 0) {
        int k = 0;
        while (hi >> k)
            k++;
        r = (hi << (64 - k)) | (lo >> k);
        std::uint64_t dropped = lo & ((std::uint64_t(1) << k) - 1);
        std::uint64_t half = std::uint64_t(1) << (k - 1);
        e += k;
        if (dropped > half || (dropped == half && (r & 1))) {
            if (++r == 0) {
                r = std::uint64_t(1) << 63;
                e++;
            }
        }
    }
    // Truncated toward zero to a whole number of units.
    if (e > 0) {
        if (e >= 64 || (r >> (64 - e)) != 0)
            return UINT64_MAX;  // far beyond any delay that can be written
        return r << e;
    }
    return e == 0 ? r : (-e >= 64 ? 0 : r >> -e);
}

std::uint64_t delay_units(const DELAY_SCALE &s, DWORD delta)
{
    // Below 2^11 ticks the product with the mantissa fits in 64 bits: it is exact, so there
    // is nothing to round, and either way of computing gives this same truncated value.
    if (delta < 2048)
        return -s.exponent >= 64 ? 0 : (delta * s.mantissa) >> -s.exponent;
    return NATIVE_EXTENDED ? product_long_double(delta, s.scale) : product_exact(s, delta);
}

std::uint64_t delay_steps(const DELAY_SCALE &s, DWORD delta)
{
    return delay_units(s, delta) / UNITS_PER_STEP;
}

// Scale taken apart once for each value it takes, for the converter's own delays.
static DELAY_SCALE SplitScale = {-1.0, 0, 0};

// The step counts of the short delays met so far with this Scale: a tune has the same few
// delays all through, and each is scaled once. UNKNOWN: not met yet.
constexpr DWORD KNOWN = 2048;
constexpr WORD UNKNOWN = 0xFFFF;
static WORD KnownSteps[KNOWN];

static void split_scale()
{
    if (Scale != SplitScale.scale) {
        SplitScale = split(Scale);
        std::fill(KnownSteps, KnownSteps + KNOWN, UNKNOWN);
    }
}

std::uint64_t units_exact(DWORD delta)
{
    split_scale();
    return product_exact(SplitScale, delta);
}

void set_scale()
{
    Scale = NATIVE_EXTENDED ? scale_long_double() : scale_exact();
}

std::uint64_t scale_units(DWORD delta)
{
    split_scale();
    return delay_units(SplitScale, delta);
}

// A delay not met yet with this Scale, kept out of the merge's loop: each is scaled once.
static OUT_OF_LINE DWORD new_delay(DWORD delta)
{
    std::uint64_t steps = delay_steps(SplitScale, delta);
    if (steps > MAX_DELAY)
        fail("Delta-time too long\n");
    if (delta < KNOWN)
        KnownSteps[delta] = static_cast<WORD>(steps);
    return static_cast<DWORD>(steps);
}

DWORD scale_delay(DWORD delta)
{
    split_scale();
    if (delta < KNOWN && KnownSteps[delta] != UNKNOWN)
        return KnownSteps[delta];
    return new_delay(delta);
}
