// The LV2 binary driven the way LV2 hosts other than JUCE's drive it, through the plain
// LV2 interface: options in every integer shape hosts send, positions in the time
// extension's units, and the host asking for the parameters' values.
#include "lv2/atom/atom.h"
#include "lv2/atom/forge.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/patch/patch.h"
#include "lv2/time/time.h"
#include "lv2/urid/urid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <vector>

namespace
{
    struct UridMap
    {
        std::vector<std::string> uris;

        // Searches before adding, so a URI keeps one id for the life of the map. Ids start at 1
        // because 0 means no URID in LV2.
        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& self = *static_cast<UridMap*> (handle);
            for (size_t i = 0; i < self.uris.size(); ++i)
                if (self.uris[i] == uri)
                    return (LV2_URID) i + 1;
            self.uris.emplace_back (uri);
            return (LV2_URID) self.uris.size();
        }

        LV2_URID operator() (const char* uri) { return map (this, uri); }
    };

    const LV2_Descriptor* descriptor()
    {
        // The module is opened once and stays loaded, so every PlainHost, its destructor included,
        // gets the same descriptor back.
        static void* const module = dlopen (VELMORA_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;
        const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (module, "lv2_descriptor"));
        return entry != nullptr ? entry (0) : nullptr;
    }
}

TEST (Lv2PlainHost, ReadsTheBlockLengthInEveryIntegerShapeHostsSend)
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
        // A new map for every shape means no id carries over from the instance before.
        UridMap uridMap;
        LV2_URID_Map map { &uridMap, &UridMap::map };
        unsigned char value[8] {};
        // The declared size decides how many bytes count: 512 as an atom:Long of 4 goes in as an
        // int32_t, while 1048576 as an atom:Int of 8 fills the whole buffer.
        if (o.size == 4)
        {
            const auto narrow = (int32_t) o.length;
            std::memcpy (value, &narrow, 4);
        }
        else
            std::memcpy (value, &o.length, 8);

        const LV2_Options_Option list[] = {
            { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&uridMap, LV2_BUF_SIZE__maxBlockLength), o.size, UridMap::map (&uridMap, o.type), value },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &map }, optionsFeature { LV2_OPTIONS__options, (void*) list },
                          bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* const features[] = { &mapFeature, &optionsFeature, &bounded, nullptr };

        const auto handle = plugin->instantiate (plugin, 48000.0, VELMORA_LV2_PATH, features);
        // A refused length shows as a null handle, and only an accepted one leaves an instance to
        // clean up.
        EXPECT_EQ (handle != nullptr, o.accepted) << o.shape;
        if (handle != nullptr)
            plugin->cleanup (handle);
    }
}

namespace
{
    /** A stereo instance at 48 kHz in blocks of 512, its ports connected as JUCE's wrapper
        lays them out for a stereo effect: audio in, audio out, the event input and output,
        latency, free-wheeling and enabled. */
    class PlainHost
    {
    public:
        static constexpr int block = 512;

        // Leaves handle null when the module, the descriptor or the instance is not to be had, so
        // a test has to ask ready() before it calls run(). The ports are connected before
        // activate, since run() reads and writes through them.
        PlainHost()
        {
            const auto* plugin = descriptor();
            if (plugin == nullptr)
                return;
            // The forge looks up its atom types through map here, so the events it writes carry
            // the same ids that the plug-in gets from the map feature.
            lv2_atom_forge_init (&forge, &map);
            const int32_t length = block;
            const LV2_Options_Option options[] = {
                { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), 4, urids (LV2_ATOM__Int), &length },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            };
            const LV2_Feature mapFeature { LV2_URID__map, &map }, optionsFeature { LV2_OPTIONS__options, (void*) options },
                              bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature* const features[] = { &mapFeature, &optionsFeature, &bounded, nullptr };
            handle = plugin->instantiate (plugin, 48000.0, VELMORA_LV2_PATH, features);
            if (handle == nullptr)
                return;
            // The position in this array is the port number, so the order has to match the
            // plug-in's port layout. The pointers refer to members, which ties the instance to
            // this object's address: a PlainHost must not be copied or moved.
            void* const ports[] = { audio[0], audio[1], audio[2], audio[3], events, reply, &latency, &freeWheeling, &enabled };
            for (uint32_t port = 0; port < 9; ++port)
                plugin->connect_port (handle, port, ports[port]);
            plugin->activate (handle);
        }

        // A handle that is not null has also been activated, so deactivate is due before cleanup.
        ~PlainHost()
        {
            if (handle != nullptr)
            {
                descriptor()->deactivate (handle);
                descriptor()->cleanup (handle);
            }
        }

        bool ready() const { return handle != nullptr; }

        /** One block: `events` writes this block's input events with the forge; the left
            input is `left`, the right silent. Returns the left and right outputs. */
        std::vector<float> run (const std::function<void (LV2_Atom_Forge&)>& write, const std::vector<float>& left = {})
        {
            // Starts again at the front of the buffer, so the events of the block before are
            // overwritten and not sent twice.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (events), sizeof events);
            LV2_Atom_Forge_Frame sequence;
            // Unit 0 counts event times in frames. With nothing written, the head alone makes a
            // valid empty sequence.
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            if (write)
                write (forge);
            lv2_atom_forge_pop (&forge, &sequence);

            std::memset (reply, 0, sizeof reply);
            // An LV2 host states the room in an output sequence through its size before the block.
            // The buffer is 2048 sequences of 16 bytes, 32768 in all, less the 8 of the atom
            // header: 32760. If the plug-in writes nothing, the zeroed events have type 0, which
            // matches no mapped id, and valuesSent() counts none.
            reply[0].atom.size = (uint32_t) (sizeof reply - sizeof (LV2_Atom));
            for (int i = 0; i < block; ++i)
            {
                // A short `left` is filled up with silence, and samples past the block are
                // ignored.
                audio[0][i] = i < (int) left.size() ? left[(size_t) i] : 0.0f;
                audio[1][i] = 0.0f;
            }
            descriptor()->run (handle, block);
            // The channels follow one another in the result: left at 0 to 511, right from 512 on.
            std::vector<float> out (audio[2], audio[2] + block);
            out.insert (out.end(), audio[3], audio[3] + block);
            return out;
        }

        /** How many patch:Set messages the last block sent to the host. */
        int valuesSent()
        {
            int sets = 0;
            // Reads what run() left in reply, so the count covers one block. atom:Blank is the
            // older type for the same object layout, and the object type then tells a patch:Set
            // from other messages.
            LV2_ATOM_SEQUENCE_FOREACH (reply, event)
                if ((event->body.type == urids (LV2_ATOM__Object) || event->body.type == urids (LV2_ATOM__Blank))
                    && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == urids (LV2_PATCH__Set))
                    ++sets;
            return sets;
        }

        // Public so that a test can map the URIs of its own events to the ids the plug-in knows.
        UridMap urids;
        LV2_URID_Map map { &urids, &UridMap::map };

    private:
        LV2_Handle handle = nullptr;
        LV2_Atom_Forge forge {};
        float audio[4][block] {};
        // Used as raw room for atoms, 512 times 16 or 8192 bytes, and aligned to the 8 bytes that
        // atoms are padded to.
        alignas (8) LV2_Atom_Sequence events[512] {};
        alignas (8) LV2_Atom_Sequence reply[2048] {};
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    };
}

// LV2 counts tempo in beats of the beat unit: 90 eighths a minute in 6/8 is the 45 quarter
// notes a minute that VST3 hosts give for it. A bar, in the delays' law, is its numerator in
// quarter notes: 384000 frames here, its four sixteenths 96000. The first position holds
// when no other follows.
TEST (Lv2PlainHost, TakesATempoInBeatsOfItsBeatUnitAndKeepsIt)
{
    // For the second row a quarter is 24000 frames at 48 kHz, a bar of four is 96000, and its four
    // sixteenths are 24000.
    const struct { const char* metre; float bpm; int32_t beatUnit; float beatsPerBar; int echo; } positions[] = {
        { "90 eighths a minute in 6/8", 90.0f, 8, 6.0f, 96000 },
        { "120 quarters a minute in 4/4", 120.0f, 4, 4.0f, 24000 },
    };
    for (const auto& p : positions)
    {
        // A new instance for every position, so a tempo kept from the row before cannot pass for
        // this one.
        PlainHost host;
        ASSERT_TRUE (host.ready());
        auto& urid = host.urids;
        // Only this block carries a position. The blocks below send none, so the echo comes out on
        // time only if the plug-in holds on to the tempo.
        host.run ([&] (LV2_Atom_Forge& forge)
        {
            // A sequence event is its time stamp followed by its body, so this has to come before
            // the object.
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, urid (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, urid (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, p.bpm);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, p.beatUnit);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (&forge, p.beatsPerBar);
            lv2_atom_forge_pop (&forge, &object);
        });

        // A click on the left: its first echo comes out on the right, after Delay A.
        int echo = -1;
        // 260 blocks are 133120 frames, enough for the longer echo at 96000 and an end to the
        // search if none comes.
        for (int block = 0; block < 260 && echo < 0; ++block)
        {
            // The click is the first frame of block 1, after one silent block.
            const auto out = host.run ({}, block == 1 ? std::vector<float> { 0.5f } : std::vector<float> {});
            // Only the right half of the output is searched, and only after the click's own block.
            // Counting from block 1 gives the delay itself: an echo at frame 256 of block 188 is
            // 187 * 512 + 256 = 96000.
            for (int i = 0; i < PlainHost::block && echo < 0; ++i)
                if (block > 1 && std::abs (out[(size_t) (PlainHost::block + i)]) > 1.0e-3f)
                    echo = (block - 1) * PlainHost::block + i;
        }
        // Still -1 if no echo was heard, which matches neither row.
        EXPECT_EQ (echo, p.echo) << p.metre;
    }
}

TEST (Lv2PlainHost, AnswersTheHostsRequestForTheValues)
{
    PlainHost host;
    ASSERT_TRUE (host.ready());
    // Without a request the plug-in has to stay silent, even in its first block.
    host.run ({});
    EXPECT_EQ (host.valuesSent(), 0);

    auto& urid = host.urids;
    host.run ([&] (LV2_Atom_Forge& forge)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        // The patch:Get has no properties, so it names no single parameter and asks for all the
        // values.
        lv2_atom_forge_object (&forge, &object, 0, urid (LV2_PATCH__Get));
        lv2_atom_forge_pop (&forge, &object);
    });
    EXPECT_EQ (host.valuesSent(), 16);
    // One request is answered once: the next block must not repeat the values.
    host.run ({});
    EXPECT_EQ (host.valuesSent(), 0);
}
