// The editor on a display that cannot give it OpenGL 3.2. CTest runs this
// suite twice: with Mesa told to offer OpenGL 3.0 and GLSL 1.30 only
// (MESA_GL_VERSION_OVERRIDE, as an old driver does), and on a virtual
// display without GLX at all (as a remote display can be). ZORVATH_EXPECT_GL
// says what the display offers.
//
// The window must show a short plain message saying what it needs, drawn
// without OpenGL; the sound, the parameters and the window's own life (a
// module count that changes its size, closing, opening again) go on; no
// shader error box, no JUCE assertion (the suite's main fails on those).

#include "tools/screenshots/frames.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <thread>

namespace
{
void runloop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::String expectedgl()
{
    return juce::SystemStats::getEnvironmentVariable ("ZORVATH_EXPECT_GL", {});
}

// What the X server shows in a rectangle of the screen.
juce::Image screen (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int i = 0; i < area.getWidth(); ++i)
            {
                const auto p = XGetPixel (x, i, y);
                image.setPixelAt (i, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
            }
        XDestroyImage (x);
    }
    XCloseDisplay (display);
    return image;
}

struct share
{
    double chassis = 0, dark = 0;
};

// How much of a picture is the enclosure's colour, and how much dark ink.
share look (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto chassis = zorvath::chassiscolour();
    share s;
    const double total = (double) area.getWidth() * area.getHeight();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - chassis.getRed()) <= 2 && std::abs (c.getGreen() - chassis.getGreen()) <= 2
                && std::abs (c.getBlue() - chassis.getBlue()) <= 2)
                s.chassis += 1.0 / total;
            else if (c.getBrightness() < 0.4f)
                s.dark += 1.0 / total;
        }
    return s;
}

bool waitfor (const std::function<bool()>& condition, int milliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        runloop (20);
    return condition();
}

// Any alert box on the desktop (a shader that did not compile raises one).
bool alertshown()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
            return true;
    return false;
}

// The editor of a processor made as a VST3 would be, in a window at (100, 100).
class NoOpenGL : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (expectedgl().isNotEmpty()) << "CTest sets ZORVATH_EXPECT_GL";
        zorvath::registereditor();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<TesselAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->uiscale = 1.0;
    }

    void TearDown() override { close(); }

    void open()
    {
        editor.reset (dynamic_cast<TesselAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setTopLeftPosition (100, 100);
        editor->setVisible (true);
        runloop (300);
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    std::unique_ptr<TesselAudioProcessor> processor;
    std::unique_ptr<TesselAudioProcessorEditor> editor;
};

TEST_F (NoOpenGL, TheWindowSaysWhatItNeedsWithoutOpenGL)
{
    open();
    EXPECT_EQ (editor->noopengl, expectedgl());
    EXPECT_FALSE (editor->context.isAttached()) << "a GL context was attached";
    EXPECT_EQ (editor->getWidth(), 152);
    EXPECT_EQ (editor->getHeight(), 534);

    // What the screen shows: the enclosure's colour with dark text in its
    // upper part; the rest plain.
    const auto area = editor->getScreenBounds();
    juce::Image shown;
    share top, rest;
    ASSERT_TRUE (waitfor ([&]
                          {
        shown = screen (area);
        top = look (shown, { 0, 0, area.getWidth(), 200 });
        rest = look (shown, { 0, 200, area.getWidth(), area.getHeight() - 200 });
        return top.dark > 0.02 && rest.chassis > 0.99; }))
        << "chassis " << top.chassis << " and ink " << top.dark << " above, chassis " << rest.chassis << " below";
    EXPECT_GT (top.chassis, 0.8);

    // For whoever looks at it.
    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("ZORVATH_SHOTS", {}); folder.isNotEmpty())
        zorvath::frames::writepng (shown, juce::File (folder).getChildFile ("no-opengl.png"));

    const auto text = TesselAudioProcessorEditor::noopenglmessage (expectedgl(), true);
    EXPECT_TRUE (text.startsWith ("Zorvath needs OpenGL 3.2\n")) << text;
    EXPECT_TRUE (text.contains (expectedgl() == "no OpenGL" ? "has no OpenGL" : "offers " + expectedgl())) << text;
    EXPECT_FALSE (alertshown()) << "a shader error box came up";

    // The mouse does nothing there (nothing to see to click), and no press
    // makes a JUCE assertion.
    editor->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 100.0f, 103.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), juce::Time::getCurrentTime(), { 100.0f, 103.0f }, juce::Time::getCurrentTime(), 1, false));
    EXPECT_TRUE (processor->edits.undoname().isEmpty());
}

TEST_F (NoOpenGL, SoundAndParametersGoOn)
{
    open();
    processor->setPlayConfigDetails (2, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    // Audio on a thread of its own, as a host runs it, while another thread
    // automates parameters and the window follows.
    std::atomic<bool> stop { false };
    std::atomic<float> lastdifference { 0.0f };
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (! stop)
        {
            for (int n = 0; n < 256; ++n, phase += 440.0 / 48000.0)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, n, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * phase)));
            const auto dry = buffer.getSample (0, 200);
            processor->processBlock (buffer, midi);
            lastdifference = std::abs (buffer.getSample (0, 200) - dry);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        } });

    std::thread automation ([&]
                            {
        processor->setparameter (zorvath::param::type (0), zorvath::param::normalisedtype (zorvath::type_fold));
        processor->setparameter (zorvath::param::value (0), 0.9f);
        processor->setparameter ("modulecount", 5.0f / 7.0f); });
    automation.join();

    EXPECT_TRUE (waitfor ([&]
                          { return editor->editorpreset.slots[0].id == zorvath::type_fold && editor->modulecount == 6; }))
        << "the window's copy did not follow the host";
    EXPECT_TRUE (waitfor ([&]
                          { return editor->getHeight() == TesselAudioProcessorEditor::designheight (6); }))
        << "the window did not follow the module count: " << editor->getHeight();
    EXPECT_TRUE (waitfor ([&]
                          { return lastdifference.load() > 0.05f; }))
        << "the fold is not heard";
    stop = true;
    audio.join();
    processor->releaseResources();

    // The message fills the new size too.
    const auto area = editor->getScreenBounds();
    juce::Image shown;
    share below;
    EXPECT_TRUE (waitfor ([&]
                          {
        shown = screen (area);
        below = look (shown, { 0, 300, area.getWidth(), area.getHeight() - 300 });
        return below.chassis > 0.99; }))
        << "below the message: " << below.chassis << " chassis, " << below.dark << " dark; window " << area.toString()
        << "; picture " << [&]
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("no-opengl-resized.png");
        zorvath::frames::writepng (shown, file);
        return file.getFullPathName();
    }();
}

TEST_F (NoOpenGL, TheWindowClosesAndOpensAgain)
{
    for (int i = 0; i < 5; ++i)
    {
        open();
        EXPECT_EQ (editor->noopengl, expectedgl());
        close();
        runloop (50);
    }
}
} // namespace
