#pragma once

// The factory presets as hosts list them in their own preset menus: LV2
// presets (pset:Preset, one Turtle file each, listed in the bundle's
// manifest) and VST3 preset files (.vstpreset). Both hold the plug-in's
// whole state as a fresh instance has it once the factory preset is
// loaded, so choosing one in a host gives exactly what the editor's menu
// and zorvath-render --preset give.

#include "plugin/presetlibrary.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace zorvath::presetfiles
{
struct factorypreset
{
    juce::String name; // "Ring mod bell", as the editor's menu shows it
    juce::String key; // "ring-mod-bell": the file name, and the LV2 URI's last part
    juce::MemoryBlock state; // getStateInformation of a fresh instance after loading it
};

// Every factory preset with its state. Throws std::runtime_error when one
// does not load (the files in presets/ are checked by the plug-in tests, so
// this is a broken build, not a user's mistake).
std::vector<factorypreset> factorypresets();

//==============================================================================
// LV2

// The key JUCE's LV2 wrapper stores the plug-in's state under, as JUCE's
// base-64 text, and reads it back from when a host restores a state or a
// preset (juce_LV2_Client.cpp): the plug-in's URI and ":StateString".
juce::String lv2statekey (const juce::String& pluginuri);
// The URI of a factory preset: the plug-in's URI, ":preset:" and the key.
juce::String lv2preseturi (const juce::String& pluginuri, const juce::String& key);
// The preset's own Turtle file (presets/KEY.ttl in the bundle): label and
// state, the state as JUCE's LV2 wrapper stores and retrieves it (the
// base-64 text of the state under the plug-in's "StateString" key).
juce::String lv2presetfile (const juce::String& pluginuri, const factorypreset& preset);
// JUCE's manifest.ttl with its twenty "Program N" presets replaced by the
// factory presets, each pointing at its file. Everything else is kept as
// JUCE wrote it.
juce::String lv2manifest (const juce::String& jucemanifest, const juce::String& pluginuri, const std::vector<factorypreset>& presets);

//==============================================================================
// VST3

// The component state JUCE's VST3 wrapper writes (getState) and reads
// (setState): the plug-in's state followed by the wrapper's private data
// (the host bypass, off) and its trailer.
juce::MemoryBlock vst3componentstate (const juce::MemoryBlock& pluginstate);
// The 32 hexadecimal digits of the component's class ID as a VST3 preset
// file carries them, from the plug-in's four-letter manufacturer and
// plug-in codes (JUCE derives the ID from them).
juce::String vst3classid (const juce::String& manufacturercode, const juce::String& plugincode);
// A .vstpreset file: header, the component state chunk ('Comp') and the
// chunk list.
juce::MemoryBlock vstpreset (const juce::String& classid, const juce::MemoryBlock& componentstate);
} // namespace zorvath::presetfiles
