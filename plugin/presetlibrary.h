#pragma once

// The presets a user picks by name: the factory presets, built into the
// plug-in from presets/*.txt so that they are there however it was
// installed, and the user's own, one preset-text file each in
// $XDG_DATA_HOME/zorvath/presets (~/.local/share/zorvath/presets when the
// variable is unset). Loading one is the chain-edit layer's preset load;
// this only finds, checks and stores the texts.

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace zorvath::presetlibrary
{
struct entry
{
    juce::String name; // what the menu shows: "Ring mod bell", "My fuzz"
    juce::String text; // the preset text as it was listed
    bool factory = false;
    juce::File file; // the user's file (none for a factory preset)
};

// Whether `text` is preset text the plug-in reads whole: the characters,
// the separators and every field.
bool isvalid (const juce::String& text);

// The factory presets by name, in file-name order.
std::vector<entry> factory();
// The folder of the user's presets (not created here).
juce::File userfolder();
// The user's presets by name; files that are not valid preset text are not
// listed.
std::vector<entry> user();

// A preset by name, the user's first: letter case, and '-' or '_' for a
// space, do not matter ("ring-mod-bell" finds "Ring mod bell").
std::optional<entry> find (const juce::String& name);
// Every name find() knows, factory first, for messages.
juce::StringArray names();

// The text of a listed entry as it is now: a factory text as built in, a
// user's file read again. Empty, with `problem` saying why, when the file
// is gone or no longer valid preset text.
juce::String currenttext (const entry& preset, juce::String& problem);

// Why `name` cannot be a preset's name (it becomes the file name), or empty
// when it can.
juce::String nameproblem (const juce::String& name);
// The user's file for a name (whether or not it exists).
juce::File userfile (const juce::String& name);
// Writes `text` as the user's preset `name`, creating the folder. An
// existing preset is only replaced when `replace` is set. Empty on success,
// else what went wrong.
juce::String save (const juce::String& name, const juce::String& text, bool replace);
} // namespace zorvath::presetlibrary
