#pragma once

// One plug-in instance at 48 kHz stereo (512-sample blocks unless a setup
// asks for others) with a chain set through its parameters, as the
// benchmarks drive it: the same input every block (made once, so the
// figures measure the engine and not the test signal), the values at rest
// or given a new target every block.

#include "plugin/processor.h"
#include "state/quality.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorvath::bench
{
constexpr int blocksize = 512;
constexpr double rate = 48000.0;
// The block sizes a live player's host runs at, up to the default.
inline const std::vector<int> blocksizes { 16, 32, 64, 128, 256, 512 };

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
inline juce::AudioBuffer<float> testsignal (int samples = blocksize)
{
    juce::AudioBuffer<float> source (2, samples);
    juce::Random random (42);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < samples; ++n)
            source.setSample (c, n, 0.8f * (float) std::sin (0.031 * n + c) + 0.05f * random.nextFloat());
    return source;
}

// Removes "--name=value" from the arguments and returns the value (null if
// absent), before Google Benchmark sees and refuses it.
inline const char* takeflag (int& argc, char** argv, const char* prefix)
{
    const size_t length = std::strlen (prefix);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], prefix, length) == 0)
        {
            const char* value = argv[i] + length;
            std::copy (argv + i + 1, argv + argc, argv + i);
            --argc;
            return value;
        }
    return nullptr;
}

// "16,64,512" as block sizes; `fallback` for none or nothing valid.
inline std::vector<int> parseblocksizes (const char* list, std::vector<int> fallback)
{
    std::vector<int> sizes;
    for (const auto& item : juce::StringArray::fromTokens (list != nullptr ? list : "", ",", ""))
        if (const int n = item.getIntValue(); n > 0)
            sizes.push_back (n);
    return sizes.empty() ? fallback : sizes;
}

// Where a block goes: through the processor as a host calls it, or to the
// engine alone (what is left of the processor's own work per block).
enum class entry
{
    processor,
    engine
};

// Blocks enough for 100 ms, at least 8: every glide and smoother a setup
// starts has settled before the first measured block.
inline int warmupblocks (int samples) { return juce::jmax (8, (int) (0.1 * rate) / samples); }

class enginerig
{
public:
    // `quality` is the factor and filter behind the switch; `offline` runs
    // the instance as a host's offline render does, at the render factor.
    enginerig (std::vector<slotsetting> slots, bool oversampling, bool automatedvalues, qualitychoice quality = {}, bool offline = false, int samples = blocksize, entry into = entry::processor) :
        chain (std::move (slots)), automated (automatedvalues), way (into), source (testsignal (samples)), buffer (2, samples)
    {
        p.setparameter ("oversampling", oversampling ? 1.0f : 0.0f);
        // Before prepareToPlay, whose build then makes these filters (a
        // change after it would be handed over at the next block instead).
        p.model.setquality (quality);
        p.setNonRealtime (offline);
        p.prepareToPlay (rate, samples);
        p.setparameter ("modulecount", param::normalisedcount (juce::jmax (1, (int) chain.size())));
        for (size_t s = 0; s < chain.size(); ++s)
        {
            p.setparameter (slotvalueid ((int) s), chain[s].value);
            p.setparameter (slottypeid ((int) s), param::normalisedtype (chain[s].type));
            p.edits.setsecondvalue ((int) s, 0.5f);
        }
        for (int i = 0; i < warmupblocks (samples); ++i)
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
        // With denormals flushed, as a DAW's audio thread runs (and as the
        // processor sets for itself when a host does not).
        juce::ScopedNoDenormals flushed;
        buffer.makeCopyOf (source, true);
        if (way == entry::engine)
            p.model.dsp().process (buffer, false);
        else
            p.processBlock (buffer, midi);
    }

    // Every host parameter's name and value, for a hosted copy of the
    // plug-in to be set as a host would set it.
    std::vector<std::pair<juce::String, float>> parametervalues() const
    {
        std::vector<std::pair<juce::String, float>> out;
        for (const auto* parameter : p.getParameters())
            out.emplace_back (parameter->getName (256), parameter->getValue());
        return out;
    }

    const float* output() const { return buffer.getReadPointer (0); }
    // The factor the signal path runs at, from the rate its modules run at
    // rather than from the choice asked for: what a setup really measures.
    int factorinuse() const { return (int) std::lround (p.model.dsp().processingrate() / rate); }
    int latency() const { return p.getLatencySamples(); }
    int samples() const { return buffer.getNumSamples(); }

private:
    TesselAudioProcessor p;
    std::vector<slotsetting> chain;
    bool automated;
    entry way;
    int block = 0;
    juce::AudioBuffer<float> source, buffer;
    juce::MidiBuffer midi;
};
} // namespace zorvath::bench
