// The audio thread must not allocate once the processor is prepared. This
// binary counts what processBlock allocates while everything is being
// automated (tests/support/allocations.cpp).

#include "plugin/processor.h"

#include <gtest/gtest.h>

#include "allocations.h"

namespace
{
long countedprocess (TesselAudioProcessor& p, juce::AudioBuffer<float>& buffer, bool bypassed = false)
{
    juce::MidiBuffer midi;
    return testsupport::allocationsduring ([&]
                                           {
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi); });
}

TEST (RealTime, ProcessBlockNeverAllocatesWhileEverythingIsAutomated)
{
    TesselAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (1234);

    const auto fill = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 512; ++n)
                buffer.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);
    };

    // Warm-up: the first block builds the DSP, which may allocate.
    fill();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    long total = 0;
    for (int block = 0; block < 400; ++block)
    {
        // Between blocks, as a host would: every kind of change.
        const int slot = block % 8;
        p.setparameter (zorvath::slottypeid (slot), (float) (1 + (block * 7) % 21) / 21.0f);
        p.setparameter (zorvath::slotvalueid (slot), random.nextFloat());
        p.model.dsp().setsecondvalue (slot, random.nextFloat());
        if (block % 3 == 0)
            p.setparameter ("modulecount", (float) (block % 8) / 7.0f);
        if (block % 5 == 0)
            p.setparameter ("ab", (block / 5) % 2 ? 1.0f : 0.0f);
        if (block % 11 == 0)
            p.setparameter ("oversampling", (block / 11) % 2 ? 0.0f : 1.0f);
        p.setparameter ("b0gain", random.nextFloat());
        p.setparameter ("wet", random.nextFloat());

        fill();
        // Odd lengths too, and once a block longer than prepared.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, block == 200 ? 512 : 1 + (block * 37) % 512);
        if (block == 200)
        {
            juce::AudioBuffer<float> longblock (2, 1500);
            longblock.clear();
            total += countedprocess (p, longblock);
        }
        // The host's bypass now and then: fading out, resting, fading in.
        total += countedprocess (p, view, (block / 13) % 3 == 1);
    }

    EXPECT_EQ (total, 0);

    // The counter itself works: a JUCE string allocates.
    EXPECT_GT (testsupport::allocationsduring ([]
                                               { juce::String s = juce::String::repeatedString ("x", 100); }),
               0);
}
} // namespace
