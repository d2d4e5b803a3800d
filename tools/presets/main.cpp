// zorvath-presets: writes the factory presets (presets/*.txt, built into
// the plug-in) as the files hosts list in their own preset menus. Run by
// the build:
//
//   zorvath-presets lv2 BUNDLE PLUGIN_URI
//       BUNDLE/presets/KEY.ttl for each preset, and BUNDLE/manifest.ttl
//       (as JUCE wrote it) with its "Program N" presets replaced by these
//   zorvath-presets vst3 FOLDER MANUFACTURER_CODE PLUGIN_CODE
//       FOLDER/NAME.vstpreset for each preset (the folder is emptied first)

#include "tools/presets/presetfiles.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
using namespace zorvath::presetfiles;

bool write (const juce::File& file, const void* data, size_t size)
{
    if (file.getParentDirectory().createDirectory() && file.replaceWithData (data, size))
        return true;
    std::cerr << "zorvath-presets: cannot write " << file.getFullPathName() << "\n";
    return false;
}

bool write (const juce::File& file, const juce::String& text)
{
    return write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A folder that holds only what this run writes, so that a preset removed
// from presets/ leaves no file behind.
bool emptied (const juce::File& folder)
{
    if ((! folder.exists() || folder.deleteRecursively()) && folder.createDirectory())
        return true;
    std::cerr << "zorvath-presets: cannot empty " << folder.getFullPathName() << "\n";
    return false;
}

int lv2 (const juce::File& bundle, const juce::String& uri)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
    {
        std::cerr << "zorvath-presets: no " << manifest.getFullPathName() << "\n";
        return 1;
    }
    const auto presets = factorypresets();
    if (! emptied (bundle.getChildFile ("presets")))
        return 1;
    for (const auto& preset : presets)
        if (! write (bundle.getChildFile ("presets/" + preset.key + ".ttl"), lv2presetfile (uri, preset)))
            return 1;
    return write (manifest, lv2manifest (manifest.loadFileAsString(), uri, presets)) ? 0 : 1;
}

int vst3 (const juce::File& folder, const juce::String& manufacturer, const juce::String& plugin)
{
    const auto classid = vst3classid (manufacturer, plugin);
    const auto presets = factorypresets();
    if (! emptied (folder))
        return 1;
    for (const auto& preset : presets)
    {
        const auto file = vstpreset (classid, vst3componentstate (preset.state));
        if (! write (folder.getChildFile (preset.name + ".vstpreset"), file.getData(), file.getSize()))
            return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter tree starts a timer, which needs a message
    // manager; no window is opened.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto here = juce::File::getCurrentWorkingDirectory();
    try
    {
        if (args.size() == 3 && args[0] == "lv2")
            return lv2 (here.getChildFile (args[1]), args[2]);
        if (args.size() == 4 && args[0] == "vst3")
            return vst3 (here.getChildFile (args[1]), args[2], args[3]);
    }
    catch (const std::exception& e)
    {
        std::cerr << "zorvath-presets: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: zorvath-presets lv2 BUNDLE PLUGIN_URI\n"
                 "       zorvath-presets vst3 FOLDER MANUFACTURER_CODE PLUGIN_CODE\n";
    return 2;
}
