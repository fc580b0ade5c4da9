#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** The trailing components of the host's executable path, joined with "/":
    C:\Program Files\Host\host.exe gives Host/host.exe. */
String hostTextFromPath (const String& executablePath);

/** A normalised value as "%.4f" with a point, whatever the process's locale. */
String formatNormalisedValue (double value);

/** Unwraps the binary container around a saved XML text and parses it.
    Bytes that are not UTF-8 are read as U+FFFD; returns null for anything that is not a
    well-formed container of XML. */
std::unique_ptr<XmlElement> parseStateBlock (const void* data, int sizeInBytes);

} // namespace juce
