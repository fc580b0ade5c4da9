#include "editor/ParameterSlider.h"

ParameterSlider::ParameterSlider()
{
    setSliderStyle (RotaryVerticalDrag);
}

ParameterSlider::~ParameterSlider()
{
    if (parameter == nullptr)
        return;

    parameter->removeListener (&valueListener);

    // A later editor may have bound the parameter to its own knob; leave that one alone.
    if (parameter->attachedSlider == this)
        parameter->attachedSlider = nullptr;
}

void ParameterSlider::bindParameter (juce::AudioParameterFloatTavrox* p)
{
    jassert (p != nullptr && parameter == nullptr);
    if (p == nullptr || parameter != nullptr)
        return;

    parameter = p;
    p->attachedSlider = this;

    setSliderStyle (RotaryVerticalDrag);
    textFromValueFunction = [p] (double v) { return p->valueToText ((float) v); };

    // A choice knob ends at its last text, so indices without a text are out of reach.
    const auto numChoices = (int) p->choices.size();
    if (p->unitKind == juce::AudioParameterFloatTavrox::choice && numChoices > 1 && p->numSteps > 1)
    {
        const double maximum = (double) (numChoices - 1) / (double) (p->numSteps - 1);
        setRange (0.0, maximum, maximum / (double) (numChoices - 1));
    }
    else
    {
        setRange (0.0, 1.0, p->numSteps > 1 ? 1.0 / (double) (p->numSteps - 1) : 0.0);
    }

    setTextBoxStyle (TextBoxBelow, true, 100, 20);
    setColour (textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (textBoxTextColourId, juce::Colour (0xff909090));

    // Always an absolute vertical drag; Alt at the press picks fine adjustment for that drag.
    setVelocityBasedMode (false);
    setVelocityModeParameters (1.0, 1, 0.0, false);
    onDragStart = [this]
    {
        setMouseDragSensitivity (juce::ModifierKeys::getCurrentModifiers().isAltDown() ? 2500 : 250);
    };

    setDoubleClickReturnValue (true, (double) p->defaultValue, juce::ModifierKeys::ctrlModifier);

    p->addListener (&valueListener);
}
