#include "dsp/resampler.h"

#include "dsp/oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>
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
    fast2x (int channels, int maxblock) :
        resampler (2, filterkind::lowlatency)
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
using stagedesign = oversampler2x::stagedesign;
std::vector<stagedesign> designsfor (int factor)
{
    std::vector<stagedesign> designs;
    for (int n = 0; n < stagesfor (factor); ++n)
    {
        if (n == 0)
        {
            // JUCE's maximum-quality widths (the band is flat to 21.6 kHz
            // at 48 kHz). At 2x JUCE's depths too: what folds inside twice
            // the rate is far louder than what they let through, so deeper
            // filters would only add delay and cost. Above, 120 dB deep.
            designs.push_back (factor == 2 ? oversampler2x::maximumquality : stagedesign { 0.05f, -120.0f, 0.06f, -120.0f });
            continue;
        }
        // At 2^(n+1) times the host rate, the host band's edge (half the
        // host rate) is 1 / 2^(n+2) of the stage's rate; the transition may
        // run from there to its mirror image. 90 % of that, for margin.
        const float edge = 1.0f / (float) (4 << n);
        const float width = 0.9f * (0.5f - 2.0f * edge);
        designs.push_back ({ width, -130.0f, width, -130.0f });
    }
    return designs;
}

// Low latency at 4x and above: our 2x stage (dsp/oversampler.h) in a
// chain, giving what JUCE's multi-stage class gives with these stages,
// bit for bit, at a fraction of its cost (it runs one channel at a time,
// each filter state behind a pointer).
class iirchain final : public resampler
{
public:
    iirchain (int f, int channels, int maxblock) :
        resampler (f, filterkind::lowlatency), stages ((size_t) stagesfor (f))
    {
        // The chain's latency before rounding, as JUCE works it out for the
        // same stages; the stage next to the host rate rounds it.
        juce::dsp::Oversampling<float> reference (1);
        addstages (reference, f, filterkind::lowlatency);
        reference.setUsingIntegerLatency (false);
        const auto designs = designsfor (f);
        for (size_t k = 0; k < stages.size(); ++k)
            stages[k].prepare (channels, juce::jmax (1, maxblock) << k, designs[k], k == 0 ? reference.getLatencyInSamples() : -1.0f);
    }
    int numchannels() const noexcept override { return stages[0].numchannels(); }
    int latency() const noexcept override { return stages[0].latency(); }
    void reset() noexcept override
    {
        for (auto& s : stages)
            s.reset();
    }
    void up (const float* const* in, int start, int n) noexcept override
    {
        stages[0].up (in, start, n);
        for (size_t k = 1; k < stages.size(); ++k)
            stages[k].up (stages[k - 1].upsampled(), 0, n << k);
    }
    float* const* upsampled() noexcept override { return stages.back().upsampled(); }
    void down (const float* const* from, float* const* out, int start, int n) noexcept override
    {
        // From the highest rate down, each stage into the buffer of the one
        // below it, as JUCE's chain runs.
        for (size_t k = stages.size() - 1; k > 0; --k)
        {
            stages[k].down (from, stages[k - 1].upsampled(), 0, n << k);
            from = stages[k - 1].upsampled();
        }
        stages[0].down (from, out, start, n);
    }

private:
    std::vector<oversampler2x> stages;
};

// One 2x stage of JUCE's half-band equiripple FIR design (the same
// coefficients JUCE's own stage takes, and its delays), organised for
// speed: JUCE's stage moves its whole state along by two for every sample
// and sums the taps one after the other for one output at a time; here
// each phase of the signal sits after its history in one buffer, and the
// sums run for sixteen outputs at once, four to a vector, one tap after
// the other. The sums round in another order than JUCE's, so the output
// differs from JUCE's in the last bits; it is the same on every machine,
// which is what renders and hosts rely on.
//
// Half-band: of the N = 4m + 3 taps only the even ones and the middle one
// are not zero. Upsampling, each input x (doubled, for the zeros between)
// gives sum_j h[2j] x[n - j] and h[middle] x[n - m]; downsampling, each
// pair gives sum_j h[2j] e[i - j] + h[middle] o[i - m - 1] from its even
// and odd samples.
class firstage
{
public:
    firstage (const oversampler2x::stagedesign& d, int channels, int maxblock) :
        longest (juce::jmax (1, maxblock))
    {
        upfilter.design (d.uptransition, d.upstopband);
        downfilter.design (d.downtransition, d.downstopband);
        for (int c = 0; c < channels; ++c)
        {
            upstate.emplace_back (upfilter.taps - 1, longest);
            evenstate.emplace_back (downfilter.taps - 1, longest);
            oddstate.emplace_back (downfilter.half + 1, longest);
        }
        sums.assign ((size_t) longest + pad, 0.0f);
        buffer.setSize (channels, 2 * longest, false, true, false);
        pointers.resize ((size_t) channels);
        for (int c = 0; c < channels; ++c)
            pointers[(size_t) c] = buffer.getWritePointer (c);
    }

    // At the stage's high rate, as JUCE counts it.
    float latency() const noexcept { return 0.5f * (float) (upfilter.order + downfilter.order); }
    int numchannels() const noexcept { return (int) pointers.size(); }
    float* const* output() noexcept { return pointers.data(); }

    void reset() noexcept
    {
        for (auto* states : { &upstate, &evenstate, &oddstate })
            for (auto& h : *states)
                std::fill (h.data.begin(), h.data.end(), 0.0f);
        buffer.clear();
    }

    void up (const float* const* in, int start, int n) noexcept
    {
        for (size_t c = 0; c < pointers.size(); ++c)
        {
            auto& h = upstate[c];
            float* x = h.block();
            for (int i = 0; i < n; ++i)
                x[i] = 2.0f * in[c][start + i];
            upfilter.convolve (x, n, sums.data());
            float* y = pointers[c];
            for (int i = 0; i < n; ++i)
            {
                y[2 * i] = sums[(size_t) i];
                y[2 * i + 1] = x[i - upfilter.half] * upfilter.middle;
            }
            h.keep (n);
        }
    }

    void down (const float* const* from, float* const* out, int start, int n) noexcept
    {
        for (size_t c = 0; c < pointers.size(); ++c)
        {
            auto& e = evenstate[c];
            auto& o = oddstate[c];
            float* even = e.block();
            float* odd = o.block();
            const float* x = from[c];
            for (int i = 0; i < n; ++i)
            {
                even[i] = x[2 * i];
                odd[i] = x[2 * i + 1];
            }
            downfilter.convolve (even, n, sums.data());
            float* y = out[c] + start;
            for (int i = 0; i < n; ++i)
                y[i] = sums[(size_t) i] + odd[i - downfilter.half - 1] * downfilter.middle;
            e.keep (n);
            o.keep (n);
        }
    }

private:
    using vec = float __attribute__ ((vector_size (16)));
    static constexpr int lanes = 4, group = 4 * lanes;
    // Room after a block for the last group's outputs and reads.
    static constexpr int pad = group;

    static vec load (const float* p) noexcept
    {
        vec v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }
    static void store (float* p, vec v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    struct filter
    {
        int order = 0, taps = 0, half = 0; // taps: the even ones; half: m
        float middle = 0.0f;
        std::vector<float> even;

        void design (float transition, float stopband)
        {
            auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transition, stopband);
            const float* h = coefficients->getRawCoefficients();
            order = (int) coefficients->getFilterOrder();
            const int count = order + 1;
            jassert (count % 4 == 3);
            half = (count - 3) / 4;
            middle = h[count / 2];
            taps = (count + 1) / 2;
            even.resize ((size_t) taps);
            for (int j = 0; j < taps; ++j)
                even[(size_t) j] = h[2 * j];
        }

        // y[i] = sum_j even[j] x[i - j] for i below n, where x has its
        // history before it and room after; y has room after n too.
        void convolve (const float* x, int n, float* y) const noexcept
        {
            for (int i = 0; i < n; i += group)
            {
                vec a0 {}, a1 {}, a2 {}, a3 {};
                for (int j = 0; j < taps; ++j)
                {
                    const vec g = vec {} + even[(size_t) j];
                    const float* w = x + i - j;
                    a0 += g * load (w);
                    a1 += g * load (w + lanes);
                    a2 += g * load (w + 2 * lanes);
                    a3 += g * load (w + 3 * lanes);
                }
                store (y + i, a0);
                store (y + i + lanes, a1);
                store (y + i + 2 * lanes, a2);
                store (y + i + 3 * lanes, a3);
            }
        }
    };

    // One phase of one channel: `length` samples of history, then the
    // block, then room.
    struct history
    {
        history (int length, int longest) :
            length (length), data ((size_t) (length + longest + pad), 0.0f) {}
        float* block() noexcept { return data.data() + length; }
        // The newest `length` samples after a block of n become the history.
        void keep (int n) noexcept { std::memmove (data.data(), data.data() + n, sizeof (float) * (size_t) length); }
        int length;
        std::vector<float> data;
    };

    int longest;
    filter upfilter, downfilter;
    std::vector<history> upstate, evenstate, oddstate;
    std::vector<float> sums;
    juce::AudioBuffer<float> buffer;
    std::vector<float*> pointers;
};

// Linear phase at every factor: a chain of those stages, and JUCE's
// fractional delay (a first-order Thiran allpass) after the last, which
// makes the whole chain's latency a whole number of host samples.
class firchain final : public resampler
{
public:
    firchain (int f, int channels, int maxblock) :
        resampler (f, filterkind::linearphase)
    {
        const auto designs = designsfor (f);
        float uncompensated = 0.0f;
        for (size_t k = 0; k < designs.size(); ++k)
        {
            const auto& d = designs[k];
            stages.push_back (std::make_unique<firstage> (d, channels, juce::jmax (1, maxblock) << k));
            uncompensated += stages.back()->latency() / (float) (2 << k);
        }
        const float fraction = roundingdelay (uncompensated);
        whole = (int) (uncompensated + fraction);
        fractional = fraction > 0.0f;
        alpha = (1.0f - fraction) / (1.0f + fraction);
        lastin.assign ((size_t) channels, 0.0f);
        lastout.assign ((size_t) channels, 0.0f);
    }
    int numchannels() const noexcept override { return stages[0]->numchannels(); }
    int latency() const noexcept override { return whole; }
    void reset() noexcept override
    {
        for (auto& s : stages)
            s->reset();
        std::fill (lastin.begin(), lastin.end(), 0.0f);
        std::fill (lastout.begin(), lastout.end(), 0.0f);
    }
    void up (const float* const* in, int start, int n) noexcept override
    {
        stages[0]->up (in, start, n);
        for (size_t k = 1; k < stages.size(); ++k)
            stages[k]->up (stages[k - 1]->output(), 0, n << k);
    }
    float* const* upsampled() noexcept override { return stages.back()->output(); }
    void down (const float* const* from, float* const* out, int start, int n) noexcept override
    {
        for (size_t k = stages.size() - 1; k > 0; --k)
        {
            stages[k]->down (from, stages[k - 1]->output(), 0, n << k);
            from = stages[k - 1]->output();
        }
        stages[0]->down (from, out, start, n);
        if (! fractional)
            return;
        for (size_t c = 0; c < lastin.size(); ++c)
        {
            float* y = out[c] + start;
            float v = lastout[c], p = lastin[c];
            for (int i = 0; i < n; ++i)
            {
                const float z = y[i];
                v = p + alpha * (z - v);
                p = z;
                y[i] = v;
            }
            lastout[c] = v;
            lastin[c] = p;
        }
    }

private:
    std::vector<std::unique_ptr<firstage>> stages;
    int whole = 0;
    bool fractional = false;
    float alpha = 0.0f;
    std::vector<float> lastin, lastout;
};

// 1x: the path runs at the host rate and never calls through this; it
// stands in so that every choice hands over an object of the same kind.
class unity final : public resampler
{
public:
    unity (filterkind k, int channels) :
        resampler (1, k), channels (channels) {}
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

void addstages (juce::dsp::Oversampling<float>& os, int factor, filterkind kind)
{
    const auto type = kind == filterkind::linearphase
                          ? juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                          : juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;
    for (const auto& d : designsfor (factor))
        os.addOversamplingStage (type, d.uptransition, d.upstopband, d.downtransition, d.downstopband);
}

std::unique_ptr<resampler> makeresampler (int factor, filterkind kind, int channels, int maxblock)
{
    if (! validfactor (factor) || channels < 1)
        return nullptr;
    if (factor == 1)
        return std::make_unique<unity> (kind, channels);
    if (factor == 2 && kind == filterkind::lowlatency)
        return std::make_unique<fast2x> (channels, maxblock);
    if (kind == filterkind::lowlatency)
        return std::make_unique<iirchain> (factor, channels, maxblock);
    return std::make_unique<firchain> (factor, channels, maxblock);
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
