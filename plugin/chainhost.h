#pragma once

// What the chain model tells whoever presents it to a host. The processor
// implements it for the plug-in formats (plugin/processor.h); a program that
// drives the model without a host can implement it as it likes.
//
// The model calls these on the thread that made the change, which may be
// the audio thread when a host automates from there; an implementation must
// not block there.

#include <juce_core/juce_core.h>

namespace zorvath
{
struct chainhost
{
    virtual ~chainhost() = default;

    // The model moved host parameter `index` (zorvath::param) itself: an
    // edit, a program or state it loaded, the A/B switch. `normalised` is
    // the value as asked, which the parameter keeps within its range. Never
    // called for a change the host made.
    virtual void parametermoved (int index, float normalised) = 0;
    // A knob gesture on parameter `index` began or ended.
    virtual void gesturebegan (int index) = 0;
    virtual void gestureended (int index) = 0;
    // The current program changed without the host asking for it (an undo
    // or redo across a program change).
    virtual void programchanged() = 0;
    // A whole setting took the place of the live one. Some hosts lose moves
    // made while they apply a change of their own; they are told every value
    // again.
    virtual void settingreplaced() = 0;
    // The latency in samples at the host's rate (the quality switch moved,
    // or the engine was built).
    virtual void latencychanged (int samples) = 0;
    // A line for the plug-in's log ("Error loading saved data: ...").
    virtual void log (const juce::String& line) = 0;
};
} // namespace zorvath
