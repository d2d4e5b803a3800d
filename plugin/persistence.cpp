// Programs, the preset text and the host state blob: the processor's side.
// The formats are the codec's (state/presetcodec.h); loading is a chain
// edit (plugin/chainedits.h), so it is one step of the undo history.

#include "plugin/processor.h"
#include "state/presetcodec.h"

using namespace zorvath;

//==============================================================================
const juce::String TesselAudioProcessor::getProgramName (int index)
{
    return model.programname (index);
}

void TesselAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    model.renameprogram (index, newName);
}

void TesselAudioProcessor::setCurrentProgram (int index)
{
    edits.loadprogram (index);
}

//==============================================================================
juce::String TesselAudioProcessor::get_preset (int index, char separator)
{
    if (! validprogram (index))
        return {};
    return juce::String (codec::writepreset (model.programsetting (index), version, separator));
}

void TesselAudioProcessor::set_preset (const juce::String& text, int index, char separator, bool log)
{
    if (validprogram (index))
        edits.loadpresettext (text, index, separator, log, model.programname (index));
}

//==============================================================================
void TesselAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The live preset as it is heading, not where its smoothing has got to.
    const auto text = codec::writestate (version, model.capture());
    juce::MemoryOutputStream stream (destData, false);
    stream.writeString (juce::String (text));
}

void TesselAudioProcessor::getsoundstate (juce::MemoryBlock& destData)
{
    const auto text = codec::writestate (version, model.capture(), false);
    juce::MemoryOutputStream stream (destData, false);
    stream.writeString (juce::String (text));
}

void TesselAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restorestate (data, sizeInBytes);
}

zorvath::loadresult TesselAudioProcessor::restorestate (const void* data, int size)
{
    // Whatever the state holds, the host has now restored one: the rule for
    // fresh instances at high rates no longer applies.
    started = true;
    return edits.loadstate (data, size);
}
