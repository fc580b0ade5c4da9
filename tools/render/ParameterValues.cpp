// --set values in the parameters' own units, read by the parameters themselves.
#include "ParameterValues.h"
#include "framework/DecimalReader.h"

#include <cmath>

using juce::AudioParameterFloatTavrox;
using juce::String;

namespace
{
    // True for digits alone, such as "0.5"; "0.5 s" has a unit and "OFF" no number. Infinity and
    // NaN are turned away too, so the range comparisons below work on finite values.
    bool isBareNumber (const juce::NumberAndUnit& s)
    {
        return s.startsWithNumber && s.unit.isEmpty() && std::isfinite (s.number);
    }

    String shown (const AudioParameterFloatTavrox& p, float normalised)
    {
        return p.valueToText (normalised).trim();
    }

    /** What the parameter's display writes over its range. */
    struct Forms
    {
        juce::StringArray units;   // after a number: "Hz", "kHz"
        juce::StringArray words;   // whole texts without a number: "OFF", the choices
        bool bareNumbers = true;   // every text is a plain number
        // Set only where bareNumbers stays true; both remain 0 for the other displays.
        double lowest = 0.0, highest = 0.0;
    };

    // A choice hands over its list. For the others the display is sampled across the whole
    // normalised range and every text is sorted into units or words.
    Forms formsOf (const AudioParameterFloatTavrox& p)
    {
        Forms f;
        if (p.unitKind == AudioParameterFloatTavrox::choice)
        {
            // Added in order and with duplicates kept, because readParameterValue uses the
            // position in words as the choice's index.
            for (const auto& c : p.choices)
                f.words.add (String::fromUTF8 (c.c_str()));
            f.bareNumbers = false;
            return f;
        }

        // Fine enough to meet every unit of the display: a step is 0.1 % of the range.
        constexpr int positions = 1000;
        // Both ends are included, 0/1000 and 1000/1000, so a word shown only at an end of the
        // range is met as well.
        for (int i = 0; i <= positions; ++i)
        {
            const auto text = shown (p, (float) i / (float) positions);
            const auto s = juce::readNumberAndUnit (text);
            if (s.startsWithNumber)
            {
                if (s.unit.isNotEmpty())
                    f.units.addIfNotAlreadyThere (s.unit);
            }
            else if (text.isNotEmpty())
            {
                f.words.addIfNotAlreadyThere (text);
            }
            // One text with a unit or without a number settles it for good: the flag never goes
            // back to true.
            f.bareNumbers = f.bareNumbers && isBareNumber (s);
        }

        if (f.bareNumbers)
        {
            const double atZero = juce::readNumberAndUnit (shown (p, 0.0f)).number, atOne = juce::readNumberAndUnit (shown (p, 1.0f)).number;
            // The display may fall while the normalised value rises, so the two ends are sorted
            // rather than taken as low and high.
            f.lowest = std::min (atZero, atOne);
            f.highest = std::max (atZero, atOne);
        }
        return f;
    }

    // With " or " as the last separator, three items become "a, b or c" and two become "a or b".
    String joined (const juce::StringArray& items, const String& lastSeparator)
    {
        String s;
        for (int i = 0; i < items.size(); ++i)
            s << (i == 0 ? "" : (i == items.size() - 1 ? lastSeparator : String (", "))) << items[i];
        return s;
    }

    // The second half of every refusal. A bare-number display gets no mention of normalised
    // values, since a bare number is read in its own units there.
    String takes (const AudioParameterFloatTavrox& p, const Forms& f)
    {
        const String normalised = "a normalised value from 0 to 1";
        String s = p.name + " takes ";
        if (p.unitKind == AudioParameterFloatTavrox::choice)
            return s << joined (f.words, " or ") << " (in any case), an index from #0 to #" << (f.words.size() - 1)
                     << ", or " << normalised;
        if (f.bareNumbers)
            return s << "a bare number from " << shown (p, 0.0f) << " to " << shown (p, 1.0f);

        s << rangeText (p);
        if (! f.units.isEmpty())
            s << " as a number with " << joined (f.units, " or ");
        for (const auto& word : f.words)
            s << ", or " << word;
        return s << ", or " << normalised;
    }

    /** The parameter's own reading of the text, or nothing where it did not understand it. It
        answers its present value then, so the text is read from two: a text it understands
        gives the same value from both. */
    std::optional<float> understood (AudioParameterFloatTavrox& p, const String& text)
    {
        // JUCE declares getValue and setValue public in this base class. Unlike
        // setValueNotifyingHost, setValue does not report the trial moves to the host.
        auto& hostSide = static_cast<juce::AudioProcessorParameter&> (p);
        const float kept = hostSide.getValue();
        hostSide.setValue (0.0f);
        const float fromZero = p.textToValue (text);
        hostSide.setValue (1.0f);
        const float fromOne = p.textToValue (text);
        // Put back before the comparison, so that both ways out leave the parameter as it was.
        hostSide.setValue (kept);
        // A text it did not understand comes back as the present value, 0 and then 1, and the two
        // differ.
        if (fromZero != fromOne)
            return {};
        return fromZero;
    }
}

ReadValue readParameterValue (AudioParameterFloatTavrox& p, const String& typed)
{
    const auto text = typed.trim();
    const auto forms = formsOf (p);
    // Holds p and forms by reference, so it may only be used within this call.
    auto refuse = [&] (const String& why) { return ReadValue { {}, why + "; " + takes (p, forms) }; };

    if (text.isEmpty())
        return refuse ("no value");

    const bool isChoice = p.unitKind == AudioParameterFloatTavrox::choice;
    if (isChoice && text.startsWithChar ('#'))
    {
        const auto index = text.substring (1).trim();
        // At most six digits keeps getIntValue far from overflow. With three choices "#2" is the
        // last one and "#3" is refused.
        if (! index.containsOnly ("0123456789") || index.isEmpty() || index.length() > 6
            || index.getIntValue() >= forms.words.size())
            return refuse ("no choice " + text);
        // Goes through the choice's own text, so the normalised value is the one the parameter
        // itself assigns to that choice.
        if (const auto value = understood (p, forms.words[index.getIntValue()]))
            return { value, {} };
        return refuse ("no choice " + text);
    }

    const auto s = juce::readNumberAndUnit (text);
    if (isBareNumber (s))
    {
        if (forms.bareNumbers)
        {
            // Checked before the parameter reads the text, so a number beyond the display's ends
            // is refused rather than limited.
            if (s.number < forms.lowest || s.number > forms.highest)
                return refuse (text + " is out of range");
            if (const auto value = understood (p, text))
                return { value, {} };
            return refuse ("cannot read " + text);
        }

        if (s.number < 0.0 || s.number > 1.0)
        {
            String hint;
            // For a choice, "2" gets the hint "#2", while "-1" or "1.5" gets none. Other
            // parameters suggest the first unit met when scanning up from 0.
            if (isChoice && text.containsOnly ("0123456789"))
                hint = " (an index is written #" + text + ")";
            else if (! forms.units.isEmpty())
                hint = " (with its unit: \"" + text + " " + forms.units[0] + "\")";
            return refuse ("a bare number is a normalised value from 0 to 1" + hint);
        }
        // For a choice too: "1" is the normalised value 1, and index 1 has to be written "#1".
        return { (float) s.number, {} };
    }

    // Choices may start with a digit ("16ths"); they are read whole.
    if (! isChoice && s.startsWithNumber && ! forms.units.contains (s.unit, true))
        return refuse ("\"" + s.unit + "\" is not a unit it shows");

    // What is left are choice texts, words such as "OFF", and numbers whose unit the display
    // shows.
    if (const auto value = understood (p, text))
        return { value, {} };
    return refuse ("cannot read \"" + text + "\"");
}

bool readsBareNumbersInUnits (const AudioParameterFloatTavrox& p)
{
    // Samples the whole display again on each call; nothing is cached.
    return formsOf (p).bareNumbers;
}

String rangeText (const AudioParameterFloatTavrox& p)
{
    if (p.unitKind != AudioParameterFloatTavrox::choice)
        return shown (p, 0.0f) + " to " + shown (p, 1.0f);

    juce::StringArray choices;
    for (size_t i = 0; i < p.choices.size(); ++i)
        choices.add ("#" + String ((int) i) + " " + String::fromUTF8 (p.choices[i].c_str()));
    return choices.joinIntoString (", ");
}

String parameterListing (const juce::AudioProcessor& processor)
{
    // The range last: a choice's list is long.
    struct Row { String id, name, fallback, range; };
    // The headings are a row like the others, so they count towards the column widths.
    std::vector<Row> rows { { "identifier", "name", "default", "range" } };
    // Parameters of any other type are passed over by the cast and do not appear in the list.
    for (auto* parameter : processor.getParameters())
        if (auto* p = dynamic_cast<const AudioParameterFloatTavrox*> (parameter))
            rows.push_back ({ p->paramID, p->name, shown (*p, p->defaultValue),
                              rangeText (*p) + (readsBareNumbersInUnits (*p) ? " (a bare number is in these units)" : "") });

    int idWidth = 0, nameWidth = 0, defaultWidth = 0;
    for (const auto& r : rows)
    {
        idWidth = std::max (idWidth, r.id.length());
        nameWidth = std::max (nameWidth, r.name.length());
        defaultWidth = std::max (defaultWidth, r.fallback.length());
    }

    String listing;
    // Two spaces separate the widest entry from the next column; the range ends the line and needs
    // no padding.
    for (const auto& r : rows)
        listing << r.id.paddedRight (' ', idWidth + 2) << r.name.paddedRight (' ', nameWidth + 2)
                << r.fallback.paddedRight (' ', defaultWidth + 2) << r.range << "\n";
    return listing;
}
