#include "framework/SavedState.h"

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

namespace
{
    // Length of the well-formed UTF-8 sequence at text[0], or 0 when it is not one
    // (overlong forms, surrogates and code points above U+10FFFF are not).
    int wellFormedSequenceLength (const uint8* text, int available) noexcept
    {
        const uint8 lead = text[0];
        if (lead < 0x80)
            return 1;

        const int extra = lead >= 0xc2 && lead <= 0xdf ? 1
                        : lead >= 0xe0 && lead <= 0xef ? 2
                        : lead >= 0xf0 && lead <= 0xf4 ? 3
                        : 0;
        if (extra == 0 || extra >= available)
            return 0;

        // Only the first continuation byte's range depends on the lead byte.
        const uint8 low  = lead == 0xe0 ? 0xa0 : (lead == 0xf0 ? 0x90 : 0x80);
        const uint8 high = lead == 0xed ? 0x9f : (lead == 0xf4 ? 0x8f : 0xbf);
        if (text[1] < low || text[1] > high)
            return 0;

        for (int i = 2; i <= extra; ++i)
            if ((text[i] & 0xc0) != 0x80)
                return 0;
        return extra + 1;
    }

    // Decodes UTF-8 up to the first zero byte; each byte that does not start a well-formed
    // sequence becomes U+FFFD, so text from a writer with another encoding still loads and
    // nothing later walks past the end of a truncated sequence.
    String decodeUtf8Leniently (const char* bytes, int size)
    {
        const auto* text = reinterpret_cast<const uint8*> (bytes);
        MemoryOutputStream out ((size_t) size + 1);
        for (int i = 0; i < size && text[i] != 0;)
        {
            if (const int length = wellFormedSequenceLength (text + i, size - i); length > 0)
            {
                out.write (text + i, (size_t) length);
                i += length;
            }
            else
            {
                out.write ("\xef\xbf\xbd", 3);
                ++i;
            }
        }
        return String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize());
    }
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
