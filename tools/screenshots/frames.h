#pragma once

// Opening the real editor on a display, holding it in a chosen state and
// reading its frames back. Used by the screenshot tool and by the frame
// tests, so both look at exactly what a user would see.
//
// Everything here runs on the message thread. The editor's tick is stopped
// once the editor is up, so animation state written by hand (a half-open
// list, a preset switch half-way, a lifted module) stays exactly as written
// until the next capture.

#include "editor/editor.h"
#include "plugin/processor.h"

#include <memory>

namespace zorvath::frames
{
// JUCE only installs these inside a JUCEApplication: X errors that a bare
// virtual display produces (BadAtom and friends) must not end the process.
void prepare_display();

class openeditor
{
public:
    // Creates the processor's editor and puts it on the desktop, in a window
    // of its own or, given a native window, inside that one as a host shows
    // a plug-in's; waits for the first frames (the first one fixes the UI
    // scale), then stops the tick. ready() tells whether frames arrived.
    explicit openeditor (TesselAudioProcessor& processor, void* nativeparent = nullptr);
    ~openeditor();

    bool ready() const { return isready; }

    // Applies a pending resize, hands the editor's fields to the GL thread
    // (publish), lets the context follow the component's size and returns
    // the next complete frame, top row first. Invalid on a timeout.
    juce::Image capture();

    // Asks for frames until `count` more have been drawn; false on a timeout.
    bool waitforframes (int count, int milliseconds = 20000);

    TesselAudioProcessorEditor& operator*() { return *editor; }
    TesselAudioProcessorEditor* operator->() { return editor.get(); }

    TesselAudioProcessor& processor;
    std::unique_ptr<TesselAudioProcessorEditor> editor;

private:
    juce::Image readframe (int milliseconds);
    bool isready = false;
};

// Puts module type `type` into slot k of a preset mirror with its pieces at
// rest on `value` (and `value2` on the second axis), as choosing the type
// from the list does.
void setslot (const TesselAudioProcessorEditor& editor, ::editorpreset& preset, int k, int type, float value, float value2 = 0.5f);

// Sets the module count through its parameter, as the host would, and has
// the window follow; its size follows at the next capture.
void setmodulecount (openeditor& open, int count);

// Writes a PNG, replacing the file; false on failure.
bool writepng (const juce::Image& image, const juce::File& file);
} // namespace zorvath::frames
