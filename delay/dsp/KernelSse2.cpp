// The engine's frames for SSE2, compiled with its instruction set (delay/CMakeLists.txt).
#include "delay/dsp/Kernel.h"

template struct dsp::Kernel<xsimd::sse2>;
