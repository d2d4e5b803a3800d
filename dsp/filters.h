#pragma once

// DSP helpers of the engine that depend on JUCE's filter classes.

#include "dsp/modules.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace zorvath::filters
{
using modules::filtercutoff;
using modules::peakgainfactor;

// JUCE's filters refuse frequencies at or above half the rate (they assert,
// and the maths turns unstable there). At low host rates without
// oversampling the top of the 20 kHz scale lies above that, so it is held
// just below half the rate instead.
inline float belownyquist (float frequency, double rate) noexcept
{
    const auto limit = (float) (rate * 0.5) * 0.9999f;
    return frequency < limit ? frequency : limit;
}

// Bell filter coefficients for the Peak module, unnormalised (b0 b1 b2 a0 a1
// a2), as juce::dsp::IIR::Coefficients::makePeakFilter builds them. Assigning
// them to an existing Coefficients object normalises them the same way a
// fresh object would, without allocating.
inline std::array<float, 6> peakcoefficients (double rate, float frequencyvalue, float gainvalue) noexcept
{
    const auto frequency = belownyquist (filtercutoff (frequencyvalue), rate);
    return juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, frequency, 1.5f, peakgainfactor (gainvalue));
}
// juce::dsp::StateVariableTPTFilter<float>'s per-sample step on a state the
// caller keeps (two integrators per channel), with the coefficients the
// filter's update() makes from its cutoff and resonance: the same float
// operations in the same order, so the same samples, without the call and
// the state's round trip through memory on every sample.
struct svfcoefficients
{
    float g, h, R2;

    static svfcoefficients of (float cutoff, float resonance, double rate) noexcept
    {
        svfcoefficients k;
        k.g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / rate));
        k.R2 = static_cast<float> (1.0 / resonance);
        k.h = static_cast<float> (1.0 / (1.0 + k.R2 * k.g + k.g * k.g));
        return k;
    }

    // Lowpass or highpass output; the state moves the same either way.
    float step (std::array<float, 2>& s, float x, bool lowpass) const noexcept
    {
        const float yHP = h * (x - s[0] * (g + R2) - s[1]);
        const float yBP = yHP * g + s[0];
        s[0] = yHP * g + yBP;
        const float yLP = yBP * g + s[1];
        s[1] = yBP * g + yLP;
        return lowpass ? yLP : yHP;
    }
};
} // namespace zorvath::filters
