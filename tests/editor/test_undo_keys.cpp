// Undo from the keyboard in a real window: a knob dragged with the X
// server's own pointer (xdotool, relative steps as a mouse moves), the menu
// naming the step, Ctrl+Z typed into the window undoing it and the frame
// showing the knob back where it was, Ctrl+Shift+Z bringing it back; and
// where the hidden pointer goes when a knob drag ends.

#include "tools/screenshots/frames.h"

#include <gtest/gtest.h>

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
    juce::StringArray drag { "mousemove", juce::String (at.x), juce::String (at.y), "mousedown", "1" };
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

bool waitfor (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        runloop (20);
    return condition();
}

// A real window at (100, 100) with Soft Clip in slot 1, so that it has a knob.
class UndoKeys : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "tools/install-deps.sh installs xdotool";
        zorvath::frames::prepare_display();
        processor.uiscale = 1.0;
        processor.setparameter (zorvath::param::type (0), zorvath::param::normalisedtype (zorvath::type_softclip));
        open = std::make_unique<openeditor> (processor);
        ASSERT_TRUE (open->ready());
        editor().setTopLeftPosition (100, 100);
        runloop (200);
    }

    TesselAudioProcessorEditor& editor() { return **open; }
    juce::Point<int> onscreen (int x, int y) { return editor().localPointToGlobal (juce::Point<int> (x, y)); }
    float value() { return processor.parameters.getParameter (zorvath::slotvalueid (0))->getValue(); }

    TesselAudioProcessor processor;
    std::unique_ptr<openeditor> open;
};

TEST_F (UndoKeys, CtrlZInTheWindowUndoesAKnobDrag)
{
    auto& editor = this->editor();
    const auto knob = onscreen (100, 103);
    const auto away = onscreen (10, 300);

    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (away.x), juce::String (away.y) }));
    settle (editor);
    const auto before = open->capture();
    ASSERT_TRUE (before.isValid());

    // Press on the knob and drag upwards 60 pixels.
    auto drag = pressanddrag (knob, -20);
    drag.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (xdotool (drag));
    ASSERT_TRUE (waitfor ([&]
                          { return processor.edits.undoname().isNotEmpty(); }));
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

    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (away.x), juce::String (away.y) }));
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
    late.addArray ({ "mouseup", "1", "sleep", "0.05", "mousemove", juce::String (second.x), juce::String (second.y), "mousedown", "1" });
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
} // namespace
