#pragma once

// One plug-in instance at 48 kHz stereo in 512-sample blocks with a chain
// set through its parameters, as the benchmarks drive it: the same input
// every block (made once, so the figures measure the engine and not the
// test signal), the values at rest or given a new target every block.

#include "plugin/processor.h"
#include "state/quality.h"

#include <cmath>
#include <memory>
#include <vector>

namespace zorvath::bench
{
constexpr int blocksize = 512;
constexpr double rate = 48000.0;

struct slotsetting
{
    int type;
    float value;
};

// Soft clip 0.5, Fold 0.3, Lowpass 0.4, Gain 0.35.
inline const std::vector<slotsetting> typicalchain { { 1, 0.5f }, { 6, 0.3f }, { 15, 0.4f }, { 13, 0.35f } };
// Eight of the costlier modules at mid values.
inline const std::vector<slotsetting> worstchain { { 17, 0.5f }, { 15, 0.5f }, { 7, 0.5f }, { 8, 0.5f }, { 10, 0.5f }, { 21, 0.5f }, { 6, 0.5f }, { 1, 0.5f } };

// The stereo test signal every benchmark feeds: two sines with a little noise.
inline juce::AudioBuffer<float> testsignal()
{
    juce::AudioBuffer<float> source (2, blocksize);
    juce::Random random (42);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < blocksize; ++n)
            source.setSample (c, n, 0.8f * (float) std::sin (0.031 * n + c) + 0.05f * random.nextFloat());
    return source;
}

class enginerig
{
public:
    // `quality` is the factor and filter behind the switch; `offline` runs
    // the instance as a host's offline render does, at the render factor.
    enginerig (std::vector<slotsetting> slots, bool oversampling, bool automatedvalues, qualitychoice quality = {}, bool offline = false) :
        chain (std::move (slots)), automated (automatedvalues), source (testsignal()), buffer (2, blocksize)
    {
        p.setparameter ("oversampling", oversampling ? 1.0f : 0.0f);
        // Before prepareToPlay, whose build then makes these filters (a
        // change after it would be handed over at the next block instead).
        p.model.setquality (quality);
        p.setNonRealtime (offline);
        p.prepareToPlay (rate, blocksize);
        p.setparameter ("modulecount", param::normalisedcount (juce::jmax (1, (int) chain.size())));
        for (size_t s = 0; s < chain.size(); ++s)
        {
            p.setparameter (slotvalueid ((int) s), chain[s].value);
            p.setparameter (slottypeid ((int) s), param::normalisedtype (chain[s].type));
            p.edits.setsecondvalue ((int) s, 0.5f);
        }
        for (int i = 0; i < 8; ++i)
            process();
    }

    // One block: with automation, a new target for every slot and the gain
    // first, which keeps every smoother ramping for a millisecond.
    void process()
    {
        if (automated)
        {
            const float wobble = 0.5f + 0.4f * (float) std::sin (0.1 * block);
            for (size_t s = 0; s < chain.size(); ++s)
                p.model.dsp().setvalue ((int) s, juce::jlimit (0.0f, 1.0f, chain[s].value * wobble * 1.5f));
            p.model.dsp().setgain (0.4f + 0.1f * wobble);
            ++block;
        }
        buffer.makeCopyOf (source, true);
        p.processBlock (buffer, midi);
    }

    const float* output() const { return buffer.getReadPointer (0); }
    // The factor the signal path runs at, from the rate its modules run at
    // rather than from the choice asked for: what a setup really measures.
    int factorinuse() const { return (int) std::lround (p.model.dsp().processingrate() / rate); }
    int latency() const { return p.getLatencySamples(); }

private:
    TesselAudioProcessor p;
    std::vector<slotsetting> chain;
    bool automated;
    int block = 0;
    juce::AudioBuffer<float> source, buffer;
    juce::MidiBuffer midi;
};
} // namespace zorvath::bench
