#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The editor's zoom levels and the per-user file that remembers the one last chosen.
    The choice belongs to the user, not to a project: it stays out of the host's saved
    state, and every instance's editor opens at it. */
class ZoomPreference
{
public:
    /** Percent of the editor's own 464 x 562 pixels. */
    static constexpr std::array<int, 5> levels { 100, 125, 150, 175, 200 };
    static constexpr int defaultLevel = 100;

    /** The user's file, beside the standalone player's settings. */
    static juce::File userFile();

    explicit ZoomPreference (juce::File fileToUse = userFile());

    /** The stored level; defaultLevel when the file is missing or unreadable or holds
        anything but one of the levels. */
    int load() const;

    /** Stores a level (anything else is refused); false when the file cannot be written. */
    bool store (int percent) const;

    static bool isLevel (int percent) noexcept;

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
};
