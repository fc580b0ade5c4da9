#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

const char* const renderUsage =
    "usage: velmora-render --in INPUT.wav --out OUTPUT.wav [options]\n"
    "       velmora-render --demo-input FILE.wav [--rate HZ]\n"
    "       velmora-render --list-programs\n"
    "options:\n"
    "  --program N|NAME       a factory program, by index or by name\n"
    "  --set ID=VALUE         a parameter by identifier, as a normalised value 0..1 (repeatable)\n"
    "  --tempo BPM            host tempo (default 120)\n"
    "  --time-signature N/D   host time signature (default 4/4)\n"
    "  --no-playhead          render without a host position, as in a host without a transport:\n"
    "                         tempo-synced delays at 120 bpm in 4/4\n"
    "  --block N              block size in frames (default 512)\n"
    "  --tail SECONDS         silence appended so that the echoes are not cut (default 0)\n"
    "  --bits 16|24|32        output sample format; 32 is floating point (default 32)\n";

namespace
{
    bool toNumber (const std::string& text, double& value)
    {
        if (text.empty())
            return false;
        char* end = nullptr;
        value = std::strtod (text.c_str(), &end);
        return end != nullptr && *end == 0 && std::isfinite (value);
    }

    bool toInteger (const std::string& text, int& value)
    {
        double d = 0.0;
        if (! toNumber (text, d) || d != std::floor (d) || std::abs (d) > 1.0e9)
            return false;
        value = (int) d;
        return true;
    }
}

std::pair<std::optional<RenderOptions>, std::string> parseRenderOptions (const std::vector<std::string>& args)
{
    RenderOptions o;
    auto fail = [] (const std::string& message) { return std::make_pair (std::optional<RenderOptions>(), message); };

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto value = [&] (std::string& out) -> bool
        {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;

        if (a == "--help" || a == "-h")                { o.help = true; }
        else if (a == "--list-programs")              { o.listPrograms = true; }
        else if (a == "--no-playhead")                { o.playHead = false; }
        else if (a == "--in")                         { if (! value (o.input)) return fail ("--in needs a file"); }
        else if (a == "--out")                        { if (! value (o.output)) return fail ("--out needs a file"); }
        else if (a == "--demo-input")                 { if (! value (o.demoInput)) return fail ("--demo-input needs a file"); }
        else if (a == "--program")                    { if (! value (o.program)) return fail ("--program needs an index or a name"); }
        else if (a == "--set")
        {
            const auto eq = value (v) ? v.find ('=') : std::string::npos;
            double n = 0.0;
            if (eq == std::string::npos || eq == 0 || ! toNumber (v.substr (eq + 1), n) || n < 0.0 || n > 1.0)
                return fail ("--set needs ID=VALUE with a value from 0 to 1");
            o.overrides.emplace_back (v.substr (0, eq), (float) n);
        }
        else if (a == "--tempo")
        {
            if (! value (v) || ! toNumber (v, o.bpm) || o.bpm <= 0.0 || o.bpm > 1000.0)
                return fail ("--tempo needs beats per minute above 0 and up to 1000");
        }
        else if (a == "--time-signature")
        {
            const auto slash = value (v) ? v.find ('/') : std::string::npos;
            if (slash == std::string::npos || ! toInteger (v.substr (0, slash), o.numerator)
                || ! toInteger (v.substr (slash + 1), o.denominator) || o.numerator < 1 || o.numerator > 64
                || o.denominator < 1 || o.denominator > 64)
                return fail ("--time-signature needs N/D, for example 3/4");
        }
        else if (a == "--block")
        {
            if (! value (v) || ! toInteger (v, o.blockSize) || o.blockSize < 1 || o.blockSize > 65536)
                return fail ("--block needs a size from 1 to 65536");
        }
        else if (a == "--tail")
        {
            if (! value (v) || ! toNumber (v, o.tailSeconds) || o.tailSeconds < 0.0 || o.tailSeconds > 3600.0)
                return fail ("--tail needs seconds from 0 to 3600");
        }
        else if (a == "--bits")
        {
            if (! value (v) || ! toInteger (v, o.bitsPerSample)
                || (o.bitsPerSample != 16 && o.bitsPerSample != 24 && o.bitsPerSample != 32))
                return fail ("--bits needs 16, 24 or 32");
        }
        else if (a == "--rate")
        {
            if (! value (v) || ! toNumber (v, o.demoRate) || o.demoRate < 8000.0 || o.demoRate > 384000.0)
                return fail ("--rate needs a sample rate from 8000 to 384000");
        }
        else
        {
            return fail ("unknown argument: " + a);
        }
    }

    if (o.help || o.listPrograms || ! o.demoInput.empty())
        return { o, {} };
    if (o.input.empty() || o.output.empty())
        return fail ("both --in and --out are needed (see --help)");
    return { o, {} };
}
