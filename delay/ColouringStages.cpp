#include "delay/ColouringStages.h"

#include <algorithm>
#include <cmath>

void OnePoleLowPass::setWeight (float a) noexcept
{
    inputWeight = std::clamp (a, 0.0f, 1.0f);
    historyWeight = 1.0f - inputWeight;
}

FilterPair OnePoleLowPass::process (FilterPair x) noexcept
{
    lastLeft = inputWeight * x.left + historyWeight * lastLeft;
    lastRight = inputWeight * x.right + historyWeight * lastRight;
    return { lastLeft, lastRight };
}

void FirstOrderHighPass::setCorner (float omega, float sampleRate) noexcept
{
    const float r = 2.0f * sampleRate;
    c0 = r / (r + omega);
    c1 = -c0;
    c2 = (r - omega) / (r + omega);
}

FilterPair FirstOrderHighPass::process (FilterPair x) noexcept
{
    lastOutLeft = c0 * x.left + c1 * lastInLeft + c2 * lastOutLeft;
    lastOutRight = c0 * x.right + c1 * lastInRight + c2 * lastOutRight;
    lastInLeft = x.left;
    lastInRight = x.right;
    return { lastOutLeft, lastOutRight };
}

FilterPair Compressor::process (FilterPair y, float threshold, float k) noexcept
{
    const FilterPair detected = detector.process (y);

    auto ride = [threshold, k] (float& gain, float d)
    {
        if (std::abs (d * gain) > threshold)
            gain = gain / (std::abs (d / threshold) * k + 1.0f);
        else
            gain = std::min (gain + (1.0f - gain) * k, 1.0f);
        return gain;
    };

    const float left = y.left * ride (gainLeft, detected.left);
    const float right = y.right * ride (gainRight, detected.right);
    return { left, right };
}

void PeakingEq::design (float rate, float gainDb, float frequency) noexcept
{
    if (active && rate == designRate && frequency == designFrequency && gainDb == designGain
        && designBandwidth == bandwidthOctaves)
        return;

    active = gainDb < -0.02f || gainDb > 0.02f;
    designRate = rate;
    designFrequency = frequency;
    designGain = gainDb;
    designBandwidth = bandwidthOctaves;

    constexpr double twoPi = 6.283185307179586;
    constexpr double halfLn2TimesBandwidth = 1.3862944;   // ln 2 / 2 × 4 octaves

    const float amplitude = std::pow (10.0f, 0.025f * gainDb);
    const float centre = std::min (frequency, highestCentre * rate);
    const float w0 = (float) (twoPi * (double) centre / (double) rate);
    const float sinW0 = std::sin (w0);
    const double alpha = (double) sinW0 * std::sinh (halfLn2TimesBandwidth * (double) w0 / (double) sinW0);
    const float cosTerm = -2.0f * std::cos (w0);

    b0 = (float) (1.0 + alpha * amplitude);
    b1 = cosTerm;
    b2 = (float) (1.0 - alpha * amplitude);
    a0 = (float) (1.0 + alpha / amplitude);
    a1 = cosTerm;
    a2 = (float) (1.0 - alpha / amplitude);
}

FilterPair PeakingEq::process (FilterPair x) noexcept
{
    const float scale = 1.0f / a0;
    const float nb0 = b0 * scale, nb1 = b1 * scale, nb2 = b2 * scale;
    const float na1 = a1 * scale, na2 = a2 * scale;

    auto run = [&] (Memory& m, float in)
    {
        const float out = nb0 * in + nb1 * m.x1 + nb2 * m.x2 - na1 * m.y1 - na2 * m.y2;
        m.x2 = m.x1;
        m.x1 = in;
        m.y2 = m.y1;
        m.y1 = out;
        return out;
    };

    const float l = run (left, x.left);
    const float r = run (right, x.right);
    return { l, r };
}
