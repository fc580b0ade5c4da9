// A VST2 host of our own: calls the entry point, checks the plug-in record and the
// answers a host asks for, processes audio (also bypassed), saves and restores the state
// chunk and opens the editor; with --golden, renders the golden cases through fresh
// instances instead. Runs natively against the Linux module and under Wine against the
// Windows ones.

#include "HostSupport.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <cstring>

namespace
{
    // Requests whose numbers the free header set leaves as placeholders: a host sends
    // the customary numbers, so that is what the plug-in must understand.
    enum CustomaryOpcodes
    {
        setBypassOpcode = 44,
        getTailSizeOpcode = 52,
        getNumMidiInputChannelsOpcode = 78,
        getNumMidiOutputChannelsOpcode = 79,
    };

    // Packs the characters with the first one in the highest byte, so "VstP" becomes 0x56737450.
    // The cast to unsigned char comes first because a char may be signed: a negative one would
    // otherwise spread its sign bits over the higher bytes. The code needs at least four
    // characters; a fifth is ignored.
    constexpr int32_t fourCharacters (const char* code)
    {
        return (int32_t) (((uint32_t) (unsigned char) code[0] << 24) | ((uint32_t) (unsigned char) code[1] << 16)
                          | ((uint32_t) (unsigned char) code[2] << 8) | (uint32_t) (unsigned char) code[3]);
    }

    constexpr int sampleRate = 48000;
    // One number serves as the buffer length in Blocks, the answer to audioMasterGetBlockSize and
    // the value sent with effSetBlockSize, so these must stay equal.
    constexpr int blockSize = 512;

    // The transport as the host reports it: 120 bpm in 4/4, at the rate the plug-in runs at.
    VstTimeInfo timeInfo = []
    {
        // The braces zero the fields not set below, among them samplePos. The flags declare just
        // the tempo and the time signature as valid.
        VstTimeInfo info {};
        info.sampleRate = sampleRate;
        info.tempo = 120.0;
        info.timeSigNumerator = 4;
        info.timeSigDenominator = 4;
        info.flags = kVstTempoValid | kVstTimeSigValid;
        return info;
    }();

    // The plug-in may call this while its entry point is still running, before the host has a
    // record to hold. It therefore ignores the AEffect argument and answers from file-level state
    // alone.
    t_fstPtrInt VSTCALLBACK hostCallback (AEffect*, int opcode, int, t_fstPtrInt, void* const, float)
    {
        switch (opcode)
        {
            case audioMasterVersion:       return 2400;
            // Read from timeInfo and not from the constant, because each golden instance runs at
            // its own rate and stores it there.
            case audioMasterGetSampleRate: return (t_fstPtrInt) timeInfo.sampleRate;
            case audioMasterGetBlockSize:  return blockSize;
            // The answer is the address of the shared record, cast to an integer as the interface
            // demands. The record lives as long as the program, so the pointer stays valid.
            case audioMasterGetTime:       return (t_fstPtrInt) &timeInfo;
            default:                       return 0;
        }
    }

    using EntryPoint = AEffect* (VSTCALLBACK*) (audioMasterCallback);   // the same function under both names

    t_fstPtrInt dispatch (AEffect* effect, int32_t opcode, int32_t index = 0, t_fstPtrInt value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    // The call passes no buffer length, so the 256 bytes must hold whatever the plug-in writes.
    // They start as zeros: a request that the plug-in leaves unanswered gives an empty string,
    // which then fails the comparison.
    std::string textAnswer (AEffect* effect, int32_t opcode, int32_t index = 0)
    {
        char text[256] = {};
        dispatch (effect, opcode, index, 0, text);
        return text;
    }

    // The pointer arrays refer to the storage of the vectors above them. The vectors must be
    // declared first, must not be resized, and the struct must not be copied, or the pointers
    // would refer to the wrong samples.
    struct Blocks
    {
        std::vector<float> inLeft = std::vector<float> (blockSize), inRight = std::vector<float> (blockSize),
                           outLeft = std::vector<float> (blockSize), outRight = std::vector<float> (blockSize);
        float* ins[2] = { inLeft.data(), inRight.data() };
        float* outs[2] = { outLeft.data(), outRight.data() };
    };

    /** A fresh plug-in record for each golden case, opened and switched on as hosts do. */
    class GoldenInstance final : public host::GoldenInstance
    {
    public:
        GoldenInstance (EntryPoint entry, double rate)
        {
            // The transport is set before the entry point is called, as the plug-in may ask for it
            // from there on. All instances share this one record, so they must be used one after
            // another.
            timeInfo.sampleRate = rate;
            timeInfo.samplePos = 0.0;
            effect = entry (hostCallback);
            if (effect == nullptr)
                return;
            // Rate and block size are sent while the plug-in is still switched off;
            // effMainsChanged with 1 then lets it prepare for exactly these values.
            dispatch (effect, effOpen);
            dispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) rate);
            dispatch (effect, effSetBlockSize, 0, blockSize);
            dispatch (effect, effMainsChanged, 0, 1);
        }

        ~GoldenInstance() override
        {
            if (effect == nullptr)
                return;
            // The reverse of the constructor: switched off first, then closed. effClose ends the
            // life of the record, so effect must not be used after it.
            dispatch (effect, effMainsChanged, 0, 0);
            dispatch (effect, effClose);
        }

        // process() calls processReplacing without a test of its own, so an instance lacking that
        // function counts as not ready.
        bool isReady() const override { return effect != nullptr && effect->processReplacing != nullptr; }
        void selectProgram (int index) override { dispatch (effect, effSetProgram, 0, index); }
        void write (int parameterIndex, float value) override { effect->setParameter (effect, parameterIndex, value); }

        void process (float* const* in, float* const* out, int frames) override
        {
            // The interface takes plain float**, hence the casts; they drop the const of the
            // pointer arrays, not of any samples.
            effect->processReplacing (effect, const_cast<float**> (in), const_cast<float**> (out), frames);
            // Advanced after the call, so that during a block the position is that of its first
            // frame: 0, then 512, then 1024 with full blocks.
            timeInfo.samplePos += frames;
        }

    private:
        AEffect* effect = nullptr;
    };
}

// Checks whose result later steps depend on end the run at once; the others are just counted, so
// one run can report several failures.
int main (int argc, char** argv)
{
    host::Options options;
    // Exit code 2 marks a command line that could not be used, apart from the 0 or 1 that finish()
    // returns for the checks.
    if (! options.parse (argc, argv, "vst2host MODULE [--write-state FILE] [--read-state FILE] [--no-editor] [--golden] [--golden-rate HZ]"))
        return 2;
    host::Report report;

    host::Module module (options.module);
    if (! report.check (module.isLoaded(), "module loads: " + options.module))
        return report.finish();

    auto* entry = (EntryPoint) module.symbol ("VSTPluginMain");
    auto* mainEntry = (EntryPoint) module.symbol ("main");
    report.check (entry != nullptr && mainEntry != nullptr, "exports VSTPluginMain and main");
   #if defined (_WIN32)
    report.check (entry == mainEntry, "main is VSTPluginMain under its other name");
   #endif
    if (options.golden)
    {
        // The combined check above does not stop the run. The render needs VSTPluginMain alone, so
        // that one is tested again here, this time with a way out.
        if (! report.check (entry != nullptr, "VSTPluginMain found for the golden render"))
            return report.finish();
        return host::renderGoldenCases (report, options, [entry] (double rate) { return std::make_unique<GoldenInstance> (entry, rate); });
    }

    // A missing entry point and one that returns null both end up as a null record, so a single
    // check covers the two.
    AEffect* effect = entry != nullptr ? entry (hostCallback) : nullptr;
    if (! report.check (effect != nullptr, "VSTPluginMain returns the plug-in record"))
        return report.finish();

    // The plug-in record.
    report.equal (effect->magic, fourCharacters ("VstP"), "magic");
    report.equal (effect->numPrograms, 15, "programs");
    report.equal (effect->numParams, 16, "parameters");
    report.equal (effect->numInputs, 2, "inputs");
    report.equal (effect->numOutputs, 2, "outputs");
    // 0x31 is 0x01 for the editor, 0x10 for replacing and 0x20 for program chunks. The comparison
    // is exact, so an additional flag, such as the one for a synthesizer, fails as well.
    report.equal (effect->flags, 0x31, "flags (editor, replacing, program chunks)");
    report.equal (effect->initialDelay, 0, "initial delay");
    report.equal (effect->uniqueID, fourCharacters ("Vl4d"), "unique ID (Vl4d)");
    // One byte per part of the version: 1.0.0 is 1 << 16, or 65536, the number that
    // effGetVendorVersion must return below.
    report.equal (effect->version, 0x10000, "version");
    report.check (effect->processReplacing != nullptr, "has processReplacing");

    dispatch (effect, effOpen);

    // The answers a host asks for.
    report.equal (textAnswer (effect, effGetEffectName), host::pluginName, "effGetEffectName");
    report.equal (textAnswer (effect, effGetProductString), host::pluginName, "effGetProductString");
    report.equal (textAnswer (effect, effGetVendorString), host::vendor, "effGetVendorString");
    report.equal (dispatch (effect, effGetVendorVersion), 65536, "effGetVendorVersion");
    report.equal (dispatch (effect, effGetPlugCategory), 1, "effGetPlugCategory (effect)");
    report.equal (dispatch (effect, effGetVstVersion), 2400, "effGetVstVersion");
    // -1 is a definite no, while 0 would mean "don't know"; the check insists on the definite
    // answer.
    for (const char* midi : { "receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEvents",
                              "sendVstEvents", "sendVstMidiEvent", "sendVstMidiEvents" })
        report.equal (dispatch (effect, effCanDo, 0, 0, (void*) midi), -1, std::string ("effCanDo ") + midi);
    report.equal (dispatch (effect, effCanDo, 0, 0, (void*) "bypass"), 1, "effCanDo bypass");
    report.equal (dispatch (effect, getNumMidiInputChannelsOpcode) + dispatch (effect, getNumMidiOutputChannelsOpcode), 0,
                  "MIDI channels in and out");

    // Indices count from 0 and the report counts from 1, so program 15 is asked for with index 14.
    report.equal (dispatch (effect, effGetProgram), 0, "current program");
    report.equal (textAnswer (effect, effGetProgramNameIndexed, 0), "Default", "program 1");
    report.equal (textAnswer (effect, effGetProgramNameIndexed, 14), "Warm Overdrive", "program 15");
    for (int32_t i = 0; i < 16; ++i)
        report.equal (textAnswer (effect, effGetParamName, i), host::parameterNames[i], "parameter " + std::to_string (i + 1));
    // Nothing has been written to the parameters yet, so the text shows the default value.
    report.equal (textAnswer (effect, effGetParamDisplay, 6), "Pingpong", "Delay mode default text");

    // Processing.
    dispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (effect, effSetBlockSize, 0, blockSize);
    dispatch (effect, effMainsChanged, 0, 1);
    // Asked after the rate has been set, because the answer is a number of samples.
    const auto tail = dispatch (effect, getTailSizeOpcode);
    report.check (tail > 0, "effGetTailSize (52) reports the echoes' tail (" + std::to_string ((long long) tail) + " samples)");

    Blocks blocks;
    float loudest = 0.0f;
    bool finite = true;
    // 200 blocks of 512 frames are 102400 frames, about 2.1 seconds at 48 kHz. The first block
    // carries an impulse of one frame and the rest are silent, which gives the echoes time to
    // appear.
    for (int n = 0; n < 200; ++n)
    {
        std::fill (blocks.inLeft.begin(), blocks.inLeft.end(), 0.0f);
        std::fill (blocks.inRight.begin(), blocks.inRight.end(), 0.0f);
        if (n == 0)
            blocks.inLeft[0] = blocks.inRight[0] = 0.5f;
        effect->processReplacing (effect, blocks.ins, blocks.outs, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            // Tested apart from the peak because a NaN compares false and std::max would pass over
            // it. Once false, the flag stays false.
            finite = finite && std::isfinite (blocks.outLeft[(size_t) i]) && std::isfinite (blocks.outRight[(size_t) i]);
            loudest = std::max ({ loudest, std::fabs (blocks.outLeft[(size_t) i]), std::fabs (blocks.outRight[(size_t) i]) });
        }
    }
    report.check (finite && loudest > 0.1f, "an impulse comes out as echoes (peak " + std::to_string (loudest) + ")");

    // Bypassed, the input passes unchanged.
    report.equal (dispatch (effect, setBypassOpcode, 0, 1), 1, "effSetBypass (44) accepted");
    // A sine instead of silence: neither a muted output nor what the previous block left in the
    // buffers could equal it. The comparison below is exact, sample by sample.
    for (int i = 0; i < blockSize; ++i)
        blocks.inLeft[(size_t) i] = blocks.inRight[(size_t) i] = 0.25f * std::sin (0.05f * (float) i);
    effect->processReplacing (effect, blocks.ins, blocks.outs, blockSize);
    report.check (blocks.outLeft == blocks.inLeft && blocks.outRight == blocks.inRight, "bypassed block passes the input through");
    dispatch (effect, setBypassOpcode, 0, 0);
    dispatch (effect, effMainsChanged, 0, 0);

    // The state chunk: the same block as the VST3 deliverable's state.
    if (! options.writeState.empty())
        for (int32_t i = 0; i < 16; ++i)
            effect->setParameter (effect, i, host::exchangedValues[i]);
    // Index 0 asks for the whole bank. The plug-in sets the pointer to memory of its own, so the
    // bytes are copied before any further call.
    void* chunk = nullptr;
    const auto chunkSize = dispatch (effect, effGetChunk, 0, 0, &chunk);
    std::vector<unsigned char> state;
    if (chunk != nullptr && chunkSize > 0)
        state.assign ((const unsigned char*) chunk, (const unsigned char*) chunk + chunkSize);
    const std::string xml = host::stateBlockText (state);
    // The space after the name makes sure that the element is called exactly "settings" and has
    // something after its name, not that a longer name begins this way.
    report.check (xml.find ("<settings ") != std::string::npos, "state chunk holds the settings element");
    report.check (xml.find ("plugin=\"Tavrox Velmora Delay\"") != std::string::npos
                    && xml.find ("pluginversion=\"249\"") != std::string::npos, "state names the plug-in and build 249");
    if (! options.writeState.empty())
        report.check (host::writeFile (options.writeState, state.data(), state.size()), "state written to " + options.writeState);

    if (! options.readState.empty())
    {
        auto other = host::readFile (options.readState);
        report.check (! host::stateBlockText (other).empty(), "state read from " + options.readState);
        // The size travels in the value argument and the bytes in the pointer; index 0 matches the
        // whole bank asked for with effGetChunk.
        dispatch (effect, effSetChunk, 0, (t_fstPtrInt) other.size(), other.data());
        // The block keeps four decimals, so a restored value may differ by rounding; the tolerance
        // is one unit of the fourth decimal.
        for (int32_t i = 0; i < 16; ++i)
            report.approximately (effect->getParameter (effect, i), host::exchangedValues[i], 1.0e-4,
                         std::string ("restored ") + host::parameterNames[i]);
    }

    // The editor, opened in a window of ours.
   #if defined (_WIN32)
    if (options.editor)
    {
        // The plug-in points this at a rectangle of its own. If it stays null, width and height
        // become 0 and the two comparisons report it.
        ERect* rect = nullptr;
        dispatch (effect, effEditGetRect, 0, 0, &rect);
        const int width = rect != nullptr ? rect->right - rect->left : 0;
        const int height = rect != nullptr ? rect->bottom - rect->top : 0;
        report.equal (width, 464, "editor width");
        report.equal (height, 562, "editor height");
        host::EditorHost window (464, 562);
        report.check (dispatch (effect, effEditOpen, 0, 0, window.parent()) != 0, "editor opens in the host window");
        // 30 rounds of 50 ms give the editor about 1.5 seconds to appear. The idle call after each
        // round stands for the regular one that VST2 editors expect from a host.
        for (int i = 0; i < 30; ++i)
        {
            window.pump (50);
            dispatch (effect, effEditIdle);
        }
        int shownWidth = 0, shownHeight = 0;
        const bool shown = window.childSize (shownWidth, shownHeight);
        report.check (shown && shownWidth == 464 && shownHeight == 562,
                      "editor window is 464 x 562 (" + std::to_string (shownWidth) + " x " + std::to_string (shownHeight) + ")");
        // The editor must close while its parent still exists: the window is destroyed at the end
        // of this block. The last pump handles the messages that closing leaves behind.
        dispatch (effect, effEditClose);
        window.pump (200);
    }
   #endif

    dispatch (effect, effClose);
    return report.finish();
}
