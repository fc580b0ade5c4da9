#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

/** What the command line asks velmora-render to do. */
struct RenderOptions
{
    std::string input;
    std::string output;
    std::string program;                                   // index or name; empty: parameter defaults
    std::vector<std::pair<std::string, float>> overrides;  // identifier and normalised value
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool playHead = true;
    int blockSize = 512;
    double tailSeconds = 0.0;
    int bitsPerSample = 32;
    std::string demoInput;   // write the demo signal here instead of rendering
    double demoRate = 48000.0;
    bool listPrograms = false;
    bool help = false;
};

/** Parses the arguments; returns the options or a one-line error. */
std::pair<std::optional<RenderOptions>, std::string> parseRenderOptions (const std::vector<std::string>& args);

extern const char* const renderUsage;
