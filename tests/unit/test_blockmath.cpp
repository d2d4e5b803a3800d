// The block-wise module kernels against the modules' own per-sample maths:
// every output within one float rounding step, non-finite values treated
// alike, on the baseline kernels and (where the CPU has it) on AVX2.

#include "dsp/blockmath.h"

#include <gtest/gtest.h>

#include <cmath>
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
