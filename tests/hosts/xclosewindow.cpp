// Closes a top-level window the way a window manager does: by sending it
// WM_DELETE_WINDOW. Waits up to the given number of seconds for a window
// whose title contains the given text. Exit 0 when the message was sent.
//
//   xclosewindow TITLE [SECONDS]
//   xclosewindow --intern
//
// JUCE only looks up the window-manager protocol atoms (it does not create
// them), so on a bare virtual display without a window manager its windows
// would not take part in the close protocol. "--intern" creates the atoms
// the way a window manager's start would; run it before the app starts.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
std::string textproperty (Display* display, Window window, const char* name)
{
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    std::string text;

    // JUCE stores its titles as UTF8_STRING, which XFetchName does not read.
    if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &count, &remaining, &data)
            == Success
        && data != nullptr)
    {
        if (format == 8)
            text.assign (reinterpret_cast<char*> (data), count);
        XFree (data);
    }
    return text;
}

std::string windowtitle (Display* display, Window window)
{
    auto title = textproperty (display, window, "_NET_WM_NAME");
    return title.empty() ? textproperty (display, window, "WM_NAME") : title;
}

Window findwindow (Display* display, Window parent, const char* text, int depth)
{
    Window root, parentout, *children = nullptr;
    unsigned int count = 0;
    if (! XQueryTree (display, parent, &root, &parentout, &children, &count))
        return 0;

    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        if (windowtitle (display, children[i]).find (text) != std::string::npos)
            found = children[i];
        else if (depth > 0)
            found = findwindow (display, children[i], text, depth - 1);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: xclosewindow TITLE [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof (argv[2]) : 30.0;

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "xclosewindow: no display\n");
        return 2;
    }

    if (std::strcmp (argv[1], "--intern") == 0)
    {
        for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            XInternAtom (display, name, False);
        XSync (display, False);
        XCloseDisplay (display);
        return 0;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    Window window = 0;
    while (window == 0 && std::chrono::steady_clock::now() < deadline)
    {
        window = findwindow (display, DefaultRootWindow (display), argv[1], 2);
        if (window == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    if (window == 0)
    {
        std::fprintf (stderr, "xclosewindow: no window titled '%s'\n", argv[1]);
        XCloseDisplay (display);
        return 1;
    }

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
