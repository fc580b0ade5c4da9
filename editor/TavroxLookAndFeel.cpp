/*
 * Paints buttons, labels and rotary knobs with JUCE paths. A knob is built up from back to front
 * in drawRotarySlider: ticks, coloured sweep, fainter ticks, ring, body, pointer and, for a
 * ParameterSlider focused from the keyboard, an outer ring. Its proportions come from one radius,
 * so it scales with the area it is given. The sweep colours are registered per slider through
 * addColourStops and looked up by address at each paint.
 */
#include "editor/TavroxLookAndFeel.h"
#include "editor/ParameterSlider.h"

#include <algorithm>

using juce::Colour;
using juce::PathStrokeType;

namespace
{
    const PathStrokeType::JointStyle mitered = PathStrokeType::mitered;
    const PathStrokeType::EndCapStyle butt = PathStrokeType::butt;

    void drawShadow (juce::Graphics& g, const juce::Path& path, juce::uint32 argb, int radius, int dy)
    {
        // Callers truncate fractions of the knob size, which gives 0 on small knobs (0.5 * 1.6
        // becomes 0), and DropShadow needs a radius above 0.
        radius = std::max (1, radius);

        // A shadow is a bitmap blurred at the context's pixels; in a zoomed window it is made
        // at the device's pixels instead, so that it is no coarser than the paths around it.
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (! (scale > 1.0f))
        {
            juce::DropShadow (Colour (argb), radius, { 0, dy }).drawForPath (g, path);
            return;
        }

        const juce::Graphics::ScopedSaveState state (g);
        // The shrinking transform and the enlarged path cancel out. At scale 2, a radius of 3 and
        // offset of 1 become 6 and 2 device pixels, and the shadow lands where the unscaled one
        // would. The saved state takes the transform off again on return.
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        juce::Path devicePath (path);
        devicePath.applyTransform (juce::AffineTransform::scale (scale));
        juce::DropShadow (Colour (argb), juce::roundToInt ((float) radius * scale), { 0, juce::roundToInt ((float) dy * scale) })
            .drawForPath (g, devicePath);
    }

    // x and y are the top left of the bounding square, so callers subtract the radius from the
    // centre.
    juce::Path ellipse (double x, double y, double size)
    {
        juce::Path p;
        p.addEllipse ((float) x, (float) y, (float) size, (float) size);
        return p;
    }
}

TavroxLookAndFeel::TavroxLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, Colour (0xffa0a0a0));
    requestPreferredSansSerif();
}

TavroxLookAndFeel::~TavroxLookAndFeel()
{
    sliderColourStops.clear();
}

// Set on the default look-and-feel because JUCE resolves the generic sans-serif name there; the
// change therefore reaches text outside this class too. If the typeface is not installed, nothing
// changes.
void TavroxLookAndFeel::requestPreferredSansSerif()
{
    if (juce::Font::findAllTypefaceNames().contains (preferredSansSerif))
        getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (preferredSansSerif);
}

void TavroxLookAndFeel::addColourStops (const juce::Slider& slider, ColourStops stops)
{
    // The first entry for a slider stays: try_emplace ignores later ones. Register before the
    // slider's first paint, since the lookup there inserts an empty entry. Positions are fractions
    // of the sweep and must ascend.
    sliderColourStops.try_emplace (&slider, std::move (stops));
}

//==============================================================================
void TavroxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const Colour&,
                                              bool, bool shouldDrawButtonAsDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // Shadow and face are both 2 smaller than the button, so they fit inside it together. For 100
    // x 30, both are 98 x 28, the shadow at (2, 2) and the face at (0, 0), or (1, 1) while
    // pressed.
    const int dx = std::min (w, 2);
    const int dy = std::min (h, 2);
    const int d = shouldDrawButtonAsDown ? 1 : 0;

    g.setColour (Colour (0xff000000));
    g.fillRect (dx, dy, w - dx, h - dy);
    g.setColour (Colour (0xff505050));
    g.fillRect (dx + d - 2, dy + d - 2, w - dx, h - dy);
}

juce::Font TavroxLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (fontHeight, juce::Font::plain);
}

void TavroxLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                        bool, bool shouldDrawButtonAsDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const int d = shouldDrawButtonAsDown ? 1 : 0;

    const auto font = getTextButtonFont (button, h);
    g.setFont (font);
    // Disabled text is the brighter one.
    g.setColour (Colour (button.isEnabled() ? 0xffa0a0a0 : 0xffffffff));

    const int yIndent = std::min (4, juce::roundToInt ((float) h * 0.3f));
    const int cornerSize = std::min (w, h) / 2;
    const int fontH = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to another button gets a smaller indent: with a cornerSize of 15 it is 2 + 3 =
    // 5 instead of 2 + 7 = 9, before the cap from the font height.
    const int leftIndent = std::min (fontH, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min (fontH, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent + 1 + 2 * d, yIndent + 1 + 2 * d,
                          textWidth, h - 2 * yIndent - 4, juce::Justification::centred, 2, 0.0f);
}

juce::Font TavroxLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont().withHeight (fontHeight * 0.8f);
}

//==============================================================================
void TavroxLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // A 100 x 100 area gives R = 40, m = 1.6 and T = 4.
    const double R = std::min (0.4 * width, 0.4 * height);
    const double m = 0.04 * R;
    const double U = 0.2 * R;
    const double cx = x + 0.5 * width;
    const double cy = y + 0.5 * height + 6.0;   // the knob sits a little low in its area

    const float diff = rotaryEndAngle - rotaryStartAngle;
    const float valueAngle = rotaryStartAngle + diff * sliderPos;
    // The sweep is stroked 0.18 R wide around 0.91 R, so it fills the band from 0.82 R to R, just
    // outside the body's 0.8 R.
    const float arcRadius = (float) (R - 2.25 * m);
    const float T = (float) (0.1 * R);

    drawRotaryTicks (g, slider, rotaryStartAngle, rotaryEndAngle, R, m, cx, cy, T, true);

    // Each stop colours the sweep from the previous stop up to its own position, cut at the value.
    const auto stops = sliderColourStops[&slider];
    // Where the next colour begins. With stops at 0.5 and 1.0 and the knob at 0.7, the first
    // colour covers 0 to 0.5 and the second 0.5 to 0.7; once t reaches the value, further stops
    // draw nothing.
    float t = rotaryStartAngle;

    for (const auto& [position, colour] : stops)
    {
        const float e = std::min (rotaryStartAngle + diff * position, valueAngle);

        if (t < valueAngle)
        {
            juce::Path arc;
            arc.addCentredArc ((float) cx, (float) cy, arcRadius, arcRadius, 0.0f, t, e, true);
            g.setColour (colour);
            g.strokePath (arc, PathStrokeType (T * 1.8f, mitered, butt));
            t = e;
        }
    }

    // The sweep has covered the first ticks up to the value, so a thinner, translucent set goes on
    // top to keep the scale readable there.
    drawRotaryTicks (g, slider, rotaryStartAngle, rotaryEndAngle, R, m, cx, cy, T, false);

    const auto ring = ellipse (cx - 1.02 * R, cy - 1.02 * R, 2.04 * R);
    g.setColour (Colour (0xff000000));
    g.strokePath (ring, PathStrokeType ((float) (0.5 * m), mitered, butt));
    // The shadow is cast by the filled disc, not its outline, so it also tints the ticks and sweep
    // already drawn.
    drawShadow (g, ring, 0x50000000, (int) (0.5 * m), -(int) m);

    const auto body = ellipse (cx - 0.8 * R, cy - 0.8 * R, 1.6 * R);
    drawShadow (g, body, 0xff000000, (int) m, (int) m);

    // A light edge above the body and a dark one below.
    g.setColour (Colour (0xffffffff));
    g.fillPath (ellipse (cx - 0.8 * R, cy - 0.8 * R - 1.0, 1.6 * R));
    g.setColour (Colour (0xff000000));
    g.fillPath (ellipse (cx - 0.8 * R, cy - 0.8 * R + 1.0, 1.6 * R));

    // Radial, centred 0.6 R above the middle so that the light seems to come from above. The extra
    // 0.1 keeps the two points apart even when R is 0.
    g.setGradientFill (juce::ColourGradient (Colour (0xffa0a0a0), (float) cx, (float) (cy - 0.6 * R),
                                             Colour (0xff707070), (float) cx, (float) (cy + R + 0.1), true));
    g.fillPath (body);

    juce::Path pointer;
    // Built pointing up around the origin, from 0.72 R to 0.32 R out, because angle 0 is twelve
    // o'clock. It must be rotated before it is moved to the centre.
    pointer.addRectangle ((float) (-1.5 * m), (float) (2.0 * m - (R - U)), (float) (3.0 * m), (float) (0.4 * R));
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated ((float) cx, (float) cy));
    drawShadow (g, pointer, 0xff000000, (int) (0.5 * m), (int) m);
    g.setColour (Colour (0xfff0f0f0));
    g.fillPath (pointer);

    if (auto* knob = dynamic_cast<const ParameterSlider*> (&slider); knob != nullptr && knob->showsFocusRing())
        drawFocusRing (g, rotaryStartAngle, rotaryEndAngle, R, cx, cy);
}

void TavroxLookAndFeel::drawFocusRing (juce::Graphics& g, float rotaryStartAngle, float rotaryEndAngle,
                                       double R, double cx, double cy)
{
    // Outside the ticks and the ring, over the sweep only: its open end keeps clear of the
    // value text below the knob.
    const auto radius = (float) (focusRingRadius * R);
    juce::Path ring;
    ring.addCentredArc ((float) cx, (float) cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Colour (focusRingColour));
    g.strokePath (ring, PathStrokeType ((float) (0.06 * R), PathStrokeType::curved, PathStrokeType::rounded));
}

void TavroxLookAndFeel::drawRotaryTicks (juce::Graphics& g, const juce::Slider& slider,
                                         float rotaryStartAngle, float rotaryEndAngle,
                                         double R, double m, double cx, double cy, float T, bool emphasis)
{
    // A fraction of the sweep, not an angle.
    const float h = tickSpacing (slider.getInterval(), slider.getMinimum(), slider.getMaximum());
    const float w = (float) ((emphasis ? 0.707 : 0.4) * m);

    for (int i = 0, n = tickCount (h); i < n; ++i)
    {
        const float s = h * (float) i;

        // The tick's right edge lies on the radius line.
        juce::Path tick;
        tick.addRectangle (-w, (float) -(R - m), w, T);
        tick.applyTransform (juce::AffineTransform::rotation (rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * s)
                                 .translated ((float) cx, (float) cy));

        if (emphasis)
        {
            // Both casts give 0 on ordinary sizes; the downward offset reaches 1 only once m is 4,
            // at R = 100.
            drawShadow (g, tick, 0x40ffffff, (int) (0.1 * m), (int) (0.25 * m));
            g.setColour (Colour (0xff000000));
        }
        else
        {
            g.setColour (Colour (0x50000000));
        }

        g.fillPath (tick);
    }
}

float TavroxLookAndFeel::tickSpacing (double interval, double rangeStart, double rangeEnd) noexcept
{
    const double range = rangeEnd - rangeStart;
    const float h = range > 0.0 ? (float) (interval / range) : 0.0f;
    // Steps too dense or too coarse to mark fall back to eleven ticks, as do continuous sliders
    // with interval 0. Over 0 to 1, an interval of 0.25 is kept, while 1/127 (about 0.008) and 1
    // both become 0.1.
    return (h >= 0.019f && h <= 0.79f) ? h : 0.1f;
}

int TavroxLookAndFeel::tickCount (float spacing) noexcept
{
    // A spacing of 0 or less would keep the loop below from ending.
    if (! (spacing > 0.0f))
        return 1;

    int n = 0;
    // The margin above 1 absorbs the rounding that builds up in s, so the tick at the end of the
    // sweep is counted: 0.1 gives 11 and 0.25 gives 5.
    for (float s = 0.0f; s <= 1.01f; s += spacing)
        ++n;
    return n;
}
