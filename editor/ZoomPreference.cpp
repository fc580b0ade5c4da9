#include "editor/ZoomPreference.h"
#include "PluginIdentity.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

namespace
{
    constexpr const char* zoomKey = "editorZoom";

    juce::PropertiesFile::Options fileOptions()
    {
        // The player's folder and name, with a file of its own: the player holds its file for
        // the whole session and rewrites it whole, which would undo a zoom chosen meanwhile.
        juce::PropertiesFile::Options options;
        options.applicationName = identity::pluginName;
        options.filenameSuffix = "editor.settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;   // written when a level is chosen, not on a timer
        return options;
    }
}

juce::File ZoomPreference::userFile()
{
    return fileOptions().getDefaultFile();
}

ZoomPreference::ZoomPreference (juce::File fileToUse) : file (std::move (fileToUse)) {}

bool ZoomPreference::isLevel (int percent) noexcept
{
    return std::find (levels.begin(), levels.end(), percent) != levels.end();
}

int ZoomPreference::load() const
{
    if (! file.existsAsFile())
        return defaultLevel;

    const juce::PropertiesFile properties (file, fileOptions());
    const auto text = properties.getValue (zoomKey).trim();

    // Whole numbers only: "150abc" or "150.0" is no level a menu wrote.
    for (const int level : levels)
        if (text == juce::String (level))
            return level;

    return defaultLevel;
}

bool ZoomPreference::store (int percent) const
{
    if (! isLevel (percent) || file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::PropertiesFile properties (file, fileOptions());
    properties.setValue (zoomKey, percent);
    return properties.save();
}
