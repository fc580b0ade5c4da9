#pragma once

namespace dsp
{
    /** The instruction sets the engine's frames are compiled for, each in a translation unit
        of its own: two, four or eight doubles at a time at control rate. */
    enum class InstructionSet { sse2, avx2, avx512, neon };

    /** Whether this build has frames compiled for it. */
    bool isCompiled (InstructionSet set) noexcept;

    /** Whether this processor and its system run it (and the build has it). */
    bool runs (InstructionSet set) noexcept;

    /** The widest this processor runs: AVX-512, AVX2 or SSE2 on x86, NEON on ARM. */
    InstructionSet widest() noexcept;

    /** The narrowest, which every processor the build is for runs. */
    InstructionSet narrowest() noexcept;

    const char* nameOf (InstructionSet set) noexcept;
}
