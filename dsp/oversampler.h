#pragma once

// 2x oversampling with JUCE's half-band polyphase IIR design at its maximum
// quality and integer latency, bit for bit what
// juce::dsp::Oversampling<float> (channels, 1, filterHalfBandPolyphaseIIR,
// true, true) produces, organised for speed.
//
// Why not JUCE's class itself: it runs one channel at a time, sample by
// sample, with its filter states behind pointers that may alias the audio,
// so every allpass stage waits on a store and a reload. Here the states
// live in registers and four independent allpass chains run side by side
// in one SIMD vector: for a pair of channels, the direct and the delayed
// path of each. Each lane does exactly JUCE's float operations in JUCE's
// order (a multiply, then an add or a subtract; the file is built without
// contraction into fused multiply-adds), so the output is identical.
// tests/unit/test_oversampler.cpp holds that against JUCE's class.

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace zorvath
{
// The fractional delay JUCE's oversampler adds, with integer latency on,
// to round a chain's latency (`uncompensated`, host samples) up to whole
// samples: 0 when it is whole already, else from 0.618 to 1.618 (a Thiran
// delay's well-behaved range).
float roundingdelay (float uncompensated) noexcept;

class oversampler2x
{
public:
    // One 2x stage's filters, as JUCE's Oversampling::addOversamplingStage
    // takes them: normalised transition widths and stop bands in dB.
    struct stagedesign
    {
        float uptransition, upstopband, downtransition, downstopband;
    };
    // JUCE's maximum-quality settings for a single 2x stage.
    static constexpr stagedesign maximumquality { 0.10f * 0.5f, -90.0f, 0.12f * 0.5f, -75.0f };

    // Allocates; call before processing, never on the audio thread. JUCE's
    // single maximum-quality stage with integer latency.
    void prepare (int channels, int maxblock);
    // One stage of a chain of them, as JUCE's multi-stage class runs its
    // stages (tests/unit/test_oversampler.cpp holds that too): the stage
    // next to the host rate makes the chain's latency whole, from the
    // chain's latency before rounding (`uncompensated`, in host samples,
    // as JUCE works it out); every other stage gets a negative number and
    // adds no delay of its own.
    void prepare (int channels, int maxblock, const stagedesign& design, float uncompensated);
    void reset() noexcept;

    // Whole host samples of delay, as JUCE reports it with integer latency
    // (of the whole chain, for its stage next to the host rate).
    int latency() const noexcept { return integerlatency; }
    int numchannels() const noexcept { return channels; }

    // Upsamples n host samples from `in` (each channel from `start`) into
    // the internal buffer, 2n samples per channel, readable through
    // `upsampled()` until the next call.
    void up (const float* const* in, int start, int n) noexcept;
    float* const* upsampled() noexcept { return channelpointers.data(); }

    // Downsamples 2n samples per channel from `from` into `out` (each
    // channel from `start`), then applies the fractional delay that makes
    // the latency whole.
    void down (const float* const* from, float* const* out, int start, int n) noexcept;

    // At most this many allpass stages per path; JUCE's design at these
    // settings needs far fewer.
    static constexpr int maxstages = 16;

private:
    using vec = float __attribute__ ((vector_size (16)));
    using mask = int __attribute__ ((vector_size (16)));

    // One direction's filters: per stage, the coefficients of the lanes
    // (direct, delayed, direct, delayed) and, where the direct path has one
    // stage more than the delayed path, which lanes the last stage applies
    // to.
    struct cascade
    {
        int stages = 0;
        std::array<vec, maxstages> alpha {};
        std::array<mask, maxstages> active {};
        void design (float transitionwidth, float stopbanddb);
    };

    template <int S>
    void upgroups (const float* const* in, int start, int n) noexcept;
    template <int S, bool thiran>
    void downgroups (const float* const* from, float* const* out, int start, int n) noexcept;

    cascade upfilters, downfilters;
    int channels = 0, groups = 0;
    // Per pair of channels, the allpass states of each stage.
    std::vector<std::array<vec, maxstages>> upstate, downstate;
    // Per channel: the delayed path's last output (the down stage's one
    // sample delay), and the Thiran fractional delay's last input and
    // output.
    std::vector<float> pathdelay;
    std::vector<float> thiranin, thiranout;
    float thiranalpha = 0.0f;
    bool fractional = false;
    int integerlatency = 0;

    juce::AudioBuffer<float> buffer;
    std::vector<float*> channelpointers;
};
} // namespace zorvath
