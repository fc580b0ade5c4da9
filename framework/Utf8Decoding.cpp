#include "framework/Utf8Decoding.h"

namespace juce
{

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
}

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

} // namespace juce
