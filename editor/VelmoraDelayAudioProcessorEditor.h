#pragma once

#include "editor/ParameterSlider.h"
#include "editor/TavroxLookAndFeel.h"
#include "editor/ZoomPreference.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class VelmoraDelayAudioProcessor;

/** The plug-in's fixed-size window: sixteen knobs on three panels, one per parameter.
    Knob moves are written into the parameters at once; changes from elsewhere only flag
    the knobs, and a 33 ms timer copies flagged values into them on the message thread.
    A right click on the background offers zoom levels; the whole window is scaled by the
    level times the host's own scale, and the level is kept as the user's preference. */
class VelmoraDelayAudioProcessorEditor : public juce::AudioProcessorEditor,
                                         public juce::Slider::Listener,
                                         public juce::Button::Listener,
                                         public juce::Timer
{
public:
    /** Opens at the zoom level kept in the user's preference file. */
    explicit VelmoraDelayAudioProcessorEditor (VelmoraDelayAudioProcessor& processor);
    /** Opens at the level kept in the given file, which a zoom choice then rewrites. */
    VelmoraDelayAudioProcessorEditor (VelmoraDelayAudioProcessor& processor, juce::File zoomPreferenceFile);
    ~VelmoraDelayAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The host's scale for the window; the zoom level multiplies it. */
    void setScaleFactor (float newScale) override;

    /** The zoom level in percent, one of ZoomPreference::levels. */
    int getZoom() const noexcept { return zoomPercent; }
    /** Scales the window to a level and stores it as the user's preference; other values
        are ignored. */
    void setZoom (int percent);
    /** The menu of a right click: one item a level (its id the percent), the current ticked. */
    juce::PopupMenu createZoomMenu() const;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    void timerCallback() override;

    /** The caption painted above knob i (parameter table order). */
    juce::String captionText (int knobIndex) const;

    static constexpr int numKnobs = 16;

private:
    static constexpr int timeBKnob = 5;
    static constexpr const char* title = "Tavrox's Velmora Delay";

    std::array<ParameterSlider, numKnobs> knobs;
    VelmoraDelayAudioProcessor& delayProcessor;
    TavroxLookAndFeel editorLookAndFeel;
    bool needsFullRefresh = true;
    ZoomPreference zoomPreference;
    int zoomPercent = ZoomPreference::defaultLevel;
    float hostScale = 1.0f;

    void applyScale();

    // Layout, in pixels of the editor.
    static constexpr float textHeight = 16.5f;
    static constexpr float knobSize = 103.0f;
    static constexpr float extraSpacing = 0.0f;
    static constexpr float captionGap = 6.0f;
    static constexpr float rightBlockOffset = 2.0f;
    static constexpr float margin = 10.0f;
    static constexpr float topOffset = 60.0f;
    static constexpr float panelCornerSize = 6.0f;
    std::array<float, 4> columnX {};
    std::array<float, 4> rowY {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraDelayAudioProcessorEditor)
};
