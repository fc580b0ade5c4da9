// The engine's maths swept over their ranges: sine and cosine against the C library's, the
// exponentials against a correctly rounded reference, and every batch lane against the one
// number alone, bit for bit.
#include "delay/dsp/Maths.h"
#include "tests/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <random>
#include <thread>

#ifndef VELMORA_EMULATED
 #define VELMORA_EMULATED 0   // 1 where the tests run under an emulator (tests/engine/CMakeLists.txt)
#endif

namespace
{
    // Instrumented builds, and builds for another processor that run under an emulator (the
    // ARM tests under qemu), sweep a sparser sample of every range.
    constexpr bool sparse = VELMORA_ADDRESS_SANITIZER || VELMORA_THREAD_SANITIZER || VELMORA_EMULATED;

    float floatOf (uint32_t bits) { float x; std::memcpy (&x, &bits, sizeof x); return x; }
    uint32_t bitsOf (float x) { uint32_t b; std::memcpy (&b, &x, sizeof b); return b; }
    bool same (float a, float b) { return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b)); }
    int64_t ulps (float a, float b) { return std::abs ((int64_t) (int32_t) bitsOf (a) - (int64_t) (int32_t) bitsOf (b)); }

    using Batch = dsp::Floats<xsimd::default_arch>;
    constexpr size_t lanes = Batch::size;

    /** f of every float with bits from `from` below `to` in steps of `stride`, both signs,
        in batches and one at a time; check (x, batch's answer, single answer). Two threads. */
    template <typename Single, typename Batched, typename Check>
    void sweep (uint32_t from, uint32_t to, uint32_t stride, bool bothSigns, Single&& single, Batched&& batched, Check&& check)
    {
        auto part = [&] (uint32_t begin, uint32_t end)
        {
            alignas (64) float x[lanes], y[lanes];
            for (uint32_t bits = begin; bits < end;)
            {
                size_t n = 0;
                for (; n < lanes && bits < end; ++n, bits += stride)
                    x[n] = floatOf (bits);
                for (size_t k = n; k < lanes; ++k)
                    x[k] = x[0];
                for (const uint32_t sign : { 0u, 0x80000000u })
                {
                    if (sign != 0 && ! bothSigns)
                        continue;
                    alignas (64) float signed_[lanes];
                    for (size_t k = 0; k < lanes; ++k)
                        signed_[k] = floatOf (bitsOf (x[k]) | sign);
                    batched (Batch::load_aligned (signed_)).store_aligned (y);
                    for (size_t k = 0; k < n; ++k)
                        check (signed_[k], y[k], single (signed_[k]));
                }
            }
        };
        const uint32_t middle = from + (to - from) / 2 / stride * stride;
        std::thread other ([&] { part (from, middle); });
        part (middle, to);
        other.join();
    }
}

TEST (DspMaths, SineAndCosineAreTheLibrarysAndEveryLaneTheSingleOne)
{
    // Every float the engine takes a sine or cosine of, and a margin: the saturator's +-pi/2,
    // the phases up to 10 pi, the EQ's angles below pi. The library may differ by an ulp on a
    // handful of inputs where it is built with fused multiply-adds; glibc on x86 never does.
    constexpr uint32_t stride = sparse ? 997 : 7;
    std::atomic<uint64_t> differing { 0 }, lanesApart { 0 };
    std::atomic<int64_t> worst { 0 };
    for (const bool isCosine : { false, true })
        sweep (0, bitsOf (40.0f), stride, true,
               [&] (float x) { return isCosine ? dsp::cosine (x) : dsp::sine (x); },
               [&] (Batch x) { return isCosine ? dsp::cosine (x) : dsp::sine (x); },
               [&] (float x, float fromBatch, float single)
               {
                   if (! same (fromBatch, single))
                       ++lanesApart;
                   const int64_t d = ulps (single, isCosine ? std::cos (x) : std::sin (x));
                   if (d != 0)
                   {
                       ++differing;
                       if (d > worst)
                           worst = d;
                   }
               });
    EXPECT_EQ (lanesApart, 0u);
    EXPECT_LE (worst, 1);
    EXPECT_LE (differing, 64u);

    // Lanes that hold tiny angles (a negative zero among them) beside others of the same quadrant
    // outside the first range.
    for (const float other : { 0.77f, -0.78f, 0.7f })
    {
        alignas (64) float x[lanes], y[lanes];
        for (size_t k = 0; k < lanes; ++k)
            x[k] = k % 2 == 0 ? other : (k % 4 == 1 ? 0x1p-14f : -0.0f);
        for (const bool isCosine : { false, true })
        {
            const Batch in = Batch::load_aligned (x);
            (isCosine ? dsp::cosine (in) : dsp::sine (in)).store_aligned (y);
            for (size_t k = 0; k < lanes; ++k)
                EXPECT_TRUE (same (y[k], isCosine ? dsp::cosine (x[k]) : dsp::sine (x[k]))) << x[k] << " beside " << other;
        }
    }

    // One reduction gives both; beyond the range, NaN and infinities.
    for (const float x : { 0.0f, -0.0f, 0x1p-13f, 0.75f, -2.5f, 31.4f, 119.0f, 1000.0f })
    {
        float s, c;
        dsp::sineAndCosine (x, s, c);
        EXPECT_TRUE (same (s, dsp::sine (x)) && same (c, dsp::cosine (x))) << x;
    }
    EXPECT_TRUE (std::isnan (dsp::sine (std::nanf (""))));
    EXPECT_TRUE (std::isnan (dsp::cosine (INFINITY)));
    EXPECT_NEAR (dsp::sine (1000.0f), std::sin (1000.0f), 1.0e-6f);
}

TEST (DspMaths, ThePhasesReductionIsTheGeneralOneOverEveryPhase)
{
    // Every float from 1/2 to 64, as the chorus and the LFO take phases up to 10 pi and the bell
    // angles below pi, alone and as pairs of a sine and a cosine; below, where all lanes lie
    // below 0.75, no reduction runs.
    constexpr uint32_t stride = sparse ? 101 : 1;
    std::atomic<uint64_t> apart { 0 };
    const auto byPhase = [] (Batch x, bool isCosine, bool both)
    {
        if (! both)
            return isCosine ? dsp::cosineOfPhase (x) : dsp::sineOfPhase (x);
        Batch s, c;
        dsp::sineAndCosineOfPhase (x, s, c);
        return isCosine ? c : s;
    };
    for (const bool both : { false, true })
    for (const bool isCosine : { false, true })
        sweep (bitsOf (0.5f), bitsOf (64.0f), stride, false,
               [&] (float x) { return isCosine ? dsp::cosine (x) : dsp::sine (x); },
               [&] (Batch x) { return byPhase (x, isCosine, both); },
               [&] (float x, float ofPhase, float general)
               {
                   if (! same (ofPhase, general) || ! same (isCosine ? dsp::cosineOfPhase (x) : dsp::sineOfPhase (x), general))
                       ++apart;
               });
    EXPECT_EQ (apart, 0u);
}

TEST (DspMaths, ExponentialsAreCorrectlyRounded)
{
    // Against e^x and 10^y in extended precision rounded to float, where the reference is that
    // precise (x86's 64-bit long double): floats of the engine's ranges, and a margin: e^x for
    // the filter corners, the EQ centre and the LFO (-11 to 11), 10^y for the compressor's
    // threshold and the EQ's gain (-2.5 to 2.5).
    if (sizeof (long double) <= sizeof (double))
        GTEST_SKIP() << "no extended precision to hold the exponentials to";
    constexpr uint32_t stride = sparse ? 1009 : 41;

    const auto check = [] (float range, auto&& single, auto&& batched, auto&& reference)
    {
        std::atomic<uint64_t> wrong { 0 }, lanesApart { 0 };
        std::atomic<uint32_t> firstWrong { 0 };
        sweep (0, bitsOf (range), stride, true, single, batched, [&] (float x, float fromBatch, float fromSingle)
        {
            if (! same (fromBatch, fromSingle))
                ++lanesApart;
            if (! same (fromSingle, (float) reference ((long double) x)) && wrong++ == 0)
                firstWrong = bitsOf (x);
        });
        EXPECT_EQ (wrong, 0u) << "first wrong at " << floatOf (firstWrong);
        EXPECT_EQ (lanesApart, 0u);
    };
    check (11.0f, [] (float x) { return dsp::exp (x); }, [] (Batch x) { return dsp::exp (x); },
           [] (long double x) { return std::exp (x); });
    check (2.5f, [] (float y) { return dsp::pow10 (y); }, [] (Batch y) { return dsp::pow10 (y); },
           [] (long double y) { return std::pow (10.0L, y); });

    // The ties are only looked at within the tolerances: the series' own error must lie well
    // inside them (here within half), over the whole range clamped to.
    const auto largestError = [] (float from, float to, auto&& series, auto&& exact)
    {
        long double largest = 0.0L;
        for (float x = from; x <= to; x += 0.000731f)
            largest = std::max (largest, std::abs ((long double) series ((double) x) / exact ((long double) x) - 1.0L));
        return (double) largest;
    };
    EXPECT_LT (largestError (-87.0f, 88.0f, [] (double x) { return dsp::detail::expForFloat (x); },
                             [] (long double x) { return std::exp (x); }),
               0.5 * dsp::detail::expTolerance);
    EXPECT_LT (largestError (-37.0f, 38.0f, [] (double y) { return dsp::detail::expForFloat (y * dsp::detail::ln10); },
                             [] (long double y) { return std::pow (10.0L, y); }),
               0.5 * dsp::detail::pow10Tolerance);

    EXPECT_EQ (dsp::exp (0.0f), 1.0f);
    EXPECT_EQ (dsp::pow10 (0.0f), 1.0f);
    EXPECT_EQ (dsp::pow10 (2.0f), 100.0f);
    EXPECT_TRUE (std::isfinite (dsp::exp (1000.0f)) && dsp::exp (-1000.0f) > 0.0f);
}

TEST (DspMaths, SinhOfTheBandwidthTermIsWithinTwoUlps)
{
    double worst = 0.0;
    for (double x = 1.0; x <= 64.0; x += 1.0 / 4096.0)
    {
        const double expected = (double) std::sinh ((long double) x);
        worst = std::max (worst, std::abs (dsp::sinh (x) - expected) / (std::nextafter (expected, INFINITY) - expected));
    }
    EXPECT_LE (worst, 2.0);
}

TEST (DspMaths, EveryLanesQuotientIsTheNumbersOwn)
{
    // The stages divide batches (the compressor's gain, the gliding corners, the bell's
    // normalisation): each lane must give IEEE's quotient, as one number does. xsimd 8.1
    // divides floats on 64-bit ARM by a refined reciprocal estimate, which misses it.
    using Wide = dsp::Doubles<xsimd::default_arch>;
    std::mt19937 random (99);
    std::uniform_real_distribution<float> mantissa (1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent (-30, 30), sign (0, 1);
    const auto number = [&] { return (sign (random) ? -1.0f : 1.0f) * std::ldexp (mantissa (random), exponent (random)); };

    uint64_t apart = 0, wideApart = 0;
    alignas (64) float a[lanes], b[lanes], q[lanes];
    alignas (64) double wa[Wide::size], wb[Wide::size], wq[Wide::size];
    for (int round = 0; round < 20000; ++round)
    {
        for (size_t k = 0; k < lanes; ++k)
            a[k] = number(), b[k] = number();
        (Batch::load_aligned (a) / Batch::load_aligned (b)).store_aligned (q);
        for (size_t k = 0; k < lanes; ++k)
            apart += ! same (q[k], a[k] / b[k]);

        for (size_t k = 0; k < Wide::size; ++k)
            wa[k] = (double) a[k] * (double) number(), wb[k] = (double) b[k];
        (Wide::load_aligned (wa) / Wide::load_aligned (wb)).store_aligned (wq);
        for (size_t k = 0; k < Wide::size; ++k)
            wideApart += wq[k] != wa[k] / wb[k];
    }
    EXPECT_EQ (apart, 0u) << "of " << 20000 * lanes << " float quotients";
    EXPECT_EQ (wideApart, 0u);
}

TEST (DspMaths, EveryLanesClampAndMinimumAreTheStandardOnes)
{
    // The stages hold values within bounds lane by lane (the restore, the saturator, the LFO's
    // centre, the corners' weights, the compressor's rising gain): each lane must be std::clamp's
    // or std::min's answer, for NaN, the infinities and zeros of either sign at a bound too.
    const float values[] = { -2.0f, -1.0f, -0.5f, -0.0f, 0.0f, 0.25f, 1.0f, 3.0f, INFINITY, -INFINITY, NAN, 1e-40f };
    const float bounds[][2] = { { -1.0f, 1.0f }, { 0.0f, 1.0f }, { -0.0f, 0.0f }, { -0.5f, -0.5f } };
    using Wide = dsp::Doubles<xsimd::default_arch>;
    for (const auto& b : bounds)
        for (const float v : values)
        {
            const float expected = std::clamp (v, b[0], b[1]);
            float got[lanes];
            dsp::clamp (Batch (v), Batch (b[0]), Batch (b[1])).store_unaligned (got);
            double wide[Wide::size];
            dsp::clamp (Wide ((double) v), Wide ((double) b[0]), Wide ((double) b[1])).store_unaligned (wide);
            EXPECT_TRUE (same (got[0], expected) && same (dsp::clamp (v, b[0], b[1]), expected)) << v << " in " << b[0] << " .. " << b[1];
            EXPECT_TRUE (same ((float) wide[0], expected)) << v << " in " << b[0] << " .. " << b[1];

            const float smaller = std::min (v, b[1]);
            dsp::atMost (Batch (v), Batch (b[1])).store_unaligned (got);
            dsp::atMost (Wide ((double) v), Wide ((double) b[1])).store_unaligned (wide);
            EXPECT_TRUE (same (got[0], smaller) && same ((float) wide[0], smaller) && same (dsp::atMost (v, b[1]), smaller))
                << v << " at most " << b[1];
        }
}
