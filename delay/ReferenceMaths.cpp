#include "delay/VelmoraDelayAudioProcessor.h"

// The processor's path with the engine's exact maths, made only here: tests and benchmarks
// link it as the reference the fast maths is measured against, the plug-ins do not.
void VelmoraDelayAudioProcessor::useExactMaths (bool exact) noexcept
{
    maths = exact ? pathWith<ExactMaths>() : pathWith<FastMaths>();
    parametersChanged = true;
}
