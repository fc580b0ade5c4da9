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

    // What a screen reader announces: the name here, the value through textFromValueFunction.
    setTitle (p->name);
    setWantsKeyboardFocus (true);

    p->addListener (&valueListener);
}

std::optional<double> ParameterSlider::valueForKey (const juce::KeyPress& key) const
{
    const auto mods = key.getModifiers();

    // Ctrl, Alt and Cmd combinations stay the host's shortcuts; Tab moves the focus.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return std::nullopt;

    const double interval = getInterval();
    const double step = interval > 0.0 ? interval
                                       : (getMaximum() - getMinimum()) * (mods.isShiftDown() ? fineKeyStep : keyStep);
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)    return getValue() + step;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)   return getValue() - step;
    if (code == juce::KeyPress::homeKey)                                      return getMinimum();
    if (code == juce::KeyPress::endKey)                                       return getMaximum();
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return getDoubleClickReturnValue();

    return std::nullopt;
}

bool ParameterSlider::keyPressed (const juce::KeyPress& key)
{
    if (parameter == nullptr || ! isEnabled())
        return false;

    const auto wanted = valueForKey (key);
    if (! wanted.has_value())
        return false;

    setFocusRing (true);

    // Snapped and limited as the slider will, so that a key at an end sends no empty gesture.
    const double target = juce::NormalisableRange<double> (getMinimum(), getMaximum(), getInterval())
                              .snapToLegalValue (*wanted);
    if (target != getValue())
    {
        // The editor turns the drag notifications into the parameter's change gesture.
        const ScopedDragNotification gesture (*this);
        setValue (target, juce::sendNotificationSync);
    }

    return true;
}

void ParameterSlider::focusGained (FocusChangeType cause)
{
    setFocusRing (cause != focusChangedByMouseClick);
}

void ParameterSlider::focusLost (FocusChangeType)
{
    setFocusRing (false);
}

void ParameterSlider::setFocusRing (bool shown)
{
    if (focusRingShown != shown)
    {
        focusRingShown = shown;
        repaint();
    }
}
