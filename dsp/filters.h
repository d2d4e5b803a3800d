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
} // namespace zorvath::filters
