#pragma once

#include <cstdint>

/** The two channels of one frame as one small vector: left in lane 0, right in lane 1.
    The loop does the same arithmetic on both channels, so it does it once on the pair;
    GCC and Clang give each operation one SSE instruction (and plain scalar code where
    there is none). Lane-wise IEEE operations in the same order as on single floats give
    the same results bit for bit. */
using FilterPair = float __attribute__ ((vector_size (2 * sizeof (float))));

namespace pairs
{
    /** The lanes' bits, as a pair's comparisons give them. */
    using Bits = int32_t __attribute__ ((vector_size (sizeof (FilterPair))));

    /** The pair with its lanes exchanged. */
    inline FilterPair swapped (FilterPair p) noexcept { return __builtin_shufflevector (p, p, 1, 0); }

    /** std::abs on each lane: the sign bits cleared. */
    inline FilterPair abs (FilterPair p) noexcept { return (FilterPair) ((Bits) p & 0x7fffffff); }

    /** std::min (p, high) on each lane, with its result for every input (a NaN p stays NaN). */
    inline FilterPair min (FilterPair p, FilterPair high) noexcept { return high < p ? high : p; }
}
