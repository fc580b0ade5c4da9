#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

/** What the command line asks velmora-render to do. */
struct RenderOptions
{
    std::vector<std::string> inputs;
    std::string output;                                          // with one input
    std::string outputFolder;                                    // any number of inputs, each output named after its input
    std::string program;                                         // index or name; empty: parameter defaults
    std::vector<std::pair<std::string, std::string>> settings;   // identifier and the value as typed
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool playHead = true;
    int blockSize = 512;
    std::optional<double> tailSeconds;                           // empty: the tail the plug-in reports
    int bitsPerSample = 32;
    std::string demoInput;   // write the demo signal here instead of rendering
    double demoRate = 48000.0;
    bool listPrograms = false;
    bool listParameters = false;
    bool verbose = false;
    bool help = false;
};

/** Parses the arguments; returns the options or a one-line error. */
std::pair<std::optional<RenderOptions>, std::string> parseRenderOptions (const std::vector<std::string>& args);

/** The longest tail rendered when the plug-in reports one longer or endless. */
constexpr double longestReportedTail = 60.0;

extern const char* const renderUsage;
