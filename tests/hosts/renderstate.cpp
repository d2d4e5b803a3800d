// renderstate: the plug-in state zorvath-render plays with, for the host
// tests that compare a host's saved state with it. The processor is set up
// as the renderer sets it up (stereo, non-realtime, prepared at RATE with
// 512-sample blocks) and the settings are applied by the renderer's own
// code, in its command-line syntax:
//
//   renderstate RATE [--preset PRESET] [--set ID=TEXT] ...   (state to stdout)
//   renderstate RATE --values [--preset PRESET] ...          (parameters)
//
// With --values it prints each host parameter as a line "ID VALUE", VALUE
// being JUCE's normalised value to 9 decimals: what a host's
// controls must show once it has loaded the same setting.

#include "plugin/processor.h"
#include "tools/render/render.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::cerr << "usage: renderstate RATE [--values] [--preset PRESET] [--set ID=TEXT] ...\n";
        return 2;
    }
    const double rate = juce::String (argv[1]).getDoubleValue();

    // The renderer's parser wants IN and OUT; they are not used here.
    juce::StringArray arguments { "in.wav", "out.wav" };
    bool values = false;
    for (int i = 2; i < argc; ++i)
    {
        const auto word = juce::String::fromUTF8 (argv[i]);
        if (word == "--values")
            values = true;
        else
            arguments.add (word);
    }
    const auto parsed = zorvath::render::parsearguments (arguments);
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
    if (applied.error.isNotEmpty())
    {
        std::cerr << "renderstate: " << applied.error << "\n";
        return 1;
    }
    if (values)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withid = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                std::cout << withid->getParameterID() << " " << juce::String (withid->getValue(), 9) << "\n";
        return 0;
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    std::cout.write (static_cast<const char*> (state.getData()), (std::streamsize) state.getSize());
    return 0;
}
