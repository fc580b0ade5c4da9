// The LV2 build instantiated the way hosts other than JUCE's do it: the buffer-size option
// comes as an atom:Int or atom:Long of 4 or 8 bytes (one host sends an atom:Int of 8), and
// a length that is none is refused rather than believed.
#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/urid/urid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
    // An id is a URI's position in the list plus one: the first URI becomes 1, the second 2. That
    // leaves out 0, which LV2 reserves for no URID and which ends the options list below.
    struct UridMap
    {
        std::vector<std::string> uris;

        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& self = *static_cast<UridMap*> (handle);
            // A URI seen before gets its first id back, so the test and the plug-in agree on a
            // number whichever of them maps the URI first.
            for (size_t i = 0; i < self.uris.size(); ++i)
                if (self.uris[i] == uri)
                    return (LV2_URID) i + 1;
            self.uris.emplace_back (uri);
            return (LV2_URID) self.uris.size();
        }
    };

    const LV2_Descriptor* descriptor()
    {
        // Loaded on the first call and kept for the process, so the descriptor stays valid between
        // calls. A failed load is remembered too, as null.
        static void* const module = dlopen (VELMORA_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;
        const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (module, "lv2_descriptor"));
        return entry != nullptr ? entry (0) : nullptr;
    }
}

TEST (Lv2Options, TheBlockLengthIsReadAsEveryIntegerShapeHostsSend)
{
    const auto* plugin = descriptor();
    ASSERT_NE (plugin, nullptr) << dlerror();

    const struct { const char* shape; const char* type; uint32_t size; int64_t length; bool accepted; } options[] = {
        { "atom:Int of 4 bytes", LV2_ATOM__Int, 4, 4096, true },
        { "atom:Int of 8 bytes", LV2_ATOM__Int, 8, 1048576, true },
        { "atom:Long of 8 bytes", LV2_ATOM__Long, 8, 8192, true },
        { "atom:Long of 4 bytes", LV2_ATOM__Long, 4, 512, true },
        { "a length of 0", LV2_ATOM__Int, 4, 0, false },
        { "a negative length", LV2_ATOM__Long, 8, -1, false },
        { "a length beyond an int", LV2_ATOM__Long, 8, int64_t { 1 } << 40, false },
        { "a string", LV2_ATOM__String, 5, 0, false },
    };
    for (const auto& o : options)
    {
        UridMap uridMap;
        LV2_URID_Map map { &uridMap, &UridMap::map };
        unsigned char value[8] {};
        // The string case, with its size of 5, takes the 8-byte branch and shows the plug-in five
        // zero bytes typed as text.
        if (o.size == 4)
        {
            // Narrowing first makes the four copied bytes the whole number on either byte order.
            const auto narrow = (int32_t) o.length;
            std::memcpy (value, &narrow, 4);
        }
        else
            std::memcpy (value, &o.length, 8);

        // The option only points at value, so both must outlive the instantiate call.
        const LV2_Options_Option list[] = {
            { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&uridMap, LV2_BUF_SIZE__maxBlockLength), o.size, UridMap::map (&uridMap, o.type), value },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &map }, optionsFeature { LV2_OPTIONS__options, (void*) list },
                          bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* const features[] = { &mapFeature, &optionsFeature, &bounded, nullptr };

        const auto handle = plugin->instantiate (plugin, 48000.0, VELMORA_LV2_PATH, features);
        // EXPECT lets the remaining shapes run after a mismatch. The instance was not activated,
        // so cleanup alone ends it.
        EXPECT_EQ (handle != nullptr, o.accepted) << o.shape;
        if (handle != nullptr)
            plugin->cleanup (handle);
    }
}
