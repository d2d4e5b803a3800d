#pragma once

// Threads and shared state
// ------------------------
// Four kinds of thread meet here: the host's audio thread (processBlock),
// the message thread (construction, state, programs, editor), JUCE's GL
// thread (editor drawing) and whatever thread the host changes parameters
// on, which may be the audio thread itself. The audio thread never locks,
// waits or allocates after preparation, so:
//
// * Everything the audio thread advances (smoothers, filters, counters,
//   phases, the crossfade, the DC blocker, the oversampler) is touched only
//   by the thread that runs the DSP: the audio thread, or the thread that
//   rebuilds it in prepareToPlay while no audio runs.
// * Parameter changes reach that state in two ways. Smoother targets are
//   atomics (`targets`) that the audio thread copies into its smoothers at
//   the start of every block. Reconfiguration (activating a slot for a new
//   type, snapping a smoother, restarting the module crossfade, switching
//   oversampling) is queued as small commands on a lock-free queue and
//   applied at the start of the next block, in the order requested.
// * The records (presets, programs) hold relaxed atomics per field; each
//   field is written whole and no consistency across fields is promised.
//   The flags the audio thread reads (oversampling, ab, started, prepared,
//   presetchanged, channel count, block size, rate) are atomics too.
// * The reported latency is computed when the oversampler is built and set
//   from the thread that asks for the switch, not from the audio thread.

#include "framework/dc_filter.h"
#include "framework/framewright_dsp.h"
#include "framework/lockfree_queue.h"
#include "plugin/bypassfade.h"
#include "plugin/parameters.h"
#include "plugin/records.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class TesselAudioProcessor : public framewright_dsp
{
public:
    TesselAudioProcessor();
    ~TesselAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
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
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::String get_preset (int index, char separator) override;
    void set_preset (const juce::String& text, int index, char separator, bool log) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Reads preset text into programs[index]; `restoring` marks the call that
    // puts the backup back after a failure, which must not try again.
    void readpreset (const juce::String& text, int index, char separator, bool log, bool restoring);
    // How a whole record is pushed into the parameters; the callers differ
    // only in these points.
    struct loadoptions
    {
        int slotcount = zorvath::numslots;
        bool everysecondvalue = false;  // peakgain for every slot, not only Peak slots
        bool secondvaluetoprogram = false;  // also into the current program's val2
        bool snapsmoothers = false;  // no ramp: smoothers jump to the loaded values
    };
    void loadintoparameters (const pluginpreset& preset, const loadoptions& options);

    juce::AudioProcessorValueTreeState::ParameterLayout create_parameters();
    void reseteverything();
    void setoversampling (bool on);
    void recalcactivebands();
    void copypreset (bool from);

    // The preset the audio thread runs: presets[ab].
    pluginpreset& livepreset() noexcept { return presets[pluginparams.ab.load()]; }
    pluginpreset& currentpreset() noexcept { return programs[(size_t) currentprogram.load()]; }

    // Sets a parameter the way the host would: normalised value, listeners
    // (and so the routing) called synchronously on this thread. The index
    // form (host order: 2s and 2s + 1 for slot s, then gain, wet, quality,
    // A/B, module count) builds no string, so it may run on any thread.
    void setparameter (const juce::String& id, float normalised);
    void setparameter (int index, float normalised);
    enum parameterindex : int
    {
        index_gain = 16,
        index_wet,
        index_oversampling,
        index_ab,
        index_modulecount
    };

    //==========================================================================
    std::atomic<bool> presetchanged { false };
    juce::AudioProcessorValueTreeState parameters;
    int version = 2;
    ::pluginparams pluginparams;
    std::atomic<int> currentprogram { 0 };
    std::array<std::atomic<float>, zorvath::numslots> peakgain {};
    std::array<pluginpreset, 2> presets;
    std::array<pluginpreset, zorvath::numprograms> programs;
    std::atomic<bool> prepared { false };
    std::atomic<bool> started { false };
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> upsampledview;
    std::vector<float*> upsampledchannels;
    std::atomic<int> channels { 0 };
    std::atomic<int> blocksize { 0 };
    std::atomic<int> samplerate { 44100 };
    dc_filter dcfilter { 44100, 2 };
    bool dcactive = false;
    juce::AudioBuffer<float> drybuffer;
    juce::AudioBuffer<float> wetbuffer;
    std::array<juce::dsp::StateVariableTPTFilter<float>, zorvath::numslots> filters;
    std::vector<juce::dsp::IIR::Filter<float>> peakfilters;
    std::vector<float> holdvalues;
    std::array<float, zorvath::numslots> divcounters {};
    std::array<float, zorvath::numslots> ringphases {};
    std::vector<float> lastwet;
    float crossfade = 1.0f;

    //==========================================================================
    // Hand-off from parameter threads to the DSP.

    // Latest smoother targets requested by the routing.
    struct smoothertargets
    {
        std::array<std::atomic<float>, zorvath::numslots> value {};
        std::array<std::atomic<float>, zorvath::numslots> value2 {};
        std::atomic<float> gain { 0.5f };
        std::atomic<float> wet { 1.0f };
    } targets;

    struct dspcommand
    {
        enum kind_t : int32_t
        {
            activate,    // slot took a new type while in the chain
            join,        // slot joined the chain through the module count
            snapvalue,   // value smoother jumps to a
            snapvalue2,  // second-value smoother jumps to a
            restartfade, // module crossfade starts again if none runs
            oversample,  // apply the oversampling switch (a != 0)
            snapgain,    // gain smoother jumps to a
            snapwet      // wet smoother jumps to a
        };
        kind_t kind;
        int32_t slot;
        int32_t type;
        float a;
    };

    // Queues a command for the DSP. When the queue is full (no audio has run
    // for a long time while settings kept changing) the DSP resynchronises
    // everything from the records at its next block instead.
    void postcommand (const dspcommand& command) noexcept;
    // Audio side: applies every queued command in order.
    void applycommands() noexcept;

    // The parameter objects in host order, looked up once.
    std::array<juce::AudioProcessorParameter*, 21> parameterobjects {};
    // The channel count the DSP was last built for (0: not built).
    int builtchannels = 0;

    // Integer latency of the current oversampler, in host samples.
    std::atomic<int> oversamplinglatency { 0 };

    // Reports a latency to the host from any thread. JUCE's own latency
    // field is a plain int, so only one thread at a time may write it; a
    // thread that finds another one reporting leaves its value behind for
    // that thread to pick up instead of waiting.
    void reportlatency (int samples);
    std::atomic<int> wantedlatency { 0 };
    std::atomic<bool> latencyreporting { false };

    // The rate the DSP currently runs at; audio thread (or rebuild) only.
    double processingrate() const noexcept;

    // Engine internals, public so that tests can drive a single stage.
    void applyoversampling (bool on);
    void activateslot (int slot, int type, bool fromjoin);
    void setpeakcoefficients (int slot, float frequencyvalue, float gainvalue);
    void pulltargets() noexcept;
    void resynchronise();
    // Re-announcing every parameter value to the host's wrapper, at the
    // next block (see processor.cpp for why).
    void requestannounce() noexcept;
    void announceparameters();
    std::atomic<bool> announcepending { false };
    void process (juce::AudioBuffer<float>& buffer, bool bypassed);
    void processchunk (juce::AudioBuffer<float>& buffer, int start, int length);
    void runslot (int slot, int type, int total);
    template <typename Module> void runperchannel (int slot, int total);
    template <typename Module> void runframe (int slot, int total);
    void outputstage (int total, bool dcflag);

private:
    framewright::lockfree_queue<dspcommand, 1024> commands;

public:
    // Oversampling as applied to the DSP (the flag in pluginparams is what
    // was last requested); read once per block as the block's snapshot.
    bool dsposampling = true;
    // One sample frame across channels, for the modules that mix channels.
    std::vector<float> framebuffer;
    // A slot's smoothed values over one block.
    std::vector<float> valuebuffer;
    // The host's bypass: delay line and fade, and the delayed input while
    // a fade needs both signals.
    zorvath::bypassfade bypass;
    juce::AudioBuffer<float> bypassdry;
    std::atomic<bool> resyncrequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessor)
};
