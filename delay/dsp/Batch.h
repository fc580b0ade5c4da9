#pragma once

// The batch types the engine computes in, from xsimd, and the few operations it needs that
// work alike on one number and on a batch of lanes, so that each piece of maths and each
// stage is written once over its sample type. Nothing here names an instruction set but the
// widening and narrowing between floats and doubles, which xsimd leaves to memory.

#include <xsimd/xsimd.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if XSIMD_WITH_NEON64
// xsimd 8.1 divides floats on 64-bit ARM as it must on 32-bit NEON, by a reciprocal estimate
// refined twice, which misses IEEE's quotient in about 40 % of lanes; SSE and AVX divide
// exactly, and so does AArch64's own division (FDIV), which this takes instead.
namespace xsimd::kernel
{
    template <>
    inline batch<float, neon64> div<neon64> (batch<float, neon64> const& lhs, batch<float, neon64> const& rhs, requires_arch<neon>) noexcept
    {
        return vdivq_f32 (lhs, rhs);
    }
}
#endif

// Everything the engine's loops call is inlined into them, so that it is compiled for the
// instruction set of the loop that calls it.
#if defined(_MSC_VER) && ! defined(__clang__)
 #define DSP_INLINE __forceinline
 #define DSP_INLINE_LAMBDA
#else
 #define DSP_INLINE inline __attribute__ ((always_inline))
 #define DSP_INLINE_LAMBDA __attribute__ ((always_inline))
#endif

namespace dsp
{
    template <class Arch> using Floats = xsimd::batch<float, Arch>;
    template <class Arch> using Doubles = xsimd::batch<double, Arch>;

    /** Whether a type is a batch of lanes rather than one number. */
    template <typename T> constexpr bool isBatch = false;
    template <typename T, class Arch> constexpr bool isBatch<xsimd::batch<T, Arch>> = true;

    /** How many lanes: 1 for one number. */
    template <typename T> constexpr int widthOf = 1;
    template <typename T, class Arch> constexpr int widthOf<xsimd::batch<T, Arch>> = (int) xsimd::batch<T, Arch>::size;

    /** The mask a comparison of T gives: bool for one number. */
    template <typename T> struct MaskOf { using type = bool; };
    template <typename T, class Arch> struct MaskOf<xsimd::batch<T, Arch>> { using type = xsimd::batch_bool<T, Arch>; };
    template <typename T> using Mask = typename MaskOf<T>::type;

    /** The unsigned integers that hold a float's or a double's bits, or each lane's. */
    template <typename T> struct BitsOf;
    template <> struct BitsOf<float> { using type = uint32_t; };
    template <> struct BitsOf<double> { using type = uint64_t; };
    template <class Arch> struct BitsOf<xsimd::batch<float, Arch>> { using type = xsimd::batch<uint32_t, Arch>; };
    template <class Arch> struct BitsOf<xsimd::batch<double, Arch>> { using type = xsimd::batch<uint64_t, Arch>; };
    template <typename T> using Bits = typename BitsOf<T>::type;

    //==========================================================================
    // One number and a batch alike: for batches xsimd's own functions of the same names,
    // which calls find by their arguments.

    DSP_INLINE bool all (bool m) noexcept { return m; }
    DSP_INLINE bool any (bool m) noexcept { return m; }

    /** a where the mask is set, else b. */
    template <typename T> DSP_INLINE T select (bool m, T a, T b) noexcept { return m ? a : b; }

    /** The type of one lane. */
    template <typename T> struct ElementOf { using type = T; };
    template <typename T, class Arch> struct ElementOf<xsimd::batch<T, Arch>> { using type = T; };

    /** A number, or every lane, of the type T. */
    template <typename T> DSP_INLINE T splat (double v) noexcept { return T ((typename ElementOf<T>::type) v); }

    /** A number, or a batch's last lane. */
    template <typename T> DSP_INLINE typename ElementOf<T>::type lastOf (T x) noexcept
    {
        if constexpr (isBatch<T>)
            return x.get (T::size - 1);
        else
            return x;
    }

    /** The bits of a float or double, or of each lane, and back. */
    DSP_INLINE uint32_t bitsOf (float x) noexcept { uint32_t b; std::memcpy (&b, &x, sizeof b); return b; }
    DSP_INLINE uint64_t bitsOf (double x) noexcept { uint64_t b; std::memcpy (&b, &x, sizeof b); return b; }
    template <typename T, class Arch>
    DSP_INLINE auto bitsOf (const xsimd::batch<T, Arch>& x) noexcept { return xsimd::bitwise_cast<Bits<xsimd::batch<T, Arch>>> (x); }
    DSP_INLINE float fromBits (uint32_t b) noexcept { float x; std::memcpy (&x, &b, sizeof x); return x; }
    DSP_INLINE double fromBits (uint64_t b) noexcept { double x; std::memcpy (&x, &b, sizeof x); return x; }
    template <class Arch> DSP_INLINE Floats<Arch> fromBits (const xsimd::batch<uint32_t, Arch>& b) noexcept { return xsimd::bitwise_cast<Floats<Arch>> (b); }
    template <class Arch> DSP_INLINE Doubles<Arch> fromBits (const xsimd::batch<uint64_t, Arch>& b) noexcept { return xsimd::bitwise_cast<Doubles<Arch>> (b); }

    /** Whether the instruction set's max and min give their second operand where either is
        NaN or both are equal (zeros of either sign), as x86's do and NEON's do not. */
    template <typename T> struct MaxMinKeepSecond : std::false_type {};
    template <typename E, class Arch> struct MaxMinKeepSecond<xsimd::batch<E, Arch>> : std::true_type {};
#if XSIMD_WITH_NEON64
    template <typename E> struct MaxMinKeepSecond<xsimd::batch<E, xsimd::neon64>> : std::false_type {};
#endif
    template <typename T> constexpr bool maxMinKeepSecond = MaxMinKeepSecond<T>::value;

    /** std::clamp on a number or on each lane (low <= high), with its answer for every input:
        a NaN stays NaN, and x itself where it equals a bound. */
    template <typename T> DSP_INLINE T clamp (T x, T low, T high) noexcept
    {
        if constexpr (maxMinKeepSecond<T>)
            return xsimd::min (high, xsimd::max (low, x));   // xsimd passes its operands on in order
        else
        {
            const T below = select (high < x, high, x);
            return select (below < low, low, below);
        }
    }

    /** std::min (x, limit) on a number or on each lane: limit where it is below x, else x
        (a NaN x stays NaN). */
    template <typename T> DSP_INLINE T atMost (T x, T limit) noexcept
    {
        if constexpr (maxMinKeepSecond<T>)
            return xsimd::min (limit, x);
        else
            return select (limit < x, limit, x);
    }

    /** |x|, a number's or each lane's. */
    DSP_INLINE float abs (float x) noexcept { return fromBits (bitsOf (x) & uint32_t { 0x7fffffff }); }
    DSP_INLINE double abs (double x) noexcept { return fromBits (bitsOf (x) & uint64_t { 0x7fffffffffffffff }); }

    /** x rounded towards minus infinity, a number's or each lane's: exact, as IEEE asks. */
    DSP_INLINE double floor (double x) noexcept { return std::floor (x); }

    /** T's lanes from p on, or the number at p; and stored from p on. */
    template <typename T, typename E> DSP_INLINE T load (const E* p) noexcept
    {
        if constexpr (isBatch<T>)
            return T::load_unaligned (p);
        else
            return (T) *p;
    }
    template <typename E> DSP_INLINE void store (E* p, E x) noexcept { *p = x; }
    template <typename E, class Arch> DSP_INLINE void store (E* p, const xsimd::batch<E, Arch>& x) noexcept { x.store_unaligned (p); }

    //==========================================================================
    // Between floats and doubles: a batch of floats is two batches of doubles of the same
    // instruction set, its low lanes and its high lanes. xsimd converts only lanes for
    // lanes, so these are the engine's one place of instruction-set code.

    DSP_INLINE double widen (float x) noexcept { return (double) x; }
    DSP_INLINE float narrow (double x) noexcept { return (float) x; }

    /** The low and the high half of a batch of floats, as doubles. */
    template <class Arch> DSP_INLINE void widen (const Floats<Arch>& x, Doubles<Arch>& low, Doubles<Arch>& high) noexcept;

    /** Two batches of doubles, each lane rounded to float once, as one batch of floats. */
    template <class Arch> DSP_INLINE Floats<Arch> narrow (const Doubles<Arch>& low, const Doubles<Arch>& high) noexcept;

    /** As many floats from p on as a batch of doubles has lanes, as doubles; and back. */
    template <class Arch> DSP_INLINE Doubles<Arch> widenFrom (const float* p) noexcept;
    template <class Arch> DSP_INLINE void narrowTo (float* p, const Doubles<Arch>& x) noexcept;

    /** Two floats in the low lanes of a batch, built in registers (xsimd builds a batch of
        several values through memory, which a load right after its stores waits for). */
    template <class Arch> DSP_INLINE Floats<Arch> pairOf (float low, float high) noexcept;

    /** x's lanes one place on, the first taken from the last lane of `before`: a row of
        frames' previous values. For the 128-bit instruction sets. */
    template <class Arch> DSP_INLINE Floats<Arch> laggedByOne (const Floats<Arch>& before, const Floats<Arch>& x) noexcept;

    DSP_INLINE double widenFrom (const float* p) noexcept { return (double) *p; }
    DSP_INLINE void narrowTo (float* p, double x) noexcept { *p = (float) x; }

    /** Each lane rounded to float and widened again: a float's arithmetic done in doubles.
        The sum, difference, product, quotient or square root of floats, taken in double
        precision and rounded so, is the float operation's result exactly (a double holds
        more than twice a float's bits and two more), so code over doubles can give what
        float code gives, lane for lane, where the instruction set has no floats of its width. */
    DSP_INLINE double roundToFloat (double x) noexcept { return (double) (float) x; }
    template <class Arch> DSP_INLINE Doubles<Arch> roundToFloat (const Doubles<Arch>& x) noexcept;

#if XSIMD_WITH_SSE2
    template <> DSP_INLINE void widen<xsimd::sse2> (const Floats<xsimd::sse2>& x, Doubles<xsimd::sse2>& low, Doubles<xsimd::sse2>& high) noexcept
    {
        low = _mm_cvtps_pd (x);
        high = _mm_cvtps_pd (_mm_movehl_ps (x, x));
    }
    template <> DSP_INLINE Floats<xsimd::sse2> narrow<xsimd::sse2> (const Doubles<xsimd::sse2>& low, const Doubles<xsimd::sse2>& high) noexcept
    {
        return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
    }
    template <> DSP_INLINE Doubles<xsimd::sse2> widenFrom<xsimd::sse2> (const float* p) noexcept
    {
        return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))));
    }
    template <> DSP_INLINE void narrowTo<xsimd::sse2> (float* p, const Doubles<xsimd::sse2>& x) noexcept
    {
        _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (_mm_cvtpd_ps (x)));
    }
    template <> DSP_INLINE Doubles<xsimd::sse2> roundToFloat<xsimd::sse2> (const Doubles<xsimd::sse2>& x) noexcept
    {
        return _mm_cvtps_pd (_mm_cvtpd_ps (x));
    }
    template <> DSP_INLINE Floats<xsimd::sse2> pairOf<xsimd::sse2> (float low, float high) noexcept
    {
        return _mm_unpacklo_ps (_mm_set_ss (low), _mm_set_ss (high));
    }
    template <> DSP_INLINE Floats<xsimd::sse2> laggedByOne<xsimd::sse2> (const Floats<xsimd::sse2>& before, const Floats<xsimd::sse2>& x) noexcept
    {
        const __m128 joint = _mm_shuffle_ps (before, x, _MM_SHUFFLE (0, 0, 3, 3));   // before3 before3 x0 x0
        return _mm_shuffle_ps (joint, x, _MM_SHUFFLE (2, 1, 2, 0));
    }
#endif

#if XSIMD_WITH_AVX2
    template <> DSP_INLINE void widen<xsimd::avx2> (const Floats<xsimd::avx2>& x, Doubles<xsimd::avx2>& low, Doubles<xsimd::avx2>& high) noexcept
    {
        low = _mm256_cvtps_pd (_mm256_castps256_ps128 (x));
        high = _mm256_cvtps_pd (_mm256_extractf128_ps (x, 1));
    }
    template <> DSP_INLINE Floats<xsimd::avx2> narrow<xsimd::avx2> (const Doubles<xsimd::avx2>& low, const Doubles<xsimd::avx2>& high) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low)), _mm256_cvtpd_ps (high), 1);
    }
    template <> DSP_INLINE Doubles<xsimd::avx2> widenFrom<xsimd::avx2> (const float* p) noexcept
    {
        return _mm256_cvtps_pd (_mm_loadu_ps (p));
    }
    template <> DSP_INLINE void narrowTo<xsimd::avx2> (float* p, const Doubles<xsimd::avx2>& x) noexcept
    {
        _mm_storeu_ps (p, _mm256_cvtpd_ps (x));
    }
    template <> DSP_INLINE Doubles<xsimd::avx2> roundToFloat<xsimd::avx2> (const Doubles<xsimd::avx2>& x) noexcept
    {
        return _mm256_cvtps_pd (_mm256_cvtpd_ps (x));
    }
#endif

#if XSIMD_WITH_AVX512BW
    template <> DSP_INLINE void widen<xsimd::avx512bw> (const Floats<xsimd::avx512bw>& x, Doubles<xsimd::avx512bw>& low, Doubles<xsimd::avx512bw>& high) noexcept
    {
        low = _mm512_cvtps_pd (_mm512_castps512_ps256 (x));
        high = _mm512_cvtps_pd (_mm512_extractf32x8_ps (x, 1));
    }
    template <> DSP_INLINE Floats<xsimd::avx512bw> narrow<xsimd::avx512bw> (const Doubles<xsimd::avx512bw>& low, const Doubles<xsimd::avx512bw>& high) noexcept
    {
        return _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm512_cvtpd_ps (low)), _mm512_cvtpd_ps (high), 1);
    }
    template <> DSP_INLINE Doubles<xsimd::avx512bw> widenFrom<xsimd::avx512bw> (const float* p) noexcept
    {
        return _mm512_cvtps_pd (_mm256_loadu_ps (p));
    }
    template <> DSP_INLINE void narrowTo<xsimd::avx512bw> (float* p, const Doubles<xsimd::avx512bw>& x) noexcept
    {
        _mm256_storeu_ps (p, _mm512_cvtpd_ps (x));
    }
    template <> DSP_INLINE Doubles<xsimd::avx512bw> roundToFloat<xsimd::avx512bw> (const Doubles<xsimd::avx512bw>& x) noexcept
    {
        return _mm512_cvtps_pd (_mm512_cvtpd_ps (x));
    }
#endif

#if XSIMD_WITH_NEON64
    template <> DSP_INLINE void widen<xsimd::neon64> (const Floats<xsimd::neon64>& x, Doubles<xsimd::neon64>& low, Doubles<xsimd::neon64>& high) noexcept
    {
        low = vcvt_f64_f32 (vget_low_f32 (x));
        high = vcvt_high_f64_f32 (x);
    }
    template <> DSP_INLINE Floats<xsimd::neon64> narrow<xsimd::neon64> (const Doubles<xsimd::neon64>& low, const Doubles<xsimd::neon64>& high) noexcept
    {
        return vcvt_high_f32_f64 (vcvt_f32_f64 (low), high);
    }
    template <> DSP_INLINE Doubles<xsimd::neon64> widenFrom<xsimd::neon64> (const float* p) noexcept
    {
        return vcvt_f64_f32 (vld1_f32 (p));
    }
    template <> DSP_INLINE void narrowTo<xsimd::neon64> (float* p, const Doubles<xsimd::neon64>& x) noexcept
    {
        vst1_f32 (p, vcvt_f32_f64 (x));
    }
    template <> DSP_INLINE Doubles<xsimd::neon64> roundToFloat<xsimd::neon64> (const Doubles<xsimd::neon64>& x) noexcept
    {
        return vcvt_f64_f32 (vcvt_f32_f64 (x));
    }
    template <> DSP_INLINE Floats<xsimd::neon64> pairOf<xsimd::neon64> (float low, float high) noexcept
    {
        return vcombine_f32 (vset_lane_f32 (high, vdup_n_f32 (low), 1), vdup_n_f32 (0.0f));
    }
    template <> DSP_INLINE Floats<xsimd::neon64> laggedByOne<xsimd::neon64> (const Floats<xsimd::neon64>& before, const Floats<xsimd::neon64>& x) noexcept
    {
        return vextq_f32 (before, x, 3);
    }
#endif
}
