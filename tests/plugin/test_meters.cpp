// The window's meters as the view measures them: real blocks through the
// processor, drained and moved on by poll(), read as the window reads them.

#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using zorvath::editorview;

constexpr int rate = 48000, block = 480; // 10 ms blocks

struct Rig
{
    Rig()
    {
        p.prepareToPlay ((double) rate, block);
        p.view.windowopen (true);
    }

    // `seconds` of a 1 kHz sine of `amplitude` on both channels (0 for
    // silence), then the window's poll.
    editorview::state play (float amplitude, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < (int) std::lround (seconds * rate / block); ++b)
        {
            for (int n = 0; n < block; ++n)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, n, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (at + n) / rate));
            at += block;
            p.processBlock (buffer, midi);
        }
        p.view.poll();
        return p.view.read();
    }

    TesselAudioProcessor p;
    long at = 0;
};

TEST (Meters, PeakHoldsASecondThenFallsWhileTheRmsFollowsTheSignal)
{
    Rig r;
    auto s = r.play (0.5f, 1.0);
    EXPECT_EQ (s.input.channels, 2);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (s.input.peak[c], -6.0f); // -6.02 dBFS in half-dB steps
        EXPECT_EQ (s.input.rms[c], -9.0f); // a sine's RMS, 3 dB under its peak
    }

    s = r.play (0.0f, 0.9);
    EXPECT_EQ (s.input.peak[0], -6.0f) << "the peak holds for a second";
    EXPECT_LT (s.input.rms[0], -20.0f) << "the RMS falls within 300 ms or so";
    EXPECT_GT (s.input.rms[0], -25.0f);

    s = r.play (0.0f, 0.5); // 0.4 s past the hold: 8 dB down
    EXPECT_NEAR (s.input.peak[0], -14.0f, 0.6f);

    s = r.play (0.0f, 4.0);
    EXPECT_EQ (s.input.peak[0], editorview::meterfloor);
    EXPECT_EQ (s.input.rms[1], editorview::meterfloor);
    EXPECT_EQ (s.output.peak[1], editorview::meterfloor);
    // At rest the value read stays the same, so the window draws nothing.
    EXPECT_EQ (r.play (0.0f, 0.5), s);
}

TEST (Meters, ASteadyLevelReadsTheSameValueTickAfterTick)
{
    Rig r;
    r.play (0.3f, 2.0);
    const auto before = r.play (0.3f, 0.033);
    for (int tick = 0; tick < 10; ++tick)
        EXPECT_EQ (r.play (0.3f, 0.033), before);
}

TEST (Meters, TheClipLightHoldsFullScaleUntilItIsReset)
{
    Rig r;
    auto s = r.play (0.9f, 0.2);
    EXPECT_EQ (s.output.clipped, 0);
    EXPECT_NEAR (s.output.highest, -0.9f, 0.15f);

    s = r.play (1.2f, 0.1);
    EXPECT_EQ (s.output.clipped, 1);
    EXPECT_GE (s.output.highest, 0.0f);
    s = r.play (0.0f, 3.0);
    EXPECT_EQ (s.output.clipped, 1) << "held through silence";

    r.p.view.resetclip();
    s = r.play (0.0f, 0.01);
    EXPECT_EQ (s.output.clipped, 0);
    EXPECT_EQ (s.output.highest, editorview::noheight);
}

TEST (Meters, AClosedWindowLeavesTheAudioThreadNothingToQueue)
{
    Rig r;
    r.p.view.windowopen (false);
    r.play (0.5f, 0.5);
    int queued = 0;
    r.p.model.dsp().levelmeters().drain ([&] (const zorvath::meterblock&)
                                         { ++queued; });
    EXPECT_EQ (queued, 0);
    // The clip light's level is kept even so.
    EXPECT_GT (r.p.model.dsp().levelmeters().highest(), 0.4f);
}
} // namespace
