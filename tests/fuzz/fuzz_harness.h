#pragma once

// What the fuzz targets share: one processor that lives across all inputs
// (as in a host session, where state and preset text keep arriving at the
// same instance), and the checks every input must leave true. A violated
// check aborts, which libFuzzer reports as a crash with the input saved.

#include "plugin/processor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zorvath_fuzz
{
constexpr double samplerate = 48000.0;
constexpr int blocksize = 128;

// JUCE logs its assertions in every build type (JUCE_LOG_ASSERTIONS); one
// reached from the parsers or the audio path is a fault here as it is in the
// test suites. Installed for its whole lifetime, which spans the
// processor's, destruction included.
struct abortingassertions : juce::Logger
{
    abortingassertions() { juce::Logger::setCurrentLogger (this); }
    ~abortingassertions() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith ("JUCE Assertion failure"))
            std::abort();
    }
};

[[noreturn]] inline void fail (const char* what, int index, double value)
{
    std::fprintf (stderr, "fuzz check failed: %s (index %d, value %.9g)\n", what, index, value);
    std::abort();
}

inline void checkunit (float value, const char* what, int index)
{
    if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
        fail (what, index, (double) value);
}

// Every field of a record within the range the audio path relies on.
inline void checkrecord (const pluginpreset& record, int index)
{
    for (int s = 0; s < zorvath::numslots; ++s)
    {
        const int type = record.id[s];
        if (type < 0 || type > zorvath::maxtype)
            fail ("module type out of 0...21", index * 100 + s, type);
        checkunit (record.val[s], "value out of 0...1", index * 100 + s);
        checkunit (record.val2[s], "second value out of 0...1", index * 100 + s);
    }
    checkunit (record.gain, "gain out of 0...1", index);
    checkunit (record.wet, "wet out of 0...1", index);
    const int count = record.modulecount;
    if (count < 1 || count > zorvath::numslots)
        fail ("module count out of 1...8", index, count);
}

// Index in the messages: presets are 0 and 1, programs 10 ... 29 (times 100
// plus the slot for per-slot fields).
inline void checkstate (TesselAudioProcessor& p)
{
    for (int i = 0; i < (int) p.presets.size(); ++i)
        checkrecord (p.presets[(size_t) i], i);
    for (int i = 0; i < (int) p.programs.size(); ++i)
        checkrecord (p.programs[(size_t) i], 10 + i);

    const int program = p.currentprogram.load();
    if (program < 0 || program >= zorvath::numprograms)
        fail ("current program out of 0...19", 0, program);

    for (int s = 0; s < zorvath::numslots; ++s)
        checkunit (p.peakgain[(size_t) s].load(), "peak gain out of 0...1", s);
}

struct harness
{
    harness()
    {
        // A fixed, loud stereo block: a sine past full scale on the left, a
        // different one with a DC offset on the right, so that clipping,
        // folding, rectifying and the DC stages all have work to do.
        for (int n = 0; n < blocksize; ++n)
        {
            const double t = n / samplerate;
            input.setSample (0, n, (float) (1.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)));
            input.setSample (1, n, (float) (0.3 + 0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * 2750.0 * t)));
        }

        processor.prepareToPlay (samplerate, blocksize);
        process();
    }

    // One block of the fixed input through the processor; every output
    // sample must be a number.
    void process()
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const float* data = buffer.getReadPointer (c);
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                if (! std::isfinite (data[n]))
                    fail ("output sample not finite", c * blocksize + n, (double) data[n]);
        }
    }

    // After an input was fed: the records as stored, then after a block
    // (the audio path writes the live record's smoothed values back).
    void checkandprocess()
    {
        checkstate (processor);
        process();
        checkstate (processor);
    }

    juce::ScopedJuceInitialiser_GUI juceinitialiser;
    abortingassertions logger;
    TesselAudioProcessor processor;
    juce::AudioBuffer<float> input { 2, blocksize };
    juce::AudioBuffer<float> buffer { 2, blocksize };
    juce::MidiBuffer midi;
};

// Created on the first input. Destroyed when libFuzzer ends through exit(),
// before JUCE's own singletons (built during the construction, so destroyed
// after it), which otherwise assert that nobody shut JUCE down.
inline harness& instance()
{
    static harness h;
    return h;
}
} // namespace zorvath_fuzz
