// The engine on its own, without the processor or its parameter tree: the
// output stage, block processing with and without oversampling, and the
// slot runners.

#include "dsp/engine.h"
#include "dsp/filters.h"
#include "dsp/modules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using zorvath::numslots;

// An engine at 48 kHz with oversampling as asked, built and settled past
// its fade-in. Types and values are set as the processor's routing sets
// them for a slot in the chain.
struct Engine
{
    explicit Engine (bool oversampling = false, int block = 256, int numchannels = 2) :
        block (block), numchannels (numchannels)
    {
        e.setoversampling (oversampling);
        e.prepare (48000, block, numchannels);
        silent (4);
    }

    void settype (int slot, int type)
    {
        auto& live = e.livepreset();
        const float value = e.value (slot);
        live.val[slot] = value;
        e.snapvalue (slot, value);
        e.activate (slot, type);
        live.id[slot] = type;
    }
    void setvalue (int slot, float v) { e.setvalue (slot, v); }
    void rebuild() { e.prepare (e.samplerate(), e.blocksize(), e.channelcount()); }

    void silent (int count)
    {
        juce::AudioBuffer<float> b (numchannels, block);
        for (int i = 0; i < count; ++i)
        {
            b.clear();
            process (b);
        }
    }

    void process (juce::AudioBuffer<float>& b) { e.process (b, false); }

    juce::AudioBuffer<float> sine (float amplitude, double hz, int length, int offset = 0) const
    {
        juce::AudioBuffer<float> b (numchannels, length);
        for (int c = 0; c < numchannels; ++c)
            for (int n = 0; n < length; ++n)
                b.setSample (c, n, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (n + offset) / 48000.0 + c * 0.3));
        return b;
    }

    presetstore records;
    zorvath::engine e { records };
    int block, numchannels;
};

float fadeweight (int step)
{
    const float position = juce::jmin ((float) step / 64.0f, 1.0f);
    return (1.0f - std::cos (position * 3.1415922641754150f)) / 2.0f;
}

//==============================================================================
TEST (OutputStage, EmptyChainPassesTheInputThrough)
{
    Engine e;
    auto in = e.sine (0.5f, 440.0, e.block);
    auto out = in;
    e.process (out);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < e.block; ++n)
            ASSERT_EQ (out.getSample (c, n), in.getSample (c, n)) << c << ":" << n;
}

TEST (OutputStage, DryOnlyIsBitExactWhateverTheChainDoes)
{
    Engine e;
    e.settype (0, zorvath::type_fold);
    e.setvalue (0, 0.8f);
    e.settype (1, zorvath::type_dc);
    e.setvalue (1, 1.0f);
    e.e.setwet (0.0f);
    e.silent (2);

    auto in = e.sine (0.7f, 1000.0, e.block);
    auto out = in;
    e.process (out);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < e.block; ++n)
            ASSERT_EQ (out.getSample (c, n), in.getSample (c, n));
}

TEST (OutputStage, GainScalesTheProcessedSignal)
{
    struct gaincase
    {
        float gain, factor;
    };
    for (auto [gain, factor] : { gaincase { 0.0f, 0.0f }, gaincase { 1.0f, 4.0f }, gaincase { 0.25f, 0.25f } })
    {
        Engine e;
        e.e.setgain (gain);
        e.silent (1);
        auto in = e.sine (0.1f, 300.0, e.block);
        auto out = in;
        e.process (out);
        for (int n = 0; n < e.block; ++n)
            ASSERT_FLOAT_EQ (out.getSample (0, n), in.getSample (0, n) * factor) << gain;
    }
}

TEST (OutputStage, SanitisesLimitsAndCrossfadesDirectly)
{
    Engine e;
    const int total = 8;
    juce::AudioBuffer<float> wet (2, total), dry (2, total);
    dry.clear();
    const float values[total] = { 250.0f, -250.0f, NAN, INFINITY, -INFINITY, 0.5f, 100.0f, -99.0f };
    const float expected[total] = { 100.0f, -100.0f, 0.0f, 0.0f, 0.0f, 0.5f, 100.0f, -99.0f };
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < total; ++n)
            wet.setSample (c, n, values[n]);

    e.e.runoutput (wet, dry, false);
    for (int n = 0; n < total; ++n)
        EXPECT_EQ (dry.getSample (0, n), expected[n]) << n;
    EXPECT_EQ (e.e.inspect().lastwet, -99.0f);
}

TEST (OutputStage, FadeInAfterEveryRebuild)
{
    Engine e;
    e.rebuild(); // the processed part fades in
    juce::AudioBuffer<float> in (2, e.block);
    for (int n = 0; n < e.block; ++n)
        for (int c = 0; c < 2; ++c)
            in.setSample (c, n, 0.5f);

    e.e.snapwet (0.5f);
    auto out = in;
    e.process (out);
    for (int n = 0; n < 70; ++n)
    {
        const float k = fadeweight (n + 1);
        const float p = k < 0.999f ? 0.0f * (1.0f - k) + 0.5f * k : 0.5f;
        // dry is present at once, processed fades in: 0.5 * p + 0.5 * 0.5
        EXPECT_NEAR (out.getSample (0, n), 0.5f * p + 0.25f, 1e-6f) << n;
    }
}

TEST (OutputStage, DcOffsetDecaysWithTheSameTimeConstantAtAnyRate)
{
    for (bool oversampling : { false, true })
    {
        Engine e (oversampling, 480);
        e.setvalue (0, 1.0f);
        e.settype (0, zorvath::type_dc); // snaps the value: no ramp through other offsets
        // Off -> DC starts no glide; the blocker starts from zero state.
        juce::AudioBuffer<float> out (2, 48000 / 10);
        out.clear();
        e.process (out);

        const int latency = e.e.oversamplinglatency();
        const int tau = (int) std::round (48000.0 / 31.5);
        const float start = out.getSample (0, latency + 24);
        EXPECT_NEAR (start, 0.5f * std::exp (-24.0f * 31.5f / 48000.0f), 0.02f) << oversampling;
        const float later = out.getSample (0, latency + tau);
        EXPECT_NEAR (later / 0.5f, std::exp (-1.0f), 0.02f) << oversampling;
    }
}

TEST (OutputStage, DcBlockerClearsWhenTheFlagChanges)
{
    Engine e;
    e.settype (0, zorvath::type_dc);
    e.setvalue (0, 1.0f);
    e.silent (2);
    EXPECT_TRUE (e.e.inspect().dcactive);
    EXPECT_NE (e.e.inspect().dclastout, 0.0);

    e.settype (0, zorvath::type_off);
    e.silent (1);
    EXPECT_FALSE (e.e.inspect().dcactive);
    EXPECT_EQ (e.e.inspect().dclastout, 0.0);
    EXPECT_EQ (e.e.inspect().dclastin, 0.0);
}

TEST (BlockProcessing, OversampledBlocksRunAtTwiceTheLength)
{
    Engine e (true, 64);
    e.settype (0, zorvath::type_ringmod);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    e.process (b); // a block of 128 samples at the doubled rate, from phase 0
    EXPECT_EQ (b.getNumSamples(), 64);
    const double f = zorvath::modules::filtercutoff (0.0f);
    const float after = e.e.inspect().ringphase[0];
    EXPECT_NEAR (after, 128.0 * f / 96000.0, 1e-5);

    // Activation starts the oscillator at phase 0 again.
    e.settype (0, zorvath::type_ringmod);
    e.process (b);
    EXPECT_NEAR (e.e.inspect().ringphase[0], after, 1e-6);
    EXPECT_GT (e.e.oversamplinglatency(), 0);
}

TEST (BlockProcessing, LongHostBlocksAreProcessedInPreparedPieces)
{
    Engine a (true, 128), b (true, 128);
    for (auto* e : { &a, &b })
    {
        e->settype (0, zorvath::type_lowpass);
        e->setvalue (0, 0.6f);
        e->settype (1, zorvath::type_softclip);
        e->setvalue (1, 0.4f);
        e->silent (1);
    }

    auto in = a.sine (0.6f, 700.0, 512);
    auto whole = in;
    a.process (whole); // four times the prepared size in one call

    for (int start = 0; start < 512; start += 128)
    {
        juce::AudioBuffer<float> piece (2, 128);
        for (int c = 0; c < 2; ++c)
            piece.copyFrom (c, 0, in, c, start, 128);
        b.process (piece);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 128; ++n)
                ASSERT_EQ (whole.getSample (c, start + n), piece.getSample (c, n)) << start + n;
    }
}

TEST (BlockProcessing, NanBurstIsZeroedOnEntryAndTheOutputRecovers)
{
    Engine a (true, 256), b (true, 256);
    for (auto* e : { &a, &b })
    {
        e->settype (0, zorvath::type_peak);
        e->setvalue (0, 0.5f);
        e->e.setsecondvalue (0, 0.5f);
        e->settype (1, zorvath::type_fold);
        e->setvalue (1, 0.3f);
        e->silent (1);
    }

    for (int block = 0; block < 6; ++block)
    {
        auto in = a.sine (0.5f, 500.0, 256, block * 256);
        auto clean = in;
        if (block == 1)
            for (int n = 10; n < 40; ++n)
            {
                in.setSample (0, n, n % 2 ? NAN : INFINITY);
                clean.setSample (0, n, 0.0f);
            }
        a.process (in);
        b.process (clean);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 256; ++n)
            {
                ASSERT_TRUE (std::isfinite (in.getSample (c, n))) << block << ":" << n;
                ASSERT_EQ (in.getSample (c, n), clean.getSample (c, n)) << block << ":" << n;
            }
    }
}

//==============================================================================
// The slot runner evaluates a module's coefficients only when the smoothed
// value moved. That shortcut must give exactly the samples of the plain
// per-sample evaluation.
template <typename Module>
void expectsameasplain (int type)
{
    Engine e;
    const int total = 300;
    auto in = e.sine (0.9f, 300.0, total);

    e.e.snapvalue (0, 0.2f);
    e.e.setvalue (0, 0.7f); // ramps for 48 samples, then rests
    auto out = in;
    e.e.runslots (out, { type });

    smoother plain;
    plain.reset (48000.0, 0.001f);
    plain.setCurrentAndTargetValue (0.2f);
    plain.setTargetValue (0.7f);
    for (int n = 0; n < total; ++n)
    {
        Module m;
        m.set (plain.getNextValue());
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (out.getSample (c, n), m.apply (in.getSample (c, n))) << type << " " << n;
    }
}

// A value at rest over the whole block takes the vectorised block path:
// within one float rounding step of the plain evaluation.
template <typename Module>
void expectclosetoplainatrest (int type, float value)
{
    Engine e;
    const int total = 256;
    auto in = e.sine (1.3f, 300.0, total);
    e.e.snapvalue (0, value);
    auto out = in;
    e.e.runslots (out, { type });

    Module m;
    m.set (value);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < total; ++n)
        {
            const float expected = m.apply (in.getSample (c, n));
            const float got = out.getSample (c, n);
            ASSERT_TRUE (got == expected || std::nextafter (got, expected) == expected)
                << type << " " << n << " " << got << " " << expected;
        }
    EXPECT_EQ (e.records.presets[0].val[0], value);
}

TEST (SlotRunner, CoefficientShortcutIsBitIdentical)
{
    using namespace zorvath::modules;
    expectsameasplain<softclip> (1);
    expectsameasplain<hardclip> (2);
    expectsameasplain<heavy> (3);
    expectsameasplain<asym> (4);
    expectsameasplain<rectify> (5);
    expectsameasplain<fold> (6);
    expectsameasplain<sinefold> (7);
    expectsameasplain<zerocross> (8);
    expectsameasplain<bitcrush> (9);
    expectsameasplain<dc> (11);
    expectsameasplain<gain> (13);
}

TEST (SlotRunner, BlockPathAtRestStaysWithinOneFloatStep)
{
    using namespace zorvath::modules;
    for (float v : { 0.1f, 0.5f, 0.93f })
    {
        expectclosetoplainatrest<softclip> (1, v);
        expectclosetoplainatrest<heavy> (3, v);
        expectclosetoplainatrest<asym> (4, v);
        expectclosetoplainatrest<fold> (6, v);
        expectclosetoplainatrest<sinefold> (7, v);
        expectclosetoplainatrest<zerocross> (8, v);
    }
    // Zero cross at exactly 1 mutes.
    Engine e;
    e.e.snapvalue (0, 1.0f);
    auto out = e.sine (0.5f, 300.0, 64);
    e.e.runslots (out, { 8 });
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
}

TEST (SlotRunner, MonoLeavesStereoModulesAndTheirValueAlone)
{
    for (int type : { zorvath::type_width, zorvath::type_pan })
    {
        Engine e (false, 128, 1);
        e.settype (0, type);
        e.setvalue (0, 1.0f);
        e.records.presets[0].val[0] = 0.25f;
        auto in = e.sine (0.5f, 100.0, 128);
        auto out = in;
        e.process (out);
        for (int n = 0; n < 128; ++n)
            ASSERT_EQ (out.getSample (0, n), in.getSample (0, n));
        EXPECT_EQ (e.records.presets[0].val[0], 0.25f);
    }
}
} // namespace

// The Peak runner steps its filters itself; it must give exactly what
// JUCE's IIR filter gives with the same coefficients, for every channel
// count, while the values rest and after they jump.
TEST (SlotRunners, PeakMatchesJuceFilterBitForBit)
{
    for (int channels : { 1, 2, 3 })
    {
        Engine e (false, 256, channels);
        e.settype (0, zorvath::type_peak);
        e.silent (2);

        std::vector<juce::dsp::IIR::Filter<float>> reference ((size_t) channels);
        juce::Random random (99);
        for (int round = 0; round < 6; ++round)
        {
            // A new frequency and gain every other round, taken at once.
            if (round % 2 == 0)
            {
                const float f = 0.2f + 0.1f * (float) round, g = 0.9f - 0.1f * (float) round;
                e.e.snapvalue (0, f);
                e.e.snapsecondvalue (0, g);
            }
            const float f = e.e.value (0), g = e.e.secondvalue (0);

            const int length = 1 + 37 * round;
            juce::AudioBuffer<float> wet (channels, length);
            juce::AudioBuffer<float> expected (channels, length);
            for (int c = 0; c < channels; ++c)
                for (int n = 0; n < length; ++n)
                {
                    const float x = random.nextFloat() * 2.0f - 1.0f;
                    wet.setSample (c, n, x);
                    expected.setSample (c, n, x);
                }
            e.e.runslots (wet, { zorvath::type_peak });

            const auto k = zorvath::filters::peakcoefficients (48000.0, e.e.livepreset().val[0].load(), e.e.livepreset().val2[0].load());
            for (int c = 0; c < channels; ++c)
            {
                *reference[(size_t) c].coefficients = k;
                for (int n = 0; n < length; ++n)
                {
                    const float want = reference[(size_t) c].processSample (expected.getSample (c, n));
                    ASSERT_EQ (wet.getSample (c, n), want) << channels << " channels, round " << round << ", channel " << c << ", sample " << n << " (f " << f << ", g " << g << ")";
                }
            }
        }
    }
}
