// The correctly rounded exponentials for the rare arguments whose double-precision value lies
// too near a tie between two floats to round: e^x again in twice double precision (a double
// and a correction below its last bit, about 104 bits in all), then rounded by which side of
// the tie it falls. Only additions and multiplications, split exactly without fused ones.
#include "delay/dsp/Maths.h"

#include <cmath>
#include <cstdint>

namespace dsp::detail
{
namespace
{
    /** A double and a correction below its last bit. */
    struct Twice { double high, low; };

    /** a + b exactly (Knuth). */
    Twice sum (double a, double b) noexcept
    {
        const double s = a + b;
        const double bb = s - a;
        return { s, (a - (s - bb)) + (b - bb) };
    }

    /** a * b exactly (Dekker's split into halves of 26 bits). */
    Twice product (double a, double b) noexcept
    {
        const auto split = [] (double x, double& high, double& low)
        {
            const double t = 134217729.0 * x;   // 2^27 + 1
            high = t - (t - x);
            low = x - high;
        };
        double ah, al, bh, bl;
        split (a, ah, al);
        split (b, bh, bl);
        const double p = a * b;
        return { p, ((ah * bh - p) + ah * bl + al * bh) + al * bl };
    }

    Twice add (Twice a, Twice b) noexcept
    {
        const Twice s = sum (a.high, b.high);
        return sum (s.high, s.low + a.low + b.low);
    }

    Twice multiply (Twice a, Twice b) noexcept
    {
        const Twice p = product (a.high, b.high);
        return sum (p.high, p.low + (a.high * b.low + a.low * b.high));
    }

    Twice multiply (Twice a, double b) noexcept { return multiply (a, Twice { b, 0.0 }); }

    /** a / n, the remainder of the first quotient divided again. */
    Twice divide (Twice a, double n) noexcept
    {
        const double q = a.high / n;
        const Twice p = product (q, n);
        const double remainder = ((a.high - p.high) - p.low) + a.low;
        return sum (q, remainder / n);
    }

    // ln 2 and ln 10 to 106 bits, each as a double and the rest.
    constexpr Twice ln2Twice { 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56 };
    constexpr Twice ln10Twice { 0x1.26bb1bbb55516p+1, -0x1.f48ad494ea3e9p-53 };

    /** e^t for t given in twice double precision. */
    Twice expOf (Twice t) noexcept
    {
        const double k = std::nearbyint (t.high / ln2Twice.high);
        const Twice r = add (t, multiply (ln2Twice, -k));   // |r| <= ln 2 / 2, a little more

        // The series to r^27, whose next term lies below 2^-110.
        Twice term { 1.0, 0.0 }, series { 1.0, 0.0 };
        for (int n = 1; n <= 27; ++n)
        {
            term = divide (multiply (term, r), (double) n);
            series = add (series, term);
        }
        const double scale = std::ldexp (1.0, (int) k);
        return { series.high * scale, series.low * scale };
    }

    /** The float nearest a value given in twice double precision. */
    float nearest (Twice v) noexcept
    {
        const float f = (float) v.high;
        // The tie beyond f on the side where the value lies, and on which side of it the value falls.
        const bool above = (double) f < v.high || ((double) f == v.high && v.low > 0.0);
        const float neighbour = std::nextafter (f, above ? INFINITY : 0.0f);
        const double tie = ((double) f + (double) neighbour) * 0.5;
        const double beyond = (v.high - tie) + v.low;   // v.high - tie is exact: they are close
        return (above ? beyond > 0.0 : beyond < 0.0) ? neighbour : f;
    }
}

float expNearTie (float x) noexcept
{
    return nearest (expOf ({ (double) x, 0.0 }));
}

float pow10NearTie (float y) noexcept
{
    return nearest (expOf (multiply (ln10Twice, (double) y)));
}
}
