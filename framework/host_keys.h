#pragma once

// Keeps a plug-in window inside a host from taking the host's keys (Linux,
// X11; a no-op elsewhere and in a window of the plug-in's own).
//
// What JUCE 7.0.5 does on Linux, and why this is needed:
// * Every button press on one of its windows calls the peer's
//   toFront (true) (XWindowSystem::handleButtonPressEvent), which moves the
//   X keyboard focus onto that window (XSetInputFocus), whatever the
//   component's wantsKeyboardFocus says. Inside a host, the window is a child
//   of the host's window, so one click takes the keyboard from the host.
// * Its windows select KeyPress and KeyRelease. While the pointer rests over
//   the plug-in, X delivers the keys to the deepest window under it that
//   selects them, even when the focus is the host's window; JUCE hands each
//   key to the focused component and drops every one that nobody uses.
// * No format's wrapper passes an unused key back to the host: the VST3
//   wrapper does not implement IPlugView::onKeyDown (it inherits the SDK's
//   CPluginView::onKeyDown, which answers kResultFalse), so keys a host
//   offers through that call never reach the editor and stay the host's;
//   the LV2 UI wrapper has no key call at all.
//
// So inside a host the plug-in's window does not select key events (they
// travel on to the host's windows, as if the plug-in were not there), and
// after JUCE has taken the focus at a press, the focus goes straight back to
// the host window that had it. Only while the window's own popup menu is
// open does it take keys (Escape, the arrows, Return work the menu).
//
// Message thread only. Uses JUCE's own display connection, so that its
// requests are ordered after JUCE's.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

class host_keys
{
public:
    // `hosted`: the window lives inside a host's window (a plug-in format),
    // rather than in a window of its own (the Standalone app, the tests'
    // and tools' own windows), where it keeps the keys it is given.
    host_keys (juce::Component& window, bool hosted);

    bool hosted() const noexcept { return inside; }

    // Follows the native window the component is shown in (a host may put
    // it into a new one): stops it from selecting key events. Cheap when
    // nothing changed; called before the calls below.
    void follow();
    // Every tick of the window: follow(), and the focus goes back to the
    // host if something of JUCE's has taken it since (a popup's dismissal
    // brings the window it came from to the front, after the menu's own
    // callback has run), unless the window's menu is open.
    void tick();
    // The pointer is over the window: remembers where the host has the
    // keyboard focus, to give it back after a press.
    void pointerover();
    // A button was pressed in the window (JUCE has moved the focus here by
    // now): the focus goes back to the host.
    void pressed();
    // The window's own popup menu opens after a right-button press (the
    // focus is still here) and takes keys until it closes.
    void menuopened();
    void menuclosed();

    // Native window handles, 0 for none; for tests.
    std::uintptr_t window() const noexcept { return current; }
    std::uintptr_t focus() const;

private:
    void selectkeys (bool on);
    // Gives the focus back when it is on our window, or also, with
    // `orreverted`, when it has fallen back to the root window or to none.
    void givefocusback (bool orreverted);
    // The window the focus goes back to: the one remembered at pointerover,
    // when it is still a valid target, else the host's top-level window.
    std::uintptr_t returntarget() const;
    bool isours (std::uintptr_t w) const;

    juce::Component& component;
    bool inside;
    std::uintptr_t current = 0;
    // The windows above ours, innermost first; the last is the host's
    // top-level window.
    std::vector<std::uintptr_t> ancestors;
    // Where the focus was while the pointer was over the window, and that
    // window's parent (for a focus window beside ours in the host's tree).
    std::uintptr_t remembered = 0, rememberedparent = 0;
    bool haveremembered = false;
    bool menu = false;
    // Tells a deferred call whether this object still exists.
    std::shared_ptr<bool> token = std::make_shared<bool> (true);
};
