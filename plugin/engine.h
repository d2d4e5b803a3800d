#pragma once

// DSP helpers of the engine that depend on JUCE's filter classes.

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace zorvath::engine
{
// 20 Hz ... 20 kHz on a logarithmic scale, in single precision.
inline float cutofffrequency (float u) noexcept
{
    return std::pow (10.0f, 3.0f * u + 1.30103f);
}

// JUCE's filters refuse frequencies at or above half the rate (they assert,
// and the maths turns unstable there). At low host rates without
// oversampling the top of the 20 kHz scale lies above that, so it is held
// just below half the rate instead.
inline float belownyquist (float frequency, double rate) noexcept
{
    const auto limit = (float) (rate * 0.5) * 0.9999f;
    return frequency < limit ? frequency : limit;
}

// Gain of the Peak module: 0 ... +30 dB.
inline float peakgainfactor (float w) noexcept
{
    const float db = 30.0f * w;
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

// Bell filter coefficients for the Peak module, unnormalised (b0 b1 b2 a0 a1
// a2), as juce::dsp::IIR::Coefficients::makePeakFilter builds them. Assigning
// them to an existing Coefficients object normalises them the same way a
// fresh object would, without allocating.
inline std::array<float, 6> peakcoefficients (double rate, float frequencyvalue, float gainvalue) noexcept
{
    const auto frequency = belownyquist (cutofffrequency (frequencyvalue), rate);
    return juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, frequency, 1.5f,
                                                                     peakgainfactor (gainvalue));
}
} // namespace zorvath::engine
