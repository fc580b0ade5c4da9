#include "framework/SavedState.h"
#include "framework/Utf8Decoding.h"

#include <charconv>

namespace juce
{

String hostTextFromPath (const String& executablePath)
{
    const auto path = executablePath.replaceCharacter ('\\', '/');

    // Split the way a line reader with "/" as delimiter does: empty components
    // between separators count, nothing after a trailing separator does.
    StringArray components;
    components.addTokens (path, "/", {});
    if (! components.isEmpty() && components[components.size() - 1].isEmpty())
        components.remove (components.size() - 1);

    const int n = components.size();
    const int start = jmax (1, jmin (n / 2, n - 1));
    if (start >= n)
        return {};

    return components.joinIntoString ("/", start, n - start);
}

String formatNormalisedValue (double value)
{
    char text[64] = {};
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::fixed, 4);
    return String (text, (size_t) (result.ptr - text));
}

std::unique_ptr<XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    constexpr uint32 magic = 0x21324356;   // "VC2!"
    constexpr int headerBytes = 8;

    if (data == nullptr || sizeInBytes <= headerBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    const auto length = (int32) ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return nullptr;

    const int textBytes = jmin (length, sizeInBytes - headerBytes);
    const char* text = bytes + headerBytes;

    // Only the root element's attributes are ever used, and JUCE's parser can loop forever
    // on some malformed child elements, so it reads the root's start tag and stops there.
    return XmlDocument (decodeUtf8Leniently (text, textBytes)).getDocumentElement (true);
}

} // namespace juce
