// The look-and-feel: tick marks, the value arc's colour stops, and the flat text buttons.
#include "EditorTestHelpers.h"

namespace
{
    using LnF = TavroxLookAndFeel;

    // Derives the count from the slider's own interval and range, so it reflects how the editor
    // configured the knob.
    int ticksOf (const juce::Slider& s) { return LnF::tickCount (LnF::tickSpacing (s.getInterval(), s.getMinimum(), s.getMaximum())); }

    // Alpha is compared too, which keeps a transparent pixel apart from an opaque black one.
    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }
}

TEST_F (EditorFixture, TicksMarkTheSnapPositionsOfEachKnob)
{
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<AudioParameterFloatTavrox*> (p)->paramID;
        SCOPED_TRACE (id);
        // Ticks include both ends, so 11 stands for ten equal spaces and 16 for fifteen.
        const int expected = (id == "time_a" || id == "time_b") ? 16 : id == "mode" ? 5 : id == "units" ? 4 : 11;
        EXPECT_EQ (ticksOf (knob (id)), expected);
    }
}

TEST (TavroxLookAndFeel, TicksFallBackToTenthsWhereStepsCannotBeDrawn)
{
    // The spacing is a fraction of the whole range: 0.25 over -1..1 is 0.125, which makes eight
    // spaces and nine ticks, where measuring against 0..1 would give five. Spacings that are too
    // fine or too coarse, a zero interval and an empty range all end at eleven.
    struct Case { double interval, start, end; int ticks; };
    const Case cases[] {
        { 0.0, 0.0, 1.0, 11 },    // continuous
        { 0.5, 0.0, 1.0, 3 },
        { 0.25, -1.0, 1.0, 9 },   // measured against the range, not 0..1
        { 0.01, 0.0, 1.0, 11 },   // finer than 0.019
        { 0.8, 0.0, 1.0, 11 },    // coarser than 0.79
        { 0.1, 0.5, 0.5, 11 },    // no range at all
    };

    for (const auto& c : cases)
        EXPECT_EQ (LnF::tickCount (LnF::tickSpacing (c.interval, c.start, c.end)), c.ticks)
            << c.interval << " over " << c.start << ".." << c.end;
}

TEST (TavroxLookAndFeel, ValueArcTakesEachStopsColourUpToTheValue)
{
    const juce::Colour green (0xff60b030), yellow (0xffffd820), orange (0xffff4000);
    struct Case { double value; float fraction; juce::Colour arc; };
    // Each stop colours the sweep from the previous stop up to its own position, cut off at the
    // value. At 0.8 the point 0.75 is yellow, but 0.85 has no arc although it still lies in the
    // yellow section. An empty colour is transparent, so there the shadow alone is expected.
    const Case cases[] {
        { 0.8, 0.35f, green }, { 0.8, 0.75f, yellow }, { 0.8, 0.85f, {} },
        { 1.0, 0.35f, green }, { 1.0, 0.75f, yellow }, { 1.0, 0.95f, orange },
        { 0.0, 0.05f, {} },
    };

    // The outer ring's drop shadow covers the whole disc, arc included.
    const juce::Colour ringShadow (0x50000000);

    // Declared before the slider and so destroyed after it; the slider is also detached at the end
    // of the test.
    LnF lnf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 0, 103, 83);   // an editor knob's rotary area: R = 33.2
    lnf.addColourStops (slider, { { 0.66667f, green }, { 0.90909f, yellow }, { 1.0f, orange } });

    const auto rotary = slider.getRotaryParameters();
    const double radius = 0.91 * 33.2, cx = 51.5, cy = 47.5;

    for (const auto& c : cases)
    {
        slider.setValue (c.value, juce::dontSendNotification);
        const auto image = slider.createComponentSnapshot (slider.getLocalBounds());

        const double angle = rotary.startAngleRadians + (rotary.endAngleRadians - rotary.startAngleRadians) * c.fraction;
        // Rotary angles run clockwise from the top, hence sine for x and minus cosine for y. An
        // angle of 2π gives (51.5, 17.3), which the casts turn into pixel (51, 17).
        const int x = (int) (cx + radius * std::sin (angle)), y = (int) (cy - radius * std::cos (angle));
        const auto pixel = image.getPixelAt (x, y);
        EXPECT_TRUE (near (pixel, c.arc.overlaidWith (ringShadow), 24)) << "value " << c.value << " at " << c.fraction << " of the sweep: "
                                                   << pixel.toDisplayString (true);
    }

    slider.setLookAndFeel (nullptr);
}

TEST (TavroxLookAndFeel, PressedButtonFaceMovesOnePixel)
{
    const juce::Colour face (0xff505050), shadow (0xff000000), clear (0x00000000);
    struct Case { bool down; juce::Colour topLeft, nearBottomRight; };
    // Released, the face covers (0, 0) and the shadow shows at (38, 18). Pressed, the face moves
    // one pixel right and down: it uncovers (0, 0) and covers the shadow pixel.
    const Case cases[] { { false, face, shadow }, { true, clear, face } };

    LnF lnf;
    juce::TextButton button;
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 40, 20);

    for (const auto& c : cases)
    {
        // Sets the drawn state directly, so no mouse event is needed.
        button.setState (c.down ? juce::Button::buttonDown : juce::Button::buttonNormal);
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        EXPECT_EQ (image.getPixelAt (0, 0), c.topLeft) << (c.down ? "down" : "up");
        EXPECT_EQ (image.getPixelAt (38, 18), c.nearBottomRight) << (c.down ? "down" : "up");
    }

    button.setLookAndFeel (nullptr);
}

TEST (TavroxLookAndFeel, ButtonAndLabelFontsHaveFixedHeights)
{
    LnF lnf;
    juce::TextButton button;
    juce::Label label;

    // Button heights of 10 and 40 must give the same font, which shows that the height argument
    // has no influence.
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 10).getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 40).getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (lnf.getLabelFont (label).getHeight(), 14.4f);
}
