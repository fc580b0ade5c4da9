#include "delay/VelmoraDelayAudioProcessor.h"

// The processor's paths with the engine's exact maths and with the narrow fast maths on every
// processor, made only here: tests and benchmarks link them as references, the plug-ins do not.
void VelmoraDelayAudioProcessor::useMaths (MathsChoice choice) noexcept
{
    if (choice == MathsChoice::exact)
        maths = pathWith<ExactMaths>();
    else
        maths = choice == MathsChoice::narrow ? pathWith<FastMaths>() : fastestPath();
    parametersChanged = true;
}
