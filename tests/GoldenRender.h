#pragma once

// The sound pinned: fixed inputs through the factory programs and every stage on, at three
// rates, and programs changed while playing (where the filter corners and the controls glide),
// hashed bit for bit. One recipe and one table for both renders that must give them: through
// the plug-in's processor (GoldenRenderTest.cpp) and through the engine alone with the
// processor's protocol around it (engine/EngineGoldenTest.cpp, which ARM builds run too).
// Every instruction set must give them, and every platform: the engine's maths are its own,
// not the C library's.
//
// The hashes are those of release 22.249 but for programs 2, 7, 11, 13 and the program
// changes, whose filter corners glide through exponents where the C library's e^x was not
// correctly rounded, and which moved by at most 3e-4 (program 7 at 96 kHz) when the engine
// took its own correctly rounded e^x and 10^y.
//
// No JUCE here: the engine-only tree includes it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <utility>

namespace golden
{
    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
    constexpr int programs = 15;
    constexpr int everyStageOn = programs, everyStageOnHowling = programs + 1, programChanges = programs + 2, cases = programs + 3;

    // Indexed [case][rate]: programs 0 to 14, every stage on, every stage on at 110 %, programs
    // changed while playing.
    constexpr uint64_t expected[cases][3] = {
        // @golden-begin
        { 0x4c4a3043e1c18839ull, 0xd2ae8a5ed8d769baull, 0x27bee517621b46e1ull },   // program 0
        { 0xabec61274833092cull, 0xe2c932cea47d4de4ull, 0x19ee2ab17e73a3c5ull },   // program 1
        { 0x214ce41a8c399942ull, 0x346ce38baeccb15cull, 0xb79139826b74e6fbull },   // program 2
        { 0x7bfd0725e1165e0cull, 0x2868f0b7d86aafc7ull, 0x7b018ebe8dedd545ull },   // program 3
        { 0xa0aa61bf22da86d4ull, 0xe3055e19e9936648ull, 0xf42eaf0e0d7e4ff0ull },   // program 4
        { 0x144fbeb5be90a9e3ull, 0x8b5652e7ac9f8245ull, 0x303ea93b65246709ull },   // program 5
        { 0x22a6d8d4c4a42301ull, 0xa3f29b6fe7ded40bull, 0x7fb246b6ef1ad58eull },   // program 6
        { 0xd76eba05692bc82bull, 0xe3cd5dd171ae8df4ull, 0x1d4b21488a020f88ull },   // program 7
        { 0xb12505b90379eb6full, 0x44d797b0a3d53703ull, 0x7de96a633567efacull },   // program 8
        { 0xee3d04407cfd397full, 0x842bb261ca638096ull, 0xba90eb2c82ae66a1ull },   // program 9
        { 0xfdee6e0b67513809ull, 0x102958d5ba85f4acull, 0x553144a8c6e69f75ull },   // program 10
        { 0xc532fc1a2416e274ull, 0x883a26763d310335ull, 0xaf4aea8fb0fc1fc6ull },   // program 11
        { 0xbd60c99715f4e058ull, 0xc45a4cacfd26bc59ull, 0x16cd0d99b02d72fdull },   // program 12
        { 0x30c9f2b9bf77a915ull, 0xadcda641a54236c8ull, 0xad8bcc6c57bd90ccull },   // program 13
        { 0x507eff5c13119db3ull, 0x81a96393a3b4366full, 0x994d46aedcd59dcdull },   // program 14
        { 0x862d711669b880f0ull, 0x58e768119fdf402cull, 0x80e52e1888d02f5dull },   // every stage on
        { 0xc2df980cb893e731ull, 0xc7d5fb2021b31295ull, 0xaccb22b9b041daf5ull },   // every stage on at 110 %
        { 0xd104ea3e3f2700f1ull, 0x996e193acc10736eull, 0xce66347adaa98ef0ull },   // program changes
        // @golden-end
    };

    inline const char* caseName (int c)
    {
        return c < programs ? "program" : (c == everyStageOn ? "every stage on" : (c == everyStageOnHowling ? "every stage on at 110 %" : "program changes"));
    }

    /** What the cases other than programs write into the parameters (normalised), in this order,
        before the first block. */
    struct Write { const char* id; float value; };
    inline std::array<Write, 5> everyStageOnWrites (int c)
    {
        return {{ { "chorus", 0.6f }, { "comp", 0.7f }, { "lfo_amnt", 0.8f }, { "eq_boost", 0.9f },
                  { "feedback", c == everyStageOnHowling ? 1.0f : 0.8f } }};
    }

    /** The render is ten parts of half a second; with program changes, part p opens with this program. */
    constexpr int parts = 10;
    constexpr int programOfPart (int part) { return (7 * part + 3) % programs; }

    /** Three seconds of seeded noise with a click every half second, then two of silence; the
        frames are asked for in order (the noise draws two numbers a loud frame). Processed in
        blocks of 512 within each part, at 120 bpm in 4/4. */
    class Input
    {
    public:
        explicit Input (double rate) : loud ((int) (3.0 * rate)), halfSecond ((int) (rate / 2.0)) {}

        std::pair<float, float> frame (int i)
        {
            if (i >= loud)
                return { 0.0f, 0.0f };
            const float l = noise (random), r = noise (random);
            return i % halfSecond == 0 ? std::pair { 0.9f, -0.9f } : std::pair { l, r };
        }

        static constexpr int block = 512;
        const int loud, halfSecond;

    private:
        std::mt19937 random { 1234 };
        std::uniform_real_distribution<float> noise { -0.3f, 0.3f };
    };

    /** 64-bit FNV-1a over the output's bits, frame by frame, left then right. */
    struct Fnv
    {
        uint64_t value = 0xcbf29ce484222325ull;
        void add (float f)
        {
            uint32_t bits;
            std::memcpy (&bits, &f, sizeof bits);
            for (int i = 0; i < 4; ++i)
            {
                value ^= (bits >> (8 * i)) & 0xffu;
                value *= 0x100000001b3ull;
            }
        }
    };

    /** Case c at `rate` through a player of it, as every render plays the recipe: the case's
        program (`program (index)`) or writes (`write (id, value)`) before the first block,
        blocks of Input::block within each part (`process (left, right, n)`, in place), a
        program change before a part's first block, the output hashed frame by frame. */
    template <typename Program, typename Write, typename Process>
    uint64_t render (int c, double rate, Program&& program, Write&& write, Process&& process)
    {
        if (c < programs)
            program (c);
        else if (c != programChanges)
            for (const auto& w : everyStageOnWrites (c))
                write (w.id, w.value);

        Input input (rate);
        Fnv hash;
        std::array<float, Input::block> left {}, right {};
        for (int part = 0; part < parts; ++part)
        {
            if (c == programChanges)
                program (programOfPart (part));
            const int start = part * input.halfSecond;
            for (int done = 0; done < input.halfSecond; done += Input::block)
            {
                const int n = std::min (Input::block, input.halfSecond - done);
                for (int i = 0; i < n; ++i)
                    std::tie (left[(size_t) i], right[(size_t) i]) = input.frame (start + done + i);
                process (left.data(), right.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    hash.add (left[(size_t) i]);
                    hash.add (right[(size_t) i]);
                }
            }
        }
        return hash.value;
    }
}
