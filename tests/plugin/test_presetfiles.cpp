// The factory presets as host preset files (tools/presets): every state is
// the one zorvath-render plays the preset with, the LV2 manifest loses
// JUCE's "Program N" entries and gains the factory presets, a preset's
// Turtle holds its label and state as JUCE's wrapper reads them, and a
// .vstpreset file has Steinberg's layout around the wrapper's component
// state; zorvath-render --state reads these files back, and host-written
// ones beside them. The real hosts load the built files (tests/hosts).

#include "plugin/processor.h"
#include "tools/presets/presetfiles.h"
#include "tools/render/render.h"

#include <gtest/gtest.h>

#include <tuple>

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
    // As the files hold it: without the oversampling choice.
    juce::MemoryBlock state;
    processor.getsoundstate (state);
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
        fresh.getsoundstate (defaults);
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

//==============================================================================
// zorvath-render --state reads the files hosts keep, the build's own and
// host-written ones alike, each told apart by its content.
using zorvath::render::applysettings;
using zorvath::render::setting;

// What the build's plug-in is known by in hosts' files.
const juce::String zorvathuri = "https://framewright.example/plugins/zorvath";
const juce::String zorvathclassid = vst3classid ("Frwr", "Zrvt");

juce::MemoryBlock stateof (TesselAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// A state unlike a fresh instance's in every part a form could lose: B
// playing, another program current, a Peak slot with its boost, low quality.
juce::MemoryBlock distinctstate()
{
    TesselAudioProcessor processor;
    processor.setCurrentProgram (7);
    processor.setparameter ("ab", 1.0f);
    processor.setparameter ("b0m2id", (float) zorvath::type_peak / (float) zorvath::maxtype);
    processor.setparameter ("b0m2val", 0.35f);
    processor.setparameter ("wet", 0.6f);
    processor.setparameter ("oversampling", 0.0f);
    return stateof (processor);
}

juce::MemoryBlock bytesof (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// A .vstpreset as a host writes one: the host's metadata after the
// component's chunk, an empty controller chunk, and the list in another
// order than the chunks.
juce::MemoryBlock hostvstpreset (const juce::String& classid, const juce::MemoryBlock& component)
{
    const juce::String info ("<?xml version=\"1.0\"?><MetaInfo><Attr id=\"MediaType\" value=\"VstPreset\"/></MetaInfo>");
    const juce::int64 componentat = 48;
    const auto infoat = componentat + (juce::int64) component.getSize();
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classid.toRawUTF8(), 32);
    out.writeInt64 (infoat + (juce::int64) info.getNumBytesAsUTF8());
    out.write (component.getData(), component.getSize());
    out.write (info.toRawUTF8(), info.getNumBytesAsUTF8());
    out.write ("List", 4);
    out.writeInt (3);
    for (const auto& [id, at, size] : { std::tuple ("Info", infoat, (juce::int64) info.getNumBytesAsUTF8()),
                                        std::tuple ("Cont", infoat, (juce::int64) 0),
                                        std::tuple ("Comp", componentat, (juce::int64) component.getSize()) })
    {
        out.write (id, 4);
        out.writeInt64 (at);
        out.writeInt64 (size);
    }
    return out.getMemoryBlock();
}

// A host's state.ttl in lilv's manner, with what a reader of lines or a
// pattern trips over: the key under a prefix, the state in long quotes with
// a datatype, and the key with a string after it in a comment and inside
// another string.
juce::String hoststatettl (const juce::String& base64)
{
    return juce::String (R"(@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
PREFIX zv: <URI:>
# not this one: <URI:StateString> "4.AAAAAA"
<>
	a pset:Preset ;
	rdfs:comment """The take before:
		<URI:StateString> "4.AAAAAA" ;
		kept "for reference".""" ;
	rdfs:label 'Verse \u0032, \'loud\'' ;
	lv2:appliesTo <URI> ;
	lv2:port [ lv2:symbol "wet" ; pset:value 0.6 ] , [ lv2:symbol "b0gain" ; pset:value 0.5 ] ;
	state:state [
		zv:StateString """BASE64"""^^<http://www.w3.org/2001/XMLSchema#string>
	] .
)")
        .replace ("URI", zorvathuri)
        .replace ("BASE64", base64);
}

juce::String standardbase64 (const juce::MemoryBlock& bytes)
{
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// Lines of `width` characters, as base64(1) writes them.
juce::String wrapped (const juce::String& text, int width)
{
    juce::String lines;
    for (int i = 0; i < text.length(); i += width)
        lines << text.substring (i, i + width) << "\n";
    return lines;
}

struct statefolder
{
    statefolder() { EXPECT_TRUE (folder.createDirectory()); }
    ~statefolder() { folder.deleteRecursively(); }

    juce::String write (const juce::String& name, const juce::MemoryBlock& data) const
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        return file.getFullPathName();
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("zorvath-statefiles-" + juce::Uuid().toDashedString());
};

TEST (RenderStateFiles, EveryFormRestoresTheSameSetting)
{
    const auto state = distinctstate();
    const auto component = vst3componentstate (state);
    struct formcase
    {
        const char* name; // no extensions: the content decides
        juce::MemoryBlock content;
    };
    const formcase cases[] = {
        { "raw", state },
        { "component", component }, // the VST3 component state, bare
        { "build-vstpreset", vstpreset (zorvathclassid, component) },
        { "host-vstpreset", hostvstpreset (zorvathclassid, component) },
        { "build-ttl", bytesof (lv2presetfile (zorvathuri, { "Mine", "mine", state })) },
        { "host-ttl", bytesof (hoststatettl (state.toBase64Encoding())) },
        { "juce-base64", bytesof (state.toBase64Encoding() + "\n") },
        { "base64", bytesof (wrapped (standardbase64 (state), 76)) },
        // As an Ardour session keeps a VST3 plug-in's state (its <chunk>).
        { "base64-vstpreset", bytesof (standardbase64 (hostvstpreset (zorvathclassid, component))) },
    };
    statefolder files;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TesselAudioProcessor processor;
        const auto r = applysettings (processor, { { {}, files.write (c.name, c.content), std::nullopt, setting::state } });
        ASSERT_EQ (r.code, zorvath::render::exit_ok) << r.error;
        // The very bytes come back: every part arrived.
        EXPECT_EQ (stateof (processor), state);
    }
}

TEST (RenderStateFiles, RefusalsSayWhatTheFileIsAndWhatWasExpected)
{
    const auto state = distinctstate();
    const auto component = vst3componentstate (state);
    const auto vst3 = vstpreset (zorvathclassid, component);
    const auto otherclassid = vst3classid ("Othr", "Plgn");
    const auto ttl = lv2presetfile (zorvathuri, { "Mine", "mine", state });
    const auto base64 = state.toBase64Encoding();
    // The long string with the state, open to the end of the file.
    const auto open = hoststatettl (base64).upToLastOccurrenceOf ("\"\"\"^^", false, false);
    const auto openline = open.upToFirstOccurrenceOf ("zv:StateString", false, false).retainCharacters ("\n").length() + 1;
    const auto size = juce::String (state.getSize());
    const auto needed = juce::String ((state.getSize() * 8 + 5) / 6);
    const juce::String key = "<" + zorvathuri + ":StateString>";

    struct refusal
    {
        const char* name;
        juce::MemoryBlock content;
        juce::String message; // after "--state \"FILE\""
    };
    const refusal cases[] = {
        { "other-vstpreset", vstpreset (otherclassid, component), " is a .vstpreset of another plug-in: its class ID is \"" + otherclassid + "\", Zorvath's is \"" + zorvathclassid + "\"" },
        { "half-vstpreset", juce::MemoryBlock (vst3.getData(), vst3.getSize() / 2), " is a .vstpreset cut short or damaged: no chunk list at byte " + juce::String (48 + component.getSize()) + ", where its header says it is, in a file of " + juce::String (vst3.getSize() / 2) + " bytes" },
        { "cut-vstpreset", juce::MemoryBlock (vst3.getData(), vst3.getSize() - 4), " is a .vstpreset cut short or damaged: its chunk list of 1 chunks runs past the end, in a file of " + juce::String (vst3.getSize() - 4) + " bytes" },
        { "text", bytesof ("a note about the mix\n"), " is not a Zorvath state: expected the bytes Zorvath gives a host, a .vstpreset, an LV2 preset or state .ttl, or base64 text" },
        { "no-state-ttl", bytesof (ttl.upToFirstOccurrenceOf (" ;\n\tstate:state", false, false) + " .\n"), " is a Turtle file without Zorvath's state (no " + key + " string): expected an LV2 preset's own .ttl, as in a bundle's presets folder, or a host's state.ttl" },
        { "other-ttl", bytesof (lv2presetfile ("https://example.test/plugins/z", { "Mine", "mine", state })), " is an LV2 state of another plug-in: it holds <https://example.test/plugins/z:StateString>, not Zorvath's " + key },
        { "open-ttl", bytesof (open), " is a Turtle file that does not read: a string that does not end on line " + juce::String (openline) },
        { "cut-base64", bytesof (base64.substring (0, 200)), " is JUCE's base64 text of " + size + " bytes cut short or damaged: it has " + juce::String (200 - size.length() - 1) + " of the " + needed + " characters they take" },
    };
    statefolder files;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TesselAudioProcessor processor;
        const auto fresh = stateof (processor);
        const auto file = files.write (c.name, c.content);
        const auto r = applysettings (processor, { { {}, file, std::nullopt, setting::state } });
        EXPECT_EQ (r.code, zorvath::render::exit_parameter);
        EXPECT_EQ (r.error, "--state " + file.quoted() + c.message);
        EXPECT_EQ (stateof (processor), fresh) << "nothing of it is restored";
    }
}
} // namespace
