#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** Reads a decimal number the way String::getDoubleValue does (leading white space, a sign,
    "nan" and "inf", an exponent) and moves p past it; text that is no number reads as 0.
    Exponents too long for JUCE's reader, which would overflow its int, read as infinity or
    zero like any other exponent beyond a double's range. */
double readDecimal (String::CharPointerType& p);

inline double readDecimal (const String& text)
{
    auto p = text.getCharPointer();
    return readDecimal (p);
}

/** A typed value split into its number and what follows it (trimmed, as typed). Only a sign,
    digits or a point may start a number: "x" is not zero. */
struct NumberAndUnit
{
    bool startsWithNumber = false;
    double number = 0.0;
    String unit;
};

NumberAndUnit readNumberAndUnit (const String& text);

} // namespace juce
