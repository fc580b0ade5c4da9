#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** Decodes UTF-8 up to the first zero byte; each byte that does not start a well-formed
    sequence (overlong forms, surrogates and truncated sequences included) becomes U+FFFD.
    Text from a writer with another encoding stays readable, and nothing that later walks
    the string can run past the end of a broken sequence. */
String decodeUtf8Leniently (const char* bytes, int size);

} // namespace juce
