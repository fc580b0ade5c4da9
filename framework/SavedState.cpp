#include "framework/SavedState.h"

#include <charconv>
#include <cstring>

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
    bool skipPast (String::CharPointerType& p, const char* terminator)
    {
        const int at = p.indexOf (CharPointer_ASCII (terminator));
        if (at < 0)
            return false;
        p += at + (int) std::strlen (terminator);
        return true;
    }

    // Only the root element's attributes are ever used, and JUCE's parser can loop forever
    // on some malformed child elements, so the text is cut after the root's start tag and
    // the root closed there. Anything this does not recognise is passed on unchanged.
    String rootStartTagOnly (const String& text)
    {
        auto p = text.getCharPointer();
        for (;;)
        {
            p.incrementToEndOfWhitespace();
            if (*p != '<' || (p[1] != '?' && p[1] != '!'))
                break;

            const bool comment = p[1] == '!' && p[2] == '-' && p[3] == '-';
            if (! skipPast (p, p[1] == '?' ? "?>" : (comment ? "-->" : ">")))
                return text;
        }

        if (*p != '<')
            return text;

        juce_wchar quote = 0;
        for (auto q = p + 1; ! q.isEmpty(); ++q)
        {
            const auto c = *q;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                const bool selfClosing = q[-1] == '/';
                return String (text.getCharPointer(), q) + (selfClosing ? ">" : "/>");
            }
        }
        return text;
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

    if (! CharPointer_UTF8::isValidString (text, textBytes))
        return nullptr;

    return parseXML (rootStartTagOnly (String::fromUTF8 (text, textBytes)));
}

} // namespace juce
