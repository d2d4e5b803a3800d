// Writes the plug-in's saved state with a factory preset loaded, for the
// host tests: they load the built bundles, which give a host no way to pick
// a factory preset (the presets are the editor's menu), and restore these
// states into their instances as a host restores a project.
//
//   zorvath-presetstates FOLDER NAME...
//
// For each preset NAME (as the menu or zorvath-render --preset names it),
// FOLDER/NAME.b64 holds the state as JUCE's wrappers store it: base64 text
// in juce::MemoryBlock::toBase64Encoding's form. Exit 1 on an unknown name.

#include "plugin/presetlibrary.h"
#include "plugin/processor.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s FOLDER NAME...\n", argv[0]);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();
    for (int i = 2; i < argc; ++i)
    {
        const auto preset = zorvath::presetlibrary::find (argv[i]);
        if (! preset.has_value() || ! preset->factory)
        {
            std::fprintf (stderr, "no factory preset '%s'\n", argv[i]);
            return 1;
        }
        TesselAudioProcessor processor;
        processor.set_preset (preset->text, processor.getCurrentProgram(), ',', false);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (! folder.getChildFile (juce::String (argv[i]) + ".b64").replaceWithText (state.toBase64Encoding()))
            return 1;
    }
    return 0;
}
