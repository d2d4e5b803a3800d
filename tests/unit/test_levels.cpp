// The meters, the clip light and level matching on the engine alone.
//
// Level matching is measured as the README's table has it: a -6 dBFS
// 1 kHz sine and -18 dBFS pink noise through Hard clip, Fold and Gain at
// values 0.1 ... 1, the output's integrated loudness (BS.1770, libebur128)
// over 10 s once the compensation has settled, against the input's.

#include "dsp/engine.h"
#include "state/moduletypes.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
using namespace zorvath;

constexpr int rate = 48000, block = 256;

struct signal
{
    bool noise;
    std::mt19937 random { 5u };
    std::normal_distribution<float> white { 0.0f, 1.0f };
    double phase = 0.0;
    float b0 = 0, b1 = 0, b2 = 0; // Paul Kellet's economy pinking filter

    float next()
    {
        if (! noise)
        {
            phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
            return 0.5011872f * (float) std::sin (phase);
        }
        const float w = white (random);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        // About -18 dBFS RMS with this scale.
        return 0.0297f * (b0 + b1 + b2 + w * 0.1848f);
    }
};

struct loudness
{
    explicit loudness (int channels) :
        state (ebur128_init ((unsigned) channels, rate, EBUR128_MODE_I)) {}
    ~loudness() { ebur128_destroy (&state); }
    void add (const juce::AudioBuffer<float>& b)
    {
        std::vector<float> frames ((size_t) (b.getNumSamples() * b.getNumChannels()));
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < b.getNumChannels(); ++c)
                frames[(size_t) (i * b.getNumChannels() + c)] = b.getSample (c, i);
        ebur128_add_frames_float (state, frames.data(), (size_t) b.getNumSamples());
    }
    double integrated() const
    {
        double l = 0.0;
        ebur128_loudness_global (state, &l);
        return l;
    }
    ebur128_state* state;
};

// `seconds` of the signal through the engine in stereo blocks, calling
// each (block index) after every block.
template <typename F>
void play (engine& e, signal& s, double seconds, F&& each)
{
    juce::AudioBuffer<float> b (2, block);
    for (int i = 0; i < (int) (seconds * rate / block); ++i)
    {
        for (int n = 0; n < block; ++n)
        {
            const float x = s.next();
            b.setSample (0, n, x);
            b.setSample (1, n, x);
        }
        e.process (b, false);
        each (i);
    }
}

// An engine in stereo with one slot of `type` at `value`, level matching
// as asked, and oversampling unless asked off.
struct oneslot
{
    presetstore records;
    engine e { records };

    oneslot (int type, float value, bool matching, bool oversampling = true)
    {
        e.livepreset().modulecount = 1;
        e.setmatching (matching);
        if (! oversampling)
            e.setoversampling (false);
        e.prepare (rate, block, 2);
        e.settype (0, type);
        e.snapvalue (0, value);
    }
};

struct matchresult
{
    double in, out, compensation;
};

// `settle` seconds, then `measure` seconds measured in and out.
matchresult runmatched (int type, float value, bool noise, bool matching, double settle = 20.0, double measure = 10.0)
{
    oneslot one (type, value, matching);
    auto& e = one.e;
    e.livepreset().val[0] = value;
    signal s { noise };
    loudness in (2), out (2);
    juce::AudioBuffer<float> b (2, block);
    const int settleblocks = (int) (settle * rate / block), measureblocks = (int) (measure * rate / block);
    for (int i = 0; i < settleblocks + measureblocks; ++i)
    {
        for (int n = 0; n < block; ++n)
        {
            const float x = s.next();
            b.setSample (0, n, x);
            b.setSample (1, n, x);
        }
        if (i >= settleblocks)
            in.add (b);
        e.process (b, false);
        if (i >= settleblocks)
            out.add (b);
    }
    return { in.integrated(), out.integrated(), e.compensation() };
}

TEST (LevelMatching, OutputAsLoudAsTheInputOnceSettled)
{
    std::printf ("| signal | module | value | input LUFS | off: output | on: output | compensation |\n|---|---|---|---|---|---|---|\n");
    for (const bool noise : { false, true })
        for (const int type : { type_hardclip, type_fold, type_gain })
            for (int v = 1; v <= 10; ++v)
            {
                const float value = (float) v / 10.0f;
                const auto off = runmatched (type, value, noise, false, 1.0, 10.0);
                const auto on = runmatched (type, value, noise, true);
                std::printf ("| %s | %s | %.1f | %.2f | %+.2f dB | %+.2f dB | %+.2f dB |\n", noise ? "pink noise -18 dBFS" : "sine 1 kHz -6 dBFS", moduletypes[(size_t) type].name, value, on.in, off.out - off.in, on.out - on.in, on.compensation);
                EXPECT_NEAR (on.out, on.in, 0.5) << moduletypes[(size_t) type].name << " " << value << (noise ? ", noise" : ", sine");
            }
}

// How long a 20 dB step takes to follow: Gain from unity to 20 dB quieter,
// the compensation climbs at no more than its slew, reaches +19.5 dB in
// about the time the slew and the 3 s window take, and does not overshoot
// by more than 1 dB.
TEST (LevelMatching, FollowsATwentyDecibelStepSlowlyWithoutOvershoot)
{
    oneslot one (type_gain, 0.35f, true); // unity
    auto& e = one.e;
    signal s { true };
    const auto run = [&] (double seconds, auto&& each)
    { play (e, s, seconds, each); };
    run (10.0, [] (int) {});
    EXPECT_NEAR (e.compensation(), 0.0f, 0.5f);

    // Gain's factor is (v / 0.35)^2: a tenth in power at 0.35 / sqrt (10).
    e.snapvalue (0, 0.35f / std::sqrt (10.0f));
    double reached = -1.0;
    float highest = 0.0f, last = e.compensation(), steepest = 0.0f;
    run (30.0, [&] (int i)
         {
             const float now = e.compensation();
             steepest = std::max (steepest, std::abs (now - last));
             last = now;
             highest = std::max (highest, now);
             if (reached < 0.0 && now >= 19.5f)
                 reached = (double) (i + 1) * block / rate; });
    std::printf ("a 20 dB step: +19.5 dB after %.1f s, highest %+.2f dB, at most %.3f dB a block\n", reached, highest, steepest);
    EXPECT_GT (reached, 20.0 / levelmatch::slewdbpersecond - 0.5);
    EXPECT_LT (reached, 20.0 / levelmatch::slewdbpersecond + 5.0);
    EXPECT_LT (highest, 21.0f);
    EXPECT_LE (steepest, levelmatch::slewdbpersecond * block / rate + 1.0e-4f);
    EXPECT_NEAR (last, 20.0f, 0.5f);
}

// Off, nothing of it runs: the compensation stays at 0 dB whatever the
// chain does to the level.
TEST (LevelMatching, OffLeavesTheLevelAlone)
{
    const auto off = runmatched (type_gain, 1.0f, true, false, 5.0, 5.0);
    EXPECT_EQ (off.compensation, 0.0);
    EXPECT_NEAR (off.out - off.in, 20.0 * std::log10 (std::pow (1.0 / 0.35, 2.0)), 0.1);
}

// Each working preset keeps its own compensation: switching compares at
// equal loudness at once.
TEST (LevelMatching, APresetAndBPresetEachKeepTheirOwn)
{
    presetstore records;
    engine e { records };
    for (auto& p : records.presets)
        p.modulecount = 1;
    e.setmatching (true);
    e.prepare (rate, block, 2);
    e.settype (0, type_gain);
    e.snapvalue (0, 1.0f); // +18 dB on A
    records.presets[1].id[0] = type_gain;
    records.presets[1].val[0] = 0.35f; // unity on B
    signal s { true };
    const auto run = [&] (double seconds)
    { play (e, s, seconds, [] (int) {}); };
    run (15.0);
    const float a = e.compensation();
    EXPECT_NEAR (a, -18.2f, 0.6f);
    e.select (1);
    e.join (0, type_gain);
    e.snapvalue (0, 0.35f);
    EXPECT_NEAR (e.compensation(), 0.0f, 0.01f) << "B starts where B was";
    run (10.0);
    EXPECT_NEAR (e.compensation(), 0.0f, 0.5f);
    e.select (0);
    EXPECT_NEAR (e.compensation(), a, 0.01f) << "A comes back at A's";
}

// The loudness meters' 3 s windows (about 6 MB at 48 kHz stereo) exist
// only once matching is on: an instance that never matches holds none,
// and matching turned on after preparation, as the menu does, makes them
// off the audio thread, hands them over at the next block and follows as
// it would have from the start.
TEST (LevelMatching, MetersAreMadeOnlyOnceMatchingIsOnAndWorkFromThere)
{
    levelmatch m;
    m.prepare (rate, 2, block);
    EXPECT_FALSE (m.hasloudnessmeters());

    signal s { true };
    std::vector<float> left (block), right (block), halfleft (block), halfright (block);
    const float* in[] = { left.data(), right.data() };
    const float* out[] = { halfleft.data(), halfright.data() };
    const auto play = [&] (double seconds)
    {
        for (int b = 0; b < (int) (seconds * rate / block); ++b)
        {
            for (int n = 0; n < block; ++n)
                left[(size_t) n] = right[(size_t) n] = s.next();
            m.input (in, 2, block);
            // The chain halves the level; the compensation comes after it.
            const double gain = m.gain (0);
            if (! m.on())
            {
                ASSERT_EQ (gain, 1.0);
            }
            for (int n = 0; n < block; ++n)
                halfleft[(size_t) n] = halfright[(size_t) n] = (float) (0.5 * gain * left[(size_t) n]);
            m.output (out, 2, block, 0, false);
        }
    };
    play (1.0);
    EXPECT_FALSE (m.hasloudnessmeters()) << "made while off";

    m.seton (true);
    EXPECT_FALSE (m.hasloudnessmeters()) << "taken before a block";
    play (8.0);
    EXPECT_TRUE (m.hasloudnessmeters());
    EXPECT_NEAR (m.compensation (0), 20.0 * std::log10 (2.0), 0.5) << "the output is half the input";

    // Prepared again while on: made there, at once.
    m.prepare (44100, 1, 64);
    EXPECT_TRUE (m.hasloudnessmeters());
    m.seton (false);
    m.prepare (rate, 2, block);
    EXPECT_FALSE (m.hasloudnessmeters());
}

// The meters: every block's peak and energy while a window wants them,
// nothing while none does; the clip light's level held until reset, with
// or without a window.
TEST (Meters, BlocksWhileWantedAndTheHighestLevelUntilReset)
{
    oneslot one (type_gain, 0.35f, false, false);
    auto& e = one.e;
    auto& m = e.levelmeters();
    juce::AudioBuffer<float> b (2, block);
    const auto play = [&] (float level)
    {
        for (int n = 0; n < block; ++n)
        {
            b.setSample (0, n, n == 7 ? level : 0.25f * level);
            b.setSample (1, n, -0.5f * level);
        }
        e.process (b, false);
    };
    // Past the fade-in after the build.
    for (int i = 0; i < 4; ++i)
        play (0.0f);
    play (0.5f);
    int count = 0;
    m.drain ([&] (const meterblock&)
             { ++count; });
    EXPECT_EQ (count, 0) << "no window, no blocks";
    EXPECT_FLOAT_EQ (m.highest(), 0.5f);

    m.want (true);
    for (int i = 0; i < 3; ++i)
        play (0.8f);
    std::vector<meterblock> seen;
    m.drain ([&] (const meterblock& x)
             { seen.push_back (x); });
    ASSERT_EQ (seen.size(), 3u);
    for (const auto& x : seen)
    {
        EXPECT_EQ (x.frames, block);
        EXPECT_EQ (x.channels, 2);
        EXPECT_FLOAT_EQ (x.inpeak[0], 0.8f);
        EXPECT_FLOAT_EQ (x.inpeak[1], 0.4f);
        EXPECT_NEAR (x.insquares[1], block * 0.16f, 1e-3f);
        EXPECT_NEAR (x.outpeak[0], 0.8f, 1e-6f);
    }
    EXPECT_NEAR (m.highest(), 0.8f, 1e-6f);

    m.want (false);
    play (1.5f); // a clip with the window closed
    EXPECT_NEAR (m.highest(), 1.5f, 1e-6f);
    play (0.1f);
    EXPECT_NEAR (m.highest(), 1.5f, 1e-6f) << "held";
    m.reset();
    play (0.1f);
    EXPECT_NEAR (m.highest(), 0.1f, 1e-6f);
}
} // namespace
