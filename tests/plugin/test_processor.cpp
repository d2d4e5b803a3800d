#include "plugin/processor.h"

#include <gtest/gtest.h>

namespace
{
// The comparisons are exact because 0, 0.5 and 1 have exact float forms. The label in `what` is
// needed since one helper serves both presets and the twenty programs, and a failure would
// otherwise not say which record it met.
void expectdefaults (const pluginpreset& p, const char* what)
{
    for (int s = 0; s < 8; ++s)
    {
        EXPECT_EQ (p.id[s], 0) << what << " slot " << s;
        EXPECT_EQ (p.val[s], 0.0f) << what << " slot " << s;
        EXPECT_EQ (p.val2[s], 0.0f) << what << " slot " << s;
    }
    EXPECT_EQ (p.gain, 0.5f) << what;
    EXPECT_EQ (p.wet, 1.0f) << what;
    EXPECT_EQ (p.modulecount, 4) << what;
}

// Sends `count` silent blocks. The buffer is cleared before each one because processBlock works in
// place, so the output of one block would otherwise be the input of the next. A length or a
// channel count of 0 is allowed; the test of empty blocks relies on both.
void processblocks (TesselAudioProcessor& p, int channelcount, int length, int count = 1)
{
    juce::AudioBuffer<float> buffer (channelcount, length);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

TEST (Records, DefaultsAfterConstruction)
{
    TesselAudioProcessor p;
    expectdefaults (p.model.records().presets[0], "A");
    expectdefaults (p.model.records().presets[1], "B");
    for (int i = 0; i < 20; ++i)
    {
        expectdefaults (p.model.records().programs[(size_t) i], "program");
        EXPECT_EQ (p.getProgramName (i), "Program " + juce::String (i + 1));
        EXPECT_EQ (p.getProgramName (i), "Program " + juce::String (i + 1));
    }
    EXPECT_EQ (p.getProgramName (7), "Program 8");
    EXPECT_EQ (p.model.records().presets[0].name, "");
    EXPECT_EQ (p.model.records().presets[1].name, "");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getNumPrograms(), 20);
    EXPECT_EQ (p.model.dsp().selected(), 0);
    EXPECT_TRUE (p.model.dsp().oversampling());
    EXPECT_EQ (p.model.presetswitches(), 0u);
    EXPECT_FALSE (p.started.load());
    EXPECT_FALSE (p.model.dsp().isprepared());
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ (p.model.dsp().secondvalue (s), 0.0f);
}

TEST (Records, CopyPresetCopiesTheWholeSettingAndMovesNoParameter)
{
    TesselAudioProcessor p;
    p.model.records().presets[0].name = "Live";
    p.setparameter ("b0m2val", 0.25f);
    p.setparameter ("b0m2id", 17.0f / 21.0f);
    p.edits.setsecondvalue (2, 0.5f);
    p.setparameter ("b0gain", 0.7f);
    p.setparameter ("wet", 0.3f);
    p.setparameter ("modulecount", 5.0f / 7.0f);
    const auto before = p.getParameters()[4]->getValue();

    p.edits.copypreset (false);

    // Where the live preset is heading is copied, with no audio run to
    // smooth the live record there.
    const auto& b = p.model.records().presets[1];
    EXPECT_EQ (b.name, "Live");
    EXPECT_EQ (b.id[2], 17);
    EXPECT_EQ (b.val[2], 0.25f);
    EXPECT_EQ (b.val2[2], 0.5f);
    EXPECT_EQ (b.gain, 0.7f);
    EXPECT_EQ (b.wet, 0.3f);
    EXPECT_EQ (b.modulecount, 6);
    EXPECT_EQ (p.model.records().presets[0].name, "Live");
    EXPECT_EQ (p.model.records().presets[0].modulecount, 6);
    EXPECT_EQ (p.getParameters()[4]->getValue(), before);
    EXPECT_EQ (p.model.presetswitches(), 0u);

    // And back the other way, from B while it is live.
    p.setparameter ("ab", 1.0f);
    p.setparameter ("b0gain", 0.9f);
    p.edits.copypreset (true);
    EXPECT_EQ (p.model.records().presets[0].gain, 0.9f);
}

TEST (Lifecycle, FixedAnswers)
{
    TesselAudioProcessor p;
    EXPECT_EQ (p.getName(), "Zorvath");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

// The rule the cases pin down: input and output need the same channel set, and it may not be
// empty. Mono, stereo and 5.1 pass.
TEST (Lifecycle, BusLayouts)
{
    TesselAudioProcessor p;
    using set = juce::AudioChannelSet;
    const auto layout = [] (set in, set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (set::mono(), set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (set::stereo(), set::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (set::mono(), set::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (set::stereo(), set::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (set::create5point1(), set::create5point1())));
    // Both sides are equal here, so equality alone would let it through; it is refused for having
    // no channels.
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (set::disabled(), set::disabled())));

    // With no input bus in the layout at all, the check must answer false rather than compare a
    // bus that is not there.
    juce::AudioProcessor::BusesLayout noinput;
    noinput.outputBuses.add (set::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noinput));
}

TEST (Lifecycle, HighRateRuleOnlyForAFreshInstance)
{
    {
        TesselAudioProcessor p;
        p.prepareToPlay (96000.0, 512);
        EXPECT_FALSE (p.model.dsp().oversampling());
        // Index 18 is the oversampling parameter: sixteen slot parameters, gain and wet come
        // before it. The parameter has to move with the DSP switch, or the host would show a
        // quality that is not in use.
        EXPECT_EQ (p.getParameters()[18]->getValue(), 0.0f);
    }
    {
        TesselAudioProcessor p;
        // Exactly 60 kHz still keeps oversampling on; the rule acts only above it.
        p.prepareToPlay (60000.0, 512);
        EXPECT_TRUE (p.model.dsp().oversampling());
        EXPECT_EQ (p.getParameters()[18]->getValue(), 1.0f);
    }
    {
        // After audio has run, the switch stands at any rate.
        TesselAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        // This block has to hold samples: it is what sets `started`, and with that set the second
        // preparation leaves the switch alone.
        processblocks (p, 2, 512);
        EXPECT_TRUE (p.started.load());
        p.prepareToPlay (96000.0, 512);
        EXPECT_TRUE (p.model.dsp().oversampling());
        EXPECT_EQ (p.getParameters()[18]->getValue(), 1.0f);
    }
}

TEST (Lifecycle, PrepareStoresTruncatedRateAndBuildsForTheLayout)
{
    TesselAudioProcessor p;
    // The fraction is there to tell truncation from rounding: 44100.7 must be stored as 44100,
    // where rounding would give 44101.
    p.prepareToPlay (44100.7, 512);
    EXPECT_EQ (p.model.dsp().samplerate(), 44100);
    EXPECT_EQ (p.model.dsp().blocksize(), 512);
    // The layout's channel count is known: everything is built, and the
    // latency is reported before any audio.
    EXPECT_TRUE (p.model.dsp().isprepared());
    EXPECT_EQ (p.model.dsp().inspect().oversamplerchannels, 2);
    EXPECT_GT (p.getLatencySamples(), 0);

    processblocks (p, 2, 512);
    const auto built = p.model.dsp().inspect();
    EXPECT_TRUE (p.model.dsp().isprepared());
    EXPECT_EQ (p.model.dsp().channelcount(), 2);
    EXPECT_EQ (built.oversamplerchannels, 2);
    // One peak filter and one hold for each slot and channel: 8 slots times 2 channels is 16. The
    // last wet values and the DC blocker are kept per channel, hence 2.
    EXPECT_EQ (built.peakfiltercount, 16);
    EXPECT_EQ (built.holdcount, 16);
    EXPECT_EQ (built.lastwetcount, 2);
    EXPECT_EQ (built.dcchannels, 2);
}

TEST (Lifecycle, LatencyFollowsTheOversamplingSwitch)
{
    TesselAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    processblocks (p, 2, 256);
    const int latency = p.getLatencySamples();
    EXPECT_GT (latency, 0);
    // What JUCE's own 2x polyphase IIR reports with integer latency.
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    // The reference has to be initialised for the same block size before its latency is compared.
    // Its second argument, 1, is the number of doubling stages, so it runs at 2x.
    reference.initProcessing (256);
    EXPECT_EQ ((float) latency, reference.getLatencyInSamples());

    // The report must change as soon as the parameter does, before another block runs, because the
    // host lines up its tracks by it. The block afterwards checks that processing does not put the
    // old figure back.
    p.setparameter ("oversampling", 0.0f);
    EXPECT_EQ (p.getLatencySamples(), 0);
    processblocks (p, 2, 256);
    EXPECT_EQ (p.getLatencySamples(), 0);

    p.setparameter ("oversampling", 1.0f);
    EXPECT_EQ (p.getLatencySamples(), latency);
}

TEST (Lifecycle, SmootherRampFollowsTheProcessingRate)
{
    TesselAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    processblocks (p, 2, 512);

    // 1 ms at the doubled rate is 96 steps.
    p.setparameter ("b0m0val", 1.0f);
    // Only the first slot's value was moved, yet the four ramps must agree, since each is counted
    // in steps of the same processing rate.
    processblocks (p, 2, 16);
    auto ramps = p.model.dsp().rampsteps();
    EXPECT_EQ (ramps.value, 96);
    EXPECT_EQ (ramps.secondvalue, 96);
    EXPECT_EQ (ramps.wet, 96);
    EXPECT_EQ (ramps.gain, 96);

    p.setparameter ("oversampling", 0.0f);
    processblocks (p, 2, 16);
    ramps = p.model.dsp().rampsteps();
    // At the plain rate the same millisecond is 48000 / 1000 = 48 steps. A ramp left at 96 would
    // glide for 2 ms.
    EXPECT_EQ (ramps.value, 48);
    EXPECT_EQ (ramps.secondvalue, 48);
    EXPECT_EQ (ramps.wet, 48);
    EXPECT_EQ (ramps.gain, 48);
}

TEST (Lifecycle, ChannelChangeRebuildsBeforeTheBlock)
{
    TesselAudioProcessor p;
    p.prepareToPlay (48000.0, 128);
    processblocks (p, 2, 128);
    EXPECT_EQ (p.model.dsp().inspect().peakfiltercount, 16);

    processblocks (p, 1, 128);
    const auto built = p.model.dsp().inspect();
    EXPECT_EQ (p.model.dsp().channelcount(), 1);
    // The per-channel parts shrink with the block's channel count: 8 slots times 1 channel gives 8
    // filters where stereo had 16.
    EXPECT_EQ (built.peakfiltercount, 8);
    EXPECT_EQ (built.lastwetcount, 1);
    EXPECT_EQ (built.oversamplerchannels, 1);
}

TEST (Lifecycle, PrepareFollowsALayoutChange)
{
    TesselAudioProcessor p;
    p.prepareToPlay (48000.0, 128);
    processblocks (p, 2, 128);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (48000.0, 128);
    // Built for one channel before audio, so the first mono block does not
    // rebuild on the audio thread.
    EXPECT_EQ (p.model.dsp().channelcount(), 1);
    EXPECT_EQ (p.model.dsp().inspect().builtchannels, 1);
    EXPECT_EQ (p.model.dsp().inspect().peakfiltercount, 8);
}

TEST (Lifecycle, EmptyBlocksChangeNothing)
{
    TesselAudioProcessor p;
    p.prepareToPlay (48000.0, 128);
    // The two kinds of empty block: one channel with no samples, then 64 samples with no channel.
    // Neither may count as audio, or the high-rate rule would be off before any sound was made.
    processblocks (p, 1, 0);
    EXPECT_FALSE (p.started.load());
    EXPECT_EQ (p.model.dsp().channelcount(), 2) << "an empty mono block does not rebuild";
    processblocks (p, 0, 64);
    EXPECT_FALSE (p.started.load());
}

TEST (Lifecycle, AudioBeforePreparationComesOutCleaned)
{
    // A host that sends audio before it prepares the plug-in (the host
    // fuzzer found one): it passes unprocessed, but never as NaN or infinity.
    TesselAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int n = 0; n < 64; ++n)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, n, n % 3 == 0 ? -INFINITY : (n % 3 == 1 ? NAN : 0.25f));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // The input repeats minus infinity, NaN, 0.25, so samples 0 and 1 must come out as 0 and
    // sample 2 untouched as 0.25.
    for (int n = 0; n < 64; ++n)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (buffer.getSample (c, n), n % 3 == 2 ? 0.25f : 0.0f) << n;
}

//==============================================================================
// The host's bypass (VST3 "Bypass", LV2 enable port) keeps the track in time
// and switches without a click.

// Runs `input` through the processor in blocks, bypassed where `bypassed`
// says (one flag per block), and returns what came out.
std::vector<float> runbypass (TesselAudioProcessor& p, const std::vector<float>& input, int block, const std::vector<bool>& bypassed)
{
    // The input length must be a whole multiple of `block`, because each pass reads and writes a
    // full block, and `bypassed` needs one flag per pass: 512 samples in blocks of 64 take 8
    // flags. Both channels get the same signal; channel 1 is returned.
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (size_t start = 0, b = 0; start < input.size(); start += (size_t) block, ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < block; ++n)
                buffer.setSample (c, n, input[start + (size_t) n]);
        if (bypassed[b])
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        for (int n = 0; n < block; ++n)
            out[start + (size_t) n] = buffer.getSample (1, n);
    }
    return out;
}

TEST (Bypass, DelaysByExactlyTheReportedLatency)
{
    for (const bool oversampling : { true, false })
    {
        TesselAudioProcessor p;
        p.setparameter ("oversampling", oversampling ? 1.0f : 0.0f);
        p.setparameter ("b0m0id", 3.0f / 21.0f); // Heavy: bypassed or not is audible
        p.setparameter ("b0m0val", 0.8f);
        p.prepareToPlay (48000.0, 64);
        const int latency = p.getLatencySamples();
        EXPECT_EQ (latency, oversampling ? 4 : 0);

        // Impulses, one of them straddling a block boundary once delayed.
        std::vector<float> input (64 * 8, 0.0f);
        // With a latency of 4 the impulse at 62 comes out at 66, in the second block, so the delay
        // line must carry samples over from one call to the next.
        for (const int at : { 3, 62, 200 })
            input[(size_t) at] = 0.75f;
        const auto out = runbypass (p, input, 64, std::vector<bool> (8, true));
        for (size_t n = 0; n < input.size(); ++n)
            EXPECT_EQ (out[n], n >= (size_t) latency ? input[n - (size_t) latency] : 0.0f)
                << "sample " << n << (oversampling ? " with" : " without") << " oversampling";
        EXPECT_EQ (p.getLatencySamples(), latency) << "bypassing must not change the latency";
    }
}

TEST (Bypass, SwitchingFadesBetweenTheProcessedAndTheDelayedSignal)
{
    TesselAudioProcessor p;
    // Processed is far quieter than dry, so a hard switch would jump.
    p.setparameter ("b0gain", 0.1f);
    p.prepareToPlay (48000.0, 256);
    const int latency = p.getLatencySamples();

    std::vector<float> input (256 * 64);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) n / 48000.0);
    std::vector<bool> bypassed (64, false);
    // b / 8 numbers the stretches: blocks 0 to 7 are processed, 8 to 15 bypassed, 16 to 23
    // processed again, so fades are met in both directions.
    for (size_t b = 0; b < bypassed.size(); ++b)
        bypassed[b] = (b / 8) % 2 == 1; // on and off every 8 blocks (43 ms)
    const auto out = runbypass (p, input, 256, bypassed);

    // A sine of this level moves at most 0.029 per sample; the processed and
    // the dry signal differ by up to 0.48, which a hard switch would show.
    float largeststep = 0.0f;
    for (size_t n = 1; n < out.size(); ++n)
        largeststep = juce::jmax (largeststep, std::abs (out[n] - out[n - 1]));
    // The limit lies just above the sine's own steepest step of 0.029 and far below the jump of a
    // hard switch, so only a gradual change passes.
    EXPECT_LT (largeststep, 0.035f);

    // Settled in bypass, the output is the input delayed, exactly; settled
    // in processing, it is the quiet processed signal.
    for (size_t n = 256 * 8 + 600; n < 256 * 16; ++n)
        ASSERT_EQ (out[n], input[n - (size_t) latency]) << n;
    // The check starts 600 samples, 12.5 ms, after the switch at block 16, to leave the fade out
    // of it.
    for (size_t n = 256 * 16 + 600; n < 256 * 24; ++n)
        ASSERT_LT (std::abs (out[n]), 0.05f) << n;
}

TEST (Lifecycle, ListensToExactlyTheTwentyOneParameters)
{
    TesselAudioProcessor p;
    std::vector<juce::String> expected;
    for (int s = 0; s < 8; ++s)
    {
        expected.push_back ("b0m" + juce::String (s) + "val");
        expected.push_back ("b0m" + juce::String (s) + "id");
    }
    // In host order, as the parameters are made.
    for (auto id : { "b0gain", "wet", "oversampling", "ab", "modulecount" })
        expected.push_back (id);
    EXPECT_EQ (p.parameterids, expected);

    // Unregistering (what the destructor does) cuts the routing off.
    p.setparameter ("wet", 0.25f);
    EXPECT_EQ (p.model.dsp().wet(), 0.25f);
    p.unregister_parameters();
    p.setparameter ("wet", 0.75f);
    EXPECT_EQ (p.model.dsp().wet(), 0.25f);
}
//==============================================================================
// The window's view carries each control in its own field, where the
// control heads: every one set to a value no other holds shows up in its
// place, and so do the switches, the quality choice, the rate, the log's
// line count and a preset switch.
TEST (EditorView, EveryControlReachesItsOwnField)
{
    TesselAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    for (int s = 0; s < 8; ++s)
        p.setparameter (zorvath::param::type (s), zorvath::param::normalisedtype (1 + 2 * s));
    for (int s = 0; s < 8; ++s)
    {
        p.setparameter (zorvath::param::value (s), 0.05f + 0.1f * (float) s);
        p.edits.setsecondvalue (s, 0.9f - 0.1f * (float) s);
    }
    p.setparameter ("b0gain", 0.25f);
    p.setparameter ("wet", 0.75f);
    p.setparameter ("oversampling", 0.0f);
    p.setparameter ("modulecount", zorvath::param::normalisedcount (6));
    p.edits.setquality ({ 8, zorvath::filterkind::linearphase, 32 });

    const auto v = p.view.read();
    for (int s = 0; s < 8; ++s)
    {
        EXPECT_EQ (v.types[s], 1 + 2 * s) << s;
        EXPECT_FLOAT_EQ (v.values[s], 0.05f + 0.1f * (float) s) << s;
        EXPECT_FLOAT_EQ (v.seconds[s], 0.9f - 0.1f * (float) s) << s;
    }
    EXPECT_EQ (v.gain, 0.25f);
    EXPECT_EQ (v.wet, 0.75f);
    EXPECT_EQ (v.oversampling, 0);
    EXPECT_EQ (v.modulecount, 6);
    EXPECT_EQ (v.ab, 0);
    EXPECT_EQ (v.quality, (zorvath::qualitychoice { 8, zorvath::filterkind::linearphase, 32 }));
    EXPECT_EQ (v.samplerate, 48000);
    EXPECT_EQ (v.input.channels, 0) << "no meters yet";

    p.setStateInformation ("", 0); // logs why it loads nothing
    p.setparameter ("ab", 1.0f);
    const auto after = p.view.read();
    EXPECT_GT (after.loglines, v.loglines);
    EXPECT_EQ (after.ab, 1);
    EXPECT_EQ (after.presetswitches, v.presetswitches + 1);
    EXPECT_TRUE (after != v);
    EXPECT_TRUE (p.view.read() == after) << "nothing moved since";
}
} // namespace
