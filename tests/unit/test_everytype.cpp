// One test over every module type of the type table, so that a new type is
// covered the moment it is added: silence in gives silence out (or, for the
// types that raise DC, a DC that the blocker takes away), a burst of NaN and
// infinity is heard exactly as silence and leaves nothing behind, mono,
// stereo and 5.1 all work, with and without oversampling, and the audio path
// never allocates.

#include "allocations.h"
#include "dsp/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int block = 240;

struct slotengine
{
    slotengine (int type, int channels, bool oversampling)
    {
        e.setoversampling (oversampling);
        e.prepare (48000, block, channels);
        // The type in slot 0 alone, at half its range (and half the Peak
        // gain), snapped so no ramp is under way.
        e.livepreset().modulecount = 1;
        e.setvalue (0, 0.5f);
        e.setsecondvalue (0, 0.5f);
        e.settype (0, type);
    }

    presetstore records;
    zorvath::engine e { records };
};

// Channel c, sample n of a test signal: a sine per channel, different
// frequencies, and a quiet stretch at the start.
float signal (int c, long n)
{
    if (n < block)
        return 0.0f;
    return 0.6f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 90.0 * c) * (double) n / 48000.0);
}

class EveryType : public testing::TestWithParam<int>
{
};

TEST_P (EveryType, SilenceNanChannelsAndNoAllocation)
{
    const int type = GetParam();
    const auto& info = zorvath::typeinfo (type);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (const int channels : { 1, 2, 6 })
        for (const bool oversampling : { false, true })
        {
            const auto what = juce::String (info.name) + ", " + juce::String (channels) + " channels"
                              + (oversampling ? ", oversampled" : "");

            // Silence in: silence out, or a DC the blocker takes away.
            {
                slotengine s (type, channels, oversampling);
                juce::AudioBuffer<float> b (channels, block);
                long allocations = 0;
                float last = 0.0f;
                for (int i = 0; i < 100; ++i) // half a second
                {
                    b.clear();
                    allocations += testsupport::allocationsduring ([&]
                                                                   { s.e.process (b, false); });
                    last = 0.0f;
                    for (int c = 0; c < channels; ++c)
                        last = juce::jmax (last, b.getMagnitude (c, 0, block));
                    if (info.dc == zorvath::dcblock::never)
                    {
                        ASSERT_EQ (last, 0.0f) << what << ", block " << i;
                    }
                }
                EXPECT_LT (last, 1.0e-4f) << what;
                EXPECT_EQ (allocations, 0) << what;
            }

            // A burst of NaN and infinity sounds exactly like silence there,
            // before and after, bypassed or not.
            {
                slotengine burst (type, channels, oversampling), clean (type, channels, oversampling);
                juce::AudioBuffer<float> a (channels, block), b (channels, block);
                long allocations = 0;
                for (int i = 0; i < 40; ++i)
                {
                    for (int c = 0; c < channels; ++c)
                        for (int n = 0; n < block; ++n)
                        {
                            const float x = signal (c, (long) i * block + n);
                            const bool bad = i == 3 && n >= 17 && n < 90;
                            a.setSample (c, n, bad ? (n % 3 == 0 ? nan : (n % 3 == 1 ? inf : -inf)) : x);
                            b.setSample (c, n, bad ? 0.0f : x);
                        }
                    const bool bypassed = i >= 25 && i < 32;
                    allocations += testsupport::allocationsduring ([&]
                                                                   { burst.e.process (a, bypassed); });
                    clean.e.process (b, bypassed);
                    for (int c = 0; c < channels; ++c)
                        for (int n = 0; n < block; ++n)
                        {
                            ASSERT_TRUE (std::isfinite (a.getSample (c, n))) << what << ", block " << i;
                            ASSERT_EQ (a.getSample (c, n), b.getSample (c, n)) << what << ", block " << i << ", sample " << n;
                        }
                }
                EXPECT_EQ (allocations, 0) << what;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (Types, EveryType, testing::Range (1, (int) zorvath::numtypes), [] (const testing::TestParamInfo<int>& p)
                          {
                              auto name = juce::String (zorvath::typeinfo (p.param).name).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
                              return name.toStdString(); });
} // namespace
