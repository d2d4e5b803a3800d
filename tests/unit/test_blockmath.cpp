// The block-wise module kernels against the modules' own per-sample maths:
// every output within one float rounding step, non-finite values treated
// alike, on the baseline kernels and (where the CPU has it) on AVX2.

#include "dsp/blockmath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace zorvath;

std::vector<float> testinputs()
{
    std::vector<float> x;
    std::mt19937 random (99);
    std::uniform_real_distribution<float> wide (-3.0f, 3.0f), narrow (-1.0f, 1.0f);
    for (int i = 0; i < 4000; ++i)
        x.push_back (wide (random));
    for (int i = 0; i < 2000; ++i)
        x.push_back (narrow (random) * std::pow (10.0f, -(float) (i % 12))); // down to 1e-11
    for (float v : { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, -0.999999f, -1.000001f, 99.0f, -100.0f, 1e-30f, -1e-30f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        x.push_back (v);
    x.push_back (0.25f); // an odd length exercises the scalar remainder
    return x;
}

bool withinonestep (float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b);
    if (a == b)
        return true;
    return std::nextafter (a, b) == b;
}

template <typename Module>
void compare (const blockmath::kernels& k, const char* name)
{
    const auto inputs = testinputs();
    for (float v : { 0.001f, 0.05f, 0.2f, 0.35f, 0.5f, 0.8f, 0.97f, 0.999f })
    {
        Module m;
        m.set (v);
        if (! m.active)
            continue;
        if constexpr (std::is_same_v<Module, modules::zerocross>)
            if (m.mutes)
                continue;

        auto block = inputs;
        blockmath::run (k, m, block.data(), (int) block.size());
        int exact = 0;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const float expected = m.apply (inputs[i]);
            ASSERT_TRUE (withinonestep (block[i], expected))
                << name << " v=" << v << " x=" << inputs[i] << " block=" << block[i] << " scalar=" << expected;
            exact += block[i] == expected || (std::isnan (block[i]) && std::isnan (expected));
        }
        // Nearly every sample is bit-identical; the rest differ by one step.
        EXPECT_GT (exact, (int) inputs.size() * 9 / 10) << name << " v=" << v;
    }
}

void compareall (const blockmath::kernels& k)
{
    compare<modules::softclip> (k, "softclip");
    compare<modules::heavy> (k, "heavy");
    compare<modules::asym> (k, "asym");
    compare<modules::sinefold> (k, "sinefold");
    compare<modules::zerocross> (k, "zerocross");
    compare<modules::fold> (k, "fold");
}

TEST (BlockMath, BaselineKernelsStayWithinOneFloatStep)
{
    compareall (blockmath::baselinekernels());
}

TEST (BlockMath, Avx2KernelsStayWithinOneFloatStep)
{
    if (! (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")))
        GTEST_SKIP() << "this CPU has no AVX2";
    compareall (blockmath::avx2kernels());
}

TEST (BlockMath, Avx512KernelsStayWithinOneFloatStep)
{
    if (! __builtin_cpu_supports ("avx512f"))
        GTEST_SKIP() << "this CPU has no AVX-512";
    compareall (blockmath::avx512kernels());
}

// Ring mod and the output stage's mix give the scalar path's floats exactly,
// on every instruction set.
bool samebits (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (a)) == 0;
}

void exactall (const blockmath::kernels& k, const char* isa)
{
    const auto inputs = testinputs();
    const int n = (int) inputs.size();

    // Phases all round the circle, the quarter turns among them.
    std::vector<float> phases ((size_t) n);
    float phase = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        phase = (float) std::fmod ((double) phase + 0.0137 + 1e-7 * i, 1.0);
        phases[(size_t) i] = i % 97 == 0 ? 0.25f * (float) (i % 4) : phase;
    }
    auto left = inputs, right = inputs;
    std::reverse (right.begin(), right.end());
    float* channels[] = { left.data(), right.data() };
    std::vector<double> carriers ((size_t) n);
    std::vector<unsigned char> redo ((size_t) n);
    blockmath::ringmod (k, phases.data(), channels, 2, n, carriers.data(), redo.data());
    for (int i = 0; i < n; ++i)
    {
        const double carrier = modules::ringmod::carrier (phases[(size_t) i]);
        ASSERT_TRUE (samebits (left[(size_t) i], modules::ringmod::apply (inputs[(size_t) i], carrier))) << isa << " ring mod, sample " << i;
        ASSERT_TRUE (samebits (right[(size_t) i], modules::ringmod::apply (inputs[(size_t) (n - 1 - i)], carrier))) << isa << " ring mod, sample " << i;
    }

    const int whole = n & ~7;
    auto processed = inputs;
    std::vector<float> dry ((size_t) n);
    for (int i = 0; i < n; ++i)
        dry[(size_t) i] = (float) std::sin (0.37 * i);
    const auto drybefore = dry;
    const double wet = 0.8299999833106995, g2 = 2.0 * 0.6100000143051147;
    k.outputmix (processed.data(), dry.data(), wet, g2 * g2, whole);
    for (int i = 0; i < whole; ++i)
    {
        const float x = inputs[(size_t) i];
        const float clean = std::isfinite (x) ? std::clamp (x, -100.0f, 100.0f) : 0.0f;
        ASSERT_TRUE (samebits (processed[(size_t) i], clean)) << isa << " clean-up, sample " << i << ": " << x;
        const float want = (float) ((double) clean * wet * (g2 * g2) + (1.0 - wet) * (double) drybefore[(size_t) i]);
        ASSERT_TRUE (samebits (dry[(size_t) i], want)) << isa << " mix, sample " << i;
    }
}

// The ring mod kernel trusts its fast carrier only where the product's float
// cannot depend on it. Products placed exactly halfway between two floats
// (or a hair off), with carriers a few double steps either side of the
// true one, must come out as the true carrier gives them, or be left for
// the scalar path.
void nearhalfway (const blockmath::kernels& k, const char* isa)
{
    std::vector<float> x;
    std::vector<double> exact, nudged;
    for (float base : { 1.0f, 1.5f, 0.75f, -1.25f, 3.0e-5f, 96.0f })
        for (double offset : { 0.0, 1e-16, -1e-16, 1e-13 })
            for (double nudge : { 4e-16, -4e-16, 3e-15 })
            {
                // base * c lands halfway between base and the next float.
                const double c = (1.0 + std::ldexp (1.0, -24)) * (1.0 + offset);
                x.push_back (base);
                exact.push_back (c);
                nudged.push_back (c * (1.0 + nudge));
            }
    while (x.size() % 8 != 0)
    {
        x.push_back (0.5f);
        exact.push_back (0.5);
        nudged.push_back (0.5);
    }
    auto y = x;
    std::vector<unsigned char> redo (x.size());
    k.ringmod (nudged.data(), y.data(), redo.data(), (int) x.size());
    int left = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (redo[i])
        {
            ++left;
            EXPECT_TRUE (samebits (y[i], x[i])) << isa << ": a flagged sample is left as it was";
            continue;
        }
        EXPECT_TRUE (samebits (y[i], (float) ((double) x[i] * exact[i]))) << isa << " x=" << x[i] << " sample " << i;
    }
    EXPECT_GT (left, 0) << isa << ": the halfway products are flagged";
}

TEST (BlockMath, RingModAndOutputMixAreExactOnEveryInstructionSet)
{
    exactall (blockmath::baselinekernels(), "baseline");
    nearhalfway (blockmath::baselinekernels(), "baseline");
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
    {
        exactall (blockmath::avx2kernels(), "AVX2");
        nearhalfway (blockmath::avx2kernels(), "AVX2");
    }
    if (__builtin_cpu_supports ("avx512f"))
    {
        exactall (blockmath::avx512kernels(), "AVX-512");
        nearhalfway (blockmath::avx512kernels(), "AVX-512");
    }
}

TEST (BlockMath, FoldIsBitIdentical)
{
    // fmod is exact, so the folded samples match bit for bit.
    const auto inputs = testinputs();
    for (const auto* k : { &blockmath::baselinekernels(), &blockmath::bestkernels() })
    {
        modules::fold m;
        m.set (0.6f);
        auto block = inputs;
        blockmath::run (*k, m, block.data(), (int) block.size());
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const float expected = m.apply (inputs[i]);
            ASSERT_TRUE (block[i] == expected || (std::isnan (block[i]) && std::isnan (expected))) << inputs[i];
        }
    }
}
} // namespace
