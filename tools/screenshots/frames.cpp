/*
 * Brings the plug-in's editor up outside a host, freezes it by stopping its timer and copies its
 * OpenGL frames into images. The message thread drives this by pumping its loop in short slices
 * while the GL thread draws; the two meet in the editor's frame counter and in a callback that
 * reads the pixels. Display setup comes first, then an editor is opened, its fields are changed by
 * hand, and each capture publishes them before it reads.
 */
#include "tools/screenshots/frames.h"

#if JUCE_LINUX
#    include <X11/Xlib.h>
#endif

#include <atomic>
#include <vector>

using namespace juce::gl;

namespace zorvath::frames
{
namespace
{
#if JUCE_LINUX
// Xlib's default handler prints the error and exits the process; this one returns, and Xlib
// ignores the value.
int quietxerrors (Display*, XErrorEvent*)
{
    return 0;
}
#endif

void runloop (int milliseconds)
{
    // Blocks for the given time while messages are still dispatched; a plain sleep would hold up
    // the resizes and timer ticks the callers wait for.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

void prepare_display()
{
#if JUCE_LINUX
    // Xlib wants this before any other Xlib call when more than one thread is going to use it.
    XInitThreads();
    XSetErrorHandler (quietxerrors);
#endif
}

openeditor::openeditor (TesselAudioProcessor& p, void* nativeparent) :
    processor (p)
{
    zorvath::registereditor();
    editor.reset (dynamic_cast<TesselAudioProcessorEditor*> (p.createEditor()));
    if (editor == nullptr)
        return;
    editor->addToDesktop (0, nativeparent);
    editor->setVisible (true);

    // The first frame learns the rendering scale and asks for a resize to
    // the saved UI scale; let the tick apply it before freezing.
    isready = waitforframes (3, 20000);
    for (int i = 0; i < 5; ++i)
        runloop (40);
    editor->stopTimer();
    editor->handle_resize();
}

openeditor::~openeditor()
{
    if (editor != nullptr)
    {
        editor->afterframe = nullptr;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

bool openeditor::waitforframes (int count, int milliseconds)
{
    // Counted from now, so frames drawn earlier don't satisfy the wait: with 12 drawn and a count
    // of 3 the target is 15.
    const int target = editor->framesdrawn.load() + count;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (editor->framesdrawn.load() < target && juce::Time::getMillisecondCounter() < end)
    {
        editor->context.triggerRepaint();
        runloop (20);
    }
    return editor->framesdrawn.load() >= target;
}

juce::Image openeditor::capture()
{
    editor->handle_resize();
    editor->publish();
    // A resized component reaches the GL thread asynchronously; draw until
    // a frame has the component's size.
    const int w = editor->getWidth(), h = editor->getHeight();
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        auto frame = readframe (20000);
        if (! frame.isValid())
            return {};
        // Component sizes are logical and frames are in pixels: a width of 300 at scale 1.5 must
        // give 450.
        const auto scale = (float) editor->context.getRenderingScale();
        if (frame.getWidth() == juce::roundToInt ((float) w * scale)
            && frame.getHeight() == juce::roundToInt ((float) h * scale))
            return frame;
        runloop (50);
    }
    return {};
}

juce::Image openeditor::readframe (int milliseconds)
{
    std::atomic<bool> done { false };
    juce::Image image;
    editor->afterframe = [&]
    {
        // `image` is written once: a later frame must not replace it while the message thread
        // reads it.
        if (done.load())
            return;
        GLint viewport[4];
        glGetIntegerv (GL_VIEWPORT, viewport);
        const int w = viewport[2], h = viewport[3];
        if (w <= 0 || h <= 0)
            return;
        std::vector<juce::uint8> pixels ((size_t) (w * h * 4));
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (viewport[0], viewport[1], w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        juce::Image frame (juce::Image::RGB, w, h, false);
        {
            const juce::Image::BitmapData out (frame, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // GL's rows run bottom-up.
                    const auto* px = &pixels[(size_t) (((h - 1 - y) * w + x) * 4)];
                    out.setPixelColour (x, y, juce::Colour (px[0], px[1], px[2]));
                }
        }
        image = frame;
        // Set last, since the message thread takes `image` as complete once it sees this.
        done = true;
    };
    editor->context.triggerRepaint();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! done.load() && juce::Time::getMillisecondCounter() < end)
    {
        runloop (20);
        if (! done.load())
            editor->context.triggerRepaint();
    }
    editor->afterframe = nullptr;
    // The lambda may still be running on the GL thread if we timed out;
    // one more frame makes sure it has let go of `image`.
    if (! done.load())
        waitforframes (1, 2000);
    return done.load() ? image : juce::Image();
}

void setslot (const TesselAudioProcessorEditor& editor, ::editorpreset& preset, int k, int type, float value, float value2)
{
    auto& slot = preset.slots[k];
    slot.id = juce::jlimit (0, zorvath::maxtype, type);
    slot.value = value;
    slot.value2 = value2;
    slot.values.clear();
    // Three numbers per piece, `value` twice and then `value2`: two pieces at 0.65 and 0.35 give
    // 0.65, 0.65, 0.35, 0.65, 0.65, 0.35.
    for (size_t i = 0; i < editor.moduleinfo[(size_t) slot.id].subknobs.size(); ++i)
    {
        slot.values.push_back (value);
        slot.values.push_back (value);
        slot.values.push_back (value2);
    }
}

void setmodulecount (openeditor& open, int count)
{
    // Maps 1..8 onto the parameter's 0..1 range: 4 gives 3/7, and 12 is clamped to 8 and gives 1.
    open.processor.setparameter ("modulecount", (float) (juce::jlimit (1, 8, count) - 1) / 7.0f);
    open->follow();
}

bool writepng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;
    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so without this the new PNG would follow
    // the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    return juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace zorvath::frames
