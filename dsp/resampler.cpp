#include "dsp/resampler.h"

#include "dsp/oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace zorvath
{
namespace
{
// 2x low latency: the instance's sound since before other factors existed,
// kept bit for bit.
class fast2x final : public resampler
{
public:
    fast2x (int channels, int maxblock) : resampler (2, filterkind::lowlatency)
    {
        os.prepare (channels, maxblock);
    }
    int numchannels() const noexcept override { return os.numchannels(); }
    int latency() const noexcept override { return os.latency(); }
    void reset() noexcept override { os.reset(); }
    void up (const float* const* in, int start, int n) noexcept override { os.up (in, start, n); }
    float* const* upsampled() noexcept override { return os.upsampled(); }
    void down (const float* const* from, float* const* out, int start, int n) noexcept override
    {
        os.down (from, out, start, n);
    }

private:
    oversampler2x os;
};

// The filters of each 2x stage, stage 0 next to the host rate.
// Stage 0 has the narrow transition band (its edge sits next to the
// audio). Every stage further out only has to keep the host band (up to
// 24 kHz at 48 kHz) and stop what would fold onto it, so its transition
// can be wide and its stop band deep at little cost. Deep everywhere:
// what an upsampling stage lets through is an image that the modules
// multiply with the tone itself (a folder turns a -96 dBFS image into
// in-band tones as loud), and what a downsampling stage lets through folds
// straight into the audio.
void addstages (juce::dsp::Oversampling<float>& os, int factor, filterkind kind)
{
    const auto type = kind == filterkind::linearphase
                          ? juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                          : juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;
    for (int n = 0; n < stagesfor (factor); ++n)
    {
        if (n == 0)
        {
            // JUCE's maximum-quality widths (the band is flat to 21.6 kHz
            // at 48 kHz). At 2x JUCE's depths too: what folds inside twice
            // the rate is far louder than what they let through, so deeper
            // filters would only add delay and cost. Above, 120 dB deep.
            const bool twice = factor == 2;
            os.addOversamplingStage (type, 0.05f, twice ? -90.0f : -120.0f, 0.06f, twice ? -75.0f : -120.0f);
            continue;
        }
        // At 2^(n+1) times the host rate, the host band's edge (half the
        // host rate) is 1 / 2^(n+2) of the stage's rate; the transition may
        // run from there to its mirror image. 90 % of that, for margin.
        const float edge = 1.0f / (float) (4 << n);
        const float width = 0.9f * (0.5f - 2.0f * edge);
        os.addOversamplingStage (type, width, -130.0f, width, -130.0f);
    }
}

class multistage final : public resampler
{
public:
    multistage (int f, filterkind k, int channels, int maxblock) :
        resampler (f, k), os ((size_t) channels), channels (channels), pointers ((size_t) channels, nullptr)
    {
        addstages (os, f, k);
        os.setUsingIntegerLatency (true);
        os.initProcessing ((size_t) juce::jmax (1, maxblock));
    }
    int numchannels() const noexcept override { return channels; }
    int latency() const noexcept override { return (int) os.getLatencyInSamples(); }
    void reset() noexcept override { os.reset(); }

    void up (const float* const* in, int start, int n) noexcept override
    {
        const juce::dsp::AudioBlock<const float> input (in, (size_t) channels, (size_t) start, (size_t) n);
        const auto block = os.processSamplesUp (input);
        for (int c = 0; c < channels; ++c)
            pointers[(size_t) c] = block.getChannelPointer ((size_t) c);
        length = (int) block.getNumSamples();
    }
    float* const* upsampled() noexcept override { return pointers.data(); }

    void down (const float* const* from, float* const* out, int start, int n) noexcept override
    {
        // JUCE's chain downsamples from its own last buffer: the processed
        // signal goes back where upsampled() pointed.
        const int total = juce::jmin (length, factor() * n);
        for (int c = 0; c < channels; ++c)
            if (from[c] != pointers[(size_t) c])
                std::copy (from[c], from[c] + total, pointers[(size_t) c]);
        juce::dsp::AudioBlock<float> output (out, (size_t) channels, (size_t) start, (size_t) n);
        os.processSamplesDown (output);
    }

private:
    juce::dsp::Oversampling<float> os;
    int channels;
    std::vector<float*> pointers;
    int length = 0;
};

// 1x: the path runs at the host rate and never calls through this; it
// stands in so that every choice hands over an object of the same kind.
class unity final : public resampler
{
public:
    unity (filterkind k, int channels) : resampler (1, k), channels (channels) {}
    int numchannels() const noexcept override { return channels; }
    int latency() const noexcept override { return 0; }
    void reset() noexcept override {}
    void up (const float* const*, int, int) noexcept override {}
    float* const* upsampled() noexcept override { return nullptr; }
    void down (const float* const*, float* const*, int, int) noexcept override {}

private:
    int channels;
};

constexpr int kinds = 2;
} // namespace

std::unique_ptr<resampler> makeresampler (int factor, filterkind kind, int channels, int maxblock)
{
    if (! validfactor (factor) || channels < 1)
        return nullptr;
    if (factor == 1)
        return std::make_unique<unity> (kind, channels);
    if (factor == 2 && kind == filterkind::lowlatency)
        return std::make_unique<fast2x> (channels, maxblock);
    return std::make_unique<multistage> (factor, kind, channels, maxblock);
}

int resamplerlatency (int factor, filterkind kind)
{
    // The latencies depend on the filter designs alone; one small build of
    // each, the first time any is asked for.
    static const auto table = []
    {
        std::array<std::array<int, kinds>, factors.size()> t {};
        for (size_t i = 0; i < factors.size(); ++i)
            for (int k = 0; k < kinds; ++k)
                if (auto r = makeresampler (factors[i], (filterkind) k, 1, 1))
                    t[i][(size_t) k] = r->latency();
        return t;
    }();
    for (size_t i = 0; i < factors.size(); ++i)
        if (factors[i] == factor)
            return table[i][(size_t) juce::jlimit (0, kinds - 1, (int) kind)];
    return 0;
}

int maxresamplerlatency()
{
    int most = 0;
    for (int f : factors)
        for (int k = 0; k < kinds; ++k)
            most = juce::jmax (most, resamplerlatency (f, (filterkind) k));
    return most;
}
} // namespace zorvath
