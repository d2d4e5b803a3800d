// The editor draws a frame only when something would look different: at
// rest its tick asks for nothing, a change that arrives while it rests (a
// host automating a knob, a line in the log) is drawn at the next tick, and
// the window is drawn again when the display asks for it (an expose) or it
// is resized.

#include "tools/screenshots/frames.h"

#include <gtest/gtest.h>

#include <thread>

// After everything else: Xlib's macros (None, Bool, Status) clash with
// names in the headers above.
#include <X11/Xlib.h>

namespace
{
using zorvath::frames::openeditor;

void runloop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

class Redraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zorvath::frames::prepare_display();
        processor.uiscale = 1.0;
        open = std::make_unique<openeditor> (processor);
        ASSERT_TRUE (open->ready());
        // The real tick, as a user has it.
        editor().startTimer (33);
    }

    TesselAudioProcessorEditor& editor() { return **open; }
    int frames() { return editor().framesdrawn.load(); }

    // Runs the message loop until no frame has been drawn for ten ticks.
    bool waitforrest()
    {
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            const int before = frames();
            runloop (330);
            if (frames() == before)
                return true;
        }
        return false;
    }

    // Runs the message loop until a frame is drawn, asking for none itself.
    bool drawnwithin (int milliseconds)
    {
        const int before = frames();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (frames() == before && juce::Time::getMillisecondCounter() < end)
            runloop (20);
        return frames() > before;
    }

    TesselAudioProcessor processor;
    std::unique_ptr<openeditor> open;
};

TEST_F (Redraw, AtRestNothingIsDrawnUntilAHostChangeArrives)
{
    ASSERT_TRUE (waitforrest()) << "the editor kept drawing with nothing changing";

    // A second of rest draws nothing at all.
    const int before = frames();
    runloop (1000);
    EXPECT_EQ (frames(), before);

    // A host automating a knob from its own thread, the editor at rest.
    const auto id = zorvath::slotvalueid (0);
    std::thread host ([&]
                      { processor.parameters.getParameter (id)->setValueNotifyingHost (0.9f); });
    host.join();
    EXPECT_TRUE (drawnwithin (1000));

    // The knob's pieces glide to the new value, frame by frame, and rest.
    EXPECT_TRUE (waitforrest());
    EXPECT_FLOAT_EQ (editor().editorpreset.slots[0].value, 0.9f);
}

// The overlay shows the plug-in's log: a line logged while the editor rests
// (a state that does not load) is drawn at the next tick.
TEST_F (Redraw, ANewLogLineIsDrawn)
{
    ASSERT_TRUE (waitforrest());
    processor.setStateInformation ("", 0);
    EXPECT_TRUE (drawnwithin (1000));
}

// An idle window ticks slowly (each tick wakes threads); a host's change,
// and the pointer, bring back the frame rate at once so that what follows
// animates smoothly.
TEST_F (Redraw, AtRestTheTickSlowsAndAChangeOrThePointerRestoresTheFrameRate)
{
    ASSERT_TRUE (waitforrest());
    runloop (2000);
    EXPECT_EQ (editor().getTimerInterval(), framewright_gui::resttick);

    const auto id = zorvath::slotvalueid (0);
    std::thread host ([&]
                      { processor.parameters.getParameter (id)->setValueNotifyingHost (0.2f); });
    host.join();
    EXPECT_TRUE (drawnwithin (1000));
    EXPECT_EQ (editor().getTimerInterval(), framewright_gui::frametick);

    ASSERT_TRUE (waitforrest());
    runloop (2000);
    ASSERT_EQ (editor().getTimerInterval(), framewright_gui::resttick);
    // Through the window, as the X server's pointer events come.
    auto* peer = editor().getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 100.0f, 103.0f }, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    EXPECT_EQ (editor().getTimerInterval(), framewright_gui::frametick);
}

TEST_F (Redraw, AnExposedOrResizedWindowIsDrawnAgain)
{
    ASSERT_TRUE (waitforrest());

    // The X server tells the window it must be painted again, as when
    // another window stops covering it. The frames go to the GL context's
    // own window inside the editor's, so that is the one exposed.
    auto* peer = editor().getPeer();
    ASSERT_NE (peer, nullptr);
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &root, &parent, &children, &count);
    EXPECT_GT (count, 0u);
    for (unsigned int i = 0; i < count; ++i)
        XClearArea (display, children[i], 0, 0, 0, 0, True);
    if (children != nullptr)
        XFree (children);
    XFlush (display);
    XCloseDisplay (display);
    EXPECT_TRUE (drawnwithin (2000)) << "expose";

    // A new UI scale resizes the window.
    ASSERT_TRUE (waitforrest());
    const int width = editor().getWidth();
    {
        const std::lock_guard<std::mutex> lock (editor().scalelock);
        ASSERT_GT (editor().uiscales.size(), 1u);
        editor().uiscaleindex = editor().uiscaleindex == 0 ? 1 : 0;
        editor().resize_pending = true;
    }
    EXPECT_TRUE (drawnwithin (2000)) << "resize";
    EXPECT_NE (editor().getWidth(), width);
}
} // namespace
