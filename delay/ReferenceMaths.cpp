#include "delay/VelmoraDelayAudioProcessor.h"

// The processor's paths with the engine's exact maths and with the narrow and wide fast maths on
// every processor, made only here: tests and benchmarks link them as references, the plug-ins do not.
void VelmoraDelayAudioProcessor::useMaths (MathsChoice choice) noexcept
{
    switch (choice)
    {
        case MathsChoice::exact:  maths = pathWith<ExactMaths>(); break;
        case MathsChoice::narrow: maths = pathWith<FastMaths>(); break;
        case MathsChoice::wide:   maths = pathWith<WideMaths>(); break;
        case MathsChoice::fast:   maths = fastestPath(); break;
    }
    parametersChanged = true;
}
