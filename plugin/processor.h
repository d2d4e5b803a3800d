#pragma once

// The plug-in as hosts see it: parameters, programs, A/B, the host state,
// latency and the host's bypass. The sound itself is the engine's
// (dsp/engine.h) and the setting the chain model's (plugin/chainmodel.h);
// this class hands the model what a host changes, tells the host what the
// model moved, and turns host calls (state, programs, latency) into the
// chain-edit layer's and the model's.
//
// Threads and shared state
// ------------------------
// Four kinds of thread meet here: the host's audio thread (processBlock),
// the message thread (construction, state, programs, editor), JUCE's GL
// thread (editor drawing) and whatever thread the host changes parameters
// on, which may be the audio thread itself. The audio thread never locks,
// waits or allocates after preparation, so:
//
// * The setting has one owner, the chain model (plugin/chainmodel.h): the
//   records and the engine, written together. The host's parameters are a
//   view of it: a change the host makes goes to the model once
//   (parameterChanged), and a change the model makes comes back here as
//   chainhost::parametermoved, which sets the parameter and tells the host
//   without routing it back. The model reaches the engine through the
//   engine's lock-free hand-off (dsp/engine.h).
// * The records hold relaxed atomics per field; each field is written whole
//   and no consistency across fields is promised. Program names are the one
//   exception, kept under the model's lock and never touched on the audio
//   path. The flags the audio thread reads are atomics too.
// * The reported latency is set from the thread that asks for the switch,
//   not from the audio thread.

#include "framework/framewright_dsp.h"
#include "plugin/chainedits.h"
#include "plugin/chainmodel.h"
#include "plugin/editorview.h"
#include "state/presetcodec.h"

#include <array>
#include <atomic>

class TesselAudioProcessor : public framewright_dsp,
                             private zorvath::chainhost
{
public:
    TesselAudioProcessor();
    ~TesselAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // The wrappers say it with every block, on the audio thread.
    void setNonRealtime (bool offline) noexcept override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // A host's bypass (VST3's "Bypass", LV2's enable port) lands here: the
    // input comes out delayed by the reported latency, faded from and back
    // to the processed signal.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    // The same state without the oversampling choice: restored, it leaves
    // the instance's choice as it is. What the factory presets' host files
    // hold, since a preset from a host's list is a sound.
    void getsoundstate (juce::MemoryBlock& destData);
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::String get_preset (int index, char separator) override;
    void set_preset (const juce::String& text, int index, char separator, bool log) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState::ParameterLayout create_parameters();
    // Builds the engine for a rate, longest block and channel count and
    // tells the host the latency that follows; false while a count is 0.
    bool reseteverything (int samplerate, int blocksize, int channels);

    // Sets a parameter the way the host would: normalised value, listeners
    // (and so the model) called synchronously on this thread. The index
    // form (zorvath::param) builds no string, so it may run on any thread.
    void setparameter (const juce::String& id, float normalised);
    void setparameter (int index, float normalised);

    // A host's state, as setStateInformation loads it, with what became of
    // it: a state that does not read whole says why.
    zorvath::loadresult restorestate (const void* data, int size);

    //==========================================================================
    juce::AudioProcessorValueTreeState parameters;
    int version = zorvath::codec::formatversion;
    // The setting and the engine that plays it, and the history of the
    // window's edits over it.
    zorvath::chainmodel model { *this };
    zorvath::chainedits edits { model, *this, undomanager };
    // All the window sees of the plug-in and all it may ask of it; handed to
    // the editor createEditor() makes (editor/editor.h registers the maker).
    zorvath::editorview view { *this, model, edits };
    std::atomic<bool> started { false };

    //==========================================================================
    // The parameter objects in host order, looked up once.
    std::array<juce::AudioProcessorParameter*, zorvath::param::count> parameterobjects {};

    // Reports a latency to the host from any thread. JUCE's own latency
    // field is a plain int, so only one thread at a time may write it; a
    // thread that finds another one reporting leaves its value behind for
    // that thread to pick up instead of waiting.
    void reportlatency (int samples);
    std::atomic<int> wantedlatency { 0 };
    std::atomic<bool> latencyreporting { false };

    // Re-announcing every parameter value to the host's wrapper, at the
    // next two blocks (see processor.cpp for why).
    void requestannounce() noexcept;
    void announceparameters();
    std::atomic<int> announcepending { 0 };

private:
    void process (juce::AudioBuffer<float>& buffer, bool bypassed);

    // What the model tells the host (zorvath::chainhost).
    void parametermoved (int index, float normalised) override;
    void gesturebegan (int index) override;
    void gestureended (int index) override;
    void programchanged() override;
    void settingreplaced() override;
    void latencychanged (int samples) override;
    void log (const juce::String& line) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessor)
};
