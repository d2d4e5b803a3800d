// The plug-in's entry point for every format: the processor, with the
// editor it opens.

#include "editor/editor.h"
#include "plugin/processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    zorvath::registereditor();
    return new TesselAudioProcessor();
}
