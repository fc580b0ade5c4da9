// Display texts of AudioParameterFloatTavrox: one rule per unit kind.
#include "framework/AudioParameterFloatTavrox.h"

#include <cstdio>

namespace juce
{

namespace
{
    // Turns a normalised position from 0 to 1 into the text shown for a parameter. valueToText
    // brings the position into range, and formatDisplayValue maps it through the curve of the
    // parameter's unitKind and picks the decimals. Slow frequencies and durations meet in
    // durationText, which names a single unit. The helpers return a String made from a buffer on
    // the stack, so calls share no state. textToValue inverts these curves, so a curve and its
    // inverse have to change together.
    constexpr size_t suffixBytes = 20;
    constexpr size_t textBytes = 50;

    struct TextBuffer
    {
        char text[textBytes] = {};

        template <typename... Args>
        String format (const char* fmt, Args... args)
        {
            std::snprintf (text, sizeof (text), fmt, args...);
            return String::fromUTF8 (text);
        }
    };

    struct DurationUnit
    {
        double seconds;
        const char* singular;
        const char* plural;
    };

    // The order runs from largest to smallest because durationText stops at the first unit that
    // fits. A year counts 365 days and a month 30. The names bring their own leading space.
    constexpr DurationUnit durationUnits[] = {
        { 31536000.0, " year",   " years" },
        { 2592000.0,  " month",  " months" },
        { 86400.0,    " day",    " days" },
        { 3600.0,     " hour",   " hours" },
        { 60.0,       " minute", " minutes" },
        { 1.0,        " sec",    " sec" },
        { 0.001,      " ms",     " ms" },
        { 0.000001,   " micros", " micros" },
    };

    // Linear, whole-number and unknown kinds share one rule.
    String linearText (TextBuffer& out, int32_t kind, float minValue, float maxValue, float n, const char* s)
    {
        if (minValue == 0.0f && maxValue == 1.0f)
            return out.format ("%.01f %s", (double) n, s);

        float c = minValue + (maxValue - minValue) * n;
        const bool isSigned = minValue < 0.0f;

        if (kind == AudioParameterFloatTavrox::wholeNumber)
            c = std::round (c);   // the same whole number the engine rounds to

        // Decimals follow maxValue alone, so they stay the same over the whole range: at n = 0.5 a
        // range of 0 to 30 reads 15, 0 to 10 reads 5.0 and 0 to 2 reads 1.00.
        if (kind == AudioParameterFloatTavrox::wholeNumber || maxValue > 29.0f)
            return out.format (isSigned ? "%+.0f %s" : "%.0f %s", (double) c, s);
        if (maxValue > 2.9f)
            return out.format (isSigned ? "%+.01f %s" : "%.01f %s", (double) c, s);
        return out.format (isSigned ? "%+.02f %s" : "%.02f %s", (double) c, s);
    }

    // Equal steps of n multiply the value by equal factors: 20 to 20000 gives about 632 at n =
    // 0.5. Both ends must be above zero.
    float logarithmicValue (float minValue, float maxValue, float n)
    {
        const float lnMin = std::log (minValue);
        const float lnMax = std::log (maxValue);
        return std::exp (lnMin + (lnMax - lnMin) * n);
    }

    String formatFrequency (TextBuffer& out, float c, const char* s)
    {
        // Zero is taken out before the branch that divides by c, where 0.25 becomes 4 sec.
        if (c == 0.0f)
            return out.format ("0 %s", s);
        if (c < 0.3f)
            return durationText (1.0f / c);   // a slow rate reads better as its period
        if (c < 3.0f)
            return out.format ("%.2f %s", (double) c, s);
        if (c < 30.0f)
            return out.format ("%.1f %s", (double) c, s);
        if (c <= 1000.0f)
            return out.format ("%.0f %s", (double) c, s);

        const float k = c * 0.001f;
        return out.format (c > 19000.0f ? "%.0f k%s" : "%.1f k%s", (double) k, s);
    }

    String signedText (TextBuffer& out, float minValue, float maxValue, float n, const char* s)
    {
        const float r = maxValue - minValue;
        const float c = minValue + r * n;

        if (r >= 11.0f)
        {
            const long whole = std::lround (c);
            return whole != 0 ? out.format ("%+d %s", (int) whole, s) : out.format ("  0 %s", s);
        }

        // Anything within 0.1 of zero drops its sign: a range of -5 to 5 shows 0.0 at n = 0.505,
        // where c is 0.05.
        return std::abs (c) < 0.1f ? out.format ("  0.0 %s", s) : out.format ("%+.1f %s", (double) c, s);
    }

    String ratioText (TextBuffer& out, float minValue, float maxValue, float n, const char* s)
    {
        const double a = minValue != 0.0f ? 1.0 / (double) minValue : 0.0;
        const double b = maxValue != 0.0f ? 1.0 / (double) maxValue : 0.0;
        // The reciprocals are interpolated, over the root of n: from 1 to 4 at n = 0.25 the root
        // is 0.5, h is 0.625 and the text is 1.6. A zero end counts as a reciprocal of 0.
        const double h = a + (b - a) * std::sqrt ((double) n);
        const double c = h != 0.0 ? 1.0 / h : 0.0;
        return out.format (c < 10.0 ? "%.1f%s" : "%.0f%s", c, s);
    }
}

String durationText (double x)
{
    if (! std::isfinite (x))
        return {};

    // 90 seconds holds no whole year, month, day or hour but one whole minute, so the text is 1
    // minute and the other 30 seconds are dropped.
    for (const auto& unit : durationUnits)
    {
        const double count = std::floor (x / unit.seconds);
        x -= count * unit.seconds;

        if (count != 0.0)
        {
            TextBuffer out;
            return out.format ("%.0f%s", count, count == 1.0 ? unit.singular : unit.plural);
        }
    }

    // Zero and positive values below a microsecond fill no unit and give empty text.
    return {};
}

String frequencyText (float hz, const String& suffix)
{
    TextBuffer out;
    return formatFrequency (out, hz, suffix.toRawUTF8());
}

String AudioParameterFloatTavrox::valueToText (float n, int32_t) const
{
    // The host only passes values in 0..1; anything else is shown as its nearest end.
    n = std::isnan (n) ? 0.0f : jlimit (0.0f, 1.0f, n);
    return formatDisplayValue (n);
}

String AudioParameterFloatTavrox::formatDisplayValue (float n) const
{
    char s[suffixBytes] = {};
    std::snprintf (s, sizeof (s), "%s", suffix.toRawUTF8());

    TextBuffer out;
    const double dn = (double) n;

    switch (unitKind)
    {
        case percent:
            return out.format ("%d %s", (int) std::lround (100.0f * n), s);

        case cubic:
            if (n > 0.0f)
                return out.format ("%+.1f %s", (double) minValue + ((double) maxValue - (double) minValue) * dn * dn * dn, s);
            return "OFF";

        case gainDb:
        case gainDbHigh:
            if (n > 0.0f)
            {
                // The scale sets the top of the range: 3.162278 gives +10.0 at n = 1 and 8.0 gives
                // +18.1. With 8.0, n = 0.5 gives 8 times 0.125, which is 1 and reads +0.0. The
                // test above keeps log10 away from 0.
                const double scale = unitKind == gainDb ? 3.162278 : 8.0;
                return out.format ("%+.1f %s", 20.0 * std::log10 (scale * dn * dn * dn), s);
            }
            return "OFF";

        case frequency:
            return formatFrequency (out, logarithmicValue (minValue, maxValue, n), s);

        case logarithmic:
        {
            const float c = logarithmicValue (minValue, maxValue, n);
            if (c == 0.0f) return out.format ("0 %s", s);
            if (c < 3.0f)  return out.format ("%.2f %s", (double) c, s);
            if (c < 30.0f) return out.format ("%.1f %s", (double) c, s);
            return out.format ("%.0f %s", (double) c, s);
        }

        case fifteen:
            return out.format ("%+.01f %s", (double) (15.0f * n), s);

        case octaves:
            return out.format ("%.01f %s", (double) (4.9f * n * n + 0.1f), s);

        case choice:
        {
            if (choices.empty())
                return "Modes not set!";

            const auto index = choiceIndexFor (n);
            // An index without a choice gives empty text instead of a read outside the list.
            if (index >= 0 && (size_t) index < choices.size())
                return out.format ("%s", choices[(size_t) index].c_str());
            return {};
        }

        case signedLinear:
            return signedText (out, minValue, maxValue, n, s);

        case ratio:
            return ratioText (out, minValue, maxValue, n, s);

        case duration:
        {
            const float c = logarithmicValue (minValue, maxValue, n);
            if (c > 0.0f)
                return durationText ((double) c);
            return out.format ("0 %s", s);
        }

        default:
            return linearText (out, unitKind, minValue, maxValue, n, s);
    }
}

} // namespace juce
