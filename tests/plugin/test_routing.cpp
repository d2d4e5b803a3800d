// The routing of parameter changes into the engine, seen through the
// processor: types, module count, the A/B switch, Peak second values.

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
    // The members are initialised first, so p is built with its default parameters. The body then
    // applies the oversampling choice, prepares and runs silence, in that order.
    explicit Engine (bool oversampling = false, int block = 256, int numchannels = 2) :
        block (block), numchannels (numchannels)
    {
        // Set before prepareToPlay, so that preparation and the first block both see the choice.
        p.setparameter ("oversampling", oversampling ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, block);
        // Four blocks of 256 are 1024 samples, far past the 64 that fadeweight() takes to reach 1.
        // Tests can therefore read a crossfade of 1 as "no glide running".
        silent (4);
    }

    // Parameters are set as fractions from 0 to 1, so a type from 0 to 21 is divided by 21: type
    // 15 goes in as 15/21, about 0.714.
    void settype (int slot, int type) { p.setparameter (zorvath::slottypeid (slot), (float) type / 21.0f); }
    void setvalue (int slot, float v) { p.setparameter (zorvath::slotvalueid (slot), v); }
    // Counts from 1 to 8 map onto 0 to 1, hence the n - 1: a count of 6 is 5/7, and a count of 1
    // is 0.
    void setcount (int n) { p.setparameter ("modulecount", (float) (n - 1) / 7.0f); }

    void silent (int count)
    {
        juce::AudioBuffer<float> b (numchannels, block);
        for (int i = 0; i < count; ++i)
        {
            // process() works in place, so the buffer holds the last block's output and must be
            // cleared again on each pass.
            b.clear();
            process (b);
        }
    }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
    }

    // The offset is the index of the first sample, so a second block made with offset = block
    // carries on the first one's phase without a jump. Each channel is shifted by 0.3 radians, so
    // that swapped or shared channels would show.
    juce::AudioBuffer<float> sine (float amplitude, double hz, int length, int offset = 0) const
    {
        juce::AudioBuffer<float> b (numchannels, length);
        for (int c = 0; c < numchannels; ++c)
            for (int n = 0; n < length; ++n)
                b.setSample (c, n, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (n + offset) / 48000.0 + c * 0.3));
        return b;
    }

    TesselAudioProcessor p;
    int block, numchannels;
};

// The expected weight of the new sound, a raised cosine over 64 steps: step 0 gives 0, step 32
// about 0.5, and step 64 or later stays at about 1. The literal lies slightly below pi, and the
// results are compared to within a few float steps.
float fadeweight (int step)
{
    const float position = juce::jmin ((float) step / 64.0f, 1.0f);
    return (1.0f - std::cos (position * 3.1415922641754150f)) / 2.0f;
}

//==============================================================================

TEST (OutputStage, ModuleChangeGlidesFromTheLastSampleButOffDoesNot)
{
    Engine e;
    e.settype (2, zorvath::type_fold);
    EXPECT_EQ (e.p.model.dsp().inspect().crossfade, 1.0f) << "Off -> Fold starts no glide";
    e.setvalue (2, 0.5f);

    auto first = e.sine (0.4f, 200.0, e.block);
    e.process (first);
    // The glide in the next block starts from this sample, the last one of channel 0.
    const float last = e.p.model.dsp().inspect().lastwet;
    EXPECT_EQ (last, first.getSample (0, e.block - 1));

    e.settype (2, zorvath::type_bitcrush);
    // The input continues the sine of the first block. A copy is kept because process() overwrites
    // its buffer, and the expected samples are worked out from the input.
    auto in = e.sine (0.4f, 200.0, e.block, e.block);
    auto out = in;
    e.process (out);
    // A block of 256 samples outlasts the 64-sample glide, so it has ended by now.
    EXPECT_EQ (e.p.model.dsp().inspect().crossfade, 1.0f);

    // A separate module with the slot's value, 0.5, gives the sound the glide should arrive at.
    zorvath::modules::bitcrush crush;
    crush.set (0.5f);
    for (int n = 0; n < 64; ++n)
    {
        // The weight moves on before it is used: sample 0 already has step 1, about 0.0006, and
        // sample 63 has step 64.
        const float k = fadeweight (n + 1);
        const float processed = crush.apply (in.getSample (0, n));
        // From 0.999 on, the old sample is dropped altogether. Step 63 weighs about 0.9994, so
        // samples 62 and 63 are the crushed signal alone.
        const float expected = k < 0.999f ? last * (1.0f - k) + processed * k : processed;
        ASSERT_FLOAT_EQ (out.getSample (0, n), expected) << n;
    }
}

//==============================================================================

TEST (BlockProcessing, OnlySlotsWithinTheCountRun)
{
    Engine e;
    // Slots count from 0 and the count starts at 4, so slot 5 is outside the chain. The value goes
    // in before the type, because it is the type change that snaps the live value to it.
    e.setvalue (5, 0.3f);
    e.settype (5, zorvath::type_ringmod);
    e.silent (2);
    EXPECT_EQ (e.p.model.dsp().inspect().ringphase[5], 0.0f);
    EXPECT_EQ (e.p.model.records().presets[0].val[5], 0.3f) << "the type change snapped the live value";

    // This time no type change follows, so nothing snaps the value: 0.9 waits as a target while
    // the live value stays at 0.3.
    e.setvalue (5, 0.9f);
    e.silent (2);
    EXPECT_EQ (e.p.model.dsp().inspect().ringphase[5], 0.0f) << "beyond the count the slot never runs";
    EXPECT_EQ (e.p.model.records().presets[0].val[5], 0.3f) << "and its live value stays";

    // Six is the smallest count that takes in slot 5. One block is then enough for its phase to
    // move and its live value to reach 0.9.
    e.setcount (6);
    e.silent (1);
    EXPECT_NE (e.p.model.dsp().inspect().ringphase[5], 0.0f);
    EXPECT_EQ (e.p.model.records().presets[0].val[5], 0.9f);
}

//==============================================================================
TEST (Routing, ModuleCountJoinsAndLeavesSlots)
{
    Engine e;
    // Both slots run for a while, so that their state has moved on, and
    // then leave the chain.
    e.setcount (6);
    e.setvalue (4, 0.6f);
    e.settype (4, zorvath::type_sampledivide);
    e.settype (5, zorvath::type_ringmod);
    e.silent (3);
    e.setcount (4);
    e.silent (1);
    // The ring phase and the divider's counter advance even on silence. Both must be nonzero here,
    // after the slots have left, or the checks for zero below would prove nothing.
    const auto ran = e.p.model.dsp().inspect();
    ASSERT_NE (ran.divcounter[4], 0.0f);
    ASSERT_NE (ran.ringphase[5], 0.0f);

    e.setcount (6);
    // The records follow the parameter at once, before the engine takes up the change.
    EXPECT_EQ (e.p.model.records().presets[0].modulecount, 6);
    EXPECT_EQ (e.p.model.records().programs[0].modulecount, 6);
    // Takes up the waiting changes without rendering, so the reset state can be seen before a
    // block moves it on.
    e.p.model.dsp().applypending();
    EXPECT_EQ (e.p.model.dsp().inspect().divcounter[4], 0.0f) << "joining re-initialises";
    EXPECT_EQ (e.p.model.dsp().inspect().ringphase[5], 0.0f);
    EXPECT_EQ (e.p.model.dsp().inspect().crossfade, 0.0f) << "a non-Off slot joined";

    e.silent (1);
    const float phase = e.p.model.dsp().inspect().ringphase[5];
    ASSERT_NE (phase, 0.0f);
    e.setcount (4);
    e.p.model.dsp().applypending();
    EXPECT_EQ (e.p.model.dsp().inspect().ringphase[5], phase) << "leaving keeps the state";
    EXPECT_EQ (e.p.model.dsp().inspect().crossfade, 0.0f) << "but restarts the fade";
    EXPECT_EQ (e.p.model.records().presets[0].modulecount, 4);
    EXPECT_EQ (e.p.model.records().programs[0].modulecount, 4);
}

TEST (Routing, TypeChangeBeyondTheCountOnlyUpdatesRecords)
{
    Engine e;
    // Slot 6 runs a Ring mod for a while and leaves the chain.
    e.setcount (7);
    e.settype (6, zorvath::type_ringmod);
    e.silent (2);
    e.setcount (4);
    e.silent (2);
    // Slot 6 has left the chain but keeps its phase, which must be nonzero for a later reset to be
    // noticeable.
    const float phase = e.p.model.dsp().inspect().ringphase[6];
    ASSERT_NE (phase, 0.0f);

    e.setvalue (6, 0.7f);
    // The detour through Soft clip makes the return to Ring mod a real type change. The slot ends
    // with the type it had, so an unchanged phase shows that neither step re-initialised it.
    e.settype (6, zorvath::type_softclip);
    e.settype (6, zorvath::type_ringmod);
    e.p.model.dsp().applypending();
    const auto now = e.p.model.dsp().inspect();
    EXPECT_EQ (e.p.model.records().presets[0].id[6], zorvath::type_ringmod);
    EXPECT_EQ (e.p.model.records().programs[0].id[6], zorvath::type_ringmod);
    EXPECT_EQ (e.p.model.records().presets[0].val[6], 0.7f);
    EXPECT_EQ (now.valuenow[6], 0.7f) << "snapped";
    EXPECT_FALSE (now.valuegliding[6]);
    EXPECT_EQ (now.ringphase[6], phase) << "not re-initialised";
    // The slot is not heard, so its type changes start no fade.
    EXPECT_EQ (now.crossfade, 1.0f);
}

TEST (Routing, FilterSlotsArePreparedForTheirType)
{
    Engine e;
    e.settype (1, zorvath::type_lowpass);
    e.p.model.dsp().applypending();
    EXPECT_EQ (e.p.model.dsp().inspect().filtertype[1], juce::dsp::StateVariableTPTFilterType::lowpass);
    EXPECT_FLOAT_EQ (e.p.model.dsp().inspect().resonance[1], 1.2f);

    // The same slot is changed again, so both the filter's kind and its resonance have to be
    // replaced, not just set once.
    e.settype (1, zorvath::type_highpass);
    e.p.model.dsp().applypending();
    EXPECT_EQ (e.p.model.dsp().inspect().filtertype[1], juce::dsp::StateVariableTPTFilterType::highpass);
    EXPECT_FLOAT_EQ (e.p.model.dsp().inspect().resonance[1], 1.1f);
}

TEST (Routing, PeakCoefficientsEqualAFreshCoefficientObject)
{
    // Oversampling is on, so the filter runs at twice 48 kHz. The fresh coefficients below are
    // therefore made for 96000 Hz.
    Engine e (true);
    e.settype (0, zorvath::type_peak);
    e.setvalue (0, 0.37f);
    // The second value is set through the edits object and not through a parameter.
    e.p.edits.setsecondvalue (0, 0.61f);
    // Gives both values time to arrive: the checks below want exactly 0.37 and 0.61, and the
    // coefficients are made from what the record holds.
    e.silent (3);

    const float f = e.p.model.records().presets[0].val[0], g = e.p.model.records().presets[0].val2[0];
    EXPECT_EQ (f, 0.37f);
    EXPECT_EQ (g, 0.61f);
    auto fresh = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
        96000.0, zorvath::filters::filtercutoff (f), 1.5f, zorvath::filters::peakgainfactor (g));
    const auto k = e.p.model.dsp().inspect().peakcoefficients[0];
    ASSERT_EQ (fresh->coefficients.size(), (int) k.size());
    for (int i = 0; i < fresh->coefficients.size(); ++i)
        EXPECT_EQ (k[(size_t) i], fresh->coefficients[i]) << i;
    EXPECT_EQ (e.p.model.records().programs[0].val2[0], 0.61f) << "the second value reached the current program";
}

TEST (Routing, AbSwitchWithEqualSettingsMovesNothing)
{
    Engine e;
    e.settype (0, zorvath::type_softclip);
    e.setvalue (0, 0.3f);
    e.silent (1);
    // B becomes a copy of A, so the switch has nothing to move and only the selection and the
    // switch counter may change.
    e.p.model.records().presets[1] = e.p.model.records().presets[0];
    auto before = e.p.getParameters()[0]->getValue();
    const auto switches = e.p.model.presetswitches();

    e.p.setparameter ("ab", 1.0f);
    EXPECT_EQ (e.p.model.dsp().selected(), 1);
    EXPECT_EQ (e.p.model.presetswitches(), switches + 1);
    EXPECT_EQ (e.p.getParameters()[0]->getValue(), before);
    EXPECT_EQ (e.p.model.records().presets[0].val[0], 0.3f) << "A received the live targets";

    // Setting the switch to where it is changes nothing.
    e.p.parameterChanged ("ab", 1.0f);
    // The handler was called directly with the position it already had, so the counter stays where
    // the real switch left it.
    EXPECT_EQ (e.p.model.presetswitches(), switches + 1);
}

TEST (Routing, AbSwitchLoadsTheOtherPresetAndKeepsTheLeftOne)
{
    Engine e;
    e.settype (0, zorvath::type_fold);
    e.setvalue (0, 0.4f);
    e.p.setparameter ("b0gain", 0.6f);
    e.silent (1);

    // B is written straight into its record while A is playing; the switch is what brings these
    // values into the parameters and the engine.
    auto& b = e.p.model.records().presets[1];
    b.id[0] = zorvath::type_peak;
    b.val[0] = 0.8f;
    b.val2[0] = 0.2f;
    b.gain = 0.3f;
    b.wet = 0.9f;
    b.modulecount = 2;

    e.p.setparameter ("ab", 1.0f);
    // Parameters are read by position: 0 and 1 are the value and type of slot 0, 16 the gain, 17
    // the wet level and 20 the module count. Peak is type 17, and a count of 2 reads back as 1/7.
    EXPECT_FLOAT_EQ (e.p.getParameters()[0]->getValue(), 0.8f);
    EXPECT_NEAR (e.p.getParameters()[1]->getValue() * 21.0f, 17.0f, 1e-4f);
    EXPECT_FLOAT_EQ (e.p.getParameters()[16]->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (e.p.getParameters()[17]->getValue(), 0.9f);
    EXPECT_FLOAT_EQ (e.p.getParameters()[20]->getValue(), 1.0f / 7.0f);
    EXPECT_EQ (e.p.model.dsp().secondvalue (0), 0.2f);
    EXPECT_EQ (e.p.model.records().presets[1].modulecount, 2);

    // A must hold what was live before the switch. Its count of 4 is the starting value, which the
    // test never set.
    const auto& a = e.p.model.records().presets[0];
    EXPECT_EQ (a.id[0], zorvath::type_fold);
    EXPECT_EQ (a.val[0], 0.4f);
    EXPECT_EQ (a.gain, 0.6f);
    EXPECT_EQ (a.modulecount, 4);

    // The current program follows the live parameters.
    EXPECT_EQ (e.p.model.records().programs[0].id[0], zorvath::type_peak);
    EXPECT_EQ (e.p.model.records().programs[0].modulecount, 2);
}

TEST (Routing, WetAtItsCurrentTargetStillWritesTheProgram)
{
    Engine e;
    // Puts the program out of step with the live wet level, which is already 1. The handler must
    // write the program even though the engine has nothing to change.
    e.p.model.records().programs[0].wet = 0.2f;
    e.p.parameterChanged ("wet", 1.0f);
    EXPECT_EQ (e.p.model.records().programs[0].wet, 1.0f);
}

TEST (Routing, FilterTypeBeforePreparationWaitsForTheBuild)
{
    TesselAudioProcessor p;
    p.setparameter ("b0m0id", 15.0f / 21.0f);
    // There is no prepared engine yet. The record takes the type all the same, and the filter is
    // set up once the processor is prepared and runs its first block.
    p.model.dsp().applypending();
    EXPECT_EQ (p.model.records().presets[0].id[0], 15);
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    juce::MidiBuffer m;
    p.processBlock (b, m);
    EXPECT_EQ (p.model.dsp().inspect().filtertype[0], juce::dsp::StateVariableTPTFilterType::lowpass);
    EXPECT_FLOAT_EQ (p.model.dsp().inspect().resonance[0], 1.2f);
}

TEST (Routing, QueueOverflowResynchronisesInsteadOfLosingChanges)
{
    Engine e;
    // Far more changes than the queue holds, with no audio in between.
    for (int i = 0; i < 800; ++i)
    {
        // Each pass moves one of the four slots to a type from 1 to 20 and back to 10, up to 1600
        // changes in all.
        e.settype (i % 4, 1 + i % 20);
        e.settype (i % 4, 10);
    }
    // The newest change comes when the queue is long full, so it would be the one lost if overflow
    // simply dropped entries.
    e.settype (0, zorvath::type_ringmod);
    e.silent (1);
    EXPECT_EQ (e.p.model.records().presets[0].id[0], zorvath::type_ringmod);

    // The resynchronised engine plays what a fresh one with the same
    // settings plays.
    Engine fresh;
    for (int s = 0; s < 4; ++s)
    {
        // Value before type again, so that the type change snaps it and no glide is left to tell
        // the two engines apart. Four slots are enough at the starting count of 4.
        fresh.setvalue (s, e.p.model.dsp().value (s));
        fresh.settype (s, e.p.model.records().presets[0].id[s]);
    }
    fresh.silent (1);
    // Both engines get the same input, each in its own buffer, and must agree exactly, sample for
    // sample.
    auto a = e.sine (0.5f, 300.0, e.block), b = a;
    e.process (a);
    fresh.process (b);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < e.block; ++n)
            ASSERT_EQ (a.getSample (c, n), b.getSample (c, n)) << c << ":" << n;
}

} // namespace
