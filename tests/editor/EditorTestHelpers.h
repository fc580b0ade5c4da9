#pragma once

#include "../TestHelpers.h"
#include "editor/VelmoraDelayAudioProcessorEditor.h"

#include <memory>
#include <string>
#include <vector>

using Editor = VelmoraDelayAudioProcessorEditor;

/** The knob bound to a parameter, as the editor's timer finds it. */
inline ParameterSlider& knobOf (AudioParameterFloatTavrox& p)
{
    if (p.attachedSlider == nullptr)
    {
        ADD_FAILURE() << "no knob for " << p.paramID;
        static ParameterSlider unbound;
        return unbound;
    }
    return *p.attachedSlider;
}

/** Writes a value the way a host's automation does: the value, then the listeners. */
inline void hostWrites (AudioParameterFloatTavrox& p, float value)
{
    host (p).setValue (value);
    p.sendValueChangedMessageToListeners (value);
}

/** Where no zoom preference is kept, so that an editor opens at 100 % whatever the user
    running the tests chose. */
inline juce::File noZoomPreference()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-no-zoom").getChildFile ("none.settings");
}

/** A processor with its editor open; tick() is one period of the editor's timer. */
struct EditorFixture : ::testing::Test
{
    VelmoraDelayAudioProcessor processor;
    std::unique_ptr<Editor> editor = std::make_unique<Editor> (processor, noZoomPreference());

    void tick() { editor->timerCallback(); }

    ParameterSlider& knob (const juce::String& id) { return knobOf (parameterById (processor, id)); }
};

/** An editor whose knobs are put at values by the host, as automation would. */
struct KnobFixture : EditorFixture
{
    /** Puts the parameter at a value and lets the knob follow, as after host automation. */
    ParameterSlider& knobAt (const juce::String& id, float value)
    {
        hostWrites (parameterById (processor, id), value);
        tick();
        return knob (id);
    }

    float parameterValue (const juce::String& id) { return host (parameterById (processor, id)).getValue(); }
};

/** What the host sees through its AudioProcessorListener: "begin i", "value i", "end i". */
struct HostRecorder : juce::AudioProcessorListener
{
    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ("value " + std::to_string (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + std::to_string (index));
    }
};

/** Empty when every event names the parameter, every value lies inside one begin/end
    pair and pairs do not nest. */
inline std::string bracketingFault (const std::vector<std::string>& events, int index)
{
    const auto suffix = " " + std::to_string (index);
    bool open = false;
    for (const auto& e : events)
    {
        const bool begin = e.rfind ("begin", 0) == 0, end = e.rfind ("end", 0) == 0;
        const bool named = e.size() > suffix.size() && e.compare (e.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (! named || (begin && open) || (end && ! open) || (! begin && ! end && ! open))
            return "unexpected \"" + e + "\"";
        open = begin || (open && ! end);
    }
    return open ? "gesture left open" : "";
}

inline std::string joined (const std::vector<std::string>& events)
{
    std::string s;
    for (const auto& e : events)
        s += e + "; ";
    return s;
}

/** Synthetic mouse input on one component, with the current modifier keys set as the
    windowing system would set them for a real event. */
class SyntheticMouse
{
public:
    explicit SyntheticMouse (juce::Component& c) : target (c) {}
    ~SyntheticMouse() { juce::ModifierKeys::currentModifiers = {}; }

    void down (juce::ModifierKeys keys = {}, int clicks = 1)
    {
        held = keys;
        target.mouseDown (event (start, clicks, false));
    }

    void dragUp (float pixels, juce::ModifierKeys keys)
    {
        held = keys;
        target.mouseDrag (event (start.translated (0.0f, -pixels), 1, true));
    }

    void up()
    {
        target.mouseUp (event (start, 1, false));
        held = {};
        juce::ModifierKeys::currentModifiers = {};
    }

    void click (juce::ModifierKeys keys = {}) { down (keys); up(); }

    void doubleClick()
    {
        click();
        down ({}, 2);
        up();
        target.mouseDoubleClick (event (start, 2, false));
        juce::ModifierKeys::currentModifiers = {};
    }

private:
    juce::MouseEvent event (juce::Point<float> at, int clicks, bool dragged)
    {
        const auto mods = held.withFlags (juce::ModifierKeys::leftButtonModifier);
        juce::ModifierKeys::currentModifiers = mods;
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, now, start, now, clicks, dragged };
    }

    juce::Component& target;
    juce::Point<float> start { 51.0f, 47.0f };
    juce::ModifierKeys held;
};
