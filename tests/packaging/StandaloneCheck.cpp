// Runs the standalone player on the X display (Xvfb in the test command) with no audio
// interface and a fresh home folder: its window must come up showing the editor, and
// closing the window the way a window manager does must end it with status 0 after it
// saved its settings. Usage: velmora_standalone_check PLAYER WINDOW-TITLE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    int failures = 0;

    void check (bool ok, const std::string& what)
    {
        std::printf ("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
        failures += ok ? 0 : 1;
    }

    // Waits for a condition; the limit only keeps a broken player from hanging the test.
    bool waitFor (const std::function<bool()>& condition, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return condition();
    }

    // Windows come and go while the player starts (JUCE may replace its native window), so a
    // request about one that has just gone fails with BadWindow. Xlib's default handler would
    // end this check there and leave the player running; here the request returns its failure
    // and the waits below ask again.
    int ignoreErrors (Display*, XErrorEvent*) { return 0; }

    // JUCE writes WM_NAME as UTF8_STRING, which XFetchName does not read.
    std::string titleOf (Display* display, Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success
            && data != nullptr && format == 8)
            title.assign (reinterpret_cast<const char*> (data), count);
        if (data != nullptr)
            XFree (data);
        return title;
    }

    Window findTopLevel (Display* display, const std::string& title)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
        {
            for (unsigned int i = 0; i < count && found == 0; ++i)
            {
                XWindowAttributes attributes;
                if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable
                    && titleOf (display, children[i]) == title)
                    found = children[i];
            }
            XFree (children);
        }
        return found;
    }

    size_t coloursIn (Display* display, Window window, int width, int height)
    {
        std::set<unsigned long> colours;
        if (XImage* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
        {
            for (int y = 0; y < height; y += 2)
                for (int x = 0; x < width; x += 2)
                    colours.insert (XGetPixel (image, x, y));
            XDestroyImage (image);
        }
        return colours.size();
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: velmora_standalone_check PLAYER WINDOW-TITLE\n");
        return 2;
    }
    const std::string title = argv[2];

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display (run under xvfb-run)\n");
        return 2;
    }
    XSetErrorHandler (ignoreErrors);
    // A bare X server has none of the window manager's atoms, which JUCE looks up but
    // never creates; a desktop always has them.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
        XInternAtom (display, name, False);
    XSync (display, False);

    char homeTemplate[] = "/tmp/velmora-standalone-XXXXXX";
    const std::string home = mkdtemp (homeTemplate);
    const std::string settings = home + "/.config/" + title + ".settings";

    const pid_t child = fork();
    if (child == 0)
    {
        setenv ("HOME", home.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        execl (argv[1], argv[1], static_cast<char*> (nullptr));
        std::perror ("exec");
        _exit (127);
    }

    int status = 0;
    bool exited = false;
    const auto reap = [&] { return exited || (exited = waitpid (child, &status, WNOHANG) == child); };

    Window window = 0;
    waitFor ([&] { return reap() || (window = findTopLevel (display, title)) != 0; }, 60);
    check (window != 0 && ! exited, "the player opens a window titled \"" + title + "\"");

    if (window != 0 && ! exited)
    {
        // The window as it is now, should JUCE have replaced it.
        const auto latest = [&]
        {
            if (const Window found = findTopLevel (display, title))
                window = found;
            return window;
        };

        XWindowAttributes attributes {};
        // The editor is 464 x 562; the window adds its title bar and options button.
        waitFor ([&] { return XGetWindowAttributes (display, latest(), &attributes) && attributes.width >= 464 && attributes.height >= 562; }, 20);
        check (attributes.width >= 464 && attributes.height >= 562,
               "the window holds the editor (" + std::to_string (attributes.width) + " x " + std::to_string (attributes.height) + ")");

        size_t colours = 0;
        waitFor ([&] { return (colours = coloursIn (display, latest(), attributes.width, attributes.height)) > 50; }, 20);
        check (colours > 50, "the editor is drawn (" + std::to_string (colours) + " colours)");

        // As a window manager's close button does. JUCE may replace its native window while
        // it starts up, so the window is looked up afresh and asked again until it goes.
        const auto askToClose = [&]
        {
            const Window current = findTopLevel (display, title);
            if (current == 0)
                return;
            XEvent close {};
            close.xclient.type = ClientMessage;
            close.xclient.window = current;
            close.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
            close.xclient.format = 32;
            close.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
            close.xclient.data.l[1] = CurrentTime;
            XSendEvent (display, current, False, NoEventMask, &close);
            XFlush (display);
        };

        for (int attempt = 0; attempt < 10 && ! reap(); ++attempt)
        {
            askToClose();
            waitFor (reap, 3);
        }
        check (exited, "closing the window ends the player");
    }

    if (! exited)
    {
        kill (child, SIGKILL);
        waitpid (child, &status, 0);
    }
    else
    {
        check (WIFEXITED (status) && WEXITSTATUS (status) == 0,
               "the player exits with status 0 (" + std::string (WIFEXITED (status) ? "status " + std::to_string (WEXITSTATUS (status))
                                                                                    : "signal " + std::to_string (WTERMSIG (status))) + ")");
        struct stat info {};
        check (stat (settings.c_str(), &info) == 0 && info.st_size > 0, "it saved its settings in " + settings);
    }

    XCloseDisplay (display);
    std::system (("rm -rf '" + home + "'").c_str());
    return failures == 0 ? 0 : 1;
}
