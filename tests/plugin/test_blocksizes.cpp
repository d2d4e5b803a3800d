// Every render stays the bits it was at every block size a host may use.
// A block boundary is where host automation lands and where the engine
// reads what moved, so a render in 16-sample blocks differs from one in
// 512-sample blocks in its last bits; each size must keep its own bits
// through any change to what the engine does per block. The figures below
// are the output's hash per case and size as the engine gave them before
// its per-block work was trimmed; the block math kernels give the scalar
// path's floats on every CPU, so the figures hold on any x86-64.
//
// Set ZORVATH_PRINT_RENDER_HASHES=1 to print the table as measured (after a
// change that is meant to change the sound, and said so).

#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace zorvath;

constexpr double rate = 48000.0;
constexpr int length = 19200; // 0.4 s
constexpr int sizes[] = { 1, 16, 37, 64, 512 };
constexpr int numsizes = (int) std::size (sizes);

// What is rendered: one type in the first slot, or the typical chain at a
// factor, with level matching on or off.
struct rendercase
{
    std::string name;
    std::vector<int> types;
    qualitychoice quality {};
    bool matching = false;
};

// FNV-1a over the output's float bits, channel after channel.
std::uint64_t hashof (const juce::AudioBuffer<float>& out)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int n = 0; n < out.getNumSamples(); ++n)
        {
            std::uint32_t bits;
            const float x = out.getSample (c, n);
            std::memcpy (&bits, &x, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

juce::AudioBuffer<float> input()
{
    juce::AudioBuffer<float> in (2, length);
    juce::Random random (11);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
            in.setSample (c, n, 0.7f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * n / rate) + 0.2f * (random.nextFloat() - 0.5f));
    return in;
}

// The host's moves, each at the first block that starts at or after its
// sample: a jump of every value, automation every 512 samples, the second
// value, gain and wet, the bypass on and off again, and the A/B switch.
void hostmoves (TesselAudioProcessor& p, int from, int to, int count)
{
    const auto at = [&] (int sample)
    { return from <= sample && sample < to; };
    if (at (4800))
        for (int s = 0; s < count; ++s)
            p.setparameter (slotvalueid (s), 0.8f);
    for (int t = 7168; t < 11264; t += 512)
        if (at (t))
            for (int s = 0; s < count; ++s)
                p.setparameter (slotvalueid (s), 0.5f + 0.3f * (float) std::sin (0.001 * t + s));
    if (at (9000))
        for (int s = 0; s < count; ++s)
            p.model.setsecondvalue (s, 0.2f);
    if (at (11500))
        p.setparameter ("b0gain", 0.7f);
    if (at (12000))
        p.setparameter ("wet", 0.6f);
    if (at (17000))
        p.setparameter ("ab", 1.0f);
}

std::uint64_t render (const rendercase& c, int block)
{
    TesselAudioProcessor p;
    p.setparameter ("oversampling", c.quality.factor > 1 ? 1.0f : 0.0f);
    p.model.setquality (c.quality);
    p.model.setmatching (c.matching);
    p.prepareToPlay (rate, block);
    const int count = (int) c.types.size();
    p.setparameter ("modulecount", param::normalisedcount (count));
    for (int s = 0; s < count; ++s)
    {
        p.setparameter (slottypeid (s), param::normalisedtype (c.types[(size_t) s]));
        p.setparameter (slotvalueid (s), 0.3f + 0.1f * (float) s);
    }

    auto out = input();
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        const int n = juce::jmin (block, length - start);
        hostmoves (p, start, start + n, count);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
        if (start >= 14400 && start < 16800)
            p.processBlockBypassed (view, midi);
        else
            p.processBlock (view, midi);
    }
    return hashof (out);
}

const std::vector<rendercase>& cases()
{
    static const std::vector<rendercase> all = []
    {
        std::vector<rendercase> out;
        for (int type = 1; type <= maxtype; ++type)
            out.push_back ({ typeinfo (type).name, { type } });
        const std::vector<int> typical { 1, 6, 15, 13 };
        out.push_back ({ "typical 1x", typical, { 1, filterkind::lowlatency, 0 } });
        out.push_back ({ "typical 4x low latency", typical, { 4, filterkind::lowlatency, 0 } });
        out.push_back ({ "typical 8x linear phase, matched", typical, { 8, filterkind::linearphase, 0 }, true });
        out.push_back ({ "eight slots", { 17, 15, 7, 8, 10, 21, 6, 1 } });
        return out;
    }();
    return all;
}

std::uint64_t expected (size_t row, int size);

TEST (EveryBlockSize, RendersKeepTheirBits)
{
    const bool print = std::getenv ("ZORVATH_PRINT_RENDER_HASHES") != nullptr;
    for (size_t row = 0; row < cases().size(); ++row)
    {
        const auto& c = cases()[row];
        std::string line = "    { ";
        for (int i = 0; i < numsizes; ++i)
        {
            const auto h = render (c, sizes[i]);
            line += juce::String::formatted ("0x%016llxull%s", (unsigned long long) h, i + 1 < numsizes ? ", " : "").toStdString();
            if (! print)
            {
                EXPECT_EQ (h, expected (row, i)) << c.name << " in " << sizes[i] << "-sample blocks";
            }
        }
        if (print)
            std::printf ("%s }, // %s\n", line.c_str(), c.name.c_str());
    }
}

// The hashes, one row per case in the order cases() gives, one column per
// block size in `sizes`.
constexpr std::uint64_t table[][numsizes] = {
    { 0x61e76a4a416bd211ull, 0x5091f15b1fb85aeaull, 0x2a776c70f222c6deull, 0xb75018df5e696613ull, 0x21176997ce6c974dull }, // Soft clip
    { 0xb9d65fdbe8049f86ull, 0xd6c3c3efc0ea0e52ull, 0x3f850e26983a98bfull, 0x91dfbcf0895c8120ull, 0xf3094182503ad715ull }, // Hard clip
    { 0xd01385ad789b562aull, 0x4dba6b7905a68ffaull, 0xc1e51b12c3b4465cull, 0x89da44817f729817ull, 0x55113030b2bb55c0ull }, // Heavy
    { 0xe2c546b2c6801794ull, 0x0d10aea81af0531full, 0x083d72960b113ab4ull, 0x184468d2fcc64468ull, 0xafceb6ee0d331da6ull }, // Asym
    { 0xebd8d7808565409bull, 0xa63c33eb1f9e9676ull, 0xfbf0b64b40b27838ull, 0x5e18c27c10c937bcull, 0xedc421c5760be259ull }, // Rectify
    { 0xc9a787fe2f9487c5ull, 0xb969e493038592b7ull, 0x117ac767fb0d0b61ull, 0x5478fb48c39b7499ull, 0x7e871bf3ae0f0794ull }, // Fold
    { 0xeb6bb1f823eecf50ull, 0xb4e445b36e76b5c6ull, 0xddb06e47b544c325ull, 0xbd55cf3a15be677cull, 0xb64dc2491e650490ull }, // Sine fold
    { 0xe3cdf910310e53c5ull, 0x4be41da282f003fbull, 0xf343dcf2f0055bbaull, 0xfb3cdfbfe1365ff4ull, 0x97b792f7cc0f2f7eull }, // Zero cross
    { 0xcf02b14a7aa4d290ull, 0x1b1d97d88eed66b8ull, 0xfcfcf66af4960cbaull, 0x4b6063c3f8b60f5cull, 0x4c9f9e2627831e61ull }, // Bit crush
    { 0xfbb8cb8c13e13047ull, 0xb77e404c0f25a151ull, 0x841ccb33233d3abdull, 0x02c32e43ce3b2418ull, 0xaf6666e624a755e5ull }, // Sample divide
    { 0x37d60d645ab78defull, 0x81ac64b1039f7eceull, 0x91f17e4c34c16e2bull, 0x161be5c464cf08b3ull, 0x26897accbbcfddf7ull }, // DC
    { 0x4280a320b0a2f3fbull, 0xf4311e1a3f4056f6ull, 0x6f6d89378d09ddf9ull, 0x952d4bb0e694a87cull, 0x69888f1d6277dbd6ull }, // Width
    { 0x4967c7c2d6624aa4ull, 0x1b12a6be151f57fdull, 0xb2e5864e3e1adabdull, 0x59dfd33315809c83ull, 0x08db75b3012102a9ull }, // Gain
    { 0x5b2d56047e67f1adull, 0x83fd87c4693cc319ull, 0x65b1d4155dc683e3ull, 0xc7ca380e2908fc46ull, 0x40ea99291adb9a47ull }, // Pan
    { 0x49a851f2dfc027c7ull, 0xdcc797ed6dbac20aull, 0x2e2b2bf3b8a1a776ull, 0xe973e4f2f9a89a2eull, 0x401846904870b724ull }, // Lowpass
    { 0x18d58c107439c332ull, 0x6ec468340f496aeaull, 0x54580107258236e7ull, 0x0f8b87d53a3fc04cull, 0x180eda63caae8bcdull }, // Highpass
    { 0x4ef5d8633eb08c07ull, 0x0b9af34a112526b6ull, 0xaa9810fcd8d610ceull, 0x1c84b49deaec034cull, 0x1da6a965f89a1915ull }, // Peak
    { 0x36e956cbf7d7d71bull, 0xd1f552b8e78b4cbaull, 0x36ddc835d923eb81ull, 0x0a3ce41f7930672bull, 0xae9708b0385ed663ull }, // Dry/wet
    { 0xe4c2a7f40322046aull, 0x091ef25172eb98e9ull, 0x5603e8012823274dull, 0x856fa7d0dc4f0dc3ull, 0x58bd622ecd28fe4full }, // Stereo rectify
    { 0x04564e7739e61f0dull, 0x53c9e6a5790fd5b1ull, 0xd72ff9d6774aeb0full, 0xac8908af3b0adc69ull, 0x3a6e10b110470f0cull }, // Stereo DC
    { 0x8ed7fede88eebd34ull, 0xceac69db532ba02full, 0x5d1dff9c004ac79dull, 0x163241f07a5b72c7ull, 0xe750685c1be792a1ull }, // Ring mod
    { 0xa01fa29b62a4781bull, 0x62dcc95e3ffba6cbull, 0xb4e0117c9b30a0b9ull, 0x785f1dccc60fc707ull, 0x318d6aaccc82f186ull }, // typical 1x
    { 0x6fcdec2ba6f9f7f7ull, 0xc4c7ee99a72b19a5ull, 0xafc0781e36633161ull, 0x81a7dbd6e7fc4b7eull, 0x0be4d1c8b1a3682dull }, // typical 4x low latency
    { 0x85afb1519e371df2ull, 0x4816559dbf05f1f6ull, 0x95b053bfa389fdadull, 0x8c942ac42760ee0dull, 0x2e31815c0e092ee7ull }, // typical 8x linear phase, matched
    { 0xa2bc060d2cce1993ull, 0x13026ac9fb9cf64dull, 0xd3d63ff8f2744535ull, 0xf65bd04ae4478dbdull, 0xd078505d35efa570ull }, // eight slots
};

std::uint64_t expected (size_t row, int size)
{
    return row < std::size (table) ? table[row][size] : 0;
}
} // namespace
