/*
 * Loads a plug-in module, gives its editor a window to open in, and reads and writes the files,
 * state blocks and command line of the test hosts. Module and EditorHost have two bodies: one on
 * the Windows API, and one on dlopen, where no window is created and pump only sleeps. A failed
 * load or window leaves a null handle, which the later calls test before use. Messages posted to
 * the host window are dispatched only inside pump, on the thread that created it.
 */
#include "HostSupport.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#if ! defined (_WIN32)
 #include <dlfcn.h>
#endif

namespace host
{

#if defined (_WIN32)

Module::Module (std::string path)
{
    // "/tmp/a.dll" becomes "Z:\tmp\a.dll"; a relative path only has its slashes turned.
    if (! path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (auto& c : path)
        if (c == '/')
            c = '\\';
    handle = (void*) LoadLibraryA (path.c_str());
}

Module::~Module()         { if (handle != nullptr) FreeLibrary ((HMODULE) handle); }
// The address belongs to the loaded module, so it must not be used after this Module is destroyed.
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
    RECT frame { 0, 0, width, height };
    // Grows the rectangle by the borders and title bar, so that the client area comes out as width
    // x height. Left and top turn negative, hence the subtractions below.
    AdjustWindowRect (&frame, WS_OVERLAPPEDWINDOW, FALSE);
    window = CreateWindowExW (0, windowClass.lpszClassName, L"Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
}

EditorHost::~EditorHost() { if (window != nullptr) DestroyWindow ((HWND) window); }

void EditorHost::pump (int milliseconds)
{
    const auto end = GetTickCount() + (DWORD) milliseconds;
    // The signed difference survives the tick counter wrapping to 0: with end at 16 and the
    // counter 16 short of the wrap, it is still 32.
    while ((int) (end - GetTickCount()) > 0)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (5);
    }
}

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

Module::Module (std::string path) { handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL); }
Module::~Module()         { if (handle != nullptr) dlclose (handle); }
void* Module::symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }

// Editors are opened by the Windows builds of the hosts; the Linux plug-ins' editors
// are covered by the editor tests.
EditorHost::EditorHost (int, int) {}
EditorHost::~EditorHost() {}
void EditorHost::pump (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }
bool EditorHost::childSize (int&, int&) const { return false; }

#endif

std::vector<unsigned char> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

bool writeFile (const std::string& path, const void* data, size_t size)
{
    std::ofstream out (path, std::ios::binary);
    out.write ((const char*) data, (std::streamsize) size);
    return (bool) out;
}

std::string stateBlockText (const std::vector<unsigned char>& block)
{
    if (block.size() <= 8 || std::memcmp (block.data(), "VC2!", 4) != 0)
        return {};
    // Little-endian: 2C 01 00 00 is 300. The cast keeps a top byte of 0x80 or more out of the sign
    // bit.
    const uint32_t length = block[4] | (block[5] << 8) | (block[6] << 16) | ((uint32_t) block[7] << 24);
    const size_t available = block.size() - 8;
    // A length beyond the block is cut to what is there: 300 in a 108-byte block yields 100
    // characters.
    return std::string ((const char*) block.data() + 8, length < available ? length : available);
}

bool Options::parse (int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option given last, without its value, falls through to the usage message.
        if (arg == "--write-state" && i + 1 < argc)      writeState = argv[++i];
        else if (arg == "--read-state" && i + 1 < argc)  readState = argv[++i];
        else if (arg == "--no-editor")                   editor = false;
        else if (module.empty() && arg.rfind ("--", 0) != 0) module = arg;
        else { std::fprintf (stderr, "usage: %s\n", usage); return false; }
    }
    if (module.empty())
        std::fprintf (stderr, "usage: %s\n", usage);
    return ! module.empty();
}

} // namespace host
