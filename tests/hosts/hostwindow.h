#pragma once

// What our VST3 and LV2 test hosts need to look at a plug-in's window the
// way a user does, without JUCE (the LV2 host is plain lilv): the screen as
// the X server shows it, the process's memory and threads, xdotool run while
// the host keeps its window answering, and the plug-in's popup menus found
// on the screen.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <signal.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace hostwindow
{
// How much a host's process may grow between the 10th and the 100th time it
// closes and opens the plug-in's window again, in kB. One opening allocates
// about 44 MB on the heap (images, the glyph atlas, GL buffers) and gives it
// back when the window closes. What the heap holds after the 100th opening
// was no more than after the 10th here (2.4 MB against 2.6 MB), so a leak of
// even 12 kB per opening exceeds its bound. The resident size also counts
// what the GL driver maps outside the heap (llvmpipe's compiled shaders),
// which grew by up to 13 MB in some runs and by under 1 MB in others here;
// its bound still catches a window that leaves a copy of its images or its GL
// objects behind every few openings.
constexpr long reopenheapgrowthkb = 1024;
constexpr long reopengrowthkb = 32768;
// A rectangle of the screen, 0xRRGGBB per pixel, rows from the top.
struct picture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    bool valid() const { return width > 0 && height > 0; }
    uint32_t at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }
    bool operator== (const picture& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
    bool operator!= (const picture& other) const { return ! (*this == other); }

    // How many different colours it has: a few while nothing is drawn.
    size_t colours() const
    {
        return std::unordered_set<uint32_t> (pixels.begin(), pixels.end()).size();
    }

    // Pixels that differ from `other` (all of them when the sizes differ).
    size_t differing (const picture& other) const
    {
        if (width != other.width || height != other.height)
            return pixels.size() + other.pixels.size();
        size_t n = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            n += pixels[i] != other.pixels[i];
        return n;
    }

    // Writes a binary PPM, for whoever looks into a failure.
    void save (const std::string& path) const
    {
        std::ofstream out (path, std::ios::binary);
        out << "P6\n"
            << width << " " << height << "\n255\n";
        for (const auto p : pixels)
        {
            const char rgb[] = { (char) (p >> 16), (char) (p >> 8), (char) p };
            out.write (rgb, 3);
        }
    }
};

// A connection of our own to the X server, for reading the screen and
// finding windows; the hosts' windows are made elsewhere.
class screen
{
public:
    screen() :
        display (XOpenDisplay (nullptr)) {}
    ~screen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    screen (const screen&) = delete;
    screen& operator= (const screen&) = delete;

    bool valid() const { return display != nullptr; }

    picture read (int x, int y, int width, int height) const
    {
        picture p;
        if (display == nullptr || width <= 0 || height <= 0)
            return p;
        XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return p;
        p.width = width;
        p.height = height;
        p.pixels.resize ((size_t) (width * height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                p.pixels[(size_t) (row * width + column)] = (uint32_t) XGetPixel (image, column, row) & 0xffffffu;
        XDestroyImage (image);
        return p;
    }

    // Where a window is on the screen, and its size.
    struct geometry
    {
        unsigned long id = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };

    geometry where (unsigned long window) const
    {
        geometry g;
        XWindowAttributes attributes {};
        if (window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
            return g;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &g.x, &g.y, &child);
        g.id = window;
        g.width = attributes.width;
        g.height = attributes.height;
        return g;
    }

    // The mapped top-level windows titled `title` (JUCE calls its popup
    // menus "menu"), in stacking order, bottom first.
    std::vector<geometry> toplevels (const std::string& title) const
    {
        std::vector<geometry> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return found;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
                continue;
            if (name (children[i]) == title)
                found.push_back (where (children[i]));
        }
        if (children != nullptr)
            XFree (children);
        return found;
    }

    Display* display;

private:
    std::string name (Window w) const
    {
        // JUCE names its windows in _NET_WM_NAME (UTF-8), which XFetchName
        // does not read.
        for (const char* property : { "_NET_WM_NAME", "WM_NAME" })
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty (display, w, XInternAtom (display, property, False), 0, 256, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
                && data != nullptr)
            {
                std::string text ((const char*) data, format == 8 ? items : 0);
                XFree (data);
                if (! text.empty())
                    return text;
            }
        }
        return {};
    }
};

// The process's resident memory in kB and its thread count. The allocator's
// free pages go back to the system first: each opening allocates and frees
// tens of megabytes (images, the atlas, GL buffers) on the GL thread, and
// what glibc keeps of those in its arenas for later varies from run to run
// by megabytes, which would hide a real leak or fake one.
struct usage
{
    long kilobytes = 0;
    long heapkilobytes = 0; // in use on the heap
    int threads = 0;
};

inline usage now()
{
    malloc_trim (0);
    usage u;
    const auto heap = mallinfo2();
    u.heapkilobytes = (long) ((heap.uordblks + heap.hblkhd) / 1024);
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
    {
        std::istringstream fields (line);
        std::string key;
        fields >> key;
        if (key == "VmRSS:")
            fields >> u.kilobytes;
        else if (key == "Threads:")
            fields >> u.threads;
    }
    return u;
}

// One window closed and opened `times` times: `openframe (n)` opens the
// n-th, returns the frame it draws (an empty picture if it drew none) and
// closes it again. Every frame must equal the first (one that does not is
// saved as TAG-reopen-N.ppm), and the process's memory and threads after
// the last must stay where they were after the tenth.
template <typename OpenFrame>
void reopenmany (const std::string& tag, OpenFrame&& openframe, int times = 100)
{
    picture first;
    usage after10;
    for (int n = 1; n <= times; ++n)
    {
        const picture frame = openframe (n);
        ASSERT_TRUE (frame.valid()) << "reopening " << n << ": nothing drawn";
        if (n == 1)
            first = frame;
        else if (frame != first)
        {
            frame.save (tag + "-reopen-" + std::to_string (n) + ".ppm");
            FAIL() << "reopening " << n << ": " << frame.differing (first) << " pixels differ from the first frame";
        }
        if (n == 10)
            after10 = now();
    }
    const auto after = now();
    std::printf ("after 10 reopenings: %ld kB resident, %ld kB heap, %d threads; after %d: %ld kB, %ld kB, %d threads\n",
                 after10.kilobytes,
                 after10.heapkilobytes,
                 after10.threads,
                 times,
                 after.kilobytes,
                 after.heapkilobytes,
                 after.threads);
    EXPECT_LE (after.heapkilobytes - after10.heapkilobytes, reopenheapgrowthkb) << "the heap kept growing";
    EXPECT_LE (after.kilobytes - after10.kilobytes, reopengrowthkb) << "memory kept growing";
    EXPECT_LE (after.threads, after10.threads) << "threads kept growing";
}

// Runs xdotool with these arguments while `pump` keeps the host's window
// answering (a host's event loop); true when it ended well within 30 s.
inline bool xdotool (const std::vector<std::string>& arguments, const std::function<void()>& pump)
{
    std::vector<std::string> words { "xdotool" };
    words.insert (words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);
    pid_t child = 0;
    if (posix_spawnp (&child, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    int status = 0;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            return false;
        }
        pump();
    }
    // Let the window take in what xdotool did.
    for (int i = 0; i < 5; ++i)
        pump();
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Keeps calling `pump` until `done` says so; false after `seconds`.
inline bool waitfor (const std::function<bool()>& done, const std::function<void()>& pump, double seconds = 20.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds ((long) (seconds * 1000));
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pump();
    }
    return true;
}

// What a window at x, y of the given size shows once the plug-in has drawn
// it: read until two reads 150 ms apart agree and the picture has more than
// a few colours. Invalid after `seconds`.
inline picture drawn (const screen& s, int x, int y, int width, int height, const std::function<void()>& pump, double seconds = 30.0)
{
    picture last, now;
    auto readat = std::chrono::steady_clock::now();
    const bool ok = waitfor ([&]
                             {
        if (std::chrono::steady_clock::now() < readat)
            return false;
        readat = std::chrono::steady_clock::now() + std::chrono::milliseconds (150);
        now = s.read (x, y, width, height);
        const bool same = now.colours() > 50 && now == last;
        last = now;
        return same; },
                             pump,
                             seconds);
    return ok ? now : picture {};
}

// The rows of the plug-in's right-click menu over empty space (no
// description): undo, redo, copy, paste, presets, oversampling, level
// matching, then "Scale" and "Module count" last. The Python drivers say it
// in xwindows.py.
constexpr int menurows = 9;

// Chooses an item from the plug-in's right-click menu: right-click at
// x, y (a spot with no description, so the menu's rows are its commands
// only: `rowsinmenu` of them), then the submenu in row `row` from the
// bottom (1 = the last row), then its item `item`, counted from the top
// (0 = the first) or, when negative, from the bottom (-1 = the last). The
// rows of a menu and its submenus are all one height, measured from the
// menu window's size (its two separators and border add a few pixels).
inline bool choose (const screen& s, int x, int y, int rowsinmenu, int row, int item, const std::function<void()>& pump)
{
    const auto X = std::to_string (x), Y = std::to_string (y);
    // JUCE closes its menu as soon as none of the plug-in's windows has had
    // the X focus for a moment, which a host (or a busy machine's late focus
    // change) can make happen as the menu or its submenu opens; a user then
    // right-clicks again. At most three tries, each said on stderr.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        if (attempt > 1)
        {
            std::fprintf (stderr, "INFO  the right-click menu or its submenu did not stay open; right-click %d\n", attempt);
            xdotool ({ "key", "Escape" }, pump);
            waitfor ([&]
                     { return s.toplevels ("menu").empty(); },
                     pump,
                     2.0);
        }
        if (! xdotool ({ "mousemove", X, Y, "click", "3" }, pump))
            return false;
        std::vector<screen::geometry> menus;
        if (! waitfor ([&]
                       { return (menus = s.toplevels ("menu")).size() == 1; },
                       pump,
                       10.0))
            continue;
        const auto menu = menus[0];
        const double rowheight = menu.height / (double) rowsinmenu;
        const int rowy = menu.y + menu.height - (int) ((row - 0.5) * rowheight);
        if (! xdotool ({ "mousemove", std::to_string (menu.x + menu.width / 2), std::to_string (rowy) }, pump))
            return false;
        if (! waitfor ([&]
                       { return (menus = s.toplevels ("menu")).size() == 2; },
                       pump,
                       10.0))
            continue;
        const auto sub = menus[0].id == menu.id ? menus[1] : menus[0];
        const int itemy = item >= 0 ? sub.y + (int) ((item + 0.5) * rowheight)
                                    : sub.y + sub.height - (int) ((-item - 0.5) * rowheight);
        // Along the row into the submenu first, so that the pointer does not
        // cross other rows of the main menu, which would open their submenus.
        if (! xdotool ({ "mousemove", std::to_string (sub.x + sub.width / 2), std::to_string (rowy), "sleep", "0.2", "mousemove", std::to_string (sub.x + sub.width / 2), std::to_string (itemy), "sleep", "0.3" },
                       pump))
            return false;
        // JUCE's menus now and then let the first click on an item pass (they
        // poll the mouse's state); a user then clicks again.
        for (int click = 0; click < 3; ++click)
            if (xdotool ({ "click", "1" }, pump) && waitfor ([&]
                                                             { return s.toplevels ("menu").empty(); },
                                                             pump,
                                                             2.0))
                return true;
        return false;
    }
    return false;
}

// Whether a picture is the plug-in's plain message (where it cannot have
// OpenGL 3.2): one light colour over most of it, dark text in its upper
// part, and no black.
inline bool plainmessage (const picture& p)
{
    if (! p.valid() || p.height < 250)
        return false;
    std::unordered_map<uint32_t, size_t> counts;
    for (const auto c : p.pixels)
        ++counts[c];
    auto most = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > most->second)
            most = it;
    const auto brightness = [] (uint32_t c)
    { return (((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff)) / (3.0 * 255.0); };
    size_t darkabove = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < p.width; ++x)
            darkabove += brightness (p.at (x, y)) < 0.35;
    return most->second > p.pixels.size() * 8 / 10 && brightness (most->first) > 0.7 && darkabove > 200
           && counts.count (0) == 0;
}

// A saved state a test restores (zorvath-presetstates writes them).
inline std::string readfile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace hostwindow
