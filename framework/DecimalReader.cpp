/*
 * Reads decimal numbers out of user or saved text, alone or followed by a unit. The unit splitter
 * first checks that a number starts the text, then lets the number reader advance a shared
 * pointer, so whatever that pointer has not passed is the unit. JUCE does the conversion; only an
 * overlong exponent is rewritten beforehand.
 */
#include "framework/DecimalReader.h"

namespace juce
{

double readDecimal (String::CharPointerType& p)
{
    // JUCE's reader keeps the exponent in an int: nine digits cannot overflow it, and an
    // exponent that long is beyond a double's range whatever the length of the mantissa.
    constexpr int longestExponent = 9;

    auto end = p.findEndOfWhitespace();
    if (*end == '-' || *end == '+')
        ++end;
    bool point = false, mantissaDigits = false;
    for (; end.isDigit() || (! point && *end == '.'); ++end)
    {
        point = point || *end == '.';
        mantissaDigits = mantissaDigits || end.isDigit();
    }

    if (mantissaDigits && (*end == 'e' || *end == 'E'))
    {
        auto exponent = end + 1;
        if (*exponent == '-' || *exponent == '+')
            ++exponent;
        // Leading zeros are skipped so they don't count towards the limit: "1e0000000005" has one
        // significant digit and takes the ordinary path.
        while (*exponent == '0')
            ++exponent;

        auto digits = exponent;
        int count = 0;
        for (; digits.isDigit(); ++digits)
            ++count;

        if (count > longestExponent)
        {
            // "1e12345678901" has eleven exponent digits, so JUCE reads "1e999999999" and gives
            // infinity; with a minus sign it gives zero. p still moves past the original digits,
            // so none of them end up in the unit.
            auto bounded = String (p, exponent) + String::repeatedString ("9", longestExponent);
            auto q = bounded.getCharPointer();
            const double value = CharacterFunctions::readDoubleValue (q);
            p = digits;
            return value;
        }
    }

    return CharacterFunctions::readDoubleValue (p);
}

NumberAndUnit readNumberAndUnit (const String& text)
{
    NumberAndUnit result;
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    // The probe looks past a sign and a point while p stays put, so "-.5 dB" still gives -0.5 and
    // "dB", whereas "nan" or a lone "." is refused.
    auto probe = p;
    if (*probe == '+' || *probe == '-')
        ++probe;
    if (*probe == '.')
        ++probe;
    if (! probe.isDigit())
        return result;

    result.startsWithNumber = true;
    result.number = readDecimal (p);
    result.unit = String (p).trim();
    return result;
}

} // namespace juce
