#pragma once

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

/** The two channels of one frame as one small vector: left in lane 0, right in lane 1.
    The loop does the same arithmetic on both channels, so it does it once on the pair;
    GCC and Clang give each operation one SSE instruction (and plain scalar code where
    there is none). Lane-wise IEEE operations in the same order as on single floats give
    the same results bit for bit. */
using FilterPair = float __attribute__ ((vector_size (2 * sizeof (float))));

namespace pairs
{
    /** The pair with its lanes exchanged. */
    inline FilterPair swapped (FilterPair p) noexcept { return __builtin_shufflevector (p, p, 1, 0); }

    /** std::clamp on each lane, with its result for every input (a NaN stays NaN). */
    inline FilterPair clamp (FilterPair p, float low, float high) noexcept
    {
        const FilterPair lows = FilterPair {} + low, highs = FilterPair {} + high;
       #if defined (__SSE__)
        // minps and maxps take the second operand where the first comparison fails, as
        // std::clamp does; the compiler makes masks and blends of the same for constant
        // bounds, so they are asked for by name.
        using Quad = float __attribute__ ((vector_size (4 * sizeof (float))));
        const auto quad = [] (FilterPair x) { return (__m128) __builtin_shufflevector (x, x, 0, 1, 0, 1); };
        const auto clamped = (Quad) _mm_max_ps (quad (lows), _mm_min_ps (quad (highs), quad (p)));
        return __builtin_shufflevector (clamped, clamped, 0, 1);
       #else
        const FilterPair below = highs < p ? highs : p;
        return below < lows ? lows : below;
       #endif
    }
}
