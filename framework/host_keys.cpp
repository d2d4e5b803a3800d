#if defined(__linux__)
// JUCE's X11 symbols, display connection and lock.
#    define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "framework/host_keys.h"

#include <algorithm>

#if JUCE_LINUX
namespace
{
using juce::X11Symbols;
using juce::XWindowSystem;
using XLock = juce::XWindowSystemUtilities::ScopedXLock;

::Display* display()
{
    return XWindowSystem::getInstance()->getDisplay();
}

// The windows above `w`, innermost first, up to and without the root.
std::vector<std::uintptr_t> windowsabove (::Window w)
{
    std::vector<std::uintptr_t> chain;
    auto* x = X11Symbols::getInstance();
    for (int depth = 0; depth < 64 && w != 0; ++depth)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x->xQueryTree (display(), w, &root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            x->xFree (children);
        if (parent == 0 || parent == root)
            break;
        chain.push_back ((std::uintptr_t) parent);
        w = parent;
    }
    return chain;
}

// Whether `child` is still one of `parent`'s children and on the screen: a
// focus window beside ours in the host's tree can go while ours stays, and
// focusing a window that is gone or unmapped would be an X error in the
// host's process.
bool viewablechild (::Window parent, ::Window child)
{
    auto* x = X11Symbols::getInstance();
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (x->xQueryTree (display(), parent, &root, &up, &children, &count) == 0)
        return false;
    const bool listed = children != nullptr && std::find (children, children + count, child) != children + count;
    if (children != nullptr)
        x->xFree (children);
    XWindowAttributes attributes {};
    return listed && x->xGetWindowAttributes (display(), child, &attributes) != 0 && attributes.map_state == IsViewable;
}
} // namespace
#endif

host_keys::host_keys (juce::Component& window, bool hosted) :
    component (window), inside (hosted)
{
}

void host_keys::follow()
{
#if JUCE_LINUX
    if (! inside || display() == nullptr)
        return;
    auto* peer = component.getPeer();
    const auto handle = peer != nullptr ? (std::uintptr_t) peer->getNativeHandle() : 0;
    if (handle == current)
        return;
    current = handle;
    ancestors.clear();
    haveremembered = false;
    if (current == 0)
        return;
    const XLock lock;
    ancestors = windowsabove ((::Window) current);
    selectkeys (menu);
#endif
}

void host_keys::selectkeys (bool on)
{
#if JUCE_LINUX
    if (current == 0)
        return;
    auto* x = X11Symbols::getInstance();
    XWindowAttributes attributes {};
    if (x->xGetWindowAttributes (display(), (::Window) current, &attributes) == 0)
        return;
    constexpr long keys = KeyPressMask | KeyReleaseMask;
    const long mask = on ? attributes.your_event_mask | keys : attributes.your_event_mask & ~keys;
    if (mask != attributes.your_event_mask)
        x->xSelectInput (display(), (::Window) current, mask);
    x->xFlush (display());
#else
    juce::ignoreUnused (on);
#endif
}

std::uintptr_t host_keys::focus() const
{
#if JUCE_LINUX
    if (display() == nullptr)
        return 0;
    const XLock lock;
    ::Window focused = 0;
    int revert = 0;
    X11Symbols::getInstance()->xGetInputFocus (display(), &focused, &revert);
    return (std::uintptr_t) focused;
#else
    return 0;
#endif
}

bool host_keys::isours (std::uintptr_t w) const
{
#if JUCE_LINUX
    if (current == 0 || w == 0 || w == PointerRoot)
        return false;
    if (w == current)
        return true;
    // The GL context's window, or anything else JUCE made inside ours.
    const auto above = windowsabove ((::Window) w);
    return std::find (above.begin(), above.end(), current) != above.end();
#else
    juce::ignoreUnused (w);
    return false;
#endif
}

void host_keys::pointerover()
{
#if JUCE_LINUX
    follow();
    if (! inside || current == 0)
        return;
    const auto focused = focus();
    const XLock lock;
    // Focus that follows the pointer (a bare X server) is put back as such.
    if (focused == PointerRoot)
    {
        remembered = focused;
        rememberedparent = 0;
        haveremembered = true;
        return;
    }
    // Otherwise only a window of the host's tree around ours is taken: not
    // ours, nor one of our own popups, nor the root window or none that the
    // focus falls back to when such a popup goes.
    if (focused == None || isours (focused))
        return;
    const auto above = windowsabove ((::Window) focused);
    const auto parent = above.empty() ? (std::uintptr_t) 0 : above.front();
    const auto inhost = [this] (std::uintptr_t w)
    { return std::find (ancestors.begin(), ancestors.end(), w) != ancestors.end(); };
    if (! inhost (focused) && ! inhost (parent))
        return;
    remembered = focused;
    rememberedparent = parent;
    haveremembered = true;
#endif
}

std::uintptr_t host_keys::returntarget() const
{
#if JUCE_LINUX
    const auto toplevel = ancestors.empty() ? (std::uintptr_t) 0 : ancestors.back();
    if (! haveremembered)
        return toplevel;
    if (remembered == PointerRoot)
        return remembered;
    // A window ours sits in lives as long as ours does.
    if (std::find (ancestors.begin(), ancestors.end(), remembered) != ancestors.end())
        return remembered;
    // A window beside ours in the host's tree (GTK 2 focuses a small child
    // of its top-level window), if it is still there.
    if (std::find (ancestors.begin(), ancestors.end(), rememberedparent) != ancestors.end()
        && viewablechild ((::Window) rememberedparent, (::Window) remembered))
        return remembered;
    return toplevel;
#else
    return 0;
#endif
}

void host_keys::givefocusback (bool orreverted)
{
#if JUCE_LINUX
    if (current == 0)
        return;
    const auto focused = focus();
    const XLock lock;
    auto* x = X11Symbols::getInstance();
    // A focused window of ours that went (the popup menu's) leaves the focus
    // on the root window, or nowhere.
    const bool reverted = focused == None || focused == x->xRootWindow (display(), x->xDefaultScreen (display()));
    if (! isours (focused) && ! (orreverted && reverted))
        return;
    const auto target = returntarget();
    if (target == 0)
        return;
    x->xSetInputFocus (display(), (::Window) target, RevertToParent, CurrentTime);
    x->xFlush (display());
#else
    juce::ignoreUnused (orreverted);
#endif
}

void host_keys::tick()
{
    follow();
    if (inside && ! menu)
        givefocusback (false);
}

void host_keys::pressed()
{
    follow();
    if (inside)
        givefocusback (false);
}

void host_keys::menuopened()
{
    if (! inside)
        return;
    menu = true;
    follow();
#if JUCE_LINUX
    const XLock lock;
    selectkeys (true);
#endif
}

void host_keys::menuclosed()
{
    if (! inside || ! menu)
        return;
    menu = false;
    follow();
#if JUCE_LINUX
    {
        const XLock lock;
        selectkeys (false);
    }
#endif
    // The menu had the focus (JUCE gives it to a modal window when the
    // button's release lands on the window it blocks) and JUCE destroys it
    // after this call: the focus is given back once it has gone.
    juce::MessageManager::callAsync ([this, alive = std::weak_ptr<bool> (token)]
                                     {
        if (! alive.expired())
            givefocusback (true); });
}
