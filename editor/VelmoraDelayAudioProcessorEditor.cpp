#include "editor/VelmoraDelayAudioProcessorEditor.h"
#include "delay/VelmoraDelayAudioProcessor.h"
#include "PluginIdentity.h"

#include <cmath>
#include <cstdio>
#include <utility>

using juce::AudioParameterFloatTavrox;
using juce::Colour;

namespace
{
    // Grid cell (column, row) of each knob, in parameter table order: the delay controls
    // fill the left block, the feedback-path colouring the right one.
    constexpr std::array<std::pair<int, int>, VelmoraDelayAudioProcessorEditor::numKnobs> gridCells {{
        { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 },   // input, stereo, mix, feedback
        { 0, 2 }, { 1, 2 }, { 0, 3 }, { 1, 3 },   // time_a, time_b, mode, units
        { 2, 0 }, { 3, 0 }, { 2, 1 }, { 3, 1 },   // hp_freq, lp_freq, eq_boost, eq_freq
        { 2, 2 }, { 3, 2 }, { 2, 3 }, { 3, 3 },   // lfo_amnt, lfo_sped, chorus, comp
    }};

    // An index in the shared parameter order; if that order changes without it, the coloured arc
    // lands on another knob.
    constexpr int feedbackKnob = 3;

    // The callbacks receive a plain Slider, so the cast tells whether it is a parameter knob. Null
    // or another kind of slider gives nullptr, which callers must test.
    AudioParameterFloatTavrox* parameterOf (juce::Slider* slider)
    {
        if (auto* knob = dynamic_cast<ParameterSlider*> (slider))
            return knob->getParameter();
        return nullptr;
    }
}

VelmoraDelayAudioProcessorEditor::VelmoraDelayAudioProcessorEditor (VelmoraDelayAudioProcessor& p)
    : VelmoraDelayAudioProcessorEditor (p, ZoomPreference::userFile())
{
}

VelmoraDelayAudioProcessorEditor::VelmoraDelayAudioProcessorEditor (VelmoraDelayAudioProcessor& p, juce::File zoomPreferenceFile)
    : AudioProcessorEditor (p), delayProcessor (p), zoomPreference (std::move (zoomPreferenceFile))
{
    columnX = { 10.0f,
                extraSpacing + 113.0f + margin,
                rightBlockOffset + extraSpacing + margin + 226.0f,
                rightBlockOffset + extraSpacing + margin + 339.0f };
    rowY = { captionGap + topOffset,
             captionGap + 119.0f + topOffset,
             2.0f * margin + topOffset + captionGap + 238.0f,
             2.0f * margin + topOffset + captionGap + 357.0f };

    const std::array<AudioParameterFloatTavrox*, numKnobs> parameters {
        p.input, p.stereo, p.mix, p.feedback, p.timeA, p.timeB, p.mode, p.units,
        p.hpFreq, p.lpFreq, p.eqBoost, p.eqFreq, p.lfoAmount, p.lfoSpeed, p.chorus, p.comp
    };

    for (int i = 0; i < numKnobs; ++i)
    {
        const auto [column, row] = gridCells[(size_t) i];
        knobs[(size_t) i].setBounds ((int) columnX[(size_t) column], (int) rowY[(size_t) row], (int) knobSize, (int) knobSize);
        knobs[(size_t) i].bindParameter (parameters[(size_t) i]);
    }

    for (auto& knob : knobs)
    {
        knob.addListener (this);
        addAndMakeVisible (knob);
    }

    // Tab follows the parameter table (the delay controls first), not the grid's rows, and
    // goes round the knobs only. The window takes the keys itself when its background is
    // clicked or the host gives it the focus, so that no knob moves unasked.
    for (int i = 0; i < numKnobs; ++i)
        knobs[(size_t) i].setExplicitFocusOrder (i + 1);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (true);
    setTitle (title);

    // Green up to two thirds of the sweep, yellow up to 100 % feedback, orange-red beyond.
    editorLookAndFeel.addColourStops (knobs[feedbackKnob], { { 0.66667f, Colour (0xff60b030) },
                                                             { 0.90909f, Colour (0xffffd820) },
                                                             { 1.0f, Colour (0xffff4000) } });
    setLookAndFeel (&editorLookAndFeel);

    setSize ((int) (columnX[3] + 113.0f + extraSpacing), (int) (rowY[3] + 119.0f));
    zoomPercent = zoomPreference.load();
    applyScale();
    startTimer (33);
}

VelmoraDelayAudioProcessorEditor::~VelmoraDelayAudioProcessorEditor()
{
    // No tick may arrive during teardown. The look-and-feel is detached by hand because it is
    // declared after the knobs and so is destroyed before them.
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::String VelmoraDelayAudioProcessorEditor::captionText (int knobIndex) const
{
    if (! juce::isPositiveAndBelow (knobIndex, numKnobs))
        return {};

    // In "Link A-B" mode tap B follows tap A, so its knob is hidden.
    if (knobIndex == timeBKnob && delayProcessor.mode->getChoiceIndex() == 0)
        return "---";

    return knobs[(size_t) knobIndex].getParameter()->name;
}

void VelmoraDelayAudioProcessorEditor::paint (juce::Graphics& g)
{
    const Colour background (0xff403c38);
    g.fillAll (background);
    g.setFont (textHeight);

    const float panelHeight = knobSize + captionGap + 1.5f * textHeight;
    const float panelWidth = knobSize + extraSpacing;
    const float panelTop = rowY[0] - captionGap - textHeight;
    const float leftWidth = columnX[1] - columnX[0] + panelWidth;
    const float blockHeight = rowY[1] - rowY[0] + panelHeight;

    g.setColour (Colour (0xff32302c));
    g.fillRoundedRectangle (columnX[0], panelTop, leftWidth, blockHeight, panelCornerSize);
    g.fillRoundedRectangle (columnX[0], rowY[2] - captionGap - textHeight, leftWidth, blockHeight, panelCornerSize);
    g.fillRoundedRectangle (columnX[2], panelTop, columnX[3] - columnX[2] + panelWidth,
                            rowY[3] - rowY[0] + panelHeight, panelCornerSize);

    // An arrow cut into the right panel, pointing from the LFO into the EQ.
    const float arrowX = columnX[2] + panelWidth;
    const float arrowY = rowY[1] + panelHeight;
    g.setColour (background);
    g.drawLine (arrowX - 10.0f, arrowY - 15.0f, arrowX + 20.0f, arrowY - 45.0f, 5.0f);
    juce::Path head;
    head.addTriangle (arrowX + 25.0f, arrowY - 50.0f, arrowX + 5.0f, arrowY - 50.0f, arrowX + 25.0f, arrowY - 30.0f);
    g.fillPath (head);

    g.setColour (Colour (0xffffffff));
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto [column, row] = gridCells[(size_t) i];
        g.drawFittedText (captionText (i), (int) columnX[(size_t) column], (int) (rowY[(size_t) row] - textHeight / 2.0f),
                          (int) knobSize, (int) textHeight, juce::Justification::centred, 1, 0.0f);
    }

    const int width = getWidth();
    g.setColour (Colour (0xff000000));
    g.fillRect (0, 0, width, (int) textHeight + 11);

    char version[64];
    std::snprintf (version, sizeof (version), "version %d.%d - ", identity::versionMajor, identity::buildNumber);
    g.setFont (12.5f);
    g.drawFittedText (juce::String (version) + identity::website, 7, 27, width - 7, (int) textHeight,
                      juce::Justification::centred, 1);

    g.setColour (Colour (0xffd0d0d0));
    g.setFont (textHeight);
    g.drawFittedText (title, 7, 6, width - 7, (int) textHeight, juce::Justification::centred, 1);
}

void VelmoraDelayAudioProcessorEditor::resized() {}

//==============================================================================
// The window keeps its 464 x 562 pixels and is drawn through one scale, so that every path
// and text is drawn at the size it is shown; the wrappers size their windows to the scaled
// bounds. JUCE keeps the host's scale as the editor's transform, so the zoom goes in there.
void VelmoraDelayAudioProcessorEditor::applyScale()
{
    AudioProcessorEditor::setScaleFactor (hostScale * (float) zoomPercent / 100.0f);
}

void VelmoraDelayAudioProcessorEditor::setScaleFactor (float newScale)
{
    if (! (newScale > 0.0f && std::isfinite (newScale)))
        return;

    hostScale = newScale;
    applyScale();
}

void VelmoraDelayAudioProcessorEditor::setZoom (int percent)
{
    if (! ZoomPreference::isLevel (percent))
        return;

    zoomPercent = percent;
    applyScale();
    zoomPreference.store (percent);   // a file that cannot be written only loses the memory
}

juce::PopupMenu VelmoraDelayAudioProcessorEditor::createZoomMenu() const
{
    juce::PopupMenu menu;
    for (const int level : ZoomPreference::levels)
        menu.addItem (level, "Zoom " + juce::String (level) + " %", true, level == zoomPercent);
    return menu;
}

bool VelmoraDelayAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // From the window itself Tab enters the knobs at either end; keys a focused knob leaves
    // come here too, and go on to the host.
    if (! key.isKeyCode (juce::KeyPress::tabKey) || ! hasKeyboardFocus (false))
        return false;

    const auto inOrder = createKeyboardFocusTraverser()->getAllComponents (this);
    if (inOrder.empty())
        return false;

    (key.getModifiers().isShiftDown() ? inOrder.back() : inOrder.front())->grabKeyboardFocus();
    return true;
}

void VelmoraDelayAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    createZoomMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                    [editor = juce::Component::SafePointer<VelmoraDelayAudioProcessorEditor> (this)] (int chosen)
                                    {
                                        if (editor != nullptr)
                                            editor->setZoom (chosen);   // 0 when dismissed
                                    });
}

//==============================================================================
void VelmoraDelayAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = parameterOf (slider);
    if (parameter == nullptr)
        return;

    // The slider holds the normalised value, the same scale timerCallback() writes into it, so
    // nothing is converted here.
    parameter->setValueNotifyingHost ((float) slider->getValue());
    delayProcessor.parametersChanged = true;
}

// Hosts record automation in touch and latch modes only inside a gesture; the slider
// brackets drags, double-click and Ctrl-click resets and wheel steps with these two calls.
void VelmoraDelayAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = parameterOf (slider))
        parameter->beginChangeGesture();
}

void VelmoraDelayAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = parameterOf (slider))
        parameter->endChangeGesture();
}

void VelmoraDelayAudioProcessorEditor::buttonClicked (juce::Button*) {}
void VelmoraDelayAudioProcessorEditor::buttonStateChanged (juce::Button*) {}

//==============================================================================
void VelmoraDelayAudioProcessorEditor::timerCallback()
{
    if (delayProcessor.editorRefreshPending)
    {
        // Lowered before the values are read, so a load arriving during this pass raises it again
        // and gets another pass on the next tick.
        delayProcessor.editorRefreshPending = false;
        needsFullRefresh = true;
    }

    for (auto* entry : delayProcessor.getParameters())
    {
        auto* parameter = dynamic_cast<AudioParameterFloatTavrox*> (entry);
        if (parameter == nullptr || parameter->attachedSlider == nullptr)
            continue;

        auto& knob = *parameter->attachedSlider;
        if (knob.valueListener.changed || needsFullRefresh)
        {
            // With a notification, sliderValueChanged() would send the host its own change back as
            // if the user had made it.
            knob.setValue ((double) entry->getValue(), juce::dontSendNotification);
            knob.valueListener.changed = false;

            // A choice can change captions and visibility: refresh the rest of the window too.
            if (parameter->unitKind == AudioParameterFloatTavrox::choice)
                needsFullRefresh = true;
        }
    }

    // Captions are painted by the window, not by the knobs, so a new mode needs a full repaint.
    // Choice index 0 hides time_b, in line with the dashes from captionText().
    if (needsFullRefresh)
    {
        needsFullRefresh = false;
        knobs[timeBKnob].setVisible (delayProcessor.mode->getChoiceIndex() != 0);
        repaint();
    }
}
