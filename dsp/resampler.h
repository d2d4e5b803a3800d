#pragma once

// The oversampler the signal path runs through at a factor above 1: up to
// the processing rate before the chain, back down after it, with a whole
// number of host samples of delay. One interface over the chains of 2x
// stages that juce::dsp::Oversampling would run, built faster: low latency
// through our own polyphase IIR stage (oversampler2x, bit for bit JUCE's),
// alone at 2x as every instance ran before more factors existed, chained
// above; linear phase through our own half-band FIR stages, with JUCE's
// coefficients and delays.

#include "state/quality.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace zorvath
{
class resampler
{
public:
    virtual ~resampler() = default;

    int factor() const noexcept { return oversampling; }
    filterkind filter() const noexcept { return kind; }
    virtual int numchannels() const noexcept = 0;
    // Whole host samples of delay.
    virtual int latency() const noexcept = 0;
    virtual void reset() noexcept = 0;

    // Upsamples n host samples from `in` (each channel from `start`) into
    // factor() * n samples per channel, readable through upsampled() until
    // the next call.
    virtual void up (const float* const* in, int start, int n) noexcept = 0;
    virtual float* const* upsampled() noexcept = 0;
    // Downsamples factor() * n samples per channel from `from` into `out`
    // (each channel from `start`).
    virtual void down (const float* const* from, float* const* out, int start, int n) noexcept = 0;

protected:
    resampler (int f, filterkind k) :
        oversampling (f), kind (k) {}

private:
    int oversampling;
    filterkind kind;
};

// Allocates and designs the filters: never on the audio thread. At 1x an
// object that does nothing (the path then runs at the host rate); null for
// a factor not offered or no channels.
std::unique_ptr<resampler> makeresampler (int factor, filterkind kind, int channels, int maxblock);

// The delay a factor and kind give, in whole host samples (0 at 1x); the
// same at every rate. Worked out once per pair, on first use.
int resamplerlatency (int factor, filterkind kind);
// The longest of them: what the bypass's delay line must hold.
int maxresamplerlatency();

// The stages our chains at `factor` use, added to JUCE's multi-stage class:
// what the tests hold our chains to.
void addstages (juce::dsp::Oversampling<float>& os, int factor, filterkind kind);
} // namespace zorvath
