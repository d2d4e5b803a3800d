// renderstate: the plug-in state zorvath-render plays with, for the host
// tests that compare a host's saved state with it. The processor is set up
// as the renderer sets it up (stereo, non-realtime, prepared at RATE with
// 512-sample blocks) and the settings are applied by the renderer's own
// code, in its command-line syntax:
//
//   renderstate RATE [--preset PRESET] [--set ID=TEXT] ...   (state to stdout)
//   renderstate RATE --values [--preset PRESET] ...          (parameters)
//   renderstate RATE --vstpreset ...                         (.vstpreset)
//   renderstate RATE --lv2preset LABEL ...                   (LV2 preset)
//   renderstate RATE --render-factor N ...                   (any of them)
//
// With --values it prints each host parameter as a line "ID VALUE", VALUE
// being JUCE's normalised value to 9 decimals: what a host's
// controls must show once it has loaded the same setting. --vstpreset and
// --lv2preset give the state as a user's preset file in the host's own
// form, for a host to load what no parameter carries (the oversampling
// choice): the .vstpreset file, or the preset's Turtle (its URI the
// plug-in's, ":preset:" and LABEL in lower case with dashes), to which the
// caller adds a manifest. --render-factor sets the factor the state's
// offline renders use, which no option of zorvath-render sets.

#include "plugin/processor.h"
#include "state/quality.h"
#include "tools/presets/presetfiles.h"
#include "tools/render/render.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
enum class form
{
    state,
    values,
    vstpreset,
    lv2preset
};

// The command line: renderstate's own words, and the renderer's for the rest.
struct request
{
    form as = form::state;
    juce::String label;
    int renderfactor = -1; // -1: as the settings leave it
    juce::StringArray renderer { "in.wav", "out.wav" }; // its parser wants IN and OUT; unused
};

request readrequest (int argc, char** argv)
{
    request r;
    for (int i = 2; i < argc; ++i)
    {
        const auto word = juce::String::fromUTF8 (argv[i]);
        if (word == "--values")
            r.as = form::values;
        else if (word == "--vstpreset")
            r.as = form::vstpreset;
        else if (word == "--lv2preset" && i + 1 < argc)
        {
            r.as = form::lv2preset;
            r.label = juce::String::fromUTF8 (argv[++i]);
        }
        else if (word == "--render-factor" && i + 1 < argc)
            r.renderfactor = juce::String (argv[++i]).getIntValue();
        else
            r.renderer.add (word);
    }
    return r;
}

void writebytes (const juce::MemoryBlock& bytes)
{
    std::cout.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
}

// Set after the settings, since --oversampling clears it.
bool setrenderfactor (TesselAudioProcessor& processor, int factor)
{
    auto choice = processor.model.quality();
    choice.renderfactor = factor;
    if (! choice.valid())
        return false;
    processor.model.setquality (choice);
    return processor.model.quality() == choice;
}

void writevalues (TesselAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withid = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            std::cout << withid->getParameterID() << " " << juce::String (withid->getValue(), 9) << "\n";
}

void writestate (TesselAudioProcessor& processor, form as, const juce::String& label)
{
    using namespace zorvath::presetfiles;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (as == form::vstpreset)
        writebytes (vstpreset (vst3classid (ZORVATH_MANUFACTURER_CODE, ZORVATH_PLUGIN_CODE), vst3componentstate (state)));
    else if (as == form::lv2preset)
        std::cout << lv2presetfile (ZORVATH_LV2URI, { label, label.toLowerCase().replaceCharacter (' ', '-'), state });
    else
        writebytes (state);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::cerr << "usage: renderstate RATE [--values | --vstpreset | --lv2preset LABEL] [--render-factor N]\n"
                     "                   [--preset PRESET] [--set ID=TEXT] ...\n";
        return 2;
    }
    const double rate = juce::String (argv[1]).getDoubleValue();

    const auto req = readrequest (argc, argv);
    const auto parsed = zorvath::render::parsearguments (req.renderer);
    if (parsed.error.isNotEmpty() || rate <= 0.0)
    {
        std::cerr << "renderstate: " << (rate <= 0.0 ? juce::String ("bad rate") : parsed.error) << "\n";
        return 2;
    }

    TesselAudioProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::stereo());
    buses.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (buses);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, parsed.opts.block);
    processor.prepareToPlay (rate, parsed.opts.block);
    const auto applied = zorvath::render::applysettings (processor, parsed.opts.settings);
    if (applied.error.isNotEmpty() || (req.renderfactor >= 0 && ! setrenderfactor (processor, req.renderfactor)))
    {
        std::cerr << "renderstate: " << (applied.error.isNotEmpty() ? applied.error : "bad render factor") << "\n";
        return 1;
    }
    if (req.as == form::values)
        writevalues (processor);
    else
        writestate (processor, req.as, req.label);
    return 0;
}
