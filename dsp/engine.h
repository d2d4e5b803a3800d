#pragma once

// The audio engine: the whole signal path and every piece of DSP state it
// advances, free of the host wrapper, the parameter tree, the settings and
// the editor. The chain model (plugin/chainmodel.h) owns one and tells it
// about every change of the setting through the lock-free hand-off below;
// the processor builds it and hands it the host's blocks.
//
// Threads
// -------
// * Everything the audio thread advances (smoothers, filters, counters,
//   phases, the crossfade, the DC blocker, the oversampler, the bypass
//   fade) is touched only by the thread that runs process(): the audio
//   thread, or the thread that rebuilds in reset() while no audio runs.
// * Smoother headings are atomics copied into the smoothers at the start of
//   every block. Reconfiguration (activating a slot for a new type,
//   snapping a smoother, restarting the module crossfade, switching
//   oversampling) is posted by the named calls below as small commands on a
//   lock-free queue and applied at the start of the next block, in the
//   order posted.
// * The preset records (state/chainstate.h) hold relaxed atomics per field;
//   the engine reads the live preset's types and count at every slot
//   boundary and writes its smoothed values back, sample by sample. The
//   type change (settype) writes the live preset's type itself, so that one
//   call sets a slot up wherever a type is given: the model, the tests and
//   the guide's tool.
// * After preparation nothing here allocates, locks or waits.

#include "dsp/bypassfade.h"
#include "dsp/levels.h"
#include "dsp/resampler.h"
#include "framework/dc_filter.h"
#include "framework/lockfree_queue.h"
#include "state/chainstate.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

using smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

namespace zorvath
{
class engine
{
public:
    explicit engine (presetstore& records);
    ~engine();

    // The preset the engine runs (presets[selected()]).
    pluginpreset& livepreset() noexcept { return records.presets[ab.load()]; }

    //==========================================================================
    // Building. prepare() stores the host's rate, longest block and channel
    // count and rebuilds everything for them; nothing is built while either
    // count is unknown (0), and then it answers false.
    bool prepare (int samplerate, int blocksize, int channels);
    bool isprepared() const noexcept { return prepared.load(); }
    int samplerate() const noexcept { return hostrate.load(); }
    int blocksize() const noexcept { return maxblock.load(); }
    int channelcount() const noexcept { return channels.load(); }
    // Integer latency of the oversampler the quality choice uses now (the
    // render factor while offline), in host samples; what the host is told
    // while oversampling is on. 0 where that factor is 1.
    int oversamplinglatency() const noexcept;
    // What the host is told: the above while the switch is on, else 0.
    int reportedlatency() const noexcept { return oversampling() ? oversamplinglatency() : 0; }
    // The rate the DSP currently runs at; audio thread (or rebuild) only.
    double processingrate() const noexcept;

    //==========================================================================
    // The hand-off from parameter threads; any thread, never blocking.
    //
    // Where each smoothed control is heading. A new heading glides there
    // over 1 ms from the next block on; the Peak second value is taken when
    // its slot next runs.
    void setvalue (int slot, float v) noexcept;
    void setsecondvalue (int slot, float w) noexcept;
    void setgain (float v) noexcept;
    void setwet (float v) noexcept;
    float value (int slot) const noexcept;
    float secondvalue (int slot) const noexcept;
    float gain() const noexcept;
    float wet() const noexcept;
    // The same, but the control jumps there at the next block (no glide).
    void snapvalue (int slot, float v) noexcept;
    void snapsecondvalue (int slot, float w) noexcept;
    void snapgain (float v) noexcept;
    void snapwet (float v) noexcept;
    // Slot `slot` of the live preset takes `type`. Its value stays where it
    // was heading, without a glide (the module crossfade covers the change,
    // and restarts unless the slot held Off), and a type with a second value
    // takes its second value's heading the same way. A slot in the chain
    // (below the live preset's module count) is set up for the new type; one
    // beyond it is set up when the count brings it in (join). Writes the
    // live preset's type, value and second value. True when the slot was in
    // the chain.
    bool settype (int slot, int type) noexcept;
    // A slot in the chain is set up for a type (from its current smoothed
    // values), or joined the chain through the module count (from the live
    // record's values).
    void activate (int slot, int type) noexcept;
    void join (int slot, int type) noexcept;
    // The module crossfade starts again, unless one is running.
    void restartfade() noexcept;
    // Oversampling: stored at once (a rebuild uses it), applied to the DSP
    // at the next block once built.
    void setoversampling (bool on) noexcept;
    bool oversampling() const noexcept { return oversamplingon.load(); }
    // The factor and filter behind the switch. Any thread but the audio
    // thread: a change builds the filters for playback and for renders
    // here, on the calling thread, and hands them to the audio thread,
    // which takes them at its next block without a lock or an allocation.
    // An invalid choice changes nothing.
    void setquality (const qualitychoice& choice);
    qualitychoice quality() const noexcept { return qualitychoice::unpack (qualitybits.load()); }
    // Whether the host renders offline, which picks the render factor at
    // the next block. Any thread, the audio thread included (the wrappers
    // say it with every block): both factors' filters are built already.
    void setoffline (bool offline) noexcept { offlinemode.store (offline); }
    bool offline() const noexcept { return offlinemode.load(); }
    // The factor the choice, the switch and the offline flag ask for.
    int factorinuse() const noexcept { return quality().inuse (oversampling(), offline()); }
    // The meters and the clip light's level (dsp/levels.h).
    meters& levelmeters() noexcept { return metering; }
    // Level matching: on or off (any thread but the audio thread: the
    // first time on makes the loudness meters), and the compensation in dB
    // the live working preset is at now.
    void setmatching (bool on) { matcher.seton (on); }
    bool matching() const noexcept { return matcher.on(); }
    float compensation() const noexcept { return matcher.compensation (selected()); }
    // Which working preset is live (0 = A, 1 = B).
    void select (int which) noexcept { ab.store ((uint8_t) (which != 0 ? 1 : 0)); }
    int selected() const noexcept { return ab.load(); }

    //==========================================================================
    // Audio thread: one host block in place, bypassed or not. Bypassed
    // audio is the input delayed by the reported latency; a switch either
    // way cross-fades. A block with a channel count the engine is not built
    // for passes untouched (the caller rebuilds first).
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    //==========================================================================
    // Single stages, for tests and tools that look at one part alone. Each
    // applies the pending hand-off first, as a block does; applypending()
    // does only that.
    void applypending() noexcept;
    //
    // The given slot types, slot 0 first, over `signal` in place at the
    // processing rate; `signal` is also the chain input that Dry/wet blends
    // back. At most twice the prepared block length.
    void runslots (juce::AudioBuffer<float>& signal, const std::vector<int>& types);
    // The output stage on a processed and a dry signal of the same length:
    // the mix replaces `dry`.
    void runoutput (juce::AudioBuffer<float>& processed, juce::AudioBuffer<float>& dry, bool dcflag);

    // What the DSP holds now, for tests: the module crossfade (1 = at
    // rest), whether the DC blocker runs, a slot's Ring mod phase, Sample
    // divide counter, filter and Peak coefficients (channel 0), the last
    // processed sample the crossfade starts from, and a smoother's remaining
    // ramp.
    struct inspection
    {
        float crossfade;
        bool dcactive;
        double dclastin, dclastout;
        float lastwet;
        std::array<float, numslots> ringphase, divcounter;
        std::array<juce::dsp::StateVariableTPTFilterType, numslots> filtertype;
        std::array<float, numslots> resonance;
        std::array<std::array<float, 5>, numslots> peakcoefficients;
        std::array<bool, numslots> valuegliding;
        std::array<float, numslots> valuenow;
        int peakfiltercount, holdcount, lastwetcount, dcchannels, oversamplerchannels, builtchannels;
        // The factor and filter the DSP runs at, as the last block applied them.
        int factor;
        filterkind filter;
    };
    inspection inspect() const;
    // How many steps each kind of smoother's ramp takes at the current rate.
    struct ramps
    {
        int value, secondvalue, gain, wet;
    };
    ramps rampsteps() const;

private:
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

    bool reset();
    void loadstage (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet);
    void applycommands() noexcept;
    void applyoversampling (bool on);
    // The resamplers for a choice: playback's, and the render factor's
    // where that differs.
    struct resamplerset
    {
        std::unique_ptr<resampler> playback, render;
        resampler* pick (bool offline) const noexcept { return offline && render != nullptr ? render.get() : playback.get(); }
    };
    std::unique_ptr<resamplerset> makeset (int channels) const;
    // The hand-off: built off the audio thread (handoff), taken at the
    // start of a block (takeresampler), the set it replaces passed back to
    // be freed off the audio thread (collect).
    void handoff();
    void takeresampler() noexcept;
    void collect() noexcept;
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
    void runpeaksettled (int slot, int from, int total) noexcept;
    const float* peakcoefficients (int slot, int channel) const noexcept
    {
        return peakfilters[(size_t) (channel * numslots + slot)].coefficients->getRawCoefficients();
    }
    using runner = void (engine::*) (int slot, int type, int total);
    void outputstage (int total, bool dcflag);
    void mixsettled (int total) noexcept;
    int mixwhilemoving (int total) noexcept;
    void recordoutput() noexcept;

    presetstore& records;

    // Latest headings requested by the parameter threads, copied into the
    // smoothers at the start of every block.
    struct smoothertargets
    {
        std::array<std::atomic<float>, numslots> value {};
        std::array<std::atomic<float>, numslots> value2 {};
        std::atomic<float> gain { defaultgain };
        std::atomic<float> wet { defaultwet };
    } targets;

    // The smoothers belong to the audio thread (and to whichever thread
    // rebuilds while no audio runs).
    smoother values[numslots];
    smoother values2[numslots];
    smoother gainsmoother;
    smoother wetsmoother;
    std::atomic<bool> oversamplingon { defaultoversampling };
    std::atomic<int> qualitybits { qualitychoice {}.pack() };
    std::atomic<bool> offlinemode { false };
    std::atomic<uint8_t> ab { 0 };

    std::atomic<bool> prepared { false };
    std::atomic<int> channels { 0 };
    std::atomic<int> maxblock { 0 };
    std::atomic<int> hostrate { 44100 };

    // DSP state. The resamplers the choice asks for, and the one of them
    // the path runs through while the switch is on (unless it is 1x): the
    // render factor's while offline.
    std::unique_ptr<resamplerset> built;
    resampler* active = nullptr;
    bool dspoffline = false;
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
    // Oversampling as applied to the DSP (the switch above is what was
    // last requested): the switch, and the factor the path runs at (1 with
    // the switch off); read once per block as the block's snapshot.
    bool dspswitch = true;
    int dspfactor = 2;
    // One sample frame across channels, for the modules that mix channels.
    std::vector<float> framebuffer;
    // A slot's smoothed values over one block, and what the stateful
    // runners work out for every sample before the channels: Sample
    // divide's weights and captures, Ring mod's phases and carriers.
    std::vector<float> valuebuffer;
    std::vector<float> weightbuffer;
    std::vector<unsigned char> flagbuffer;
    std::vector<double> carrierbuffer;
    // The Lowpass and Highpass integrators, per slot and channel; JUCE's
    // filter objects above hold their settings.
    std::vector<std::array<float, 2>> svfstates;
    // What a slot's value at rest last gave (a shaper set from it, or a
    // filter's cutoff and coefficients), kept so that a value no host moves
    // costs no maths in the next block: that maths (pow, exp, tan) costs
    // more than a short block's samples. What is kept depends on nothing
    // but the type, the value's bits, the rate and the resonance it was
    // made for, so a hit gives exactly what making it again would.
    struct restkeep
    {
        int type = 0; // 0: nothing kept
        uint32_t valuebits = 0;
        double rate = 0.0;
        float resonance = 0.0f;
        alignas (16) unsigned char bytes[64];
    };
    std::array<restkeep, numslots> resting {};
    meters metering;
    levelmatch matcher;
    // The level matching's factor for this block's wet signal (1 while off).
    double matchgain = 1.0;
    // The host's bypass: delay line and fade, and the delayed input while a
    // fade needs both signals.
    bypassfade bypass;
    juce::AudioBuffer<float> bypassdry;
    // The channel count the DSP was last built for (0: not built).
    int builtchannels = 0;
    // The command queue overflowed: resynchronise at the next block.
    std::atomic<bool> resyncrequested { false };

    framewright::lockfree_queue<command, 1024> commands;
    // Resamplers built for a new choice, until the audio thread takes them;
    // the ones it replaced, until a non-audio thread frees them. Each
    // hand-off frees what is waiting first, so a few cells are plenty.
    std::atomic<resamplerset*> incoming { nullptr };
    framewright::lockfree_queue<resamplerset*, 16> retired;

    JUCE_DECLARE_NON_COPYABLE (engine)
};
} // namespace zorvath
