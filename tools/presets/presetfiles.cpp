#include "tools/presets/presetfiles.h"

#include "plugin/processor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <stdexcept>

namespace zorvath::presetfiles
{
namespace
{
// "Ring mod bell" -> "ring-mod-bell": the name of the file it came from.
juce::String keyof (const juce::String& name)
{
    return name.toLowerCase().replaceCharacter (' ', '-');
}

juce::String turtlestring (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The one place that runs the plug-in: a fresh instance loads the preset
// the way the editor's menu does, and gives its state as a host would ask
// for it, but for the oversampling choice: a preset from a host's list is a
// sound, and leaves the instance's choice as it is, as the menu's does.
juce::MemoryBlock stateafterloading (const presetlibrary::entry& preset)
{
    TesselAudioProcessor processor;
    if (const auto loaded = processor.edits.loadpreset (preset); ! loaded)
        throw std::runtime_error (("factory preset \"" + preset.name + "\" does not load: " + loaded.error).toStdString());
    juce::MemoryBlock state;
    processor.getsoundstate (state);
    return state;
}

// The four-letter codes are stored as a big-endian 32-bit number each, as
// JUCE's VST3 wrapper hands them to the SDK's class ID macro.
juce::String hexcode (const juce::String& code)
{
    if (code.length() != 4)
        throw std::invalid_argument (("a plug-in code has four characters, not \"" + code + "\"").toStdString());
    juce::String hex;
    for (int i = 0; i < 4; ++i)
        hex << juce::String::toHexString ((int) (juce::uint8) code[i]).paddedLeft ('0', 2);
    return hex.toUpperCase();
}
} // namespace

std::vector<factorypreset> factorypresets()
{
    std::vector<factorypreset> list;
    for (const auto& entry : presetlibrary::factory())
        list.push_back ({ entry.name, keyof (entry.name), stateafterloading (entry) });
    return list;
}

//==============================================================================
juce::String lv2preseturi (const juce::String& pluginuri, const juce::String& key)
{
    return pluginuri + ":preset:" + key;
}

juce::String lv2statekey (const juce::String& pluginuri)
{
    return pluginuri + ":StateString";
}

juce::String lv2presetfile (const juce::String& pluginuri, const factorypreset& preset)
{
    const auto statekey = lv2statekey (pluginuri);
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "\n"
        << "<" << lv2preseturi (pluginuri, preset.key) << ">\n"
        << "\ta pset:Preset ;\n"
        << "\tlv2:appliesTo <" << pluginuri << "> ;\n"
        << "\trdfs:label " << turtlestring (preset.name) << " ;\n"
        << "\tstate:state [\n"
        << "\t\t<" << statekey << "> " << turtlestring (preset.state.toBase64Encoding()) << "\n"
        << "\t] .\n";
    return ttl;
}

juce::String lv2manifest (const juce::String& jucemanifest, const juce::String& pluginuri, const std::vector<factorypreset>& presets)
{
    // JUCE writes one statement per paragraph; its program presets are the
    // paragraphs that declare a pset:Preset.
    juce::StringArray paragraphs;
    paragraphs.addTokens (jucemanifest.replace ("\r\n", "\n"), "\n", {});
    juce::String kept, paragraph;
    const auto flush = [&]
    {
        if (paragraph.isNotEmpty() && ! paragraph.contains ("a pset:Preset"))
            kept << paragraph << "\n";
        paragraph.clear();
    };
    for (const auto& line : paragraphs)
    {
        if (line.trim().isEmpty())
            flush();
        else
            paragraph << line << "\n";
    }
    flush();

    if (! kept.contains ("@prefix pset:"))
        throw std::runtime_error ("the bundle's manifest.ttl does not declare the pset prefix");

    juce::String out (kept);
    for (const auto& preset : presets)
        out << "<" << lv2preseturi (pluginuri, preset.key) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginuri << "> ;\n"
            << "\trdfs:label " << turtlestring (preset.name) << " ;\n"
            << "\trdfs:seeAlso <presets/" << preset.key << ".ttl> .\n\n";
    return out;
}

//==============================================================================
juce::MemoryBlock vst3componentstate (const juce::MemoryBlock& pluginstate)
{
    // What JuceVST3Component::getStateInformation appends (JUCE 7.0.5): a
    // zero, the private data as a ValueTree (only the bypass, which a fresh
    // instance has off), its size and the identifier that marks it.
    static constexpr const char* identifier = "JUCEPrivateData";
    juce::MemoryOutputStream out;
    out.write (pluginstate.getData(), pluginstate.getSize());
    out.writeInt64 (0);
    juce::MemoryOutputStream privatedata;
    juce::ValueTree tree (identifier);
    tree.setProperty ("Bypass", juce::var (false), nullptr);
    tree.writeToStream (privatedata);
    out.write (privatedata.getData(), privatedata.getDataSize());
    out.writeInt64 ((juce::int64) privatedata.getDataSize());
    out << identifier;
    return out.getMemoryBlock();
}

juce::String vst3classid (const juce::String& manufacturercode, const juce::String& plugincode)
{
    // JUCE declares the component's class as ABCDEF01 9182FAEB followed by
    // the two codes (juce_VST3_Wrapper.cpp).
    return "ABCDEF019182FAEB" + hexcode (manufacturercode) + hexcode (plugincode);
}

juce::MemoryBlock vstpreset (const juce::String& classid, const juce::MemoryBlock& componentstate)
{
    // Steinberg's layout (vstpresetfile.h): 'VST3', version 1, the class ID
    // in 32 ASCII characters, the offset of the chunk list; the chunks; the
    // list: 'List', the count, and per chunk its ID, offset and size. All
    // numbers little-endian.
    if (classid.length() != 32)
        throw std::invalid_argument ("a VST3 class ID has 32 hexadecimal digits");
    constexpr juce::int64 headersize = 4 + 4 + 32 + 8;
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classid.toRawUTF8(), 32);
    const auto listoffset = headersize + (juce::int64) componentstate.getSize();
    out.writeInt64 (listoffset);
    out.write (componentstate.getData(), componentstate.getSize());
    // No 'Cont' chunk: JUCE's edit controller keeps no state of its own
    // (getState and setState answer kNotImplemented), and the SDK's own
    // loader, which JUCE's hosting uses, fails a file whose controller
    // chunk the controller refuses.
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headersize);
    out.writeInt64 ((juce::int64) componentstate.getSize());
    return out.getMemoryBlock();
}
} // namespace zorvath::presetfiles
