/*
 * Asks the system for the user, the running program and the time, in a Windows and a POSIX version
 * chosen at compile time. The functions keep no state and need no order of calls. Windows names
 * and paths arrive as UTF-16 and share one converter, while the POSIX branch returns the system's
 * bytes as they are. A failed lookup ends as empty text, so callers have no error to handle.
 */
#include "platform/HostEnvironment.h"

#include <ctime>

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <pwd.h>
 #include <unistd.h>
 #include <vector>
#endif

namespace platform
{

namespace
{
    constexpr const char* timestampFormat = "%Y-%m-%dT%H:%M:%SZ";   // the same text as "%FT%TZ"

   #if defined (_WIN32)
    std::string toUtf8 (const wchar_t* text, int length)
    {
        // WideCharToMultiByte fails on a length of 0 and takes -1 as "up to the terminator", so
        // neither may reach it.
        if (length <= 0)
            return {};
        // The first call only measures: "é" is one UTF-16 unit but two bytes, so length cannot
        // size the result.
        const int bytes = WideCharToMultiByte (CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
        std::string result ((size_t) (bytes > 0 ? bytes : 0), '\0');
        if (bytes > 0)
            WideCharToMultiByte (CP_UTF8, 0, text, length, result.data(), bytes, nullptr, nullptr);
        return result;
    }
   #endif
}

#if defined (_WIN32)

std::string loginName()
{
    wchar_t name[256] = {};
    DWORD size = 255;
    if (! GetUserNameW (name, &size))
        return {};

    // On return size includes the terminator: "ada" gives 4, and the scan stops at 3.
    int length = 0;
    while (length < (int) size && length < 255 && name[length] != 0)
        ++length;
    return toUtf8 (name, length);
}

std::string hostExecutablePath()
{
    wchar_t path[32768] = {};
    const DWORD length = GetModuleFileNameW (nullptr, path, 32767);
    return toUtf8 (path, (int) length);
}

std::string utcTimestamp()
{
    const __time64_t now = _time64 (nullptr);
    struct tm utc {};
    if (_gmtime64_s (&utc, &now) != 0)
        return {};
    char text[30] = {};
    std::strftime (text, sizeof (text), timestampFormat, &utc);
    return text;
}

#else

std::string loginName()
{
    long bufferSize = sysconf (_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it sets no limit, hence the fallback size.
    std::vector<char> buffer ((size_t) (bufferSize > 0 ? bufferSize : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;

    // A user without an entry gives a return of 0 with found left null, so both are tested.
    if (getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
        || found->pw_name == nullptr)
        return {};

    return found->pw_name;
}

std::string hostExecutablePath()
{
   #if defined (__linux__)
    std::vector<char> path (4096);
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t length = readlink ("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string (path.data(), (size_t) length) : std::string();
   #else
    return {};
   #endif
}

std::string utcTimestamp()
{
    const std::time_t now = std::time (nullptr);
    struct tm utc {};
    if (gmtime_r (&now, &utc) == nullptr)
        return {};
    char text[30] = {};
    std::strftime (text, sizeof (text), timestampFormat, &utc);
    return text;
}

#endif

} // namespace platform
