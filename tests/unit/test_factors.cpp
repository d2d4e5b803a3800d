// Every oversampling factor and filter kind through the engine: the dry
// path and the bypass stay aligned with the latency the host is told, and a
// change of factor, filter or render mode reaches the audio thread without
// an allocation there.

#include "allocations.h"
#include "dsp/engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace zorvath;

constexpr int block = 240;
constexpr int channels = 2;

struct choiceengine
{
    explicit choiceengine (const qualitychoice& q, bool offline = false)
    {
        e.setquality (q);
        e.setoffline (offline);
        e.prepare (48000, block, channels);
        e.livepreset().modulecount = 1;
    }
    presetstore records;
    engine e { records };
};

float input (int c, long n) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (150.0 + 60.0 * c) * (double) n / 48000.0); }

struct factorcase
{
    int factor;
    filterkind kind;
    bool offline; // the factor as the render factor of an offline render
};

std::vector<factorcase> allfactors()
{
    std::vector<factorcase> all;
    for (int f : factors)
        for (auto k : { filterkind::lowlatency, filterkind::linearphase })
            all.push_back ({ f, k, ! playbackfactor (f) });
    return all;
}

qualitychoice choicefor (const factorcase& c)
{
    return c.offline ? qualitychoice { 2, c.kind, c.factor } : qualitychoice { c.factor, c.kind, 0 };
}

juce::String describe (const factorcase& c)
{
    return juce::String (c.factor) + "x " + (c.kind == filterkind::linearphase ? "linear phase" : "low latency");
}

// Runs `blocks` blocks of the input through `e`, bypassed or not; returns
// channel `c` of the output.
std::vector<float> run (engine& e, int blocks, bool bypassed, int c)
{
    std::vector<float> out;
    juce::AudioBuffer<float> b (channels, block);
    for (int i = 0; i < blocks; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int n = 0; n < block; ++n)
                b.setSample (ch, n, input (ch, (long) i * block + n));
        e.process (b, bypassed);
        out.insert (out.end(), b.getReadPointer (c), b.getReadPointer (c) + block);
    }
    return out;
}

// The mean squared difference between the output and the input delayed by
// `lag`, over the second half (after every filter has settled).
double misfit (const std::vector<float>& out, int lag, int c)
{
    double sum = 0.0;
    const long from = (long) out.size() / 2;
    for (long n = from; n < (long) out.size(); ++n)
    {
        const double d = out[(size_t) n] - input (c, n - lag);
        sum += d * d;
    }
    return sum / (double) (out.size() - (size_t) from);
}

TEST (Factors, DryPathAndBypassLineUpWithTheLatencyTheHostIsTold)
{
    for (const auto& fc : allfactors())
    {
        choiceengine s (choicefor (fc), fc.offline);
        const int latency = s.e.reportedlatency();
        EXPECT_EQ (latency, resamplerlatency (fc.factor, fc.kind)) << describe (fc);
        EXPECT_EQ (s.e.inspect().factor, fc.factor) << describe (fc);
        EXPECT_EQ (latency == 0, fc.factor == 1) << describe (fc);

        // All dry: what comes out is the input through the filters alone,
        // and it fits the input delayed by the latency better than by any
        // other whole number of samples.
        s.e.setwet (0.0f);
        s.e.snapwet (0.0f);
        for (int c = 0; c < channels; ++c)
        {
            const auto out = run (s.e, 40, false, c);
            const double fit = misfit (out, latency, c);
            EXPECT_LT (fit, 1.0e-7) << describe (fc) << ", channel " << c;
            for (const int off : { -1, 1 })
                EXPECT_LT (fit * 10.0, misfit (out, latency + off, c)) << describe (fc) << ", lag " << latency + off;
        }

        // Bypassed: the input delayed by exactly that, sample for sample.
        choiceengine b (choicefor (fc), fc.offline);
        const auto out = run (b.e, 20, true, 1);
        for (long n = 10 * block; n < (long) out.size(); ++n)
            ASSERT_EQ (out[(size_t) n], n >= latency ? input (1, n - latency) : 0.0f) << describe (fc) << ", sample " << n;
    }
}

TEST (Factors, AChoiceReachesTheAudioThreadWithoutAnAllocationThere)
{
    choiceengine s ({});
    run (s.e, 4, false, 0);
    ASSERT_EQ (s.e.inspect().factor, 2);

    struct step
    {
        qualitychoice choice;
        bool offline;
        int factor; // running after the next block
    };
    const step steps[] = {
        { { 8, filterkind::linearphase, 0 }, false, 8 },
        { { 8, filterkind::linearphase, 32 }, false, 8 },
        { { 8, filterkind::linearphase, 32 }, true, 32 }, // the host renders offline
        { { 8, filterkind::linearphase, 32 }, false, 8 },
        { { 1, filterkind::lowlatency, 16 }, false, 1 },
        { { 1, filterkind::lowlatency, 16 }, true, 16 },
        { { 2, filterkind::lowlatency, 0 }, true, 2 },
    };
    for (const auto& st : steps)
    {
        // What a menu or a state does: on this thread, which builds.
        s.e.setquality (st.choice);
        s.e.setoffline (st.offline);
        EXPECT_EQ (s.e.factorinuse(), st.factor);
        long allocations = 0;
        juce::AudioBuffer<float> b (channels, block);
        for (int i = 0; i < 3; ++i)
        {
            for (int c = 0; c < channels; ++c)
                for (int n = 0; n < block; ++n)
                    b.setSample (c, n, input (c, (long) i * block + n));
            allocations += testsupport::allocationsduring ([&]
                                                           { s.e.process (b, false); });
            for (int c = 0; c < channels; ++c)
                for (int n = 0; n < block; ++n)
                    ASSERT_TRUE (std::isfinite (b.getSample (c, n)));
        }
        const auto i = s.e.inspect();
        EXPECT_EQ (i.factor, st.factor) << st.factor << "x";
        if (st.factor > 1)
        {
            EXPECT_EQ (i.filter, st.choice.filter);
        }
        EXPECT_EQ (allocations, 0) << st.factor << "x";
        EXPECT_EQ (s.e.reportedlatency(), resamplerlatency (st.factor, st.choice.filter));
    }

    // The switch off is 1x whatever the choice, and on again its factor.
    s.e.setoversampling (false);
    run (s.e, 1, false, 0);
    EXPECT_EQ (s.e.inspect().factor, 1);
    EXPECT_EQ (s.e.reportedlatency(), 0);
    s.e.setoversampling (true);
    run (s.e, 1, false, 0);
    EXPECT_EQ (s.e.inspect().factor, 2);
}

// A change of module type cross-fades over 64 samples at 1x and at 2x, and
// at higher factors over as long as at 2x, not over 64 of their shorter
// samples (4 host samples at 16x would click).
TEST (Factors, TheModuleCrossfadeLastsAsLongAtEveryFactorAboveOne)
{
    for (int f : factors)
    {
        choiceengine s ({ playbackfactor (f) ? f : 2, filterkind::lowlatency, playbackfactor (f) ? 0 : f }, ! playbackfactor (f));
        s.e.settype (0, type_hardclip);
        juce::AudioBuffer<float> b (channels, 1);
        for (int i = 0; i < 200; ++i)
            s.e.process (b, false);
        ASSERT_GE (s.e.inspect().crossfade, 1.0f);
        s.e.settype (0, type_fold);
        int hostsamples = 0;
        do
        {
            b.clear();
            s.e.process (b, false);
            ++hostsamples;
        } while (s.e.inspect().crossfade < 1.0f && hostsamples < 1000);
        EXPECT_EQ (hostsamples, f == 1 ? 64 : 32) << f << "x";
    }
}

TEST (Factors, AChoiceNotOfferedChangesNothing)
{
    choiceengine s ({ 4, filterkind::linearphase, 0 });
    for (const auto& bad : { qualitychoice { 3, filterkind::lowlatency, 0 }, qualitychoice { 64, filterkind::lowlatency, 0 }, qualitychoice { 4, filterkind::lowlatency, 5 }, qualitychoice { 0, filterkind::lowlatency, 0 } })
    {
        s.e.setquality (bad);
        EXPECT_EQ (s.e.quality(), (qualitychoice { 4, filterkind::linearphase, 0 }));
    }
}
} // namespace
