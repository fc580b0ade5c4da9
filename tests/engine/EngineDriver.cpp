#include "tests/engine/EngineDriver.h"
#include "delay/FactoryPrograms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
 #include <xmmintrin.h>
#endif

namespace
{
    /** The parameters in host order, with their defaults (normalised), as the processor adds them. */
    struct Parameter { const char* id; float defaultValue; };
    constexpr Parameter parameters[] = {
        { "input", 0.681292f }, { "stereo", 0.7f }, { "mix", 0.3f }, { "feedback", 30.0f / 110.0f },
        { "time_a", 0.1875f }, { "time_b", 0.125f }, { "mode", 2.0f / 9.0f }, { "units", 0.0f },
        { "hp_freq", 0.0f }, { "lp_freq", 1.0f }, { "eq_boost", 0.5f }, { "eq_freq", 0.5f },
        { "lfo_amnt", 0.0f }, { "lfo_sped", 0.5f }, { "chorus", 0.0f }, { "comp", 0.0f },
    };
    constexpr int modeSteps = 10, unitsSteps = 6;
    constexpr int32_t updateCounterMask = 0xFFFF;   // an update at least every 65536 frames
    constexpr float arrivedWithin = 0.001f;         // a corner's glide has arrived this close

    /** Denormals flushed to zero while a block runs, as the processor's frame loop has them:
        on x86 flush-to-zero and denormals-are-zero, on ARM the FZ bit. */
    class NoDenormals
    {
    public:
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
        NoDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
        ~NoDenormals() { _mm_setcsr (saved); }

    private:
        const unsigned int saved;
#elif defined(__aarch64__)
        NoDenormals() noexcept
        {
            asm volatile ("mrs %0, fpcr" : "=r"(saved));
            asm volatile ("msr fpcr, %0" : : "r"(saved | (uint64_t (1) << 24)));
        }
        ~NoDenormals() { asm volatile ("msr fpcr, %0" : : "r"(saved)); }

    private:
        uint64_t saved = 0;
#endif
    };

    /** A program's value of a parameter, read from its attribute text as a saved state is. */
    bool attribute (const char* text, const char* id, double& value)
    {
        const std::string key = std::string (" ") + id + "=\"";
        const char* start = std::strstr (text, key.c_str());
        if (start == nullptr)
            return false;
        start += key.size();
        const char* end = std::strchr (start, '"');
        return end != nullptr && std::from_chars (start, end, value).ec == std::errc {};
    }
}

EngineDriver::EngineDriver (double sampleRate, dsp::InstructionSet set)
    : rate (sampleRate)
{
    for (int i = 0; i < parameterCount; ++i)
        values[(size_t) i] = parameters[i].defaultValue;
    reset();
    echo.use (set);
}

// A host's prepare: the engine silenced, the update counter restarted, the glides at their targets.
void EngineDriver::reset()
{
    updateCounter = 0;
    parametersChanged = true;
    echo.reset();
    for (auto* glided : { &highPass, &lowPass })
        glided->smoother.current = glided->smoother.target = values[glided == &highPass ? hpFreq : lpFreq];
}

void EngineDriver::set (const char* id, float value)
{
    for (int i = 0; i < parameterCount; ++i)
        if (std::strcmp (parameters[i].id, id) == 0)
            setValue ((Id) i, value);
    parametersChanged = true;
}

// What the parameter keeps of a normalised value: held to 0..1 and mapped onto its 0..1 range.
void EngineDriver::setValue (Id id, float value)
{
    const float held = value < 0.0f ? 0.0f : (1.0f < value ? 1.0f : value);
    values[(size_t) id] = 0.0f + (1.0f - 0.0f) * held;
    parametersChanged = true;
}

void EngineDriver::setCurrentProgram (int index)
{
    if (index < 0 || index >= (int) factoryPrograms.size() || index == lastLoadedProgram)
        return;
    lastLoadedProgram = index;

    // As a state load: a value the text lacks stays, a NaN reads as 0, the rest held to 0..1.
    for (int i = 0; i < parameterCount; ++i)
    {
        double value = (double) values[(size_t) i];
        attribute (factoryPrograms[(size_t) index].attributes, parameters[i].id, value);
        setValue ((Id) i, std::isnan (value) ? 0.0f : (float) std::clamp (value, 0.0, 1.0));
    }
    parametersChanged = true;
}

float EngineDriver::normalised (Id id) const noexcept
{
    const float value = values[(size_t) id];
    return std::isnan (value) ? 0.0f : std::clamp (value, 0.0f, 1.0f);
}

int EngineDriver::choiceIndex (Id id, int steps) const noexcept
{
    const float value = values[(size_t) id];
    return std::isfinite (value) ? (int) std::lround ((float) (steps - 1) * value) : 0;
}

float EngineDriver::Glided::next (float target) noexcept
{
    active = true;
    smoother.target = target;
    return smoother.next();
}

bool EngineDriver::Glided::isSmoothing() const noexcept
{
    return active && smoother.isFartherThan (arrivedWithin);
}

// The processor's update that knows what changed: while only the glides have moved, the
// filters alone are set.
void EngineDriver::update()
{
    dsp::Settings s;
    s.input = normalised (input);
    s.stereo = normalised (stereo);
    s.mix = normalised (mix);
    s.feedback = normalised (feedback);
    s.timeA = normalised (timeA);
    s.timeB = normalised (timeB);
    s.modeIndex = choiceIndex (mode, modeSteps);
    s.unitsIndex = choiceIndex (units, unitsSteps);
    s.highPassPosition = highPass.next (values[hpFreq]);
    s.lowPassPosition = lowPass.next (values[lpFreq]);
    s.eqBoost = normalised (eqBoost);
    s.eqFrequency = normalised (eqFreq);
    s.lfoAmount = normalised (lfoAmount);
    s.lfoSpeed = normalised (lfoSpeed);
    s.chorus = normalised (chorus);
    s.comp = normalised (comp);

    // The filter corners glide at most 3 normalised units a second; the first step above was
    // still the smoothers' own.
    for (auto* glided : { &highPass, &lowPass })
    {
        glided->smoother.rampMode = 0;
        glided->smoother.step = (float) (3.0 / rate);
    }

    if (echo.differsOnlyInFilters (s, rate))
        echo.moveFilters (s);
    else
        echo.update (s, rate);

    filtersGliding = highPass.isSmoothing() || lowPass.isSmoothing();
}

// Frames from `first` until an update falls due; while a corner glides, the stretch steps it
// before every frame after its first, as an update before each would.
int EngineDriver::stretch (const dsp::Frames& frames, int first, int count)
{
    if (! filtersGliding)
        return echo.run (frames, first, count, parametersChanged);

    dsp::CornerGlide glide;
    glide.highPass = highPass.smoother;
    glide.lowPass = lowPass.smoother;
    glide.running = true;
    const int ran = echo.run (frames, first, count, parametersChanged, glide);
    highPass.smoother = glide.highPass;
    lowPass.smoother = glide.lowPass;
    filtersGliding = glide.running;
    if (filtersGliding)
        parametersChanged = true;   // the next frame updates, as after every gliding frame
    return ran;
}

void EngineDriver::processBlock (float* left, float* right, int frames)
{
    const NoDenormals flushed;

    // A host hands one position per block: the bar of 120 bpm in 4/4, read before the first frame.
    const auto beatsPerSecond = (float) (120.0 * 0.016666666666666666);
    echo.setTiming (rate, (float) (rate / (double) beatsPerSecond * 4.0));

    const dsp::Frames io { left, right, right, true };
    for (int i = 0; i < frames;)
    {
        updateCounter = (updateCounter + 1) & updateCounterMask;
        if (parametersChanged || updateCounter == 0)
        {
            parametersChanged = false;
            update();
        }

        // Until the counter next wraps, only a raised flag calls for another update.
        const int untilWrap = updateCounterMask + 1 - updateCounter;
        const int ran = stretch (io, i, std::min (frames - i, untilWrap));
        updateCounter = (updateCounter + ran - 1) & updateCounterMask;
        i += ran;
    }
}
