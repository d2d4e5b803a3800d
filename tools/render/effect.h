#pragma once

// The renderer's one contact with the plug-in: everything that makes,
// sets up, runs or asks the processor lives here, so that a change of the
// processor's interface is answered in this unit alone. The rest of the
// renderer sees an `effect`: a processor prepared for one file's rate and
// channel count, with the command line's settings applied, that turns
// blocks of samples into blocks of samples and says what it holds.
//
// Threads: an effect is made and destroyed on the message thread (the
// processor's parameter tree starts and stops a timer there), and may
// process on any one other thread in between, as a host's audio thread
// does.

#include "tools/render/basics.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>
#include <vector>

class TesselAudioProcessor;

namespace zorvath::render
{
// Applies the settings in order: parameters through their own text
// conversion, preset text into the current program, states as a host
// restores them (a state file in any form statefiles.h reads), the factor
// and filter behind the quality switch into the choice, level matching on.
// Stops at the first unknown ID, bad value, preset text or state the
// plug-in refuses, or state file with no Zorvath state in it
// (exit_parameter), or at a state file that cannot be read (exit_input).
outcome applysettings (TesselAudioProcessor& processor, const std::vector<setting>& settings, const reporter& report = {});

class effect
{
public:
    // Why make() made none.
    enum class refusal
    {
        none,
        channels, // a channel count the plug-in does not accept
        settings // what applysettings refused
    };

    // A processor for `channels` at `rate` in blocks of up to `block`
    // samples, prepared, set up with `settings` and run on silence until its
    // start-up fade and glides are over. On failure `problem` says why (for
    // a channel count: "has N channels, ...", for the caller to put the
    // file's name before).
    static std::unique_ptr<effect> make (int channels, double rate, int block, const std::vector<setting>& settings, const reporter& report, outcome& problem, refusal& why);
    ~effect();

    // The latency the plug-in reports, in samples: the renderer drops that
    // many from the start of the output and feeds as many zeros after IN.
    int latency() const;
    // One block in place; blocks are at most the `block` given to make().
    void process (juce::AudioBuffer<float>& buffer);
    // The setting the processor holds, read back from it, one line per
    // item: the program and preset playing, every slot with its type and
    // value, gain, dry/wet, the module count, whether level matching is on,
    // the quality with the factor and filter in use, and the latency.
    juce::StringArray describe() const;
    // Where the level matching's compensation is now, in dB, or none while
    // it is off. Any thread; after a file's last block, where the file left
    // it.
    std::optional<float> compensation() const;

private:
    effect();

    std::unique_ptr<TesselAudioProcessor> processor;
    juce::MidiBuffer midi;
};
} // namespace zorvath::render
