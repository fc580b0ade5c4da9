// A VST3 host of our own: loads the module, reads the factory and every class, runs the
// processor and the controller as a host would, saves and restores the state and opens
// the editor; with --golden, renders the golden cases through fresh instances instead.
// Runs natively against the Linux module and under Wine against the Windows one.

#include "HostSupport.h"
#include "../GoldenRender.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace Steinberg;

namespace host
{
    // Interface of the SDK's iplugincompatibility.h, newer than JUCE's copy of the SDK.
    // Outside the anonymous namespace: its implementation lives in the plug-in, and the
    // compiler must not conclude from this file that nothing implements it.
    class IPluginCompatibility : public FUnknown
    {
    public:
        // Calls go by position in the virtual table, so this must remain the first method after
        // the three of FUnknown to match the class compiled into the module.
        virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;
    };
    // INLINE_UID arranges the four words in the platform's byte order, as the plug-in's own
    // identifiers are, so that the two can be compared byte by byte.
    const TUID pluginCompatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
}

namespace
{
    // Compares the 16 raw bytes; both pointers must refer to at least that many.
    bool sameId (const void* a, const void* b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

    // Made for comparing names that are plain ASCII: any other UTF-16 unit turns into a question
    // mark, so an unexpected character shows up as a mismatch. The text must end with a zero.
    std::string utf8 (const char16* text)
    {
        std::string result;
        for (; *text != 0; ++text)
            result += *text < 0x80 ? (char) *text : '?';
        return result;
    }

    // The class table as hosts on Windows see it (COM byte order): the first eight bytes
    // per class, then the ASCII bytes of the manufacturer code and the plug-in code.
    struct ExpectedClass { const char* category; const char* subCategories; unsigned char firstBytes[8]; };
    // The order is relied on elsewhere: index 0 is the processor, 1 the controller and 2 the
    // compatibility class, and main() expects the factory to list them in the same order.
    const ExpectedClass expectedClasses[] = {
        { "Audio Module Class",         "Fx", { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA } },
        { "Component Controller Class", "Fx", { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB } },
        { "Plugin Compatibility Class", "",   { 0x01, 0xEF, 0xCD, 0xAB, 0xDE, 0xC0, 0x0D, 0xF0 } },
    };

    /** The class ID in this platform's byte order: outside Windows the SDK stores the
        first two 32-bit words big-endian instead of in COM order. */
    void expectedClassId (const ExpectedClass& c, TUID id)
    {
        // Built in the Windows order first, then rearranged where needed. The first eight bytes of
        // the processor, 01 EF CD AB 82 91 EB FA, become AB CD EF 01 91 82 FA EB outside Windows;
        // the ASCII half stays as it is.
        unsigned char bytes[16];
        std::memcpy (bytes, c.firstBytes, 8);
        // Copies exactly eight characters, leaving out the terminating zero, for which the 16
        // bytes have no room.
        std::memcpy (bytes + 8, "TvrxVl4d", 8);
       #if ! COM_COMPATIBLE
        // A separate array, because reversing in place would overwrite bytes that are still to be
        // read.
        const unsigned char com[8] = { bytes[3], bytes[2], bytes[1], bytes[0], bytes[5], bytes[4], bytes[7], bytes[6] };
        std::memcpy (bytes, com, 8);
       #endif
        std::memcpy (id, bytes, 16);
    }

    /** Reference counting for the host's own objects, which live on the stack. */
    #define VELMORA_HOST_REFCOUNT \
        uint32 PLUGIN_API addRef() override { return 1; } \
        uint32 PLUGIN_API release() override { return 1; }

    // Common queryInterface of the host's objects: each offers its own interface and FUnknown, and
    // sets the result to null for anything else. The address of the object itself serves as the
    // interface pointer because each of them derives from a single interface; with a second base,
    // a cast to the right one would be needed. No reference is added, since the counts are
    // constant.
    template <typename Interface>
    tresult answer (Interface* self, const TUID asked, const TUID own, void** obj)
    {
        if (sameId (asked, own) || sameId (asked, FUnknown_iid))
        {
            *obj = self;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    // Given to the factory and to each component and controller as their host context, so it must
    // outlive them; main() keeps it on its stack for the whole run.
    struct HostApplication final : Vst::IHostApplication
    {
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char* text = "Velmora test host";
            // Widens one character at a time and leaves the loop only after the terminating zero
            // has been copied. The 17 characters and their zero fit well into the 128 units of
            // String128.
            for (int i = 0;; ++i) { name[i] = (char16) text[i]; if (text[i] == 0) break; }
            return kResultOk;
        }
        // The host makes no objects, such as messages, for the plug-in. The pointer is cleared so
        // that the refusal leaves nothing to be used by mistake.
        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override { *obj = nullptr; return kNotImplemented; }
        tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override { return answer (this, asked, Vst::IHostApplication_iid, obj); }
        VELMORA_HOST_REFCOUNT
    };

    // Accepts each notification and does nothing with it: the tests read values straight from the
    // controller, so there is no host-side copy to keep up to date.
    struct ComponentHandler final : Vst::IComponentHandler
    {
        tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
        tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
        tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override { return answer (this, asked, Vst::IComponentHandler_iid, obj); }
        VELMORA_HOST_REFCOUNT
    };

    // Reading and writing share one position, as in a file. Whoever wants to read what was just
    // written, or to read the same data again, has to go back to the start first.
    struct MemoryStream final : IBStream
    {
        std::vector<unsigned char> data;
        int64 position = 0;

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            // Limits the request to what is left: with 10 bytes and position 8, asking for 4 gives
            // 2. A position beyond the end or a negative request gives 0. The result is still
            // kResultOk, so a reader recognises the end by the count.
            const auto count = (int32) std::max<int64> (0, std::min<int64> (numBytes, (int64) data.size() - position));
            if (count > 0)
                std::memcpy (buffer, data.data() + position, (size_t) count);
            position += count;
            if (numBytesRead != nullptr)
                *numBytesRead = count;
            return kResultOk;
        }
        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            // Refused before the conversions to size_t below, where a negative count would turn
            // into a huge one.
            if (numBytes < 0)
                return kInvalidArgument;
            // The data only grows; a write in the middle replaces bytes and keeps the rest. After
            // a seek beyond the end the gap is filled with zeros: 10 bytes, position 12 and a
            // write of 4 make 16 bytes, of which 10 and 11 are zero.
            if ((size_t) (position + numBytes) > data.size())
                data.resize ((size_t) (position + numBytes));
            std::memcpy (data.data() + position, buffer, (size_t) numBytes);
            position += numBytes;
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;
            return kResultOk;
        }
        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            // Any mode other than the two named counts from the end. The position is kept from
            // going below 0 but may lie beyond the end, which read() and write() both handle.
            const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.size();
            position = std::max<int64> (0, base + pos);
            if (result != nullptr)
                *result = position;
            return kResultOk;
        }
        tresult PLUGIN_API tell (int64* pos) override { if (pos != nullptr) *pos = position; return kResultOk; }
        tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override { return answer (this, asked, IBStream_iid, obj); }
        VELMORA_HOST_REFCOUNT
    };

    /** One value per parameter at the start of the block: what a host sends to set them. */
    struct ParameterChanges final : Vst::IParameterChanges
    {
        // The queue of one parameter, with its single point at offset 0, so the value holds from
        // the first frame of the block. Values are normalised, from 0 to 1.
        struct Queue final : Vst::IParamValueQueue
        {
            Vst::ParamID id = 0;
            Vst::ParamValue value = 0;
            Vst::ParamID PLUGIN_API getParameterId() override { return id; }
            int32 PLUGIN_API getPointCount() override { return 1; }
            tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
            {
                // Only point 0 exists; for another index the caller's variables stay untouched.
                if (index != 0) return kInvalidArgument;
                offset = 0; v = value; return kResultOk;
            }
            tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kNotImplemented; }
            tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override { return answer (this, asked, Vst::IParamValueQueue_iid, obj); }
            VELMORA_HOST_REFCOUNT
        };
        // getParameterData() hands out pointers into this vector, so it must not be changed while
        // the plug-in is processing the block.
        std::vector<Queue> queues;

        int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
        }
        // This list carries changes to the plug-in and takes none from it, hence the null here and
        // the refusal in addPoint().
        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
        tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override { return answer (this, asked, Vst::IParameterChanges_iid, obj); }
        VELMORA_HOST_REFCOUNT
    };

    // Gives null for a null object as well as for an interface that is not offered, so callers
    // need one test. A successful query adds a reference that the caller has to release. Interface
    // must be the type that iid names, because the void pointer is cast without a further check.
    template <typename Interface>
    Interface* query (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;
        return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }

    /** A block of stereo 32-bit samples in and out, as hosts give it in real time. */
    Vst::ProcessData stereoBlock (Vst::AudioBusBuffers& input, Vst::AudioBusBuffers& output, float** ins, float** outs, int32 frames)
    {
        // The returned data holds the addresses of the caller's two bus records, which in turn
        // hold the pointer arrays, so all of these must live until the block has been processed.
        // Parameter changes and process context stay null unless the caller adds them.
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = ins;
        output.channelBuffers32 = outs;
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        return data;
    }

    // Buffers, pointer arrays and bus records for main()'s own processing, kept together because
    // they refer to each other. The object must not be copied or moved: data would still point
    // into the old one.
    struct Processing
    {
        std::vector<float> left, right, inLeft, inRight;
        float* outs[2];
        float* ins[2];
        Vst::AudioBusBuffers input, output;
        Vst::ProcessData data;

        explicit Processing (int32 blockSize)
            : left ((size_t) blockSize), right ((size_t) blockSize), inLeft ((size_t) blockSize), inRight ((size_t) blockSize)
        {
            outs[0] = left.data(); outs[1] = right.data();
            ins[0] = inLeft.data(); ins[1] = inRight.data();
            data = stereoBlock (input, output, ins, outs, blockSize);
        }
    };

    /** A fresh component and controller for each golden case, connected, set up and switched
        on as hosts do, with the transport at 120 bpm in 4/4 in every block's process context. */
    class GoldenInstance final : public host::GoldenInstance
    {
    public:
        // Each failing step returns early and leaves active false. isReady() then reports the
        // instance as unusable, and the destructor cleans up whatever had been obtained by that
        // point.
        GoldenInstance (IPluginFactory& factory, HostApplication& hostApplication, double rate)
        {
            TUID componentId, controllerId;
            expectedClassId (expectedClasses[0], componentId);
            expectedClassId (expectedClasses[1], controllerId);
            void* object = nullptr;
            // The factory takes both identifiers as pointers to 16 raw bytes, not as text, hence
            // the casts. Success is judged by the pointer, which was null before the call.
            factory.createInstance ((FIDString) componentId, (FIDString) Vst::IComponent_iid, &object);
            component = static_cast<Vst::IComponent*> (object);
            // Cleared so that a failed second call cannot leave the component's pointer to be
            // taken for a controller.
            object = nullptr;
            factory.createInstance ((FIDString) controllerId, (FIDString) Vst::IEditController_iid, &object);
            controller = static_cast<Vst::IEditController*> (object);
            if (component == nullptr || controller == nullptr
                || component->initialize (&hostApplication) != kResultOk || controller->initialize (&hostApplication) != kResultOk)
                return;
            // The controller keeps a pointer to the handler, which is a member and so still exists
            // when the destructor body releases the controller.
            controller->setComponentHandler (&handler);
            componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
            controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
            processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
            // Each side has to be told about the other, so there are two calls. selectProgram()
            // speaks to the controller alone; this connection is what ties its choice to the
            // processor that renders.
            if (componentPoint == nullptr || controllerPoint == nullptr || processor == nullptr
                || componentPoint->connect (controllerPoint) != kResultTrue || controllerPoint->connect (componentPoint) != kResultTrue)
                return;

            // Sorts the parameters by flag and position: the program change is recognised wherever
            // it stands, and the others are kept if they are among the first 16. If the program
            // change were itself among those, ids would end up with 15 entries and the test below
            // would fail. A bypass parameter at index 17 is passed over.
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);
                if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                    programId = info.id;
                else if (i < 16)
                    ids.push_back (info.id);
            }

            Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
            // The block length given here is the largest the processor prepares for, so process()
            // must not be called with more frames.
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, golden::Input::block, rate };
            // The order follows the format: arrangements and setup while the component is
            // inactive, then the buses, then activation. The chain stops at the first step that
            // fails, so nothing is activated on a half-finished setup.
            if (ids.size() != 16 || programId == Vst::kNoParamId
                || processor->setBusArrangements (&stereo, 1, &stereo, 1) != kResultTrue
                || processor->setupProcessing (setup) != kResultOk
                || component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultTrue
                || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultTrue
                || component->setActive (true) != kResultOk)
                return;
            processor->setProcessing (true);
            // Set only once the whole chain has succeeded, so the destructor switches off just
            // what was switched on.
            active = true;

            // Only tempo and time signature are flagged as valid. The sample position needs no
            // flag; it starts at 0 from the member's initialiser and is advanced by process().
            context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;
            context.sampleRate = rate;
            context.tempo = 120.0;
            context.timeSigNumerator = 4;
            context.timeSigDenominator = 4;
        }

        ~GoldenInstance() override
        {
            // Undone in reverse: processing stops before the component is deactivated, and the two
            // sides are disconnected before either is terminated.
            if (active)
            {
                processor->setProcessing (false);
                component->setActive (false);
            }
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }
            // Each successful query added a reference of its own, so these three are given back
            // separately from those of the component and the controller. Null entries come from a
            // constructor that returned early.
            for (FUnknown* object : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint, (FUnknown*) processor })
                if (object != nullptr)
                    object->release();
            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }
            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        bool isReady() const override { return active; }

        /** Programs are chosen through the controller's program-change parameter, as hosts do.
            JUCE's wrapper loads only a program other than the one reported current, and a fresh
            instance reports program 0 while its parameters hold their own defaults: to have
            program 0, a host goes through another program first. */
        void selectProgram (int index) override
        {
            // The plain value is a floating-point number, so it is rounded: a program reported as
            // 6.9999 is 7, where a cast alone would give 6.
            const auto current = (int) std::lround (controller->normalizedParamToPlain (programId, controller->getParamNormalized (programId)));
            // Any other program will do for the detour. Asked for 0 while 0 is current, it sets 1
            // and then 0; asked for 5 while 5 is current, it sets 0 and then 5.
            if (index == current)
                setProgramParameter (index == 0 ? 1 : 0);
            setProgramParameter (index);
        }

        /** Sent with the next block, as a host sends automation. */
        void write (int parameterIndex, float value) override
        {
            // Nothing reaches the plug-in yet; the queue waits in changes for process(). The index
            // must be from 0 to 15 and the instance ready, since ids is not checked here.
            ParameterChanges::Queue queue;
            queue.id = ids[(size_t) parameterIndex];
            queue.value = value;
            changes.queues.push_back (queue);
        }

        void process (float* const* in, float* const* out, int frames) override
        {
            // Local bus records are enough, because the plug-in works on them only during the call
            // below.
            Vst::AudioBusBuffers input, output;
            auto data = stereoBlock (input, output, const_cast<float**> (in), const_cast<float**> (out), frames);
            // A block without writes gets null in place of an empty list.
            data.inputParameterChanges = changes.queues.empty() ? nullptr : &changes;
            data.processContext = &context;
            processor->process (data);
            // Cleared so that each write is sent once. This must come after process(), which reads
            // the queues through pointers.
            changes.queues.clear();
            // Advanced after the call, so the context of each block names the position of its
            // first frame.
            context.projectTimeSamples += frames;
        }

    private:
        void setProgramParameter (int index)
        {
            // The controller converts the index itself, so the number of programs is not assumed
            // here.
            const auto value = controller->plainParamToNormalized (programId, index);
            controller->setParamNormalized (programId, value);
        }

        ComponentHandler handler;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        std::vector<Vst::ParamID> ids;
        // Keeps the "none" value if no parameter carries the program-change flag; the constructor
        // then gives up.
        Vst::ParamID programId = Vst::kNoParamId;
        ParameterChanges changes;
        Vst::ProcessContext context {};
        bool active = false;
    };
}

// Steps that later ones need end the run when they fail, while other checks are just counted.
// Objects are obtained, connected and activated in the order the format prescribes and given back
// in roughly the reverse order, with the module's exit function last.
int main (int argc, char** argv)
{
    host::Options options;
    if (! options.parse (argc, argv, "vst3host MODULE [--write-state FILE] [--read-state FILE] [--no-editor] [--golden] [--golden-rate HZ]"))
        return 2;
    host::Report report;

    // The factory and the objects made by it run code inside this module, so it is declared ahead
    // of them and stays in scope until main() returns.
    host::Module module (options.module);
    if (! report.check (module.isLoaded(), "module loads: " + options.module))
        return report.finish();

    using GetFactory = IPluginFactory* (PLUGIN_API*)();
   #if defined (_WIN32)
    using InitModule = bool (PLUGIN_API*)();
    // The Windows functions take no argument, whereas ModuleEntry on Linux receives the handle of
    // the loaded library; hence the separate types in the two branches.
    auto* init = (InitModule) module.symbol ("InitDll");
    auto* exitModule = (InitModule) module.symbol ("ExitDll");
    report.check (init != nullptr && exitModule != nullptr, "exports InitDll and ExitDll");
    // Testing the pointer first turns a missing export into a failed check instead of a crash. The
    // module has to be initialised before its factory is asked for.
    report.check (init != nullptr && init(), "InitDll succeeds");
   #else
    using InitModule = bool (*)(void*);
    using ExitModule = bool (*)();
    auto* init = (InitModule) module.symbol ("ModuleEntry");
    auto* exitModule = (ExitModule) module.symbol ("ModuleExit");
    report.check (init != nullptr && exitModule != nullptr, "exports ModuleEntry and ModuleExit");
    report.check (init != nullptr && init (module.nativeHandle()), "ModuleEntry succeeds");
   #endif

    auto* getFactory = (GetFactory) module.symbol ("GetPluginFactory");
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (! report.check (factory != nullptr, "GetPluginFactory returns a factory"))
        return report.finish();

    // The factory and its classes.
    PFactoryInfo factoryInfo;
    report.check (factory->getFactoryInfo (&factoryInfo) == kResultOk, "factory information");
    report.equal (factoryInfo.vendor, host::vendor, "factory vendor");
    report.equal (factoryInfo.url, "www.tavrox.example", "factory web address");
    report.equal (factoryInfo.email, "", "factory e-mail");
    // Each of the two queries adds a reference to the factory, on top of the one from
    // GetPluginFactory, so three releases are due at the end.
    auto* factory2 = query<IPluginFactory2> (factory, IPluginFactory2_iid);
    auto* factory3 = query<IPluginFactory3> (factory, IPluginFactory3_iid);
    report.check (factory2 != nullptr && factory3 != nullptr, "factory offers IPluginFactory2 and IPluginFactory3");
    if (factory2 == nullptr || factory3 == nullptr)
        return report.finish();
    HostApplication hostApplication;
    // Set before the first createInstance call, so that the classes are created with the host
    // already known.
    factory3->setHostContext (&hostApplication);

    if (options.golden)
    {
        // Capturing by reference is enough: the function is called only while the render runs, and
        // the factory and the host application outlive it.
        const int result = host::renderGoldenCases (report, options, [&] (double rate)
        {
            return std::make_unique<GoldenInstance> (*factory, hostApplication, rate);
        });
        factory3->release();
        factory2->release();
        factory->release();
        // The render has already closed the report with its count, so a failure here can no longer
        // be a check; it is printed directly and decides the exit code. The factory references are
        // released first, since the exit function ends the module's work.
        if (exitModule == nullptr || ! exitModule())
        {
            std::printf ("FAIL module exit after the golden render\n");
            return 1;
        }
        return result;
    }

    report.equal (factory->countClasses(), 3, "class count");
    // Limited to the three entries of expectedClasses, so a factory with more classes fails the
    // count above without reading past the table.
    for (int32 i = 0; i < std::min<int32> (factory->countClasses(), 3); ++i)
    {
        const auto& expected = expectedClasses[i];
        const std::string label = "class " + std::to_string (i) + " ";
        TUID id;
        expectedClassId (expected, id);

        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        report.check (factory->getClassInfo (i, &info) == kResultOk && factory2->getClassInfo2 (i, &info2) == kResultOk
                        && factory3->getClassInfoUnicode (i, &infoW) == kResultOk, label + "information in all three forms");
        report.equal (info2.category, expected.category, label + "category");
        // Compared as hex text, so that a mismatch prints both identifiers in readable form.
        report.equal (host::hex (info2.cid, 16), host::hex (id, 16), label + "ID");
        report.equal (info2.name, host::pluginName, label + "name");
        report.equal (info2.subCategories, expected.subCategories, label + "sub-categories");
        report.equal (info2.vendor, host::vendor, label + "vendor");
        report.equal (info2.version, host::formatVersion, label + "version");
        report.equal ((long long) info2.classFlags, 0, label + "flags");
        report.equal (info2.cardinality, PClassInfo::kManyInstances, label + "cardinality");
        // The older record and the Unicode one are held against the same expectations, each in one
        // check; a failure there means that the three forms disagree.
        report.check (sameId (info.cid, id) && std::strcmp (info.category, expected.category) == 0
                        && std::strcmp (info.name, host::pluginName) == 0, label + "PClassInfo agrees");
        report.check (sameId (infoW.cid, id) && utf8 (infoW.name) == host::pluginName && utf8 (infoW.vendor) == host::vendor
                        && utf8 (infoW.version) == host::formatVersion && infoW.classFlags == 0
                        && std::strcmp (infoW.subCategories, expected.subCategories) == 0, label + "PClassInfoW agrees");
    }

    // From here on the classes are asked for by the expected identifiers and not by those the
    // factory listed, as a saved project would do it.
    TUID componentId, controllerId, compatibilityId;
    expectedClassId (expectedClasses[0], componentId);
    expectedClassId (expectedClasses[1], controllerId);
    expectedClassId (expectedClasses[2], compatibilityId);

    // The compatibility class replaces no older plug-in.
    {
        void* object = nullptr;
        // As with the class identifier, the interface identifier is passed as a pointer to its 16
        // raw bytes.
        factory->createInstance ((FIDString) compatibilityId, (FIDString) host::pluginCompatibilityIid, &object);
        auto* compatibility = static_cast<host::IPluginCompatibility*> (object);
        MemoryStream json;
        if (report.check (compatibility != nullptr, "compatibility class creates IPluginCompatibility"))
        {
            report.check (compatibility->getCompatibilityJSON (&json) == kResultOk, "compatibility JSON written");
            // An exact comparison of the bytes: the empty JSON array is two characters, and even a
            // trailing line break would fail.
            report.equal (std::string (json.data.begin(), json.data.end()), "[]", "compatibility JSON (no replaced plug-ins)");
            compatibility->release();
        }
    }

    // The processor component.
    void* object = nullptr;
    factory->createInstance ((FIDString) componentId, (FIDString) Vst::IComponent_iid, &object);
    auto* component = static_cast<Vst::IComponent*> (object);
    if (! report.check (component != nullptr, "creates the processor component"))
        return report.finish();
    report.check (component->initialize (&hostApplication) == kResultOk, "component initialises");
    // Starts as zeros, so a call that writes nothing cannot match the controller's identifier.
    TUID reportedControllerId {};
    component->getControllerClassId (reportedControllerId);
    // A host finds the controller that belongs to a component through this identifier.
    report.check (sameId (reportedControllerId, controllerId), "component names the controller class");

    report.equal (component->getBusCount (Vst::kAudio, Vst::kInput), 1, "audio input buses");
    report.equal (component->getBusCount (Vst::kAudio, Vst::kOutput), 1, "audio output buses");
    // Neither count can be negative, so a sum of 0 means that there are none in either direction.
    report.equal (component->getBusCount (Vst::kEvent, Vst::kInput) + component->getBusCount (Vst::kEvent, Vst::kOutput), 0, "event buses (no MIDI)");
    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        Vst::BusInfo bus {};
        component->getBusInfo (Vst::kAudio, direction, 0, bus);
        const std::string label = direction == Vst::kInput ? "input bus" : "output bus";
        report.equal (utf8 (bus.name), direction == Vst::kInput ? "Input" : "Output", label + " name");
        report.equal (bus.channelCount, 2, label + " channels");
        report.equal (bus.busType, Vst::kMain, label + " type (main)");
    }

    // A second interface of the same component, with a reference of its own that is released at
    // the end.
    auto* processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
    if (! report.check (processor != nullptr, "component is an audio processor"))
        return report.finish();
    report.equal (processor->canProcessSampleSize (Vst::kSample32), kResultTrue, "processes 32-bit samples");
    // Compared with the exact code, so an answer of "not implemented" does not pass as a refusal.
    report.equal (processor->canProcessSampleSize (Vst::kSample64), kResultFalse, "declines 64-bit samples");
    report.equal (processor->getLatencySamples(), 0, "latency");
    {
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo, mono = Vst::SpeakerArr::kMono;
        // The order matters: each accepted arrangement becomes the current one, so stereo has to
        // come last for the check below and for the processing that follows.
        report.equal (processor->setBusArrangements (&mono, 1, &stereo, 1), kResultFalse, "mono in, stereo out refused");
        report.equal (processor->setBusArrangements (&mono, 1, &mono, 1), kResultTrue, "mono in, mono out accepted");
        report.equal (processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue, "stereo in, stereo out accepted");
        // Starts with no speakers, so a call that leaves it untouched fails the stereo check.
        Vst::SpeakerArrangement current = 0;
        processor->getBusArrangement (Vst::kOutput, 0, current);
        report.check (current == Vst::SpeakerArr::kStereo, "output arrangement is stereo");
    }

    // The edit controller, connected to the component as hosts connect them.
    object = nullptr;
    factory->createInstance ((FIDString) controllerId, (FIDString) Vst::IEditController_iid, &object);
    auto* controller = static_cast<Vst::IEditController*> (object);
    if (! report.check (controller != nullptr, "creates the edit controller"))
        return report.finish();
    report.check (controller->initialize (&hostApplication) == kResultOk, "controller initialises");
    ComponentHandler handler;
    // The controller may use the handler until it is released, which happens further down while
    // the handler is still in scope.
    controller->setComponentHandler (&handler);
    auto* componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    // Connecting is part of the condition, so a missing connection point stops the chain before it
    // is used.
    report.check (componentPoint != nullptr && controllerPoint != nullptr
                    && componentPoint->connect (controllerPoint) == kResultTrue
                    && controllerPoint->connect (componentPoint) == kResultTrue, "component and controller connect");

    // Parameters: our sixteen, then JUCE's program-change and bypass parameters.
    const int32 parameterCount = controller->getParameterCount();
    report.equal (parameterCount, 18, "parameter count (16 + program change + bypass)");
    // Filled in host order, so an index into parameterNames or exchangedValues also finds the
    // identifier here. The later uses test the size first, in case the controller offers fewer
    // parameters.
    std::vector<Vst::ParamID> ids;
    int programChange = 0, bypass = 0;
    for (int32 i = 0; i < parameterCount; ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        ids.push_back (info.id);
        if (i < 16)
            report.equal (utf8 (info.title), host::parameterNames[i], "parameter " + std::to_string (i + 1));
        // Counted rather than noted as true or false, so that a second parameter with the same
        // flag is caught.
        programChange += (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0 ? 1 : 0;
        bypass += (info.flags & Vst::ParameterInfo::kIsBypass) != 0 ? 1 : 0;
    }
    report.equal (programChange, 1, "program-change parameters");
    report.equal (bypass, 1, "bypass parameters");
    if (ids.size() >= 7)
    {
        Vst::String128 text {};
        // Nothing has been changed yet, so the current value of parameter 7, at index 6, is its
        // default.
        controller->getParamStringByValue (ids[6], controller->getParamNormalized (ids[6]), text);
        report.equal (utf8 (text), "Pingpong", "Delay mode default text");
    }

    if (auto* units = query<Vst::IUnitInfo> (controller, Vst::IUnitInfo_iid))
    {
        Vst::ProgramListInfo list {};
        // The list is read only if the count is right; otherwise it keeps its zeros and the
        // program count below fails too.
        report.check (units->getProgramListCount() == 1 && units->getProgramListInfo (0, list) == kResultOk, "one program list");
        report.equal (list.programCount, 15, "factory programs");
        Vst::String128 name {};
        units->getProgramName (list.id, 0, name);
        report.equal (utf8 (name), "Default", "program 1");
        units->getProgramName (list.id, 14, name);
        report.equal (utf8 (name), "Warm Overdrive", "program 15");
        units->release();
    }
    else
    {
        report.check (false, "controller offers its program list (IUnitInfo)");
    }

    // Processing, with the parameter values of the state exchange sent as a host sends automation.
    constexpr int32 blockSize = 512;
    // The 512 frames given here must match the buffers of Processing below, since each block is
    // sent at full length.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
    report.check (processor->setupProcessing (setup) == kResultOk, "processing set up at 48 kHz, 512 frames");
    report.check (component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultTrue
                    && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultTrue, "main buses activate");
    // Activation comes after setup and bus activation, and setProcessing after activation; the end
    // of this section goes back the same way.
    report.check (component->setActive (true) == kResultOk, "component activates");
    processor->setProcessing (true);
    {
        Processing block (blockSize);
        ParameterChanges changes;
        if (! options.writeState.empty())
        {
            // Without --write-state this list stays empty, and the plug-in is heard with its
            // defaults.
            for (int i = 0; i < 16 && i < (int) ids.size(); ++i)
            {
                ParameterChanges::Queue queue;
                queue.id = ids[(size_t) i];
                queue.value = host::exchangedValues[i];
                changes.queues.push_back (queue);
            }
        }
        float loudest = 0.0f;
        bool finite = true, processed = true;
        // The same test signal as in the VST2 host: an impulse in the first block, then silence up
        // to about 2.1 seconds.
        for (int n = 0; n < 200; ++n)
        {
            std::fill (block.inLeft.begin(), block.inLeft.end(), 0.0f);
            std::fill (block.inRight.begin(), block.inRight.end(), 0.0f);
            if (n == 0)
                block.inLeft[0] = block.inRight[0] = 0.5f;
            // The values are sent with the first block alone, and the processor keeps them from
            // then on.
            block.data.inputParameterChanges = n == 0 ? &changes : nullptr;
            // The test of the flag comes first, so after one failed block the processor is not
            // called again.
            processed = processed && processor->process (block.data) == kResultOk;
            for (int i = 0; i < blockSize; ++i)
            {
                // NaN is looked for separately because std::max would pass over it. Both variables
                // collect over all blocks and are judged once after the loop.
                finite = finite && std::isfinite (block.left[(size_t) i]) && std::isfinite (block.right[(size_t) i]);
                loudest = std::max ({ loudest, std::fabs (block.left[(size_t) i]), std::fabs (block.right[(size_t) i]) });
            }
        }
        report.check (processed, "processes 200 blocks");
        report.check (finite && loudest > 0.1f, "an impulse comes out as echoes (peak " + std::to_string (loudest) + ")");
        report.check (processor->getTailSamples() > 0, "reports a tail (" + std::to_string (processor->getTailSamples()) + " samples)");
    }
    // Processing stops before the component is deactivated, the reverse of how they were started.
    processor->setProcessing (false);
    component->setActive (false);

    // The state block: the saved state of the processor, as the other deliverable writes it too.
    MemoryStream state;
    // Taken after the processing, because the parameter values reach the processor only with the
    // first block; with --write-state the saved block holds exchangedValues.
    report.check (component->getState (&state) == kResultOk, "component saves its state");
    const std::string xml = host::stateBlockText (state.data);
    report.check (xml.find ("<settings ") != std::string::npos, "state block holds the settings element");
    report.check (xml.find ("plugin=\"Tavrox Velmora Delay\"") != std::string::npos
                    && xml.find ("pluginversion=\"249\"") != std::string::npos, "state names the plug-in and build 249");
    if (! options.writeState.empty())
        report.check (host::writeFile (options.writeState, state.data.data(), state.data.size()), "state written to " + options.writeState);

    if (! options.readState.empty())
    {
        MemoryStream other;
        // Filling data directly leaves the position at 0, so the component reads from the start.
        other.data = host::readFile (options.readState);
        report.check (! host::stateBlockText (other.data).empty(), "state read from " + options.readState);
        report.check (component->setState (&other) == kResultOk, "component loads that state");
        // The component's reading has moved the position; without this the controller would find
        // the stream at its end.
        other.position = 0;
        controller->setComponentState (&other);   // JUCE's controller updates itself, then answers "not implemented"
        for (int i = 0; i < 16 && i < (int) ids.size(); ++i)
            report.approximately (controller->getParamNormalized (ids[(size_t) i]), host::exchangedValues[i], 1.0e-4,
                         std::string ("restored ") + host::parameterNames[i]);
    }

    // The editor, opened in a window of ours.
    if (options.editor)
    {
        // The new view comes with one reference, which belongs to the host and is released below.
        IPlugView* view = controller->createView (Vst::ViewType::kEditor);
        if (report.check (view != nullptr, "controller creates the editor view"))
        {
            // The size is asked for on each platform, before the view is attached; only opening
            // the editor is limited to Windows.
            ViewRect size {};
            view->getSize (&size);
            report.equal (size.getWidth(), 464, "editor width");
            report.equal (size.getHeight(), 562, "editor height");
           #if defined (_WIN32)
            report.equal (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue, "editor supports HWND");
            host::EditorHost window (size.getWidth(), size.getHeight());
            report.check (view->attached (window.parent(), kPlatformTypeHWND) == kResultOk, "editor opens in the host window");
            // One long pump is enough, as the VST3 interface has no idle call: the editor runs on
            // the window's message loop alone.
            window.pump (1500);
            int width = 0, height = 0;
            const bool shown = window.childSize (width, height);
            report.check (shown && width == 464 && height == 562,
                          "editor window is 464 x 562 (" + std::to_string (width) + " x " + std::to_string (height) + ")");
            // The view must leave the window before it is released and before the window goes at
            // the end of this block. The pump after it handles the messages still waiting.
            report.check (view->removed() == kResultOk, "editor closes");
            window.pump (200);
           #endif
            view->release();
        }
    }

    // The two sides are separated before either is terminated, so that neither is left with a
    // pointer to an object that has ended its work.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        componentPoint->release();
        controllerPoint->release();
    }
    // terminate() ends the work that initialize() began; the releases after it give back the
    // references, including the processor's own one.
    controller->terminate();
    component->terminate();
    processor->release();
    controller->release();
    component->release();
    // All three references to the factory must be gone before the exit function runs, because
    // afterwards no object of the module may be called.
    factory3->release();
    factory2->release();
    factory->release();
    // The last call into the module, and itself a check, so it has to come before finish() prints
    // the count.
    report.check (exitModule != nullptr && exitModule(), "module exit succeeds");
    return report.finish();
}
