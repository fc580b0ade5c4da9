#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

// A bare X server (as under xvfb-run) has no window manager, so the WM atoms JUCE only
// looks up, never creates, do not exist and its first real window fails on them. A desktop
// always has them; here they are created before JUCE connects, on a connection that stays
// open so that the server keeps them.
static Display* createWindowManagerAtoms()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                            "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" };
    for (const char* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    return display;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    Display* keepAtoms = createWindowManagerAtoms();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (keepAtoms != nullptr)
        XCloseDisplay (keepAtoms);
    return result;
}
