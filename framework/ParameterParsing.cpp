// Typed text to value for AudioParameterFloatTavrox: each unit kind's display, read backwards.
#include "framework/AudioParameterFloatTavrox.h"
#include "framework/DecimalReader.h"
#include "framework/Utf8Decoding.h"

#include <cstring>

namespace juce
{

namespace
{
    struct ParsedNumber
    {
        bool valid = false;
        double value = 0.0;
        String unit;   // what follows the number, trimmed and lower-case
    };

    // Infinity counts as invalid too, so an overflowing entry such as "1e999" is treated like text
    // without a number.
    ParsedNumber parseNumber (const String& text)
    {
        const auto read = readNumberAndUnit (text);
        return { read.startsWithNumber && std::isfinite (read.number), read.number, read.unit.toLowerCase() };
    }

    // Seconds per unit for the names the duration display writes, and a few shorthands.
    double secondsPerUnit (const String& unit)
    {
        struct Name { const char* name; double seconds; };
        static const Name names[] = {
            { "years", 31536000.0 }, { "year", 31536000.0 },
            { "months", 2592000.0 }, { "month", 2592000.0 },
            { "days", 86400.0 },     { "day", 86400.0 },
            { "hours", 3600.0 },     { "hour", 3600.0 },    { "h", 3600.0 },
            { "minutes", 60.0 },     { "minute", 60.0 },    { "min", 60.0 },
            { "sec", 1.0 },          { "s", 1.0 },          { "seconds", 1.0 }, { "second", 1.0 },
            { "ms", 0.001 },         { "msec", 0.001 },
            { "micros", 0.000001 },  { "us", 0.000001 },
        };

        for (const auto& n : names)
            if (unit == n.name)
                return n.seconds;
        return 0.0;
    }

    // The duration display drops the remainder, so a typed duration lands just inside its step.
    constexpr double durationNudge = 1.0001;

    // Position of c between the limits on a log scale: with limits 20 and 20000, 200 gives 1/3.
    // Zero or negative input goes to the bottom, as it has no logarithm. A zero minimum or equal
    // limits give a non-finite result, which textToValue turns into the present value.
    double logarithmicPosition (double c, float minValue, float maxValue)
    {
        if (c <= 0.0)
            return 0.0;
        const double lnMin = std::log ((double) minValue);
        const double lnMax = std::log ((double) maxValue);
        return (std::log (c) - lnMin) / (lnMax - lnMin);
    }
}

// Returns a normalised position from 0 to 1, not a value in display units. Text that can't be read
// leaves the parameter where it is, by returning its present position.
float AudioParameterFloatTavrox::textToValue (const String& typed) const
{
    const float present = get();
    // Hosts pass on bytes from anywhere; broken UTF-8 must not reach JUCE's string walking.
    const char* raw = typed.toRawUTF8();
    const auto text = decodeUtf8Leniently (raw, (int) std::strlen (raw)).trim();

    if (unitKind == choice)
    {
        // The match's index is spread over the steps: index 2 of 5 steps gives 2 / 4 = 0.5. The
        // clamp covers a list longer than numSteps.
        for (size_t i = 0; i < choices.size(); ++i)
            if (text.equalsIgnoreCase (String::fromUTF8 (choices[i].c_str())))
                return numSteps > 1 ? jlimit (0.0f, 1.0f, (float) i / (float) (numSteps - 1)) : 0.0f;
        return present;
    }

    // Must come before the number parsing, which would reject "OFF" for having no digit and keep
    // the present value.
    if ((unitKind == cubic || unitKind == gainDb || unitKind == gainDbHigh) && text.equalsIgnoreCase ("OFF"))
        return 0.0f;

    const auto number = parseNumber (text);
    if (! number.valid)
        return present;

    const double c = number.value;
    const double span = (double) maxValue - (double) minValue;
    double n = (double) present;

    switch (unitKind)
    {
        case percent:
            n = c / 100.0;
            break;

        case cubic:
            // Inverts a cubed curve: with a range of 0 to 8, typing 1 gives the cube root of
            // 0.125, so 0.5.
            n = span != 0.0 ? std::cbrt ((c - minValue) / span) : 0.0;
            break;

        case gainDb:
        case gainDbHigh:
            // Decibels become a linear gain, which is divided by the gain at full position before
            // the cube root. For gainDbHigh, 0 dB is gain 1, and 1 / 8 gives position 0.5.
            n = std::cbrt (std::pow (10.0, c / 20.0) / (unitKind == gainDb ? 3.162278 : 8.0));
            break;

        case frequency:
        {
            double hz = c;
            // Time units are tried first and the value inverted: "500 ms" becomes just under 2 Hz.
            // Otherwise a unit starting with "k" multiplies by 1000, and any other unit is
            // ignored, leaving the number as hertz.
            if (const double perUnit = secondsPerUnit (number.unit); perUnit > 0.0)
                hz = 1.0 / (c * perUnit * durationNudge);   // slow rates are shown as periods
            else if (number.unit.startsWith ("k"))
                hz = c * 1000.0;
            n = logarithmicPosition (hz, minValue, maxValue);
            break;
        }

        case logarithmic:
            n = logarithmicPosition (c, minValue, maxValue);
            break;

        case duration:
        {
            // A bare number means seconds. An unknown unit is refused rather than ignored, since
            // guessing could be wrong by orders of magnitude.
            const double perUnit = number.unit.isEmpty() ? 1.0 : secondsPerUnit (number.unit);
            if (perUnit <= 0.0)
                return present;
            n = logarithmicPosition (c * perUnit * durationNudge, minValue, maxValue);
            break;
        }

        case fifteen:
            n = c / 15.0;
            break;

        case octaves:
            // Inverts 0.1 + 4.9 * n * n, so 0.1 gives 0 and 5 gives 1; smaller input is held at 0
            // to keep the square root real.
            n = std::sqrt (jmax (0.0, (c - 0.1) / 4.9));
            break;

        case ratio:
        {
            // Interpolation runs over reciprocals, and a limit of 0 stands for an infinite ratio,
            // whose reciprocal is 0. With limits 1 and 0, typing 2 gives root (0.5 - 1) / (0 - 1)
            // = 0.5 and position 0.25.
            const double a = minValue != 0.0f ? 1.0 / (double) minValue : 0.0;
            const double b = maxValue != 0.0f ? 1.0 / (double) maxValue : 0.0;
            if (c <= 0.0 || a == b)
                return present;
            const double root = jmax (0.0, (1.0 / c - a) / (b - a));
            n = root * root;
            break;
        }

        default:   // linear, whole numbers, signed values
            if (minValue == 0.0f && maxValue == 1.0f)
                n = c;
            else
                n = span != 0.0 ? (c - minValue) / span : 0.0;
            break;
    }

    // Must precede the clamp: NaN would pass through it unchanged, and infinity would jump to an
    // end of the range.
    if (! std::isfinite (n))
        return present;

    return jlimit (0.0f, 1.0f, (float) n);
}

} // namespace juce
