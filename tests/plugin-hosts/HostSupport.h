#pragma once

// What the two test hosts share: loading a plug-in module, a report of named checks,
// the identity that hosts must see, the parameter values of the state exchange and the
// golden render's protocol.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

namespace host
{
    inline constexpr const char* pluginName = "Tavrox Velmora Delay";
    inline constexpr const char* vendor = "Tavrox";
    inline constexpr const char* formatVersion = "1.0.0";

    inline const char* const parameterNames[16] = {
        "Delay gain", "Stereo width", "Dry/wet", "Feedback", "Delay A", "Delay B", "Delay mode", "Units",
        "Highpass freq.", "Lowpass freq.", "EQ boost", "EQ freq.", "LFO amount", "LFO speed", "Chorus", "Compressor" };

    /** The identifiers of the same parameters, in host order: neither format tells a host them. */
    inline const char* const parameterIds[16] = {
        "input", "stereo", "mix", "feedback", "time_a", "time_b", "mode", "units",
        "hp_freq", "lp_freq", "eq_boost", "eq_freq", "lfo_amnt", "lfo_sped", "chorus", "comp" };

    /** Values that one host writes into a state block and the other expects back: every
        parameter away from its default, with no more than the four decimals the block keeps. */
    inline constexpr float exchangedValues[16] = {
        0.5125f, 0.9375f, 0.6250f, 0.4545f, 0.6000f, 0.8000f, 0.1100f, 0.4000f,
        0.2500f, 0.7500f, 0.8125f, 0.3333f, 0.5500f, 0.2000f, 0.3500f, 0.6500f };

    /** Named checks, one line each, and the closing count that the test runner reads. */
    class Report
    {
    public:
        bool check (bool ok, const std::string& what)
        {
            std::printf ("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
            std::fflush (stdout);
            (ok ? passed : failed)++;
            return ok;
        }

        bool equal (const std::string& actual, const std::string& expected, const std::string& what)
        {
            return check (actual == expected, what + ": \"" + actual + "\""
                                              + (actual == expected ? std::string() : " (expected \"" + expected + "\")"));
        }

        bool equal (long long actual, long long expected, const std::string& what)
        {
            char text[96];
            if (actual == expected)
                std::snprintf (text, sizeof (text), ": %lld", actual);
            else
                std::snprintf (text, sizeof (text), ": %lld (expected %lld)", actual, expected);
            return check (actual == expected, what + text);
        }

        bool approximately (double actual, double expected, double tolerance, const std::string& what)
        {
            char text[96];
            std::snprintf (text, sizeof (text), ": %.4f (expected %.4f)", actual, expected);
            return check (std::fabs (actual - expected) <= tolerance, what + text);
        }

        void note (const std::string& text) { std::printf ("     %s\n", text.c_str()); std::fflush (stdout); }

        int finish()
        {
            std::printf ("%d passed, %d failed\n", passed, failed);
            return failed == 0 && passed > 0 ? 0 : 1;
        }

    private:
        int passed = 0, failed = 0;
    };

    inline std::string hex (const void* bytes, int size)
    {
        std::string text;
        for (int i = 0; i < size; ++i)
        {
            char pair[4];
            std::snprintf (pair, sizeof (pair), i == 0 ? "%02X" : " %02X", (unsigned) ((const unsigned char*) bytes)[i]);
            text += pair;
        }
        return text;
    }

    /** A loaded plug-in module. Test scripts pass Linux paths; under Wine they are on drive Z:. */
    class Module
    {
    public:
        explicit Module (std::string path);
        ~Module();
        bool isLoaded() const { return handle != nullptr; }
        void* symbol (const char* name) const;
        void* nativeHandle() const { return handle; }

    private:
        void* handle = nullptr;
    };

    std::vector<unsigned char> readFile (const std::string& path);
    bool writeFile (const std::string& path, const void* data, size_t size);

    /** The state block's container: magic "VC2!", length, XML text (see the saved-state code). */
    std::string stateBlockText (const std::vector<unsigned char>& block);

    /** A top-level window for an editor to open in, and the message loop that drives it. */
    struct EditorHost
    {
        EditorHost (int width, int height);
        ~EditorHost();
        void* parent() const { return window; }
        void pump (int milliseconds);
        bool childSize (int& width, int& height) const;   // the editor's window inside ours

    private:
        void* window = nullptr;
    };

    /** Command line: MODULE [--write-state FILE] [--read-state FILE] [--no-editor]
        [--golden] [--golden-rate HZ]... (--golden-rate implies --golden). */
    struct Options
    {
        std::string module, writeState, readState;
        bool editor = true, golden = false;
        std::vector<int> goldenRates;   // indices into golden::rates; empty: every rate
        bool parse (int argc, char** argv, const char* usage);
    };

    /** A fresh plug-in instance, prepared by its host at one rate with blocks of up to 512
        frames and played at 120 bpm in 4/4, as the golden render (tests/GoldenRender.h) drives it. */
    class GoldenInstance
    {
    public:
        virtual ~GoldenInstance() = default;
        virtual bool isReady() const = 0;
        virtual void selectProgram (int index) = 0;
        /** A host's write of a normalised value, taken over before the next block. */
        virtual void write (int parameterIndex, float value) = 0;
        virtual void process (float* const* in, float* const* out, int frames) = 0;
    };

    /** Renders every golden case at the options' rates, each through an instance of its own,
        checks each hash against the table (one line per case) and closes the report. */
    int renderGoldenCases (Report& report, const Options& options, const std::function<std::unique_ptr<GoldenInstance> (double rate)>& create);
}
