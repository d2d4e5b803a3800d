#pragma once

// The audio engine: the whole signal path and every piece of DSP state it
// advances, free of the host wrapper, the parameter tree, the settings and
// the editor. The processor owns one, tells it about parameter changes
// through the lock-free hand-off below and hands it the host's blocks.
//
// Threads
// -------
// * Everything the audio thread advances (smoothers, filters, counters,
//   phases, the crossfade, the DC blocker, the oversampler, the bypass
//   fade) is touched only by the thread that runs process(): the audio
//   thread, or the thread that rebuilds in reset() while no audio runs.
// * Smoother targets are atomics (`targets`) copied into the smoothers at
//   the start of every block. Reconfiguration (activating a slot for a new
//   type, snapping a smoother, restarting the module crossfade, switching
//   oversampling) is posted as small commands on a lock-free queue and
//   applied at the start of the next block, in the order posted.
// * The preset records (state/records.h) hold relaxed atomics per field;
//   the engine reads the live preset's types and count at every slot
//   boundary and writes its smoothed values back, sample by sample.
// * After preparation nothing here allocates, locks or waits.

#include "dsp/bypassfade.h"
#include "dsp/oversampler.h"
#include "framework/dc_filter.h"
#include "framework/lockfree_queue.h"
#include "state/records.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

using smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// The live state: the smoothers belong to the audio thread (and to whichever
// thread rebuilds the DSP while no audio runs); other threads only read the
// switches.
struct pluginparams
{
    smoother value[zorvath::numslots];
    smoother value2[zorvath::numslots];
    smoother gainsmoother;
    smoother bandlevel;
    smoother bypasslevel;
    relaxed<float> bandlevelnow { 1.0f };
    relaxed<float> bypasslevelnow { 0.0f };
    bool mute = false;
    bool solo = false;
    bool bypass = false;
    smoother wetsmoother;
    relaxed<bool> oversampling { true };
    relaxed<uint8_t> ab { 0 };
};

// The records the processor keeps and the engine plays from: the two
// working presets (presets[ab] is live), the programs (the current one
// receives Peak second values as they are applied) and the Peak second
// values handed over by the editor and preset loading.
struct presetstore
{
    std::array<pluginpreset, 2> presets;
    std::array<pluginpreset, zorvath::numprograms> programs;
    std::atomic<int> currentprogram { 0 };
    std::array<std::atomic<float>, zorvath::numslots> peakgain {};
};

namespace zorvath
{
class engine
{
public:
    explicit engine (presetstore& records);

    // The preset the engine runs, and the program that follows it.
    pluginpreset& livepreset() noexcept { return records.presets[params.ab.load()]; }
    pluginpreset& currentpreset() noexcept { return records.programs[(size_t) records.currentprogram.load()]; }

    //==========================================================================
    // Building. reset() rebuilds everything for `channels`, `blocksize` and
    // `samplerate` (nothing while either count is unknown).
    bool reset();
    bool isprepared() const noexcept { return prepared.load(); }
    // Integer latency of the oversampler, in host samples; what the host is
    // told while oversampling is on.
    int oversamplinglatency() const noexcept { return latency.load(); }
    // The rate the DSP currently runs at; audio thread (or rebuild) only.
    double processingrate() const noexcept;

    //==========================================================================
    // The hand-off from parameter threads.

    // Latest smoother targets requested by the routing.
    struct smoothertargets
    {
        std::array<std::atomic<float>, numslots> value {};
        std::array<std::atomic<float>, numslots> value2 {};
        std::atomic<float> gain { 0.5f };
        std::atomic<float> wet { 1.0f };
    } targets;

    struct command
    {
        enum kind_t : int32_t
        {
            activate, // slot took a new type while in the chain
            join, // slot joined the chain through the module count
            snapvalue, // value smoother jumps to a
            snapvalue2, // second-value smoother jumps to a
            restartfade, // module crossfade starts again if none runs
            oversample, // apply the oversampling switch (a != 0)
            snapgain, // gain smoother jumps to a
            snapwet // wet smoother jumps to a
        };
        kind_t kind;
        int32_t slot;
        int32_t type;
        float a;
    };

    // Queues a command. When the queue is full (no audio has run for a long
    // time while settings kept changing) the engine resynchronises
    // everything from the records at its next block instead.
    void post (const command& c) noexcept;

    //==========================================================================
    // Audio thread: one host block in place, bypassed or not. Bypassed
    // audio is the input delayed by the reported latency; a switch either
    // way cross-fades. A block with a channel count the engine is not built
    // for passes untouched (the caller rebuilds first).
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    //==========================================================================
    // Live state and sizes.
    presetstore& records;
    ::pluginparams params;
    std::atomic<bool> prepared { false };
    std::atomic<int> channels { 0 };
    std::atomic<int> blocksize { 0 };
    std::atomic<int> samplerate { 44100 };

    //==========================================================================
    // Stages, public so that tests can drive a single one.
    void applycommands() noexcept;
    void applyoversampling (bool on);
    void activateslot (int slot, int type, bool fromjoin);
    void setpeakcoefficients (int slot, float frequencyvalue, float gainvalue);
    void pulltargets() noexcept;
    void resynchronise();
    void processchunk (juce::AudioBuffer<float>& buffer, int start, int length);
    void runslot (int slot, int type, int total);
    // One runner per kind of module (see the table in engine_process.cpp);
    // `type` is the slot's type as read at the slot boundary.
    template <typename Module>
    void runperchannel (int slot, int type, int total);
    template <typename Module>
    void runframe (int slot, int type, int total);
    void rundrywet (int slot, int type, int total);
    void runsampledivide (int slot, int type, int total);
    void runringmod (int slot, int type, int total);
    void runfilter (int slot, int type, int total);
    void runpeak (int slot, int type, int total);
    void outputstage (int total, bool dcflag);

    // DSP state.
    oversampler2x oversampler;
    dc_filter dcfilter { 44100, 2 };
    bool dcactive = false;
    juce::AudioBuffer<float> drybuffer;
    juce::AudioBuffer<float> wetbuffer;
    std::array<juce::dsp::StateVariableTPTFilter<float>, numslots> filters;
    // The Peak filters' coefficients, per channel and slot; the engine runs
    // the filters itself, with JUCE's arithmetic, on the states below.
    std::vector<juce::dsp::IIR::Filter<float>> peakfilters;
    std::vector<std::array<float, 2>> peakstates;
    std::vector<float> holdvalues;
    std::array<float, numslots> divcounters {};
    std::array<float, numslots> ringphases {};
    std::vector<float> lastwet;
    float crossfade = 1.0f;
    // Oversampling as applied to the DSP (the flag in params is what was
    // last requested); read once per block as the block's snapshot.
    bool dsposampling = true;
    // One sample frame across channels, for the modules that mix channels.
    std::vector<float> framebuffer;
    // A slot's smoothed values over one block.
    std::vector<float> valuebuffer;
    // The host's bypass: delay line and fade, and the delayed input while a
    // fade needs both signals.
    bypassfade bypass;
    juce::AudioBuffer<float> bypassdry;
    // The channel count the DSP was last built for (0: not built).
    int builtchannels = 0;
    // The command queue overflowed: resynchronise at the next block.
    std::atomic<bool> resyncrequested { false };

private:
    framewright::lockfree_queue<command, 1024> commands;
    std::atomic<int> latency { 0 };

    JUCE_DECLARE_NON_COPYABLE (engine)
};
} // namespace zorvath
