#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** The window's knobs and texts: dark rotary knobs with ticks at the snap positions,
    an optional coloured value arc, drop shadows and a light pointer; flat text buttons
    and a smaller label font. Everything else is LookAndFeel_V4. */
class TavroxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Value-arc colours of one slider: fraction of the sweep -> colour up to there. */
    using ColourStops = std::map<float, juce::Colour>;

    TavroxLookAndFeel();
    ~TavroxLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The ring that marks the knob taking the keys, around a knob of radius unit R. */
    void drawFocusRing (juce::Graphics&, float rotaryStartAngle, float rotaryEndAngle, double R, double cx, double cy);

    static constexpr double focusRingRadius = 1.12;      // in units of R
    static constexpr juce::uint32 focusRingColour = 0xff58a8ff;   // apart from the value arc's colours

    /** Tick marks at the slider's snap positions around a knob of radius unit R. */
    void drawRotaryTicks (juce::Graphics&, const juce::Slider&, float rotaryStartAngle, float rotaryEndAngle,
                          double R, double m, double cx, double cy, float T, bool emphasis);

    /** Gives a slider its value-arc colours, unless it has some already. */
    void addColourStops (const juce::Slider&, ColourStops stops);

    /** Sweep fraction between ticks: the snap interval over the range, or a tenth where
        that is too fine or too coarse to draw. */
    static float tickSpacing (double interval, double rangeStart, double rangeEnd) noexcept;

    /** How many ticks are drawn at that spacing, both ends of the sweep included. */
    static int tickCount (float spacing) noexcept;

    /** Makes preferredSansSerif the application's default sans-serif typeface where that
        family is installed. JUCE draws no text at all for a missing family, so elsewhere
        the toolkit's default stays. */
    static void requestPreferredSansSerif();

    static constexpr const char* preferredSansSerif = "Microsoft Sans Serif";

private:
    std::map<const juce::Slider*, ColourStops> sliderColourStops;
    float fontHeight = 18.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroxLookAndFeel)
};
