#pragma once

// The files a saved plug-in state comes in. A host keeps the bytes Zorvath
// gives it (getStateInformation) in a form of its own: a VST3 host in a
// .vstpreset, where JUCE's VST3 wrapper has added its private data after
// ours; an LV2 host in Turtle, where JUCE's LV2 wrapper has stored them as
// JUCE's base64 text under the plug-in's StateString key; other hosts and
// our own test tools as base64 text. --state takes each of them, told apart
// by what the file holds, not by its name: a state a user exported or
// copied out of a project rarely keeps a name that says what it is.

#include <juce_core/juce_core.h>

namespace zorvath::render
{
// A state file's content unwrapped: the plug-in's own bytes, or why there
// are none, said of the file ("is not a Zorvath state: expected ...").
struct foundstate
{
    juce::MemoryBlock bytes;
    juce::String problem;
};

foundstate findstate (const juce::MemoryBlock& content);

// Whether a state the plug-in refused stops before its last field, as a
// state cut short does, rather than at a field it holds.
bool endsearly (const juce::MemoryBlock& state);

// The first field of a refused state that is not a number, said as
// "line N holds "TEXT", where a number belongs"; empty when every field is
// one (the state is wrong in some other way).
juce::String badfield (const juce::MemoryBlock& state);
} // namespace zorvath::render
