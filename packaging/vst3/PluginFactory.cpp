// The VST3 module's factory: JUCE's factory, whose two classes (the audio processor
// and the edit controller) pass through unchanged, plus a third class that JUCE 7
// does not register: the plug-in compatibility class, through which hosts learn which
// older plug-ins this one replaces. It replaces none: the VST3 build is not presented
// as the successor of the VST2 build.
//
// JUCE's entry point is compiled as juceGetPluginFactory (packaging/CMakeLists.txt),
// so that GetPluginFactory here is the one the module exports.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <atomic>
#include <cstring>

// Puts a thin layer around JUCE's factory that adds one class at the end of its list. The first
// GetPluginFactory call builds the layer, and later calls share it through the factory pointer,
// each with a reference of its own. Indices and class ids other than the added ones are passed on
// to JUCE. A Compatibility object made through createInstance writes an empty list. The last
// release gives back JUCE's reference and clears the pointer, so that a later call can build a new
// layer.
extern "C" Steinberg::IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace
{
using namespace Steinberg;

constexpr const char8* compatibilityCategory = "Plugin Compatibility Class";
// The last two words are the plug-in's own codes. The class infos and createInstance use this same
// constant, so the id a host is told is the id it can create.
const TUID compatibilityClassId = INLINE_UID (0xABCDEF01, 0xC0DEF00D, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

// The interface of the SDK's iplugincompatibility.h, newer than JUCE's copy of the SDK.
class IPluginCompatibility : public FUnknown
{
public:
    /** Writes the UTF-8 JSON list of the older classes that this module's classes replace. */
    virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;
};
const TUID pluginCompatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

// The ids are 16 raw bytes, not text. The size comes from the type, since an array passed as an
// argument is a mere pointer.
bool sameId (const void* a, const void* b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

class Compatibility final : public IPluginCompatibility
{
public:
    tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;
        static constexpr char noReplacedPlugins[] = "[]";
        int32 written = 0;
        // The terminating zero is not part of the JSON, which leaves 2 bytes.
        const auto size = (int32) sizeof (noReplacedPlugins) - 1;
        // A short write counts as a failure even when the stream reports success.
        return stream->write ((void*) noReplacedPlugins, size, &written) == kResultOk && written == size ? kResultOk : kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** obj) override
    {
        if (sameId (interfaceId, pluginCompatibilityIid) || sameId (interfaceId, FUnknown_iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override  { return ++references; }
    uint32 PLUGIN_API release() override
    {
        // The count is kept in a local because the member is gone after delete.
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<uint32> references { 1 };
};

class PluginFactory final : public IPluginFactory3
{
public:
    explicit PluginFactory (IPluginFactory3* jucesFactory) : juce (jucesFactory) {}

    // The added class comes last, so JUCE's classes keep their indices: with two of them it has
    // index 2.
    int32 PLUGIN_API countClasses() override { return juce->countClasses() + 1; }
    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return juce->getFactoryInfo (info); }
    tresult PLUGIN_API setHostContext (FUnknown* context) override { return juce->setHostContext (context); }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (! isCompatibilityClass (index))
            return juce->getClassInfo (index, info);
        if (info == nullptr)
            return kInvalidArgument;
        *info = PClassInfo (compatibilityClassId, PClassInfo::kManyInstances, compatibilityCategory, JucePlugin_Name);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        if (! isCompatibilityClass (index))
            return juce->getClassInfo2 (index, info);
        if (info == nullptr)
            return kInvalidArgument;
        *info = compatibilityClassInfo();
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (! isCompatibilityClass (index))
            return juce->getClassInfoUnicode (index, info);
        if (info == nullptr)
            return kInvalidArgument;
        *info = PClassInfoW();
        info->fromAscii (compatibilityClassInfo());
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
    {
        if (cid == nullptr || interfaceId == nullptr || obj == nullptr)
            return kInvalidArgument;
        if (! sameId (cid, compatibilityClassId))
            return juce->createInstance (cid, interfaceId, obj);

        auto* compatibility = new Compatibility();
        const auto result = compatibility->queryInterface (interfaceId, obj);
        // The new object starts with one reference and a successful query adds a second. Releasing
        // the first leaves the caller with one; after a failed query it deletes the object.
        compatibility->release();
        return result;
    }

    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** obj) override
    {
        // One pointer serves all four ids because each factory interface extends the one before
        // it.
        if (sameId (interfaceId, IPluginFactory3_iid) || sameId (interfaceId, IPluginFactory2_iid)
            || sameId (interfaceId, IPluginFactory_iid) || sameId (interfaceId, FUnknown_iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override  { return ++references; }
    uint32 PLUGIN_API release() override;

private:
    bool isCompatibilityClass (int32 index) { return index == juce->countClasses(); }

    static PClassInfo2 compatibilityClassInfo()
    {
        return PClassInfo2 (compatibilityClassId, PClassInfo::kManyInstances, compatibilityCategory, JucePlugin_Name,
                            0, "", JucePlugin_Manufacturer, JucePlugin_VersionString, kVstVersionString);
    }

    IPluginFactory3* juce;
    std::atomic<uint32> references { 1 };
};

// This pointer is not counted as a reference, so it does not keep the layer alive; release clears
// it.
PluginFactory* factory = nullptr;

uint32 PLUGIN_API PluginFactory::release()
{
    const auto left = --references;
    if (left == 0)
    {
        // The pointer juce is a member, so its reference has to be given back before delete.
        juce->release();
        if (factory == this)
            factory = nullptr;
        delete this;
    }
    return left;
}

} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (factory != nullptr)
    {
        factory->addRef();
        return factory;
    }

    auto* jucesFactory = juceGetPluginFactory();
    void* factory3 = nullptr;
    // When JUCE's factory lacks the third interface it is returned as it is, with the reference
    // already held for the caller, and the added class is not listed.
    if (jucesFactory == nullptr || jucesFactory->queryInterface (IPluginFactory3_iid, &factory3) != kResultOk)
        return jucesFactory;
    jucesFactory->release();   // the queried reference is the one the layer keeps

    // The layer starts with one reference, which goes to the caller; hence no addRef here.
    factory = new PluginFactory (static_cast<IPluginFactory3*> (factory3));
    return factory;
}
