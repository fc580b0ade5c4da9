/*
 * Checks how ValueSmoother moves current towards target with each next() call: by a fixed step
 * that ends on the target, or, in secondOrderMode, by a step that itself changes from call to
 * call. The tests set the public fields directly, and next() carries current and step over between
 * calls, so the order of the checks matters.
 */
#include "framework/ValueSmoother.h"

#include <gtest/gtest.h>

using juce::ValueSmoother;

TEST (ValueSmoother, LinearRampStepsTowardsTheTargetAndStopsOnIt)
{
    ValueSmoother s;
    s.step = 0.3f;
    s.target = 1.0f;
    EXPECT_FLOAT_EQ (s.next(), 0.3f);
    EXPECT_FLOAT_EQ (s.next(), 0.6f);
    EXPECT_FLOAT_EQ (s.next(), 0.90000004f);
    EXPECT_EQ (s.next(), 1.0f);   // would pass the target: lands on it
    EXPECT_EQ (s.next(), 1.0f);

    // The step stays positive on the way down: 1.0 - 0.3 gives 0.7, and the following 0.4 would
    // pass 0.5.
    s.target = 0.5f;
    EXPECT_FLOAT_EQ (s.next(), 0.7f);
    EXPECT_FLOAT_EQ (s.next(), 0.5f);
    EXPECT_EQ (s.next(), 0.5f);
}

TEST (ValueSmoother, DefaultsAreTheDocumentedOnes)
{
    ValueSmoother s;
    EXPECT_EQ (s.rampMode, 0);
    EXPECT_EQ (s.current, 0.0f);
    EXPECT_EQ (s.target, 0.0f);
    EXPECT_EQ (s.step, 0.0001f);
    s.target = 1.0f;
    EXPECT_EQ (s.next(), 0.0001f);
}

TEST (ValueSmoother, SecondOrderFollowerAcceleratesAndDamps)
{
    ValueSmoother s;
    s.rampMode = ValueSmoother::secondOrderMode;
    s.step = 0.0f;
    s.coefficient = 0.1f;
    s.damping = 2.0f;
    s.target = 1.0f;

    // step += k·(target − (current + damping·step)); current += step
    EXPECT_FLOAT_EQ (s.next(), 0.1f);
    EXPECT_FLOAT_EQ (s.step, 0.1f);
    // The step grows to 0.1 + 0.07 = 0.17, so the value reaches 0.27.
    EXPECT_FLOAT_EQ (s.next(), 0.1f + (0.1f + 0.1f * (1.0f - (0.1f + 0.2f))));

    for (int i = 0; i < 2000; ++i)
        s.next();
    EXPECT_NEAR (s.current, 1.0f, 1.0e-4f);
}

TEST (ValueSmoother, NonFiniteTargetHoldsTheValue)
{
    for (int mode : { 0, ValueSmoother::secondOrderMode })
    {
        ValueSmoother s;
        s.rampMode = mode;
        s.current = 0.25f;
        s.target = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ (s.next(), 0.25f);
        s.target = std::numeric_limits<float>::infinity();
        EXPECT_EQ (s.next(), 0.25f);
    }
}
