// Programs and saved state of AudioProcessorTavrox. A program load builds a complete
// saved state from the program's attributes, so both loads share one path.
#include "framework/AudioProcessorTavrox.h"
#include "framework/DecimalReader.h"
#include "framework/SavedState.h"
#include "platform/HostEnvironment.h"
#include "platform/ThreadPriority.h"
#include "PluginIdentity.h"

namespace juce
{

namespace
{
    const char* const stateElementName = "settings";

    String identifierOf (AudioProcessorParameter* parameter)
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            return withId->paramID;
        return {};
    }

    float clampedStateValue (double value) noexcept
    {
        if (std::isnan (value))
            return 0.0f;
        return (float) jlimit (0.0, 1.0, value);
    }

    String truncatedSampleRate (double rate)
    {
        const bool representable = std::isfinite (rate) && std::abs (rate) < 2147483648.0;
        return String (representable ? (int32) rate : 0);
    }
}

//==============================================================================
void AudioProcessorTavrox::addProgram (const char* name, const char* attributeText)
{
    programs.emplace_back (String::fromUTF8 (name), String::fromUTF8 (attributeText));
}

void AudioProcessorTavrox::ensureDefaultProgram()
{
    if (programs.empty())
        addProgram ("Default", "");
}

int AudioProcessorTavrox::getNumPrograms()
{
    ensureDefaultProgram();
    return jmax (1, (int) programs.size());
}

int AudioProcessorTavrox::getCurrentProgram()
{
    const int deferred = deferredPrograms.pendingIndex();
    return deferred >= 0 ? deferred : currentProgram;
}

const String AudioProcessorTavrox::getProgramName (int index)
{
    ensureDefaultProgram();
    if (! isPositiveAndBelow (index, (int) programs.size()))
        return {};
    return programs[(size_t) index].first;
}

void AudioProcessorTavrox::changeProgramName (int, const String&)
{
    ensureDefaultProgram();   // factory program names are fixed
}

void AudioProcessorTavrox::setCurrentProgram (int index)
{
    if (! isPositiveAndBelow (index, getNumPrograms()))
        return;

    // A load allocates: one asked for on a real-time thread waits for the message thread.
    if (platform::runsInRealTime())
    {
        deferredPrograms.defer (index);
        return;
    }

    editorRefreshPending = true;
    currentProgram = index;

    // A host restores a saved state and then selects the program it remembers: the
    // restored values win until the audio side has taken them over.
    if (stateLoadPending || getNumPrograms() <= 1 || index == lastLoadedProgram)
        return;

    lastLoadedProgram = index;
    loadProgram (index);
}

void AudioProcessorTavrox::loadProgram (int index)
{
    const auto text = String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings ")
                    + programs[(size_t) index].second + " />";

    if (auto xml = parseXML (text))
    {
        copyXmlToBinary (*xml, programStateBlock);
        setStateInformation (programStateBlock.getData(), (int) programStateBlock.getSize());
        stateLoadPending = false;   // a program is the user's choice, not a restore to protect
    }
}

AudioProcessorTavrox::DeferredProgramLoader::DeferredProgramLoader (AudioProcessorTavrox& owner)
    : processor (owner)
{
    if (MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (50);
}

AudioProcessorTavrox::DeferredProgramLoader::~DeferredProgramLoader()
{
    stopTimer();
}

void AudioProcessorTavrox::DeferredProgramLoader::timerCallback()
{
    const int index = pending.exchange (-1, std::memory_order_relaxed);
    if (index >= 0)
        processor.setCurrentProgram (index);
}

//==============================================================================
void AudioProcessorTavrox::setStateAttribute (const String& name, const String& value)
{
    stateAttributes[name] = value;
}

void AudioProcessorTavrox::getStateInformation (MemoryBlock& destData)
{
    XmlElement xml (stateElementName);

    setStateAttribute ("plugin", identity::pluginName);
    setStateAttribute ("pluginversion", String (identity::buildNumber));
    setStateAttribute ("date_modified", String::fromUTF8 (platform::utcTimestamp().c_str()));
    setStateAttribute ("daw", hostTextFromPath (String::fromUTF8 (platform::hostExecutablePath().c_str())));
    setStateAttribute ("samplerate", truncatedSampleRate (getSampleRate()));
    setStateAttribute ("username", String::fromUTF8 (platform::loginName().c_str()));

    for (auto* parameter : getParameters())
    {
        const auto id = identifierOf (parameter);
        if (id.isEmpty())
            continue;

        xml.setAttribute (id, formatNormalisedValue ((double) parameter->getValue()));
        stateAttributes.erase (id);
    }

    for (const auto& [name, value] : stateAttributes)
        xml.setAttribute (name, value);

    copyXmlToBinary (xml, destData);
}

void AudioProcessorTavrox::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateBlock (data, sizeInBytes);

    if (xml != nullptr && xml->getTagName() == stateElementName)
    {
        for (auto* parameter : getParameters())
        {
            const auto id = identifierOf (parameter);
            if (id.isEmpty())
                continue;

            double value = (double) parameter->getValue();
            if (xml->hasAttribute (id))
                value = readDecimal (xml->getStringAttribute (id));

            parameter->setValue (clampedStateValue (value));
        }

        stateAttributes.clear();
        for (int i = 0; i < xml->getNumAttributes(); ++i)
        {
            const auto& name = xml->getAttributeName (i);
            const auto& value = xml->getAttributeValue (i);
            if (name.isNotEmpty() && value.isNotEmpty())
                setStateAttribute (name, value);
        }

        stateLoadPending = true;
        parametersChanged = true;
        editorRefreshPending = true;
        tellHostValuesChanged();
        return;
    }

    parametersChanged = true;
    editorRefreshPending = true;
}

// The values were set without notifying anyone, so that nothing is recorded as
// automation. JUCE's wrappers answer this detail by re-reading every parameter:
// a VST2 host is asked to refresh its display, a VST3 edit controller takes the
// values over and tells the host that they changed.
void AudioProcessorTavrox::tellHostValuesChanged()
{
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
}

} // namespace juce
