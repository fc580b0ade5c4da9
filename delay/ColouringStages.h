#pragma once

#include <cstdint>

/** One stereo pair through a filter stage. */
struct FilterPair
{
    float left = 0.0f;
    float right = 0.0f;
};

/** y = a·x + (1 − a)·previous y, per channel. */
struct OnePoleLowPass
{
    float inputWeight = 1.0f;
    float historyWeight = 0.0f;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;

    void setWeight (float a) noexcept;
    FilterPair process (FilterPair x) noexcept;
    void clear() noexcept { lastLeft = lastRight = 0.0f; }
};

/** First-order high-pass from the bilinear transform without pre-warping:
    y = c0·x + c1·previous x + c2·previous y. */
struct FirstOrderHighPass
{
    float c0 = 1.0f;
    float c1 = -1.0f;
    float c2 = 0.0f;
    float lastOutLeft = 0.0f;
    float lastOutRight = 0.0f;
    float lastInLeft = 0.0f;
    float lastInRight = 0.0f;

    /** omega is 2π times the corner frequency. */
    void setCorner (float omega, float sampleRate) noexcept;
    FilterPair process (FilterPair x) noexcept;
    void clear() noexcept { lastOutLeft = lastOutRight = lastInLeft = lastInRight = 0.0f; }
};

/** Per-channel gain rider with a 400 Hz high-passed detector and no make-up gain.
    The gains start at 0, so a first use fades in. */
struct Compressor
{
    static constexpr float detectorOmega = 2513.2744f;   // 2π × 400 Hz

    FirstOrderHighPass detector;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;

    void setRate (float sampleRate) noexcept { detector.setCorner (detectorOmega, sampleRate); }

    /** k is the gain's speed per sample, 10 / fs. */
    FilterPair process (FilterPair y, float threshold, float k) noexcept;

    /** Back to the fade-in of a fresh compressor. */
    void clear() noexcept
    {
        detector.clear();
        gainLeft = gainRight = 0.0f;
    }
};

/** Peaking biquad of the Audio EQ Cookbook in its bandwidth form (4 octaves),
    run in direct form I. Designs are cached: a request equal to the present
    design computes nothing. */
struct PeakingEq
{
    static constexpr float bandwidthOctaves = 4.0f;

    // A bell this wide overflows as its centre nears half the rate (at exactly half its
    // coefficients are NaN), so centres are held below this fraction of the rate.
    static constexpr float highestCentre = 0.45f;

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;

    struct Memory { float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f; };
    Memory left, right;

    float designRate = 0.0f;
    float designFrequency = 0.0f;
    float designGain = 0.0f;
    float designBandwidth = 0.0f;
    bool active = false;   // the design's gain differs from 0 dB by more than 0.02 dB

    void design (float rate, float gainDb, float frequency) noexcept;
    FilterPair process (FilterPair x) noexcept;
    void clear() noexcept { left = right = Memory {}; }
};
