// The engine's frames for NEON, compiled with its instruction set (delay/CMakeLists.txt).
#include "delay/dsp/Kernel.h"

template struct dsp::Kernel<xsimd::neon64>;
