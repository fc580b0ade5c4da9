/*
 * Gives the plug-in host checks their platform layer and shared steps: loading a binary, holding
 * an editor in a window, reading and writing files, parsing the command line and running the
 * golden render. Module and EditorHost have one implementation for Windows and one for other
 * systems, chosen at compile time. Options::parse stores rates as positions in golden::rates, and
 * renderGoldenCases uses them to pick both the rate and the expected hash. For every case it asks
 * the caller for a new instance, drives it through golden::render and reports whether the hash
 * matches.
 */
#include "HostSupport.h"
#include "../GoldenRender.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>

#if ! defined (_WIN32)
 #include <dlfcn.h>
#endif

namespace host
{

#if defined (_WIN32)

Module::Module (std::string path)
{
    // Wine shows the Unix root as drive Z:, so /tmp/a.dll becomes Z:\tmp\a.dll. Relative paths
    // only have their slashes turned.
    if (! path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (auto& c : path)
        if (c == '/')
            c = '\\';
    handle = (void*) LoadLibraryA (path.c_str());
}

// Pointers got from symbol() go stale here, so the Module has to outlive whatever was made through
// them.
Module::~Module()         { if (handle != nullptr) FreeLibrary ((HMODULE) handle); }
// Null stands both for a module that did not load and for a name it does not export.
void* Module::symbol (const char* name) const { return handle != nullptr ? (void*) GetProcAddress ((HMODULE) handle, name) : nullptr; }

namespace
{
    LRESULT CALLBACK hostWindowProc (HWND window, UINT message, WPARAM w, LPARAM l)
    {
        return DefWindowProcW (window, message, w, l);
    }
}

EditorHost::EditorHost (int width, int height)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"VelmoraTestHostWindow";
    RegisterClassW (&windowClass);   // fails harmlessly when already registered
    // The size asked for is that of the client area, where an editor goes. AdjustWindowRect grows
    // the frame outwards and can make left and top negative, so the outer size is taken as a
    // difference.
    RECT frame { 0, 0, width, height };
    AdjustWindowRect (&frame, WS_OVERLAPPEDWINDOW, FALSE);
    window = CreateWindowExW (0, windowClass.lpszClassName, L"Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
}

EditorHost::~EditorHost() { if (window != nullptr) DestroyWindow ((HWND) window); }

// Has to run on the thread that made the window, since Windows queues messages by thread. Zero or
// a negative time returns at once.
void EditorHost::pump (int milliseconds)
{
    const auto end = GetTickCount() + (DWORD) milliseconds;
    // The signed difference holds when the tick count wraps: from 0xFFFFFFF0, 32 ms on is 0x10,
    // and the subtraction still gives 32.
    while ((int) (end - GetTickCount()) > 0)
    {
        MSG message;
        // Empties the queue before sleeping, so a burst of messages is not spread over 5 ms steps.
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (5);
    }
}

// Measures the first child window, which is where an editor attached to the host window is found.
// Without one it returns false and leaves width and height as they were.
bool EditorHost::childSize (int& width, int& height) const
{
    HWND child = window != nullptr ? GetWindow ((HWND) window, GW_CHILD) : nullptr;
    RECT area {};
    if (child == nullptr || ! GetClientRect (child, &area))
        return false;
    width = area.right - area.left;
    height = area.bottom - area.top;
    return true;
}

#else

// RTLD_NOW makes a missing symbol fail the load here and not in a later call; RTLD_LOCAL keeps the
// plug-in's symbols from being used by modules loaded after it.
Module::Module (std::string path) { handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL); }
Module::~Module()         { if (handle != nullptr) dlclose (handle); }
void* Module::symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }

// Editors are opened by the Windows builds of the hosts; the Linux plug-ins' editors
// are covered by the editor tests.
EditorHost::EditorHost (int, int) {}
EditorHost::~EditorHost() {}
// There is no window on this side, so only the time passes.
void EditorHost::pump (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }
bool EditorHost::childSize (int&, int&) const { return false; }

#endif

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<unsigned char> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Replaces what the file held. A file that cannot be opened leaves the stream failed, and the
// result is false.
bool writeFile (const std::string& path, const void* data, size_t size)
{
    std::ofstream out (path, std::ios::binary);
    out.write ((const char*) data, (std::streamsize) size);
    return (bool) out;
}

// Takes the text out of a block made of the four bytes VC2!, a 4-byte length and the text. A block
// with another start, or with nothing after its 8-byte header, gives an empty string.
std::string stateBlockText (const std::vector<unsigned char>& block)
{
    if (block.size() <= 8 || std::memcmp (block.data(), "VC2!", 4) != 0)
        return {};
    // The lowest byte comes first: 0x10 0x01 0x00 0x00 is 272. The top byte is widened to unsigned
    // before its shift, as 0x80 and above would not fit an int.
    const uint32_t length = block[4] | (block[5] << 8) | (block[6] << 16) | ((uint32_t) block[7] << 24);
    const size_t available = block.size() - 8;
    // A length larger than the block is cut to the bytes that are there.
    return std::string ((const char*) block.data() + 8, length < available ? length : available);
}

// The first argument without leading dashes is the module; a second one is an error. An option
// that lacks its value fails its own test, falls through to the end and prints the usage.
bool Options::parse (int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--write-state" && i + 1 < argc)      writeState = argv[++i];
        else if (arg == "--read-state" && i + 1 < argc)  readState = argv[++i];
        else if (arg == "--no-editor")                   editor = false;
        else if (arg == "--golden")                      golden = true;
        else if (arg == "--golden-rate" && i + 1 < argc)
        {
            // Text that is no number reads as 0 and is turned down like any other rate missing
            // from the table.
            const double hz = std::atof (argv[++i]);
            const auto* end = std::end (golden::rates);
            const auto* rate = std::find (std::begin (golden::rates), end, hz);
            if (rate == end)
            {
                std::fprintf (stderr, "%s is not a rate of the golden render (44100, 48000, 96000)\n", argv[i]);
                return false;
            }
            golden = true;
            // The position is kept, not the rate in Hz, because golden::expected is looked up by
            // it. The option may be repeated to add rates.
            goldenRates.push_back ((int) (rate - std::begin (golden::rates)));
        }
        else if (module.empty() && arg.rfind ("--", 0) != 0) module = arg;
        else { std::fprintf (stderr, "usage: %s\n", usage); return false; }
    }
    if (module.empty())
        std::fprintf (stderr, "usage: %s\n", usage);
    return ! module.empty();
}

namespace
{
    // Turns the recipe's parameter name into the index that write() takes, or -1 for a name not
    // among the 16.
    int parameterIndex (const char* id)
    {
        for (int i = 0; i < 16; ++i)
            if (std::strcmp (parameterIds[i], id) == 0)
                return i;
        return -1;
    }

    /** The recipe (golden::render) through the plug-in, with outputs of their own as hosts give them. */
    uint64_t renderCase (GoldenInstance& plugin, int c, double rate)
    {
        constexpr auto block = (size_t) golden::Input::block;
        // One block long, so process must not be asked for more than golden::Input::block frames
        // at a time.
        std::vector<float> outLeft (block), outRight (block);
        float* const outs[2] = { outLeft.data(), outRight.data() };
        return golden::render (c, rate, [&] (int index) { plugin.selectProgram (index); },
                               [&] (const char* id, float value)
                               {
                                   if (const int index = parameterIndex (id); index >= 0)
                                       plugin.write (index, value);
                               },
                               [&] (float* left, float* right, int n)
                               {
                                   float* const ins[2] = { left, right };
                                   plugin.process (ins, outs, n);
                                   // golden::render works in place, so the separate outputs are
                                   // copied back over its buffers for it to go on with.
                                   std::copy (outLeft.begin(), outLeft.begin() + n, left);
                                   std::copy (outRight.begin(), outRight.begin() + n, right);
                               });
    }
}

int renderGoldenCases (Report& report, const Options& options, const std::function<std::unique_ptr<GoldenInstance> (double rate)>& create)
{
    std::vector<int> rates = options.goldenRates;
    // With no rate chosen, all three columns are rendered.
    if (rates.empty())
        rates = { 0, 1, 2 };

    for (const int r : rates)
    {
        const double rate = golden::rates[r];
        for (int c = 0; c < golden::cases; ++c)
        {
            char what[96];
            // The number tells the program cases apart in the report.
            if (c < golden::programs)
                std::snprintf (what, sizeof (what), "%s %d at %.0f Hz", golden::caseName (c), c, rate);
            else
                std::snprintf (what, sizeof (what), "%s at %.0f Hz", golden::caseName (c), rate);

            // Made anew for every case and rate, so that no delay tail or parameter value from the
            // case before can reach the hash.
            const auto plugin = create (rate);
            if (plugin == nullptr || ! plugin->isReady())
            {
                // Counts as a failed check, and the remaining cases still run.
                report.check (false, std::string (what) + ": no fresh instance could be set up");
                continue;
            }
            const uint64_t hash = renderCase (*plugin, c, rate);
            const uint64_t expected = golden::expected[c][r];
            char verdict[96];
            if (hash == expected)
                std::snprintf (verdict, sizeof (verdict), ": 0x%016llx", (unsigned long long) hash);
            else
                std::snprintf (verdict, sizeof (verdict), ": 0x%016llx (expected 0x%016llx)", (unsigned long long) hash, (unsigned long long) expected);
            report.check (hash == expected, what + std::string (verdict));
        }
    }
    return report.finish();
}

} // namespace host
