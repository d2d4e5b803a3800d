// Keys and the editor's real window, driven with the X server's own pointer
// and keyboard (xdotool, relative steps as a mouse moves).
//
// In a window of its own (the Standalone app): a knob dragged, the menu
// naming the step, Ctrl+Z typed into the window undoing it and the frame
// showing the knob back where it was, Ctrl+Shift+Z and Ctrl+Y bringing it
// back; and where the hidden pointer goes when a knob drag ends.
//
// Inside a host's window (a plug-in format; the host here is a bare X
// window of the test's own, as a GTK or other non-JUCE host has): after a
// drag, a click and the right-click menu, the keyboard focus is where the
// host had it and every key reaches the host, also while the pointer rests
// over the editor; Ctrl+Z undoes nothing there.

#include "tools/screenshots/frames.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using zorvath::frames::openeditor;

void runloop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs xdotool with these arguments while the message loop keeps the
// window answering, as a user's session would; or, with answering false,
// while the window handles nothing, as a busy host that gets to the
// window's events late.
bool xdotool (const juce::StringArray& arguments, bool answering = true)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return false;
    if (! answering)
        return process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (process.isRunning() && juce::Time::getMillisecondCounter() < end)
        runloop (10);
    runloop (50);
    return ! process.isRunning() && process.getExitCode() == 0;
}

juce::StringArray to (juce::Point<int> p)
{
    return { "mousemove", juce::String (p.x), juce::String (p.y) };
}

// xdotool's arguments for a drag in 3-pixel steps, 20 ms apart (up for a
// negative step count, down for a positive one), and for a press at a point
// followed by such a drag.
juce::StringArray dragsteps (int steps)
{
    juce::StringArray drag;
    for (int i = 0; i < std::abs (steps); ++i)
        drag.addArray ({ "mousemove_relative", "--", "0", steps < 0 ? "-3" : "3", "sleep", "0.02" });
    return drag;
}

juce::StringArray pressanddrag (juce::Point<int> at, int steps)
{
    auto drag = to (at);
    drag.addArray ({ "mousedown", "1" });
    drag.addArray (dragsteps (steps));
    return drag;
}

juce::Point<int> pointer()
{
    return juce::Desktop::getMousePosition();
}

// The knob pieces glide towards a new value over some ticks.
void settle (TesselAudioProcessorEditor& editor)
{
    for (int i = 0; i < 200; ++i)
        editor.timerCallback();
}

// Share of pixels that differ by more than a rounding step in any channel.
double difference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 1.0;
    long differ = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 2 || std::abs (p.getGreen() - q.getGreen()) > 2
                || std::abs (p.getBlue() - q.getBlue()) > 2)
                ++differ;
        }
    return (double) differ / (double) (a.getWidth() * a.getHeight());
}

// Whether one of JUCE's popup menus is on the screen.
bool menuopen()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible())
            return true;
    return false;
}

bool waitfor (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        runloop (20);
    return condition();
}

// A processor made by the given plug-in format (the editor asks it whether
// it lives inside a host), with Soft Clip in slot 1 so that it has a knob.
std::unique_ptr<TesselAudioProcessor> makeprocessor (juce::AudioProcessor::WrapperType format)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (format);
    auto processor = std::make_unique<TesselAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->uiscale = 1.0;
    processor->setparameter (zorvath::param::type (0), zorvath::param::normalisedtype (zorvath::type_softclip));
    return processor;
}

class KeysFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "tools/install-deps.sh installs xdotool";
        zorvath::frames::prepare_display();
    }

    TesselAudioProcessorEditor& editor() { return **open; }
    juce::Point<int> onscreen (int x, int y) { return editor().localPointToGlobal (juce::Point<int> (x, y)); }
    float value() { return processor->parameters.getParameter (zorvath::slotvalueid (0))->getValue(); }

    std::unique_ptr<TesselAudioProcessor> processor;
    std::unique_ptr<openeditor> open;
};

//==============================================================================
// The editor in a window of its own at (100, 100), as the Standalone app has it.
class UndoKeys : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        processor = makeprocessor (juce::AudioProcessor::wrapperType_Standalone);
        open = std::make_unique<openeditor> (*processor);
        ASSERT_TRUE (open->ready());
        editor().setTopLeftPosition (100, 100);
        runloop (200);
    }
};

TEST_F (UndoKeys, CtrlZInTheWindowUndoesAKnobDrag)
{
    auto& editor = this->editor();
    const auto knob = onscreen (100, 103);
    const auto away = onscreen (10, 300);

    ASSERT_TRUE (xdotool (to (away)));
    settle (editor);
    const auto before = open->capture();
    ASSERT_TRUE (before.isValid());

    // Press on the knob and drag upwards 60 pixels.
    auto drag = pressanddrag (knob, -20);
    drag.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (xdotool (drag));
    ASSERT_TRUE (waitfor ([&]
                          { return processor->edits.undoname().isNotEmpty(); }));
    EXPECT_NEAR (value(), 0.3f, 0.02f) << "60 pixels up";
    EXPECT_TRUE (waitfor ([&]
                          { return pointer() == knob; }))
        << "the pointer goes back to where the knob was pressed, not " << pointer().toString();

    // The menu names the step.
    bool named = false;
    const auto menu = editor.buildmenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
        named = named || (it.getItem().itemID == 3 && it.getItem().text == "'Undo Increased Soft Clip");
    EXPECT_TRUE (named);

    ASSERT_TRUE (xdotool (to (away)));
    settle (editor);
    const auto dragged = open->capture();
    EXPECT_GT (difference (before, dragged), 0.001) << "the turned knob shows";

    // The press gave the window the keyboard: Ctrl+Z typed there undoes.
    ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", "ctrl+z" }));
    ASSERT_TRUE (waitfor ([&]
                          { return value() == 0.0f; }))
        << "Ctrl+Z did not reach the window";
    settle (editor);
    const auto undone = open->capture();
    EXPECT_LT (difference (before, undone), 0.0005) << "the frame shows the knob where it was";
    EXPECT_EQ (editor.editorpreset.slots[0].value, 0.0f);

    ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", "ctrl+shift+z" }));
    EXPECT_TRUE (waitfor ([&]
                          { return value() > 0.25f; }))
        << "Ctrl+Shift+Z redoes";

    ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", "ctrl+z" }));
    ASSERT_TRUE (waitfor ([&]
                          { return value() == 0.0f; }));
    ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", "ctrl+y" }));
    EXPECT_TRUE (waitfor ([&]
                          { return value() > 0.25f; }))
        << "Ctrl+Y redoes";
}

// A release the window gets to only after the next press has begun must not
// put the pointer back under that press: the next drag would jump by the
// distance between the two press spots (in jalv on a busy machine a drag
// went the wrong way so).
TEST_F (UndoKeys, AReleaseHandledLateLeavesTheNextDragAlone)
{
    const auto first = onscreen (100, 103);
    const auto second = onscreen (100, 120); // lower on the same knob

    // 60 pixels up, released, and the knob pressed again lower down, all
    // before the window handles any of it.
    auto late = pressanddrag (first, -20);
    late.addArray ({ "mouseup", "1", "sleep", "0.05" });
    late.addArray (to (second));
    late.addArray ({ "mousedown", "1" });
    ASSERT_TRUE (xdotool (late, false));
    runloop (300);
    EXPECT_NEAR (value(), 0.3f, 0.02f) << "the first drag";
    EXPECT_EQ (pointer(), second) << "the pointer stays under the press the user has begun";

    // The second drag: 40 pixels up from where it was pressed.
    auto rest = dragsteps (-13); // the button is down already
    rest.addArray ({ "mousemove_relative", "--", "0", "-1", "mouseup", "1" });
    ASSERT_TRUE (xdotool (rest));
    runloop (200);
    EXPECT_NEAR (value(), 0.5f, 0.02f) << "0.3 and 40 pixels up";
}

//==============================================================================
// A host's window, made with Xlib on a connection of the test's own: a
// top-level window with, as GTK 2 has, a small focus window inside it. Both
// listen for keys; the editor is embedded into the top-level one the way the
// plug-in wrappers embed it.
class HostWindow
{
public:
    HostWindow()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        const auto root = DefaultRootWindow (display);
        toplevel = XCreateSimpleWindow (display, root, 100, 100, 400, 700, 0, 0, 0x202020);
        focuswindow = XCreateSimpleWindow (display, toplevel, -1, -1, 1, 1, 0, 0, 0);
        for (const auto w : { toplevel, focuswindow })
            XSelectInput (display, w, KeyPressMask | KeyReleaseMask);
        // No window manager places it: it stays where it was made.
        XSizeHints hints {};
        hints.flags = USPosition;
        hints.x = 100;
        hints.y = 100;
        XSetWMNormalHints (display, toplevel, &hints);
        XMapWindow (display, focuswindow);
        XMapWindow (display, toplevel);
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, toplevel);
        XCloseDisplay (display);
    }

    bool valid() const { return display != nullptr; }

    // A point of the top-level window (where the editor sits, at its
    // top-left corner) on the screen. Asked of the X server: JUCE learns an
    // embedded window's screen position only as events come.
    juce::Point<int> onscreen (int x, int y)
    {
        int sx = 0, sy = 0;
        Window child = 0;
        XTranslateCoordinates (display, toplevel, DefaultRootWindow (display), x, y, &sx, &sy, &child);
        return { sx, sy };
    }

    void focus (Window w)
    {
        XSetInputFocus (display, w, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    Window focused()
    {
        Window w = 0;
        int revert = 0;
        XGetInputFocus (display, &w, &revert);
        return w;
    }

    // The keys the host's windows received since the last call, as
    // "ctrl+s"-style names.
    juce::StringArray keys()
    {
        juce::StringArray names;
        XSync (display, False);
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type != KeyPress)
                continue;
            const auto symbol = XLookupKeysym (&event.xkey, 0);
            const char* text = XKeysymToString (symbol);
            if (text == nullptr || juce::String (text).startsWith ("Control"))
                continue;
            names.add (((event.xkey.state & ControlMask) != 0 ? "ctrl+" : "") + juce::String (text));
        }
        return names;
    }

    Display* display = nullptr;
    Window toplevel = 0, focuswindow = 0;
};

// Where the host has the keyboard focus before the editor is touched.
enum class hostfocus
{
    toplevel,
    focuswindow,
    pointerroot
};

struct FocusCase
{
    const char* name;
    hostfocus where;
};

void PrintTo (const FocusCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostKeys : public KeysFixture, public testing::WithParamInterface<FocusCase>
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        ASSERT_TRUE (host.valid());
        processor = makeprocessor (juce::AudioProcessor::wrapperType_VST3);
        open = std::make_unique<openeditor> (*processor, (void*) host.toplevel);
        ASSERT_TRUE (open->ready());
        runloop (200);
        ASSERT_TRUE (editor().isShowing());
        target = hostwindow (GetParam().where);
        host.focus (target);
        ASSERT_EQ (host.focused(), target);
        host.keys();
    }

    void TearDown() override
    {
        // Back to a plain state for the suites that run after this one.
        if (host.valid())
            host.focus (PointerRoot);
    }

    Window hostwindow (hostfocus where) const
    {
        switch (where)
        {
            case hostfocus::toplevel: return host.toplevel;
            case hostfocus::focuswindow: return host.focuswindow;
            case hostfocus::pointerroot: return PointerRoot;
        }
        return None;
    }

    // Ctrl+S typed with the pointer where it is reaches the host's windows,
    // and only them.
    void keysgotothehost (const char* after)
    {
        EXPECT_EQ (host.focused(), target) << "after " << after << ", the focus is the host's";
        ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", "ctrl+s" }));
        const auto keys = host.keys();
        EXPECT_TRUE (keys.contains ("ctrl+s")) << "after " << after << ", Ctrl+S did not reach the host; it got '"
                                               << keys.joinIntoString (" ") << "'";
    }

    HostWindow host;
    Window target = None;
};

TEST_P (HostKeys, KeysReachTheHostAfterADragAClickAndTheMenu)
{
    const auto onscreen = [this] (int x, int y)
    { return host.onscreen (x, y); };
    const auto knob = onscreen (100, 103);
    ASSERT_TRUE (xdotool (to (onscreen (10, 300))));
    runloop (100);

    // A knob drag; the pointer ends back on the knob, over the editor.
    auto drag = pressanddrag (knob, -20);
    drag.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (xdotool (drag));
    ASSERT_TRUE (waitfor ([&]
                          { return processor->edits.undoname().isNotEmpty(); }));
    EXPECT_NEAR (value(), 0.3f, 0.02f);
    keysgotothehost ("a knob drag");

    // Ctrl+Z is the host's too: nothing is undone in here.
    ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", "ctrl+z" }));
    runloop (200);
    EXPECT_NEAR (value(), 0.3f, 0.02f) << "Ctrl+Z reached the editor";
    EXPECT_TRUE (host.keys().contains ("ctrl+z"));

    // A click on an empty slot (it opens the type list).
    auto click = to (onscreen (40, 181));
    click.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (click));
    EXPECT_TRUE (waitfor ([&]
                          { return editor().selector_open; }));
    keysgotothehost ("a click");

    // The right-click menu takes keys while it is open: Escape closes it.
    auto menu = to (onscreen (12, 300));
    menu.addArray ({ "click", "3" });
    ASSERT_TRUE (xdotool (menu));
    ASSERT_TRUE (waitfor (menuopen)) << "the menu did not open";
    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    EXPECT_TRUE (waitfor ([]
                          { return ! menuopen(); }))
        << "Escape did not reach the open menu";
    EXPECT_FALSE (host.keys().contains ("Escape")) << "the menu's key went to the host as well";
    runloop (200);
    keysgotothehost ("the menu");
}

INSTANTIATE_TEST_SUITE_P (Focus,
                          HostKeys,
                          testing::Values (FocusCase { "TheHostsTopLevelWindow", hostfocus::toplevel },
                                           FocusCase { "AFocusWindowBesideThePlugins", hostfocus::focuswindow },
                                           FocusCase { "FocusFollowingThePointer", hostfocus::pointerroot }),
                          [] (const testing::TestParamInfo<FocusCase>& info)
                          { return std::string (info.param.name); });
} // namespace
