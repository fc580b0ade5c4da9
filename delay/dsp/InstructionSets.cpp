// The one place that asks the processor what it runs: on x86 its CPUID features, and the
// system, through XGETBV, whether it saves the wide registers across switches (without which
// their instructions fault). xsimd 8.1's own detection reads AVX's bit from the wrong leaf.
#include "delay/dsp/InstructionSets.h"

#include <cstdint>
#include <initializer_list>

#if (defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86))
 #define DSP_X86 1
 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <intrin.h>
  #include <immintrin.h>
 #else
  #include <cpuid.h>
 #endif
#endif

namespace dsp
{
namespace
{
#if DSP_X86
    struct Registers { uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0; };

    Registers cpuid (uint32_t leaf) noexcept
    {
        Registers r;
 #if defined(_MSC_VER) && ! defined(__clang__)
        int out[4];
        __cpuidex (out, (int) leaf, 0);
        r = { (uint32_t) out[0], (uint32_t) out[1], (uint32_t) out[2], (uint32_t) out[3] };
 #else
        __cpuid_count (leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
 #endif
        return r;
    }

    /** The register states the system saves (XCR0), where it has enabled XSAVE. */
    uint64_t savedStates() noexcept
    {
        if ((cpuid (1).ecx & (1u << 27)) == 0)   // OSXSAVE
            return 0;
 #if defined(_MSC_VER) && ! defined(__clang__)
        return _xgetbv (0);
 #else
        uint32_t low, high;
        __asm__ volatile ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        return ((uint64_t) high << 32) | low;
 #endif
    }

    bool has (const Registers& r, uint32_t ebxBits) noexcept { return (r.ebx & ebxBits) == ebxBits; }
#endif
}

bool isCompiled (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::sse2:   return DSP_KERNEL_SSE2 != 0;
        case InstructionSet::avx2:   return DSP_KERNEL_AVX2 != 0;
        case InstructionSet::avx512: return DSP_KERNEL_AVX512 != 0;
        case InstructionSet::neon:   return DSP_KERNEL_NEON != 0;
    }
    return false;
}

bool runs (InstructionSet set) noexcept
{
    if (! isCompiled (set))
        return false;
#if DSP_X86
    constexpr uint64_t sseAndAvx = 0x6, zmmStates = 0xe0;   // XMM and YMM; opmasks and the upper ZMM
    const auto leaf1 = cpuid (1);
    const bool avx = (leaf1.ecx & (1u << 28)) != 0 && (savedStates() & sseAndAvx) == sseAndAvx;
    const bool avx512States = (savedStates() & (sseAndAvx | zmmStates)) == (sseAndAvx | zmmStates);
    const auto leaf7 = cpuid (0).eax >= 7 ? cpuid (7) : Registers {};
    switch (set)
    {
        case InstructionSet::sse2:   return (leaf1.edx & (1u << 26)) != 0;
        case InstructionSet::avx2:   return avx && has (leaf7, 1u << 5);
        case InstructionSet::avx512: return avx && avx512States
                                         && has (leaf7, (1u << 5) | (1u << 16) | (1u << 17) | (1u << 28) | (1u << 30));   // AVX2, F, DQ, CD, BW
        case InstructionSet::neon:   return false;
    }
    return false;
#else
    return set == InstructionSet::neon;
#endif
}

InstructionSet widest() noexcept
{
    for (const auto set : { InstructionSet::avx512, InstructionSet::avx2, InstructionSet::neon })
        if (runs (set))
            return set;
    return InstructionSet::sse2;
}

InstructionSet narrowest() noexcept
{
    return isCompiled (InstructionSet::neon) ? InstructionSet::neon : InstructionSet::sse2;
}

const char* nameOf (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::sse2:   return "SSE2";
        case InstructionSet::avx2:   return "AVX2";
        case InstructionSet::avx512: return "AVX-512";
        case InstructionSet::neon:   return "NEON";
    }
    return "";
}
}
