// The engine's frames for AVX-512, compiled with its instruction set (delay/CMakeLists.txt).
#include "delay/dsp/Kernel.h"

template struct dsp::Kernel<xsimd::avx512bw>;
