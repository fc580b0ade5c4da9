/*
 * Turns corner settings into the coefficients both filters' process() runs on.
 */
#include "delay/ColouringStages.h"

#include <algorithm>
#include <cmath>

void OnePoleLowPass::setWeight (float a) noexcept
{
    // A 20 kHz corner at 48 kHz asks for 1.67; held at 1, input passes unfiltered.
    inputWeight = std::clamp (a, 0.0f, 1.0f);
    historyWeight = 1.0f - inputWeight;
}

void FirstOrderHighPass::setCorner (float omega, float sampleRate) noexcept
{
    const float r = 2.0f * sampleRate;
    c0 = r / (r + omega);
    c1 = -c0;
    c2 = (r - omega) / (r + omega);
}
