// The engine on its own, without the processor or its parameter tree: the
// output stage, block processing with and without oversampling, and the
// slot runners.

#include "dsp/engine.h"
#include "dsp/filters.h"
#include "dsp/modules.h"
#include "tests/unit/slotexpectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using zorvath::numslots;

// An engine at 48 kHz with oversampling as asked, built and settled past
// its fade-in. Types are set with the engine's own type change, as the
// chain model sets them.
struct Engine
{
    // Oversampling is set before prepare, so the engine is built with it. The smallest block used
    // here is 64, so four silent blocks give at least 256 samples, well beyond the 64 steps that
    // fadeweight models.
    explicit Engine (bool oversampling = false, int block = 256, int numchannels = 2) :
        block (block), numchannels (numchannels)
    {
        e.setoversampling (oversampling);
        e.prepare (48000, block, numchannels);
        silent (4);
    }

    void settype (int slot, int type) { e.settype (slot, type); }
    void setvalue (int slot, float v) { e.setvalue (slot, v); }
    // Prepares the engine again with its own current settings. Unlike the constructor it runs no
    // silence afterwards, so the next block processed starts at the beginning of the fade.
    void rebuild() { e.prepare (e.samplerate(), e.blocksize(), e.channelcount()); }

    void silent (int count)
    {
        juce::AudioBuffer<float> b (numchannels, block);
        for (int i = 0; i < count; ++i)
        {
            // Processing overwrites the buffer in place, so it is cleared on each pass; otherwise
            // the output of one block, such as a DC offset, would be fed back as the input of the
            // next.
            b.clear();
            process (b);
        }
    }

    void process (juce::AudioBuffer<float>& b) { e.process (b, false); }

    // The offset counts samples already played, so successive blocks join into one unbroken tone.
    // Channels are 0.3 radians apart, which makes a mix-up between them visible. The length is
    // free and may exceed the prepared block.
    juce::AudioBuffer<float> sine (float amplitude, double hz, int length, int offset = 0) const
    {
        juce::AudioBuffer<float> b (numchannels, length);
        for (int c = 0; c < numchannels; ++c)
            for (int n = 0; n < length; ++n)
                b.setSample (c, n, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (n + offset) / 48000.0 + c * 0.3));
        return b;
    }

    // Must stay declared before the engine, which is constructed from it: members are initialised
    // in declaration order and destroyed in reverse. The tests read back through it what the
    // engine wrote while running.
    presetstore records;
    zorvath::engine e { records };
    int block, numchannels;
};

// Equal bits, or both not a number.
bool samebits (float a, float b)
{
    // The byte comparison tells 0.0 from -0.0, which == would treat as equal. The sign and payload
    // of a NaN are deliberately left out of the comparison.
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (a)) == 0;
}

// Raised cosine from 0 to 1 over 64 steps, held at its end value afterwards: step 0 gives 0, step
// 32 about 0.5, step 64 and later about 1.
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
    // Exact equality, so an unused slot chain, the default gain and the default wet must together
    // amount to multiplying by one and adding nothing.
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
    // The fold and the offset make the processed signal clearly unlike the input, so any share of
    // it left in the mix shows up. The silent blocks that follow give the wet amount time to
    // arrive at 0 before anything is measured.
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
    // The expected factor is the square of twice the gain: 1 gives 2 * 2 = 4, 0.25 gives 0.5 * 0.5
    // = 0.25, and 0 mutes.
    for (auto [gain, factor] : { gaincase { 0.0f, 0.0f }, gaincase { 1.0f, 4.0f }, gaincase { 0.25f, 0.25f } })
    {
        Engine e;
        e.e.setgain (gain);
        // Lets the gain reach its target before the measured block, since the comparison below
        // assumes one constant factor from the first sample on.
        e.silent (1);
        // With an amplitude of 0.1 the largest result is 0.4, far below the stage's limit of 100,
        // so limiting cannot disturb the scaling.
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
    // Finite values are limited to 100 either way, but infinities become 0 like NaN instead of
    // landing on the limit. Values at or inside the limit pass unchanged.
    const float expected[total] = { 100.0f, -100.0f, 0.0f, 0.0f, 0.0f, 0.5f, 100.0f, -99.0f };
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < total; ++n)
            wet.setSample (c, n, values[n]);

    // The mix is written into the second buffer, which is why the results are read from dry. With
    // that buffer cleared beforehand, what comes out is the cleaned signal alone.
    e.e.runoutput (wet, dry, false);
    for (int n = 0; n < total; ++n)
        EXPECT_EQ (dry.getSample (0, n), expected[n]) << n;
    EXPECT_EQ (e.e.inspect().lastwet, -99.0f);
}

// At rest the stage cleans and mixes each channel in one vectorised pass;
// every sample must be the formula's, the clean-up's edges included, over
// lengths that do and do not fill the vectors, and with wet and gain that
// make every term of the mix count.
TEST (OutputStage, AtRestEverySampleIsTheFormulas)
{
    // 100.00001f rounds to the next float above 100, so it tests the limit at its tightest;
    // exactly 100 must pass untouched.
    const float edges[] = { NAN, INFINITY, -INFINITY, 250.0f, -250.0f, 100.0f, -100.0f, 100.00001f, -0.0f, 0.0f, 1e-30f, -3.75f };
    // The lengths 1 and 7 are too short for a group of eight, 8 and 256 divide evenly, and 37
    // leaves five samples over after four groups of eight.
    for (int total : { 1, 7, 8, 37, 256 })
        for (auto [gain, wet] : { std::pair { 0.5f, 1.0f }, std::pair { 0.73f, 0.31f }, std::pair { 0.0f, 0.6f } })
        {
            Engine e;
            // Snapping takes the values at once, without a ramp, so a single gain and wet hold for
            // the whole buffer and the stage is at rest from its first sample.
            e.e.snapgain (gain);
            e.e.snapwet (wet);
            juce::AudioBuffer<float> processed (2, total), dry (2, total);
            // Seeding with the length gives the same noise on each run and for each gain and wet
            // pair, so a failure can be reproduced.
            juce::Random random (total);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < total; ++n)
                {
                    // Every third position takes an edge value, the rest noise between -2 and 2.
                    // Channel 0 has NaN at 0, infinity at 3 and minus infinity at 6; the 12 edges
                    // need 34 samples, so lengths 37 and 256 cover them all. Adding the channel
                    // shifts the pattern by one sample, so the same edge falls at different
                    // positions in the two channels.
                    processed.setSample (c, n, (n + c) % 3 == 0 ? edges[(size_t) (n + c) / 3 % std::size (edges)] : random.nextFloat() * 4.0f - 2.0f);
                    dry.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);
                }
            // Kept because runoutput overwrites the dry buffer with the mix, and the formula below
            // needs the original dry samples.
            const auto before = dry;
            e.e.runoutput (processed, dry, false);

            const double g2 = 2.0 * (double) gain;
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < total; ++n)
                {
                    const float x = processed.getSample (c, n);
                    const float clean = std::isfinite (x) ? juce::jlimit (-100.0f, 100.0f, x) : 0.0f;
                    // Computed in double and rounded to float once at the end; rounding between
                    // the steps could change the last bit. For gain 0.73 and wet 0.31 the
                    // processed factor is 0.31 * 1.46 * 1.46, about 0.661, and the dry factor
                    // 0.69.
                    const float want = (float) ((double) clean * (double) wet * (g2 * g2) + (1.0 - (double) wet) * (double) before.getSample (c, n));
                    ASSERT_TRUE (samebits (dry.getSample (c, n), want)) << total << " samples, gain " << gain << ", wet " << wet << ", " << c << ":" << n;
                }
            const float last = processed.getSample (0, total - 1);
            // The remembered sample comes from channel 0 after cleaning but before wet and gain
            // are applied, so it does not depend on the mix.
            EXPECT_EQ (e.e.inspect().lastwet, std::isfinite (last) ? juce::jlimit (-100.0f, 100.0f, last) : 0.0f);
            EXPECT_EQ (e.records.presets[0].gain, gain);
            EXPECT_EQ (e.records.presets[0].wet, wet);
        }
}

TEST (OutputStage, FadeInAfterEveryRebuild)
{
    Engine e;
    e.rebuild(); // the processed part fades in
    juce::AudioBuffer<float> in (2, e.block);
    for (int n = 0; n < e.block; ++n)
        for (int c = 0; c < 2; ++c)
            in.setSample (c, n, 0.5f);

    // Snapped so that the mix stays at one half throughout and the fade is the single thing that
    // moves.
    e.e.snapwet (0.5f);
    auto out = in;
    e.process (out);
    // Runs six samples past the 64 steps, so the end of the fade and the steady level after it are
    // both checked.
    for (int n = 0; n < 70; ++n)
    {
        // The first sample already carries step 1, a weight of about 0.0006. At n = 31 the weight
        // is one half, so p is 0.25 and the output 0.125 + 0.25 = 0.375.
        const float k = fadeweight (n + 1);
        // The fade counts as finished once the weight reaches 0.999. That happens at step 63,
        // whose weight is about 0.9994, so from n = 62 on p is exactly 0.5 and the output 0.5.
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
        // The value has to be set before the type: the type change snaps to the value already
        // there, so the offset appears as one clean step.
        e.setvalue (0, 1.0f);
        e.settype (0, zorvath::type_dc); // snaps the value: no ramp through other offsets
        // Off -> DC starts no glide; the blocker starts from zero state.
        juce::AudioBuffer<float> out (2, 48000 / 10);
        out.clear();
        e.process (out);

        const int latency = e.e.oversamplinglatency();
        // 48000 / 31.5 rounds to 1524 samples of host time. Doubling the internal rate must leave
        // this figure alone, so the same expectation serves both passes.
        const int tau = (int) std::round (48000.0 / 31.5);
        // Measured 24 samples after the delayed onset rather than on the step itself. By then an
        // offset of 0.5 should have decayed to 0.5 * exp(-0.01575), about 0.492.
        const float start = out.getSample (0, latency + 24);
        EXPECT_NEAR (start, 0.5f * std::exp (-24.0f * 31.5f / 48000.0f), 0.02f) << oversampling;
        // One time constant after the onset the offset must be down to exp(-1), about 0.368, of
        // its initial 0.5.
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
    // The input was silent, so whatever state the blocker holds comes from the offset the module
    // adds. This shows there is something to clear before the module is switched off.
    EXPECT_NE (e.e.inspect().dclastout, 0.0);

    e.settype (0, zorvath::type_off);
    // The cleared state is inspected after a further block has run with the module off.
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
    // Relies on the slot's value being 0, since the test never sets one.
    const double f = zorvath::modules::filtercutoff (0.0f);
    const float after = e.e.inspect().ringphase[0];
    // The phase is counted in cycles. The expectation has no wrap, so it holds as long as 128 * f
    // / 96000 is below 1, that is with f under 750 Hz.
    EXPECT_NEAR (after, 128.0 * f / 96000.0, 1e-5);

    // Activation starts the oscillator at phase 0 again.
    e.settype (0, zorvath::type_ringmod);
    e.process (b);
    EXPECT_NEAR (e.e.inspect().ringphase[0], after, 1e-6);
    EXPECT_GT (e.e.oversamplinglatency(), 0);
}

TEST (BlockProcessing, LongHostBlocksAreProcessedInPreparedPieces)
{
    // Two engines with identical settings and history, so any difference in output must come from
    // how the 512 samples were divided.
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
        // Exact equality means that filter state, smoothing and the resampling stages must carry
        // over each inner boundary just as they do between separate calls.
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 128; ++n)
                ASSERT_EQ (whole.getSample (c, start + n), piece.getSample (c, n)) << start + n;
    }
}

TEST (BlockProcessing, NanBurstIsZeroedOnEntryAndTheOutputRecovers)
{
    // The second engine is the reference: it receives the same tone with the bad samples already
    // replaced by zeros.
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
        // The offset continues the tone from block to block, so the burst is the sole disturbance.
        auto in = a.sine (0.5f, 500.0, 256, block * 256);
        auto clean = in;
        // Only the second block is hit, on channel 0, with NaN at odd and infinity at even
        // positions. The four blocks after it show recovery: a NaN that got into a recursive
        // filter's state would stay there and spoil them all.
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
    // Calls the runner directly, bypassing oversampling and the output stage, so the result is the
    // module's own. The list puts the type in slot 0, whose value was prepared above.
    e.e.runslots (out, { type });

    smoother plain;
    // The reference ramp must have the engine's rate and length: 0.001 s at 48000 Hz is 48
    // samples, which leaves 252 of the 300 at rest.
    plain.reset (48000.0, 0.001f);
    plain.setCurrentAndTargetValue (0.2f);
    plain.setTargetValue (0.7f);
    for (int n = 0; n < total; ++n)
    {
        Module m;
        // A new module is set up for every frame, with no shortcut. The smoother advances once per
        // frame and not once per channel, so both channels share one value.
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
    // The amplitude of 1.3 drives the shapers beyond full scale as well as through their inner
    // range.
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
            // nextafter moves one representable float from the result towards the expected value,
            // so the test accepts equality or a direct neighbour on either side.
            ASSERT_TRUE (got == expected || std::nextafter (got, expected) == expected)
                << type << " " << n << " " << got << " " << expected;
        }
    // The value has to be written to the live record even when it never moves.
    EXPECT_EQ (e.records.presets[0].val[0], value);
}

TEST (SlotRunner, CoefficientShortcutIsBitIdentical)
{
    using namespace zorvath::modules;
    // The numbers are the type indices and must stay paired with the modules. The types skipped
    // here do not fit the helper, which applies a module to one sample at a time with no memory:
    // they need state, the whole frame or the dry signal. EveryRunner handles those.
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
        // A marker written straight into the record after the value was set to 1. Had the runner
        // recorded its smoothed value, this 0.25 would be gone.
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

        // The filters live outside the rounds, so their memory carries over from one block to the
        // next as the engine's must.
        std::vector<juce::dsp::IIR::Filter<float>> reference ((size_t) channels);
        juce::Random random (99);
        for (int round = 0; round < 6; ++round)
        {
            // A new frequency and gain every other round, taken at once.
            if (round % 2 == 0)
            {
                // Rounds 0, 2 and 4 take the pairs 0.2 and 0.9, 0.4 and 0.7, 0.6 and 0.5. The odd
                // rounds between them run with unchanged values.
                const float f = 0.2f + 0.1f * (float) round, g = 0.9f - 0.1f * (float) round;
                e.e.snapvalue (0, f);
                e.e.snapsecondvalue (0, g);
            }
            const float f = e.e.value (0), g = e.e.secondvalue (0);

            // The lengths run 1, 38, 75, 112, 149 and 186, so the first block is a single sample.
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

            // Read from the live record after the run, so the reference uses the values the runner
            // itself wrote there.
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

//==============================================================================
// The bypass history keeps only the newest samples of a block it remembers;
// whatever the block lengths, a delay afterwards must give the input delayed
// by exactly the latency asked for, across the block boundaries.
TEST (BypassHistory, RememberedBlocksOfAnyLengthDelayExactly)
{
    // Covers blocks shorter than the latency, where the history must be pieced together from
    // several blocks, and one of 300 samples, where just the tail matters. The longest sequence
    // ends at 311, and with the 20 samples read afterwards it stays inside the 512 prepared.
    const std::vector<std::vector<int>> sequences { { 1, 3, 8, 13, 2 }, { 40 }, { 7, 7, 1 }, { 5, 300, 6 }, { 9, 1, 1, 1, 1, 1, 1, 1 } };
    for (const auto& lengths : sequences)
        for (int latency : { 0, 1, 4, 7 })
        {
            zorvath::bypassfade b;
            // The 7 matches the largest latency asked for in the loop.
            b.prepare (2, 7, 10);
            b.begin (false);
            // The signal is each sample's own index (negated on channel 1).
            std::vector<float> left (512), right (512);
            // With the index as the signal, each output value names the input sample it came from,
            // so a failure shows directly how far the delay is off.
            for (size_t n = 0; n < left.size(); ++n)
            {
                left[n] = (float) n;
                right[n] = -(float) n;
            }
            float* in[] = { left.data(), right.data() };
            int position = 0;
            for (int length : lengths)
            {
                b.remember (in, position, length);
                position += length;
            }
            std::vector<float> outl (20), outr (20);
            float* out[] = { outl.data(), outr.data() };
            b.delay (in, position, out, 0, 20, latency);
            for (int n = 0; n < 20; ++n)
            {
                // After the single block of 40 with latency 7, the first output must be 33, from
                // the history, and the eighth 40, the first sample of the current input. The
                // shortest sequence totals 15, so the index never falls below 8 here and the floor
                // at 0 is not reached.
                const float want = (float) juce::jmax (0, position + n - latency);
                ASSERT_EQ (outl[(size_t) n], want) << "latency " << latency << ", after " << position << " samples, sample " << n;
                ASSERT_EQ (outr[(size_t) n], -want) << "latency " << latency << ", after " << position << " samples, sample " << n;
            }
        }
}

//==============================================================================
// Every runner against the module's maths run sample by sample as written
// (the C library's fmod and cos, JUCE's filters stepped one sample at a
// time): values at rest, ramps that end inside the block or outlast it,
// the guard values, one to three channels, and a second block that goes on
// from the first. Only the vector kernels of the costly shapers may differ,
// by one float rounding step, and only where the value rests.
namespace
{
// The module of one slot, sample by sample: v is the slot's smoothed value
// for this sample, frame the channels' samples, dry the chain input's.
struct plainslot
{
    int type, channels;
    double rate;
    // Both run on across blocks and are compared with the engine's own state at the end of the
    // test.
    float counter = 0.0f, phase = 0.0f;
    std::vector<float> held;
    juce::dsp::StateVariableTPTFilter<float> svf;
    std::vector<juce::dsp::IIR::Filter<float>> bells;
    // Forces the first coefficient calculation; without it, a first v and w of 0 would match the
    // initial lastf and lastw and be taken as unchanged.
    bool fresh = true;
    float lastf = 0.0f, lastw = 0.0f;

    plainslot (int t, int numchannels, double r) :
        type (t), channels (numchannels), rate (r), held ((size_t) numchannels, 0.0f), bells ((size_t) numchannels)
    {
        svf.prepare ({ rate, 512, (juce::uint32) channels });
        svf.setType (type == zorvath::type_lowpass ? juce::dsp::StateVariableTPTFilterType::lowpass
                                                   : juce::dsp::StateVariableTPTFilterType::highpass);
        svf.setResonance (type == zorvath::type_lowpass ? 1.2f : 1.1f);
        svf.reset();
    }

    template <typename Module>
    void perchannel (float v, float* frame) const
    {
        Module m;
        m.set (v);
        for (int c = 0; c < channels; ++c)
            frame[c] = m.apply (frame[c]);
    }

    // For modules that combine the channels and so need the frame in one call. They write their
    // result back into it.
    template <typename Module>
    void wholeframe (float v, float* frame) const
    {
        Module m;
        m.set (v);
        m.apply (frame, channels);
    }

    void sample (float v, float w, float* frame, const float* dry)
    {
        namespace mod = zorvath::modules;
        // Used on filter inputs alone, where a NaN would lodge in the state. The memoryless
        // shapers receive bad samples as they are.
        const auto clean = [] (float x)
        { return std::isfinite (x) ? x : 0.0f; };
        switch (type)
        {
            case 1: perchannel<mod::softclip> (v, frame); break;
            case 2: perchannel<mod::hardclip> (v, frame); break;
            case 3: perchannel<mod::heavy> (v, frame); break;
            case 4: perchannel<mod::asym> (v, frame); break;
            case 5: perchannel<mod::rectify> (v, frame); break;
            case 6: perchannel<mod::fold> (v, frame); break;
            case 7: perchannel<mod::sinefold> (v, frame); break;
            case 8: perchannel<mod::zerocross> (v, frame); break;
            case 9: perchannel<mod::bitcrush> (v, frame); break;
            case 10:
            {
                // At 0 the sample passes straight through, and neither the counter nor the held
                // values move.
                if (v <= 0.0f)
                    break;
                // Higher values hold longer: v = 0.5 gives a rate of about 1265 Hz and a period
                // near 37.95 samples, v = 1 gives 40 Hz and 1200 samples.
                const double period = rate / std::pow (10.0, 3.0 * (1.0 - (double) v) + 1.6020599913279623);
                // The blend uses the counter before it is advanced. A counter of 0 passes the live
                // sample, 1 or more gives the held one, and a fraction such as 0.05 mixes 95
                // percent live with 5 percent held.
                const float a = std::clamp (counter, 0.0f, 1.0f);
                counter += 1.0f;
                const bool capture = (double) counter >= period;
                for (int c = 0; c < channels; ++c)
                {
                    const float x = frame[c];
                    // The output is formed from the old held value before a capture replaces it,
                    // so a newly captured sample is first heard on the next frame.
                    frame[c] = (float) ((double) x * (1.0 - (double) a) + (double) held[(size_t) c] * (double) a);
                    if (capture)
                        held[(size_t) c] = x;
                }
                // Keeps the remainder instead of restarting at 0. With a period of 37.95 a count
                // of 38 leaves about 0.05, so captures average the true period although they fall
                // on whole samples.
                counter = (float) std::fmod ((double) counter, period);
                break;
            }
            case 11: perchannel<mod::dc> (v, frame); break;
            case 12: wholeframe<mod::width> (v, frame); break;
            case 13: perchannel<mod::gain> (v, frame); break;
            case 14: wholeframe<mod::pan> (v, frame); break;
            case 15:
            case 16:
                // The low pass reads the cutoff curve backwards: v = 0.2 asks for filtercutoff
                // (0.8), while the high pass asks for filtercutoff (0.2).
                svf.setCutoffFrequency (zorvath::filters::belownyquist (mod::filtercutoff (type == 15 ? 1.0f - v : v), rate));
                for (int c = 0; c < channels; ++c)
                    frame[c] = svf.processSample (c, clean (frame[c]));
                break;
            case 17:
                if (fresh || v != lastf || w != lastw)
                    for (auto& b : bells)
                        *b.coefficients = zorvath::filters::peakcoefficients (rate, v, w);
                fresh = false;
                lastf = v;
                lastw = w;
                for (int c = 0; c < channels; ++c)
                    frame[c] = bells[(size_t) c].processSample (clean (frame[c]));
                break;
            case 18:
            {
                mod::drywet m;
                m.set (v);
                for (int c = 0; c < channels; ++c)
                    frame[c] = m.apply (frame[c], dry[c]);
                break;
            }
            case 19: wholeframe<mod::stereorectify> (v, frame); break;
            case 20: wholeframe<mod::stereodc> (v, frame); break;
            case 21:
            {
                const double increment = (double) mod::filtercutoff (v) / rate;
                // The phase advances before the cosine is taken, so the first sample already uses
                // one increment. Wrapping at 1 keeps it a fraction of a cycle, and rounding it to
                // float each time is part of what must match the engine.
                phase = (float) std::fmod ((double) phase + increment, 1.0);
                const double carrier = std::cos (2.0 * 3.14159265358979323846 * (double) phase);
                for (int c = 0; c < channels; ++c)
                    frame[c] = (float) ((double) frame[c] * carrier);
                break;
            }
            default: break;
        }
    }
};

class EveryRunner : public testing::TestWithParam<int>
{
};

TEST_P (EveryRunner, MatchesTheModuleSampleBySample)
{
    const int type = GetParam();
    struct scenario
    {
        const char* name;
        float from, to;
        int first, second; // block lengths
    };
    // A ramp lasts 48 samples. A first block of 300 therefore contains its end, while one of 40
    // leaves 8 ramp samples to the second block, which tests that the smoothing carries on.
    const scenario scenarios[] = {
        { "at rest", 0.6f, 0.6f, 300, 77 },
        { "ramp ends inside the block", 0.2f, 0.7f, 300, 77 },
        { "ramp outlasts the block", 0.9f, 0.1f, 40, 301 },
        { "ramp into the bottom guard", 0.3f, 0.0f, 200, 64 },
        { "at 0", 0.0f, 0.0f, 100, 100 },
        { "at 0.35", 0.35f, 0.35f, 100, 100 },
        { "at 0.5", 0.5f, 0.5f, 100, 100 },
        { "at 1", 1.0f, 1.0f, 100, 100 },
    };

    for (int channels : { 1, 2, 3 })
        for (const auto& sc : scenarios)
        {
            SCOPED_TRACE (testing::Message() << zorvath::typeinfo (type).name << ", " << sc.name << ", " << channels << " channels");
            Engine e (false, 256, channels);
            e.settype (0, type);
            e.e.snapvalue (0, sc.from);
            // Where from and to are equal, this sets the target to the current value and the slot
            // stays at rest.
            e.e.setvalue (0, sc.to);
            e.e.snapsecondvalue (0, 0.6f);

            plainslot plain (type, channels, 48000.0);
            smoother value;
            value.reset (48000.0, 0.001f);
            value.setCurrentAndTargetValue (sc.from);
            value.setTargetValue (sc.to);
            const bool advances = zorvath::expect::smootheradvances (type, channels);
            const float recordbefore = e.records.presets[0].val[0];

            int offset = 0;
            float v = sc.from;
            for (int length : { sc.first, sc.second })
            {
                auto in = e.sine (1.3f, 300.0, length, offset);
                // With one channel both bad values land on the same channel; otherwise they hit
                // the first and the last. The positions 5 and 9 need blocks of at least ten
                // samples, and the shortest in the table is 40.
                in.setSample (0, 5, NAN);
                in.setSample (channels - 1, 9, 250.0f);
                offset += length;
                auto out = in;
                e.e.runslots (out, { type });

                std::vector<float> frame ((size_t) channels), dry ((size_t) channels);
                for (int n = 0; n < length; ++n)
                {
                    v = value.getNextValue();
                    // The dry copy is taken before the module changes the frame, because type 18
                    // mixes against the untouched chain input.
                    for (int c = 0; c < channels; ++c)
                        frame[(size_t) c] = dry[(size_t) c] = in.getSample (c, n);
                    plain.sample (v, 0.6f, frame.data(), dry.data());
                    for (int c = 0; c < channels; ++c)
                    {
                        const float got = out.getSample (c, n), want = frame[(size_t) c];
                        ASSERT_TRUE (samebits (got, want))
                            << "sample " << n << ", channel " << c << ": " << got << " vs " << want;
                    }
                }
            }
            // The live record holds the last smoothed value (untouched where
            // the module waits for a second channel); the state went on.
            EXPECT_EQ (e.records.presets[0].val[0], advances ? v : recordbefore);
            // The second value reaches the record for Peak alone, although it was set to 0.6 for
            // all types.
            EXPECT_EQ (e.records.presets[0].val2[0], type == zorvath::type_peak ? 0.6f : 0.0f);
            const auto state = e.e.inspect();
            // For types without an oscillator or a counter the reference stays at 0, so this also
            // checks that their runners leave both states alone.
            EXPECT_EQ (state.ringphase[0], plain.phase);
            EXPECT_EQ (state.divcounter[0], plain.counter);
        }
}

// Range leaves out its upper end, so the types run from 1 to numtypes - 1. GoogleTest accepts just
// letters, digits and underscores in these names, hence the removal of spaces and slashes.
INSTANTIATE_TEST_SUITE_P (Types, EveryRunner, testing::Range (1, (int) zorvath::numtypes), [] (const testing::TestParamInfo<int>& p)
                          { return juce::String (zorvath::typeinfo (p.param).name).removeCharacters (" /").toStdString(); });
} // namespace
