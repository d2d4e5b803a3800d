// The engine's low-latency oversamplers against JUCE's own class at the
// same settings: the same latency and the same output bits, up and down,
// for every channel count the engine meets, blocks of any length, and
// every factor (our 2x stage alone, and chained).

#include "dsp/resampler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
using juceoversampler = juce::dsp::Oversampling<float>;

// Long signals of different character: noise at several levels, sparse
// impulses (which ring the filters down into the range where their states
// snap to zero), a loud square wave and stretches of exact silence.
float signal (int kind, int channel, long n, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    switch (kind)
    {
        case 0:
            return noise (random) * (channel % 2 == 0 ? 1.0f : 0.01f);
        case 1:
            return n % (997 + 13 * channel) == 0 ? 1.0f : 0.0f;
        case 2:
            return ((n / (37 + channel)) % 2 == 0 ? 4.0f : -4.0f);
        default:
            return (n / 3000) % 2 == 0 ? noise (random) * 1.0e-6f : 0.0f;
    }
}

bool samebits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

struct layout
{
    int channels;
    int maxblock;
    int factor;
};

class OversamplerMatchesJuce : public ::testing::TestWithParam<layout>
{
};

TEST_P (OversamplerMatchesJuce, BitForBitUpAndDown)
{
    const auto [channels, maxblock, factor] = GetParam();
    // JUCE's own maximum-quality 2x stage; above, its chain of our stages.
    std::unique_ptr<juceoversampler> made;
    if (factor == 2)
        made = std::make_unique<juceoversampler> ((size_t) channels, 1, juceoversampler::filterHalfBandPolyphaseIIR, true, false);
    else
    {
        made = std::make_unique<juceoversampler> ((size_t) channels);
        zorvath::addstages (*made, factor, zorvath::filterkind::lowlatency);
    }
    auto& reference = *made;
    reference.initProcessing ((size_t) maxblock);
    reference.setUsingIntegerLatency (true);

    const auto ours = zorvath::makeresampler (factor, zorvath::filterkind::lowlatency, channels, maxblock);
    ASSERT_EQ (ours->factor(), factor);
    EXPECT_EQ ((float) ours->latency(), reference.getLatencyInSamples());

    juce::AudioBuffer<float> in (channels, maxblock), theirs (channels, maxblock), mine (channels, maxblock);
    std::mt19937 random (1234u + (unsigned) channels);
    // Block lengths that vary, odd ones and single samples among them.
    const int lengths[] = { maxblock, 1, 7, maxblock - 1, 33, 2, maxblock / 2 + 1 };
    long n = 0;
    int mismatches = 0;
    for (int kind = 0; kind < 4; ++kind)
        for (int b = 0; b < 60; ++b)
        {
            const int length = juce::jmin (maxblock, lengths[(size_t) b % std::size (lengths)]);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    in.setSample (c, i, signal (kind, c, n + i, random));
            n += length;

            // Up: the oversampled signal itself must match.
            juce::dsp::AudioBlock<float> inblock (in);
            auto up = reference.processSamplesUp (inblock.getSubBlock (0, (size_t) length));
            ours->up (in.getArrayOfReadPointers(), 0, length);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < factor * length; ++i)
                    if (! samebits (up.getSample (c, i), ours->upsampled()[c][i]) && ++mismatches < 5)
                        ADD_FAILURE() << "up, channel " << c << " sample " << i << " of a " << length << "-sample block";

            // Down from the same (shaped) oversampled signal, written at an
            // offset in the output as the engine does for long host blocks.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < factor * length; ++i)
                {
                    const float shaped = std::tanh (3.0f * up.getSample (c, i));
                    up.setSample (c, i, shaped);
                    ours->upsampled()[c][i] = shaped;
                }
            const int offset = maxblock - length;
            juce::dsp::AudioBlock<float> outblock (theirs);
            auto target = outblock.getSubBlock ((size_t) offset, (size_t) length);
            reference.processSamplesDown (target);
            ours->down (ours->upsampled(), mine.getArrayOfWritePointers(), offset, length);
            for (int c = 0; c < channels; ++c)
                for (int i = offset; i < offset + length; ++i)
                    if (! samebits (theirs.getSample (c, i), mine.getSample (c, i)) && ++mismatches < 5)
                        ADD_FAILURE() << "down, channel " << c << " sample " << i - offset << " of a " << length << "-sample block";
        }
    EXPECT_EQ (mismatches, 0);

    // After a reset both start again from silence, identically.
    reference.reset();
    ours->reset();
    in.clear();
    in.setSample (0, 0, 1.0f);
    juce::dsp::AudioBlock<float> inblock (in);
    auto up = reference.processSamplesUp (inblock.getSubBlock (0, 16));
    ours->up (in.getArrayOfReadPointers(), 0, 16);
    for (int i = 0; i < 16 * factor; ++i)
        EXPECT_TRUE (samebits (up.getSample (0, i), ours->upsampled()[0][i])) << i;
}

INSTANTIATE_TEST_SUITE_P (Layouts, OversamplerMatchesJuce, ::testing::Values (layout { 1, 512, 2 }, layout { 2, 512, 2 }, layout { 2, 37, 2 }, layout { 3, 64, 2 }, layout { 6, 255, 2 }, layout { 2, 512, 4 }, layout { 2, 37, 8 }, layout { 3, 64, 16 }, layout { 1, 100, 32 }, layout { 6, 255, 4 }), [] (const auto& info)
                          { return std::to_string (info.param.channels) + "ch_" + std::to_string (info.param.maxblock) + "_" + std::to_string (info.param.factor) + "x"; });
} // namespace

namespace
{
// The linear-phase chains against JUCE's FIR chain of the same stages:
// the same latency, and the same output but for rounding (our sums run
// four taps at a time), up and down, at every factor.
TEST (LinearPhase, MatchesJucesChainButForRounding)
{
    for (int factor : { 2, 4, 8, 16, 32 })
    {
        constexpr int channels = 2, maxblock = 61;
        juceoversampler reference ((size_t) channels);
        zorvath::addstages (reference, factor, zorvath::filterkind::linearphase);
        reference.initProcessing ((size_t) maxblock);
        reference.setUsingIntegerLatency (true);
        const auto ours = zorvath::makeresampler (factor, zorvath::filterkind::linearphase, channels, maxblock);
        EXPECT_EQ ((float) ours->latency(), reference.getLatencyInSamples()) << factor << "x";

        juce::AudioBuffer<float> in (channels, maxblock), theirs (channels, maxblock), mine (channels, maxblock);
        std::mt19937 random (99u);
        float worstup = 0.0f, worstdown = 0.0f;
        long n = 0;
        for (int b = 0; b < 80; ++b)
        {
            const int length = b % 3 == 0 ? maxblock : 1 + b % 17;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    in.setSample (c, i, signal (b / 20, c, n + i, random));
            n += length;
            juce::dsp::AudioBlock<float> inblock (in);
            auto up = reference.processSamplesUp (inblock.getSubBlock (0, (size_t) length));
            ours->up (in.getArrayOfReadPointers(), 0, length);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < factor * length; ++i)
                {
                    worstup = std::max (worstup, std::abs (up.getSample (c, i) - ours->upsampled()[c][i]));
                    const float shaped = std::tanh (3.0f * up.getSample (c, i));
                    up.setSample (c, i, shaped);
                    ours->upsampled()[c][i] = shaped;
                }
            juce::dsp::AudioBlock<float> outblock (theirs);
            auto target = outblock.getSubBlock (0, (size_t) length);
            reference.processSamplesDown (target);
            ours->down (ours->upsampled(), mine.getArrayOfWritePointers(), 0, length);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    worstdown = std::max (worstdown, std::abs (theirs.getSample (c, i) - mine.getSample (c, i)));
        }
        // Signals up to 4 in size; float rounding over a hundred taps.
        EXPECT_LT (worstup, 2.0e-5f) << factor << "x";
        EXPECT_LT (worstdown, 2.0e-5f) << factor << "x";
    }
}
} // namespace
