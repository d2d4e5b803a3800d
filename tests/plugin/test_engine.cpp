// The signal path end to end: output stage, block processing with and
// without oversampling, and the routing of parameter changes into the DSP.

#include "dsp/filters.h"
#include "dsp/modules.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using zorvath::numslots;

// A processor prepared at 48 kHz with oversampling as asked, built by one
// silent block and settled past its fade-in.
struct Engine
{
    // The body's `block` is the parameter, while silent() reads the member, which the initialiser
    // list has already set. The quality is chosen before prepareToPlay, and the four silent blocks
    // then run the 64-sample fade-in out: even at a block of 64 they make 256 samples. Tests that
    // need the fade-in itself must prepare again.
    explicit Engine (bool oversampling = false, int block = 256, int numchannels = 2)
        : block (block), numchannels (numchannels)
    {
        p.setparameter ("oversampling", oversampling ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, block);
        silent (4);
    }

    // Parameters go in normalised, so the type is spread over 0 to 21: a type numbered 15 is sent
    // as 15/21. The call updates the records at once; the DSP side follows in applycommands or the
    // next block.
    void settype (int slot, int type) { p.setparameter (zorvath::slottypeid (slot), (float) type / 21.0f); }
    void setvalue (int slot, float v) { p.setparameter (zorvath::slotvalueid (slot), v); }
    // Counts 1 to 8 map onto 0 to 1, so 1 gives 0, 6 gives 5/7 and 8 gives 1. A count of 0 would
    // fall below the range.
    void setcount (int n) { p.setparameter ("modulecount", (float) (n - 1) / 7.0f); }

    void silent (int count)
    {
        juce::AudioBuffer<float> b (numchannels, block);
        for (int i = 0; i < count; ++i)
        {
            // Cleared on each pass because processing is in place: a module such as DC leaves its
            // output in the buffer, which would otherwise be the next block's input.
            b.clear();
            process (b);
        }
    }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
    }

    // The second channel runs 0.3 radians ahead of the first, so swapped or shared channel state
    // shows up as a difference. Passing the number of samples already played as offset continues
    // the same wave in the next block without a jump.
    juce::AudioBuffer<float> sine (float amplitude, double hz, int length, int offset = 0) const
    {
        juce::AudioBuffer<float> b (numchannels, length);
        for (int c = 0; c < numchannels; ++c)
            for (int n = 0; n < length; ++n)
                b.setSample (c, n,
                             amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (n + offset) / 48000.0
                                                           + c * 0.3));
        return b;
    }

    // Tests read and write the processor's inner state directly between blocks. That works because
    // parameter calls and audio both run on the test's one thread.
    TesselAudioProcessor p;
    int block, numchannels;
};

// Reference for the engine's glide: half a cosine over 64 samples, giving 0 at step 0, 0.5 at step
// 32 and about 1 from step 64 on. Callers pass n + 1, so the first sample already has a small
// weight, about 0.0006.
float fadeweight (int step)
{
    const float position = juce::jmin ((float) step / 64.0f, 1.0f);
    return (1.0f - std::cos (position * 3.1415922641754150f)) / 2.0f;
}

//==============================================================================
TEST (OutputStage, EmptyChainPassesTheInputThrough)
{
    // Exact equality is possible only because the constructor has played the fade-in out; straight
    // after a build the first samples would still be blended.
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
    e.p.setparameter ("wet", 0.0f);
    // Gives the wet amount time to arrive at exactly 0 before the comparison. Any remainder would
    // let the folded, offset signal into the output and break bit equality.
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
    // The parameter is not the factor: 1 means four times, while 0.25 happens to give 0.25. With
    // an input peak of 0.1 the loudest case reaches 0.4, far from the limit of 100.
    for (auto [gain, factor] : { gaincase { 0.0f, 0.0f }, gaincase { 1.0f, 4.0f }, gaincase { 0.25f, 0.25f } })
    {
        Engine e;
        e.p.setparameter ("b0gain", gain);
        // One block of silence lets the gain finish moving, so that a single constant factor holds
        // from the first compared sample.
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
    e.p.engine.wetbuffer.setSize (2, total);
    e.p.engine.drybuffer.setSize (2, total);
    e.p.engine.drybuffer.clear();
    // Finite values are held to plus or minus 100, so 250 becomes 100 and -99 passes. Infinities
    // are not limited but replaced by 0, just like NaN, so the check for finite values has to come
    // before the limit.
    const float values[total] = { 250.0f, -250.0f, NAN, INFINITY, -INFINITY, 0.5f, 100.0f, -99.0f };
    const float expected[total] = { 100.0f, -100.0f, 0.0f, 0.0f, 0.0f, 0.5f, 100.0f, -99.0f };
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < total; ++n)
            e.p.engine.wetbuffer.setSample (c, n, values[n]);

    // The stage is called without a block around it, and its mix is read back from drybuffer. That
    // buffer was cleared above, so what is found there comes from the wet values alone.
    e.p.engine.outputstage (total, false);
    for (int n = 0; n < total; ++n)
        EXPECT_EQ (e.p.engine.drybuffer.getSample (0, n), expected[n]) << n;
    // The last processed sample is kept per channel, since the next glide starts from it.
    EXPECT_EQ (e.p.engine.lastwet[0], -99.0f);
}

TEST (OutputStage, FadeInAfterEveryRebuild)
{
    Engine e;
    e.p.prepareToPlay (48000.0, e.block); // a rebuild: the processed part fades in
    juce::AudioBuffer<float> in (2, e.block);
    for (int n = 0; n < e.block; ++n)
        for (int c = 0; c < 2; ++c)
            in.setSample (c, n, 0.5f);

    e.p.setparameter ("wet", 0.5f);
    // The parameter call alone would leave the wet amount moving towards 0.5. Placing the smoother
    // there by hand keeps the mix constant, so the fade is the only thing that changes over the
    // block.
    e.p.pluginparams.wetsmoother.setCurrentAndTargetValue (0.5f);
    auto out = in;
    e.process (out);
    for (int n = 0; n < 70; ++n)
    {
        const float k = fadeweight (n + 1);
        // The glide starts from 0 because nothing has played since the rebuild. Once the weight
        // reaches 0.999 the processed sample is taken unblended, which happens at step 63. The
        // output therefore climbs from about 0.25 to 0.5, reached at n = 62, and the loop runs on
        // a little to cover the end.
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

        // The output arrives late by the reported latency, so both readings are counted from
        // there. Without oversampling the same lines must work too.
        const int latency = e.p.getLatencySamples();
        // 48000 / 31.5 rounds to 1524 samples, the time in which the offset falls to 1/e: from 0.5
        // to about 0.184. The oversampled run has to match in host samples, so a blocker that
        // ignored the doubled rate would decay at the wrong speed and fail here.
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
    EXPECT_TRUE (e.p.engine.dcactive);
    EXPECT_NE (e.p.engine.dcfilter.lastout[0], 0.0);

    e.settype (0, zorvath::type_off);
    e.silent (1);
    EXPECT_FALSE (e.p.engine.dcactive);
    // Exactly 0 shows that the state was cleared. Mere decay over the 256 silent samples would
    // leave about 85 percent of it, since exp(-256 * 31.5 / 48000) is roughly 0.85.
    EXPECT_EQ (e.p.engine.dcfilter.lastout[0], 0.0);
    EXPECT_EQ (e.p.engine.dcfilter.lastin[0], 0.0);
}

TEST (OutputStage, ModuleChangeGlidesFromTheLastSampleButOffDoesNot)
{
    Engine e;
    e.settype (2, zorvath::type_fold);
    EXPECT_EQ (e.p.engine.crossfade, 1.0f) << "Off -> Fold starts no glide";
    e.setvalue (2, 0.5f);

    auto first = e.sine (0.4f, 200.0, e.block);
    e.process (first);
    // At full wet and unity gain the processed sample is also the output sample, so the stored
    // value must equal the last one heard.
    const float last = e.p.engine.lastwet[0];
    EXPECT_EQ (last, first.getSample (0, e.block - 1));

    e.settype (2, zorvath::type_bitcrush);
    // The offset of one block continues the sine where the first block stopped, so the glide
    // bridges only the change of module.
    auto in = e.sine (0.4f, 200.0, e.block, e.block);
    auto out = in;
    e.process (out);
    // A crossfade of 1 means finished and 0 means just restarted. The block of 256 samples is
    // longer than the 64 of the glide.
    EXPECT_EQ (e.p.engine.crossfade, 1.0f);

    zorvath::modules::bitcrush crush;
    crush.set (0.5f);
    for (int n = 0; n < 64; ++n)
    {
        // The old module is not run any further: the glide blends from its one held sample to the
        // new module's live output. At n = 0 nearly all is the held sample, and from n = 62 on it
        // is bitcrush alone.
        const float k = fadeweight (n + 1);
        const float processed = crush.apply (in.getSample (0, n));
        const float expected = k < 0.999f ? last * (1.0f - k) + processed * k : processed;
        ASSERT_FLOAT_EQ (out.getSample (0, n), expected) << n;
    }
}

//==============================================================================
TEST (BlockProcessing, OversampledBlocksRunAtTwiceTheLength)
{
    Engine e (true, 64);
    e.p.engine.ringphases[0] = 0.5f;
    e.settype (0, zorvath::type_ringmod);
    // Applied by hand so that the reset is visible before any audio moves the phase on again.
    e.p.engine.applycommands();
    EXPECT_EQ (e.p.engine.ringphases[0], 0.0f) << "activation starts the oscillator at phase 0";

    const float before = e.p.engine.ringphases[0];
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    e.process (b);
    EXPECT_EQ (b.getNumSamples(), 64);
    const double f = zorvath::modules::filtercutoff (0.0f);
    // The phase counts cycles, and each inner sample adds f / 96000. A host block of 64 takes 128
    // such steps; running at the host's length would give only half the advance. The plain
    // difference holds as long as the phase does not wrap within the block.
    EXPECT_NEAR (e.p.engine.ringphases[0] - before, 128.0 * f / 96000.0, 1e-5);
    EXPECT_GT (e.p.getLatencySamples(), 0);
}

TEST (BlockProcessing, OnlySlotsWithinTheCountRun)
{
    // The default count is 4, so slots 0 to 3 run. Slot 5 is the sixth and needs a count of 6.
    Engine e;
    e.setvalue (5, 0.3f);
    e.settype (5, zorvath::type_ringmod);
    e.silent (2);
    EXPECT_EQ (e.p.engine.ringphases[5], 0.0f);
    EXPECT_EQ (e.p.presets[0].val[5], 0.3f) << "the type change snapped the live value";

    e.setvalue (5, 0.9f);
    e.silent (2);
    EXPECT_EQ (e.p.engine.ringphases[5], 0.0f) << "beyond the count the slot never runs";
    EXPECT_EQ (e.p.presets[0].val[5], 0.3f) << "and its live value stays";

    e.setcount (6);
    e.silent (1);
    EXPECT_NE (e.p.engine.ringphases[5], 0.0f);
    // While the slot was idle its live record stood at 0.3 and the new target was only remembered.
    // One block after joining, the record has caught up.
    EXPECT_EQ (e.p.presets[0].val[5], 0.9f);
}

TEST (BlockProcessing, LongHostBlocksAreProcessedInPreparedPieces)
{
    Engine a (true, 128), b (true, 128);
    // Both engines get the same changes in the same order, so their smoothers, filters and fades
    // start out equal and any later difference comes from how the audio is cut up.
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

    // Exact equality across the seams means that filter state and smoothing carry over from piece
    // to piece, with nothing restarted at each multiple of 128.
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
        // The second value has no parameter, so it is written straight to the field the processor
        // reads.
        e->p.peakgain[0] = 0.5f;
        e->settype (1, zorvath::type_fold);
        e->setvalue (1, 0.3f);
        e->silent (1);
    }

    for (int block = 0; block < 6; ++block)
    {
        auto in = a.sine (0.5f, 500.0, 256, block * 256);
        auto clean = in;
        // Only channel 0 of the second block is hit, NaN on odd samples and infinity on even ones
        // from 10 to 39. The twin gets zeros in the same places. The four blocks that follow
        // matter because the peak filter is recursive: one NaN in its state would spoil everything
        // after it.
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
TEST (Routing, ModuleCountJoinsAndLeavesSlots)
{
    Engine e;
    e.settype (4, zorvath::type_sampledivide);
    e.settype (5, zorvath::type_ringmod);
    // Marks left in the state of two slots beyond the count. They must be gone after the slots
    // join, which tells a reset from state that was 0 anyway.
    e.p.engine.divcounters[4] = 7.0f;
    e.p.engine.ringphases[5] = 0.25f;

    e.setcount (6);
    // The records change within the parameter call itself, whereas slot state and fade wait for
    // applycommands.
    EXPECT_EQ (e.p.presets[0].modulecount, 6);
    EXPECT_EQ (e.p.programs[0].modulecount, 6);
    e.p.engine.applycommands();
    EXPECT_EQ (e.p.engine.divcounters[4], 0.0f) << "joining re-initialises";
    EXPECT_EQ (e.p.engine.ringphases[5], 0.0f);
    EXPECT_EQ (e.p.engine.crossfade, 0.0f) << "a non-Off slot joined";

    // Plays the fade from joining to its end, so that the 0 found after leaving can come only from
    // a new restart.
    e.silent (1);
    e.p.engine.ringphases[5] = 0.25f;
    e.setcount (4);
    e.p.engine.applycommands();
    EXPECT_EQ (e.p.engine.ringphases[5], 0.25f) << "leaving keeps the state";
    EXPECT_EQ (e.p.engine.crossfade, 0.0f) << "but restarts the fade";
    EXPECT_EQ (e.p.presets[0].modulecount, 4);
    EXPECT_EQ (e.p.programs[0].modulecount, 4);
}

TEST (Routing, TypeChangeBeyondTheCountOnlyUpdatesRecords)
{
    Engine e;
    e.p.engine.ringphases[6] = 0.5f;
    // The value is set before the type because the type change snaps the smoother to its target.
    // The other way round, 0.7 would still be a glide in progress.
    e.setvalue (6, 0.7f);
    e.settype (6, zorvath::type_ringmod);
    e.p.engine.applycommands();
    EXPECT_EQ (e.p.presets[0].id[6], zorvath::type_ringmod);
    EXPECT_EQ (e.p.programs[0].id[6], zorvath::type_ringmod);
    EXPECT_EQ (e.p.presets[0].val[6], 0.7f);
    EXPECT_EQ (e.p.pluginparams.value[6].getCurrentValue(), 0.7f) << "snapped";
    EXPECT_FALSE (e.p.pluginparams.value[6].isSmoothing());
    EXPECT_EQ (e.p.engine.ringphases[6], 0.5f) << "not re-initialised";
    EXPECT_EQ (e.p.engine.crossfade, 1.0f);
}

TEST (Routing, FilterSlotsArePreparedForTheirType)
{
    Engine e;
    e.settype (1, zorvath::type_lowpass);
    e.p.engine.applycommands();
    EXPECT_EQ (e.p.engine.filters[1].getType(), juce::dsp::StateVariableTPTFilterType::lowpass);
    EXPECT_FLOAT_EQ (e.p.engine.filters[1].getResonance(), 1.2f);

    // The same slot changes from one filter type to another, so both the mode and the resonance
    // must be replaced: 1.2 for low-pass, 1.1 for high-pass.
    e.settype (1, zorvath::type_highpass);
    e.p.engine.applycommands();
    EXPECT_EQ (e.p.engine.filters[1].getType(), juce::dsp::StateVariableTPTFilterType::highpass);
    EXPECT_FLOAT_EQ (e.p.engine.filters[1].getResonance(), 1.1f);
}

TEST (Routing, PeakCoefficientsEqualAFreshCoefficientObject)
{
    Engine e (true);
    e.settype (0, zorvath::type_peak);
    e.setvalue (0, 0.37f);
    e.p.peakgain[0] = 0.61f;
    // The value was set after the type and therefore glides. Three blocks bring it to rest, so
    // that the coefficients in use belong to exactly 0.37.
    e.silent (3);

    const float f = e.p.presets[0].val[0], g = e.p.presets[0].val2[0];
    EXPECT_EQ (f, 0.37f);
    EXPECT_EQ (g, 0.61f);
    // The reference is designed for 96000 because the filter runs inside the oversampled section.
    // A design at the host's 48000 would put the peak at the wrong frequency.
    auto fresh = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
        96000.0, zorvath::filters::filtercutoff (f), 1.5f, zorvath::filters::peakgainfactor (g));
    for (int c = 0; c < 2; ++c)
    {
        // Filters lie channel by channel, with all slots of a channel together, so slot 0 is found
        // at index 0 and, for the second channel, at 8.
        auto& coefficients = *e.p.engine.peakfilters[(size_t) (c * numslots)].coefficients;
        ASSERT_EQ (coefficients.coefficients.size(), fresh->coefficients.size());
        for (int i = 0; i < fresh->coefficients.size(); ++i)
            EXPECT_EQ (coefficients.coefficients[i], fresh->coefficients[i]) << i;
    }
    EXPECT_EQ (e.p.programs[0].val2[0], 0.61f) << "the second value reached the current program";
}

TEST (Routing, AbSwitchWithEqualSettingsMovesNothing)
{
    Engine e;
    e.settype (0, zorvath::type_softclip);
    e.setvalue (0, 0.3f);
    e.silent (1);
    e.p.presets[1] = e.p.presets[0];
    auto before = e.p.getParameters()[0]->getValue();
    e.p.presetchanged = false;

    e.p.setparameter ("ab", 1.0f);
    EXPECT_EQ (e.p.pluginparams.ab.load(), 1);
    EXPECT_TRUE (e.p.presetchanged.load());
    EXPECT_EQ (e.p.getParameters()[0]->getValue(), before);
    EXPECT_EQ (e.p.presets[0].val[0], 0.3f) << "A received the live targets";

    // Setting the switch to where it is changes nothing.
    e.p.presetchanged = false;
    // Called directly so that the listener runs even though the parameter's value has not changed.
    e.p.parameterChanged ("ab", 1.0f);
    EXPECT_FALSE (e.p.presetchanged.load());
}

TEST (Routing, AbSwitchLoadsTheOtherPresetAndKeepsTheLeftOne)
{
    Engine e;
    e.settype (0, zorvath::type_fold);
    e.setvalue (0, 0.4f);
    e.p.setparameter ("b0gain", 0.6f);
    e.silent (1);

    // B is filled in behind the parameters' back, so the host's values can come to match it only
    // through the switch.
    auto& b = e.p.presets[1];
    b.id[0] = zorvath::type_peak;
    b.val[0] = 0.8f;
    b.val2[0] = 0.2f;
    b.gain = 0.3f;
    b.wet = 0.9f;
    b.modulecount = 2;

    e.p.setparameter ("ab", 1.0f);
    // Positions in the host's list: value and type alternate for the eight slots in 0 to 15, then
    // 16 is gain, 17 wet and 20 the module count. Type 17 reads back as 17/21 and a count of 2 as
    // 1/7. Reordering the parameters breaks these numbers.
    EXPECT_FLOAT_EQ (e.p.getParameters()[0]->getValue(), 0.8f);
    EXPECT_NEAR (e.p.getParameters()[1]->getValue() * 21.0f, 17.0f, 1e-4f);
    EXPECT_FLOAT_EQ (e.p.getParameters()[16]->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (e.p.getParameters()[17]->getValue(), 0.9f);
    EXPECT_FLOAT_EQ (e.p.getParameters()[20]->getValue(), 1.0f / 7.0f);
    EXPECT_EQ (e.p.peakgain[0].load(), 0.2f);
    EXPECT_EQ (e.p.presets[1].modulecount, 2);

    const auto& a = e.p.presets[0];
    EXPECT_EQ (a.id[0], zorvath::type_fold);
    EXPECT_EQ (a.val[0], 0.4f);
    EXPECT_EQ (a.gain, 0.6f);
    EXPECT_EQ (a.modulecount, 4);

    // The current program follows the live parameters.
    EXPECT_EQ (e.p.programs[0].id[0], zorvath::type_peak);
    EXPECT_EQ (e.p.programs[0].modulecount, 2);
}

TEST (Routing, WetAtItsCurrentTargetStillWritesTheProgram)
{
    Engine e;
    // Puts the program out of step with the wet target, which is already 1. The call then has
    // nothing to move, yet it must still write the program.
    e.p.programs[0].wet = 0.2f;
    e.p.parameterChanged ("wet", 1.0f);
    EXPECT_EQ (e.p.programs[0].wet, 1.0f);
}

TEST (Routing, FilterTypeBeforePreparationWaitsForTheBuild)
{
    TesselAudioProcessor p;
    p.setparameter ("b0m0id", 15.0f / 21.0f);
    // Applied while no filter has been built yet. The type must survive that, so the first block
    // after prepareToPlay has to set the filter up as low-pass.
    p.engine.applycommands();
    EXPECT_EQ (p.presets[0].id[0], 15);
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    juce::MidiBuffer m;
    p.processBlock (b, m);
    EXPECT_EQ (p.engine.filters[0].getType(), juce::dsp::StateVariableTPTFilterType::lowpass);
    EXPECT_FLOAT_EQ (p.engine.filters[0].getResonance(), 1.2f);
}

TEST (Routing, QueueOverflowResynchronisesInsteadOfLosingChanges)
{
    Engine e;
    // Far more changes than the queue holds, with no audio in between.
    for (int i = 0; i < 800; ++i)
    {
        // Two calls per round, first a type from 1 to 20 and then 10, keep the slots changing, so
        // 800 rounds ask for close to 1600 changes.
        e.settype (i % 4, 1 + i % 20);
        e.settype (i % 4, 10);
    }
    e.settype (0, zorvath::type_ringmod);
    e.p.engine.ringphases[0] = 0.5f;
    e.silent (1);
    EXPECT_EQ (e.p.presets[0].id[0], zorvath::type_ringmod);
    // The request is served within one block and then withdrawn; left standing, it would trigger
    // the full resynchronisation again.
    EXPECT_FALSE (e.p.engine.resyncrequested.load());
    juce::AudioBuffer<float> b (2, 8);
    b.clear();
    e.process (b);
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

    e.p.pluginparams.value[0].reset (48000.0, 0.001f);
    e.p.pluginparams.value[0].setCurrentAndTargetValue (0.2f);
    e.p.pluginparams.value[0].setTargetValue (0.7f); // ramps for 48 samples, then rests

    e.p.engine.wetbuffer.setSize (2, total);
    e.p.engine.wetbuffer.makeCopyOf (in);
    // Runs the module alone on wetbuffer, with neither commands nor output stage. The type is
    // passed in, so the slot's own record need not be set.
    e.p.engine.runslot (0, type, total);

    smoother plain;
    plain.reset (48000.0, 0.001f);
    plain.setCurrentAndTargetValue (0.2f);
    plain.setTargetValue (0.7f);
    for (int n = 0; n < total; ++n)
    {
        // A new module for each sample means no coefficient can be left over from the one before.
        // The smoother advances once per sample frame, and both channels share that value.
        Module m;
        m.set (plain.getNextValue());
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (e.p.engine.wetbuffer.getSample (c, n), m.apply (in.getSample (c, n))) << type << " " << n;
    }
}

TEST (SlotRunner, CoefficientShortcutIsBitIdentical)
{
    using namespace zorvath::modules;
    // Each number is the type handed to the runner and must belong to the module named beside it;
    // a wrong pair would compare two different modules.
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

// A value at rest over the whole block takes the vectorised block path:
// within one float rounding step of the plain evaluation.
template <typename Module>
void expectclosetoplainatrest (int type, float value)
{
    Engine e;
    const int total = 256;
    auto in = e.sine (1.3f, 300.0, total);
    // Current and target are set together, so nothing ramps and the whole block uses one value.
    // The peak of 1.3 also drives the shapers beyond full scale.
    e.p.pluginparams.value[0].setCurrentAndTargetValue (value);
    e.p.engine.wetbuffer.setSize (2, total);
    e.p.engine.wetbuffer.makeCopyOf (in);
    e.p.engine.runslot (0, type, total);

    Module m;
    m.set (value);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < total; ++n)
        {
            const float expected = m.apply (in.getSample (c, n));
            const float got = e.p.engine.wetbuffer.getSample (c, n);
            // nextafter moves got by one representable float towards expected, so the check allows
            // one step at any magnitude, which a fixed tolerance could not do.
            ASSERT_TRUE (got == expected || std::nextafter (got, expected) == expected)
                << type << " " << n << " " << got << " " << expected;
        }
    // The block path must also write the live value back to the record, as the per-sample path
    // does.
    EXPECT_EQ (e.p.presets[0].val[0], value);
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
    e.p.pluginparams.value[0].setCurrentAndTargetValue (1.0f);
    e.p.engine.wetbuffer.makeCopyOf (e.sine (0.5f, 300.0, 64));
    e.p.engine.runslot (0, 8, 64);
    EXPECT_EQ (e.p.engine.wetbuffer.getMagnitude (0, 64), 0.0f);
}

TEST (SlotRunner, MonoLeavesStereoModulesAndTheirValueAlone)
{
    for (int type : { zorvath::type_width, zorvath::type_pan })
    {
        Engine e (false, 128, 1);
        e.settype (0, type);
        e.setvalue (0, 1.0f);
        // A mark written after the parameter calls, because a type change writes this record
        // itself. The target is 1, so if the slot ran in mono the record would move away from
        // 0.25.
        e.p.presets[0].val[0] = 0.25f;
        auto in = e.sine (0.5f, 100.0, 128);
        auto out = in;
        e.process (out);
        for (int n = 0; n < 128; ++n)
            ASSERT_EQ (out.getSample (0, n), in.getSample (0, n));
        EXPECT_EQ (e.p.presets[0].val[0], 0.25f);
    }
}
} // namespace
