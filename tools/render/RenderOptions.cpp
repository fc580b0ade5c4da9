/*
 * Turns the command line into a RenderOptions, or into a message that says what is wrong with it.
 * The arguments are walked once from left to right; an option with a value also consumes the
 * argument after it, and numbers are converted and range-checked on the spot. The first error ends
 * the walk, and rules between options are checked only after it, so options may come in any order.
 * No file or processor is touched here: paths, the program and the --set values are handed on as
 * text for the caller to check.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

// One string made of adjoining literals. Its ranges and defaults are typed by hand and nothing
// ties them to the parser, so a changed limit or option has to be changed here too.
const char* const renderUsage =
    "usage: velmora-render --in INPUT.wav --out OUTPUT.wav [options]\n"
    "       velmora-render --in INPUT.wav... --out-dir FOLDER [options]\n"
    "       velmora-render --demo-input FILE.wav [--rate HZ]\n"
    "       velmora-render --list-programs | --list-parameters\n"
    "options:\n"
    "  --program N|NAME       a factory program, by index or by name\n"
    "  --set ID=VALUE         a parameter by identifier, set after the program (repeatable), its\n"
    "                         value as typed into the editor, in a unit its display shows:\n"
    "                         feedback=\"40 %\", lp_freq=\"2.5 kHz\", input=OFF, mode=Stereo,\n"
    "                         units=Sec; a choice also by its index: mode=#1.\n"
    "                         A bare number is a normalised value from 0 to 1 (mix=0.5\n"
    "                         is 50 %), except for the parameters shown as bare numbers\n"
    "                         (time_a, time_b, eq_boost), where it is in their own units\n"
    "                         (time_a=3 is 3). A bare number outside its range is an error; a\n"
    "                         value with a unit is limited to the range, as in the editor\n"
    "  --list-parameters      every parameter's identifier, name, range and default\n"
    "  --verbose              print what each --set became, and the tail\n"
    "  --tempo BPM            host tempo (default 120)\n"
    "  --time-signature N/D   host time signature (default 4/4)\n"
    "  --no-playhead          render without a host position, as in a host without a transport:\n"
    "                         tempo-synced delays at 120 bpm in 4/4\n"
    "  --block N              block size in frames (default 512)\n"
    "  --tail SECONDS         silence appended so that the echoes are not cut (default: the tail\n"
    "                         the plug-in reports for the settings, at most 60 seconds; 0: none)\n"
    "  --out-dir FOLDER       with one input or several: each output in FOLDER, named after its\n"
    "                         input (.wav); nothing is written unless every input can be read\n"
    "  --bits 16|24|32        output sample format; 32 is floating point (default 32)\n";

namespace
{
    // The whole text must be a number: "12x" stops at the x and fails, and "1e400" overflows to
    // infinity and fails as well. value may be overwritten even on failure, so callers must not
    // use it then.
    bool toNumber (const std::string& text, double& value)
    {
        // Needed because strtod reads nothing from an empty text and stops at its end, which would
        // pass the test below as 0.
        if (text.empty())
            return false;
        char* end = nullptr;
        value = std::strtod (text.c_str(), &end);
        return end != nullptr && *end == 0 && std::isfinite (value);
    }

    // A lone "-" does not count as an option. An input whose name starts with "-" does, so it has
    // to be given with a path, as in "./-take.wav".
    bool isOption (const std::string& argument)
    {
        return argument.size() > 1 && argument[0] == '-';
    }

    // Reads through a double, so "4.0" and "1e3" are accepted as 4 and 1000 while "3.5" is
    // refused. The limit of 1.0e9 keeps the cast within the range of an int.
    bool toInteger (const std::string& text, int& value)
    {
        double d = 0.0;
        if (! toNumber (text, d) || d != std::floor (d) || std::abs (d) > 1.0e9)
            return false;
        value = (int) d;
        return true;
    }
}

// Returns either the options with an empty message, or no options and the message, never both.
std::pair<std::optional<RenderOptions>, std::string> parseRenderOptions (const std::vector<std::string>& args)
{
    RenderOptions o;
    auto fail = [] (const std::string& message) { return std::make_pair (std::optional<RenderOptions>(), message); };

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the next argument as it stands, even one that starts with "-": "--tempo -5" fails
        // on its range and not as a missing value. Moving i on keeps the loop from reading the
        // value as an option.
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
        else if (a == "--list-parameters")            { o.listParameters = true; }
        else if (a == "--verbose" || a == "-v")       { o.verbose = true; }
        else if (a == "--in")
        {
            // Every argument up to the next option is an input.
            const auto before = o.inputs.size();
            // "--in a.wav b.wav --out c.wav" collects two inputs. A repeated --in adds to the
            // list.
            while (i + 1 < args.size() && ! isOption (args[i + 1]))
                o.inputs.push_back (args[++i]);
            // Compared with the count before this option, so a second --in without files is an
            // error even when the first had some.
            if (o.inputs.size() == before)
                return fail ("--in needs a file");
        }
        else if (a == "--out")                        { if (! value (o.output)) return fail ("--out needs a file"); }
        else if (a == "--out-dir")                    { if (! value (o.outputFolder)) return fail ("--out-dir needs a folder"); }
        else if (a == "--demo-input")                 { if (! value (o.demoInput)) return fail ("--demo-input needs a file"); }
        else if (a == "--program")                    { if (! value (o.program)) return fail ("--program needs an index or a name"); }
        else if (a == "--set")
        {
            // The value is read against its parameter later (the processor knows its units).
            const auto eq = value (v) ? v.find ('=') : std::string::npos;
            // Covers a missing value, a missing "=" and an empty identifier. The first "=" splits,
            // so the value may contain more of them. "mix=" passes here and is refused when the
            // value is read against its parameter.
            if (eq == std::string::npos || eq == 0)
                return fail ("--set needs ID=VALUE, for example feedback=\"40 %\"");
            o.settings.emplace_back (v.substr (0, eq), v.substr (eq + 1));
        }
        else if (a == "--tempo")
        {
            // The order matters: the number is read only if there is an argument, and the range is
            // tested only if it was a number.
            if (! value (v) || ! toNumber (v, o.bpm) || o.bpm <= 0.0 || o.bpm > 1000.0)
                return fail ("--tempo needs beats per minute above 0 and up to 1000");
        }
        else if (a == "--time-signature")
        {
            // "3/4" splits at position 1 into 3 and 4. In "3/4/5" the second part is "4/5", which
            // is no integer, so it is refused.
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
            double seconds = 0.0;
            if (! value (v) || ! toNumber (v, seconds) || seconds < 0.0 || seconds > 3600.0)
                return fail ("--tail needs seconds from 0 to 3600");
            // Stored only once it is valid. An unset tail means that the plug-in is asked, which
            // is different from 0, no tail at all.
            o.tailSeconds = seconds;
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
            // A file name that does not follow --in ends up here as well.
            return fail ("unknown argument: " + a);
        }
    }

    // These modes render nothing, so they return before inputs and outputs are asked for.
    if (o.help || o.listPrograms || o.listParameters || ! o.demoInput.empty())
        return { o, {} };
    if (o.inputs.empty() || (o.output.empty() && o.outputFolder.empty()))
        return fail ("--in and --out (or --out-dir) are needed (see --help)");
    if (! o.output.empty() && ! o.outputFolder.empty())
        return fail ("--out and --out-dir exclude each other");
    // A single output file cannot hold several inputs; a folder gives each its own.
    if (! o.output.empty() && o.inputs.size() > 1)
        return fail ("several inputs need --out-dir, not --out");
    return { o, {} };
}
