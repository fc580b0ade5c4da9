// The engine's frames for AVX2, compiled with its instruction set (delay/CMakeLists.txt).
#include "delay/dsp/Kernel.h"

template struct dsp::Kernel<xsimd::avx2>;
