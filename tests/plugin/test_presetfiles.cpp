// The factory presets as host preset files (tools/presets): every state is
// the one zorvath-render plays the preset with, the LV2 manifest loses
// JUCE's "Program N" entries and gains the factory presets, a preset's
// Turtle holds its label and state as JUCE's wrapper reads them, and a
// .vstpreset file has Steinberg's layout around the wrapper's component
// state. The real hosts load the built files (tests/hosts).

#include "plugin/processor.h"
#include "tools/presets/presetfiles.h"
#include "tools/render/render.h"

#include <gtest/gtest.h>

namespace
{
using namespace zorvath::presetfiles;

const juce::String uri = "https://example.test/plugins/z";

// The state zorvath-render plays a preset with at `rate`, set up as the
// renderer sets up its processor.
juce::MemoryBlock renderstate (const juce::String& name, double rate)
{
    TesselAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);
    const auto applied = zorvath::render::applysettings (
        processor, { { {}, name, std::nullopt, zorvath::render::setting::preset } });
    EXPECT_TRUE (applied.error.isEmpty()) << applied.error;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

TEST (PresetFiles, EveryStateIsTheRenderersAfterPresetName)
{
    const auto presets = factorypresets();
    const auto library = zorvath::presetlibrary::factory();
    ASSERT_EQ (presets.size(), library.size());
    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (presets[i].name);
        EXPECT_EQ (presets[i].name, library[i].name);
        // The key is the file the preset came from.
        EXPECT_TRUE (juce::File (ZORVATH_PRESETS_DIR).getChildFile (presets[i].key + ".txt").existsAsFile());
        for (const double rate : { 44100.0, 48000.0 })
            EXPECT_EQ (presets[i].state, renderstate (presets[i].name, rate)) << rate << " Hz";
        TesselAudioProcessor fresh;
        juce::MemoryBlock defaults;
        fresh.getStateInformation (defaults);
        EXPECT_NE (presets[i].state, defaults);
    }
}

//==============================================================================
// The manifest as JUCE 7.0.5 writes it, shortened to two programs.
const char* jucemanifest = R"(@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<https://example.test/plugins/z>
	a lv2:Plugin ;
	lv2:binary <libZ.so> ;
	rdfs:seeAlso <dsp.ttl> .

<https://example.test/plugins/z:preset1>
	a pset:Preset ;
	lv2:appliesTo <https://example.test/plugins/z> ;
	rdfs:label "Program 1" ;
	state:state [ <https://example.test/plugins/z:Program> "0"^^xsd:int ; ] .

<https://example.test/plugins/z:UI>
	a ui:X11UI ;
	lv2:binary <libZ.so> ;
	rdfs:seeAlso <ui.ttl> .

<https://example.test/plugins/z:preset2>
	a pset:Preset ;
	lv2:appliesTo <https://example.test/plugins/z> ;
	rdfs:label "Program 2" ;
	state:state [ <https://example.test/plugins/z:Program> "1"^^xsd:int ; ] .

)";

std::vector<factorypreset> twopresets()
{
    return { { "Fuzz", "fuzz", juce::MemoryBlock ("1\n", 2) }, { "Ring mod bell", "ring-mod-bell", juce::MemoryBlock ("2\n", 2) } };
}

TEST (Lv2Manifest, ProgramsGiveWayToTheFactoryPresets)
{
    const auto manifest = lv2manifest (jucemanifest, uri, twopresets());
    EXPECT_FALSE (manifest.contains ("Program"));
    EXPECT_FALSE (manifest.contains (":preset1>"));
    // Everything else as JUCE wrote it.
    EXPECT_TRUE (manifest.contains ("<https://example.test/plugins/z>\n\ta lv2:Plugin ;\n\tlv2:binary <libZ.so> ;\n\trdfs:seeAlso <dsp.ttl> .\n"));
    EXPECT_TRUE (manifest.contains ("<https://example.test/plugins/z:UI>\n\ta ui:X11UI ;"));
    EXPECT_TRUE (manifest.startsWith ("@prefix lv2:"));
    EXPECT_TRUE (manifest.contains ("<https://example.test/plugins/z:preset:ring-mod-bell>\n\ta pset:Preset ;\n"
                                    "\tlv2:appliesTo <https://example.test/plugins/z> ;\n"
                                    "\trdfs:label \"Ring mod bell\" ;\n"
                                    "\trdfs:seeAlso <presets/ring-mod-bell.ttl> .\n"));
    // The two factory presets are the only presets, in the order given.
    EXPECT_EQ (manifest.indexOf ("a pset:Preset"), manifest.indexOf ("<https://example.test/plugins/z:preset:fuzz>\n\ta pset:Preset") + 46);
    EXPECT_EQ (manifest.lastIndexOf ("a pset:Preset"), manifest.indexOf ("<https://example.test/plugins/z:preset:ring-mod-bell>\n\ta pset:Preset") + 55);
    // The build may run it on its own output: the same text again.
    EXPECT_EQ (lv2manifest (manifest, uri, twopresets()), manifest);
}

TEST (Lv2Manifest, RefusesAManifestWithoutThePresetPrefix)
{
    EXPECT_THROW (lv2manifest ("<https://example.test/plugins/z>\n\ta lv2:Plugin .\n", uri, twopresets()), std::runtime_error);
}

TEST (Lv2PresetFile, HoldsTheLabelAndTheStateAsJucesWrapperReadsIt)
{
    const juce::MemoryBlock state ("2\n0\n0\n\0", 7);
    const auto ttl = lv2presetfile (uri, { "Say \"hi\" \\ bye", "say-hi", state });
    EXPECT_TRUE (ttl.contains ("<https://example.test/plugins/z:preset:say-hi>\n\ta pset:Preset ;\n"));
    EXPECT_TRUE (ttl.contains ("\tlv2:appliesTo <https://example.test/plugins/z> ;\n"));
    EXPECT_TRUE (ttl.contains ("\trdfs:label \"Say \\\"hi\\\" \\\\ bye\" ;\n"));
    // JUCE's LV2 wrapper stores the state as juce::MemoryBlock's base-64
    // text under the plug-in's StateString key, and reads it back from there.
    const auto key = "<https://example.test/plugins/z:StateString> \"";
    ASSERT_TRUE (ttl.contains (key));
    const auto text = ttl.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock read;
    ASSERT_TRUE (read.fromBase64Encoding (text));
    EXPECT_EQ (read, state);
}

//==============================================================================
TEST (Vst3Preset, SteinbergsLayoutAroundTheComponentState)
{
    // JUCE's component class ID: ABCDEF01 9182FAEB, then the manufacturer and
    // plug-in codes as big-endian numbers, in upper-case hexadecimal.
    const auto classid = vst3classid ("Frwr", "Zrvt");
    EXPECT_EQ (classid, "ABCDEF019182FAEB467277725A727674");
    EXPECT_THROW (vst3classid ("Frw", "Zrvt"), std::invalid_argument);

    const juce::MemoryBlock component ("component state", 15);
    const auto file = vstpreset (classid, component);
    ASSERT_EQ (file.getSize(), 48u + 15u + 4u + 4u + 20u);
    juce::MemoryInputStream in (file, false);
    char id[5] = {};
    in.read (id, 4);
    EXPECT_STREQ (id, "VST3");
    EXPECT_EQ (in.readInt(), 1); // format version
    char classtext[33] = {};
    in.read (classtext, 32);
    EXPECT_EQ (juce::String (classtext), classid);
    EXPECT_EQ (in.readInt64(), 48 + 15); // where the chunk list begins
    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (file.getData()) + 48, 15), component);
    in.setPosition (48 + 15);
    in.read (id, 4);
    EXPECT_STREQ (id, "List");
    EXPECT_EQ (in.readInt(), 1);
    in.read (id, 4);
    EXPECT_STREQ (id, "Comp");
    EXPECT_EQ (in.readInt64(), 48);
    EXPECT_EQ (in.readInt64(), 15);
    EXPECT_TRUE (in.isExhausted());
}

TEST (Vst3Preset, ComponentStateEndsInTheWrappersPrivateData)
{
    // JUCE's VST3 wrapper finds its private data from the end: the
    // identifier, before it the private data's size, before that the data
    // (a ValueTree with the host bypass), and a zero between the plug-in's
    // state and it. What is left is the plug-in's own state.
    const juce::MemoryBlock pluginstate ("2\n1\n", 4);
    const auto component = vst3componentstate (pluginstate);
    const auto bytes = static_cast<const char*> (component.getData());
    const juce::String identifier ("JUCEPrivateData");
    const auto size = component.getSize();
    ASSERT_GT (size, (size_t) identifier.length() + 16 + 4);
    EXPECT_EQ (juce::String (bytes + size - 15, 15), identifier);
    const auto privatesize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - 15 - 8);
    ASSERT_EQ (size, 4 + 8 + privatesize + 8 + 15);
    const auto tree = juce::ValueTree::readFromData (bytes + 4 + 8, privatesize);
    EXPECT_TRUE (tree.hasType (identifier));
    EXPECT_EQ (tree.getProperty ("Bypass"), juce::var (false));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + 4), 0);
    EXPECT_EQ (juce::MemoryBlock (bytes, 4), pluginstate);
}
} // namespace
