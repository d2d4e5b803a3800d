// The block-wise module kernels against the modules' own per-sample maths:
// every output is the scalar path's float bit for bit, at rest and in ramps,
// with results placed on the points where rounding is decided, on the
// baseline kernels and (where the CPU has them) on AVX2 and AVX-512.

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

bool samebits (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (a)) == 0;
}

template <typename Module>
constexpr const char* nameof()
{
    if constexpr (std::is_same_v<Module, modules::softclip>)
        return "soft clip";
    else if constexpr (std::is_same_v<Module, modules::heavy>)
        return "heavy";
    else if constexpr (std::is_same_v<Module, modules::asym>)
        return "asym";
    else if constexpr (std::is_same_v<Module, modules::sinefold>)
        return "sine fold";
    else if constexpr (std::is_same_v<Module, modules::zerocross>)
        return "zero cross";
    else
        return "fold";
}

// At rest: every sample of a block is apply()'s float, bit for bit, at
// values across the knob (the tops of Soft clip's and Zero cross's ranges
// make the steepest curves; a knob a hair above 0 rounds the exponents to
// their ends: Zero cross's to 0, where pow(0, 0) is 1, Asym's to 1, where
// pow(-0, 1) is -0).
template <typename Module>
void atrest (const blockmath::kernels& k, const char* isa)
{
    const auto inputs = testinputs();
    for (float v : { 1e-20f, 0.001f, 0.05f, 0.2f, 0.35f, 0.5f, 0.8f, 0.97f, 0.999f })
    {
        Module m;
        m.set (v);
        if constexpr (std::is_same_v<Module, modules::zerocross>)
            if (m.mutes)
                continue;

        auto block = inputs;
        blockmath::run (k, m, block.data(), (int) block.size());
        for (size_t i = 0; i < inputs.size(); ++i)
            ASSERT_TRUE (samebits (block[i], m.apply (inputs[i])))
                << isa << ", " << nameof<Module>() << " v=" << v << " x=" << inputs[i] << ": " << block[i] << " vs " << m.apply (inputs[i]);
    }
}

// A ramp: sample i of each channel is what set (values[i]) and apply()
// give, or the sample untouched where the module is inactive (values at
// or below 0), and Zero cross's silence at 1.
template <typename Module>
void ramp (const blockmath::kernels& k, const char* isa)
{
    const auto inputs = testinputs();
    const int n = std::min ((int) inputs.size(), blockmath::maxramp - 3);
    for (const auto& [from, to] : { std::pair { 0.0f, 0.6f }, std::pair { 0.97f, 1.0f }, std::pair { 0.3f, 0.31f }, std::pair { -0.2f, 0.05f } })
        for (int offset : { 0, 1000, 3000 })
        {
            std::vector<float> values ((size_t) n);
            for (int i = 0; i < n; ++i)
                values[(size_t) i] = i == n - 1 ? to : from + (to - from) * (float) i / (float) n;
            std::vector<float> left (inputs.begin() + offset, inputs.begin() + offset + n + 5), right = left;
            std::reverse (right.begin(), right.end());
            const auto leftin = left, rightin = right;
            float* channels[] = { left.data(), right.data() };
            blockmath::runramp<Module> (k, values.data(), channels, 2, 5, n);
            for (int c = 0; c < 2; ++c)
            {
                const auto& in = c == 0 ? leftin : rightin;
                const auto& out = c == 0 ? left : right;
                for (int i = 0; i < 5; ++i)
                    ASSERT_TRUE (samebits (out[(size_t) i], in[(size_t) i])) << "before the offset";
                for (int i = 0; i < n; ++i)
                {
                    Module m;
                    m.set (values[(size_t) i]);
                    const float x = in[(size_t) (i + 5)];
                    ASSERT_TRUE (samebits (out[(size_t) (i + 5)], m.apply (x)))
                        << isa << ", " << nameof<Module>() << " ramp, v=" << values[(size_t) i] << " x=" << x << ": " << out[(size_t) (i + 5)] << " vs " << m.apply (x);
                }
            }
        }
}

// Adversarial: results placed right at a point halfway between two floats,
// where the vector library's last double bit decides the float. The makeup
// gain (Zero cross: the exponent) of each sample is chosen so the scalar
// path's double lands within a few double steps of such a point; a kernel
// without its margin rounds a good share of these the other way. Every
// sample must come out as apply() gives it, the kernel must flag some, and
// it must leave the ones it flags as they were.
template <typename Module>
void nearhalfway (const blockmath::kernels& k, const char* isa)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> wide (-1.2f, 1.2f);
    constexpr int n = 2048;
    std::vector<float> x (n);
    std::vector<Module> settings (n);
    // The module at its ordinary setting, then one coefficient moved so that
    // the output lands on `target` (a halfway point).
    const auto halfwaynear = [] (double d)
    {
        const float f = (float) d;
        const float next = std::nextafter (f, d > (double) f ? INFINITY : -INFINITY);
        return ((double) f + (double) next) / 2.0;
    };
    for (int i = 0; i < n; ++i)
    {
        float xi = wide (random);
        Module m;
        m.set (0.45f);
        if constexpr (std::is_same_v<Module, modules::zerocross>)
        {
            // Past the dead zone; D = t * r^e with r fixed by t: pick e.
            const double t = (double) (float) ((xi - std::clamp ((double) xi, -m.deadzone, m.deadzone)) / (1.0 - m.deadzone));
            if (std::fabs (t) < 0.01 || std::fabs (t) >= 1.0)
                xi = 0.5f;
            const double td = (double) (float) ((xi - std::clamp ((double) xi, -m.deadzone, m.deadzone)) / (1.0 - m.deadzone));
            const double r = 1.0 - std::pow (1.0 - std::fabs (td), 12.5);
            const double target = halfwaynear (td * std::pow (r, m.exponent));
            m.exponent = std::log (target / td) / std::log (r);
        }
        else
        {
            Module unit = m;
            unit.makeup = 1.0;
            // The double apply() forms before its last product by the makeup.
            double before;
            if constexpr (std::is_same_v<Module, modules::softclip>)
                before = modules::sgn (xi) * (1.0 - std::pow (1.0 - std::min (std::fabs ((double) xi), 1.0), m.exponent));
            else if constexpr (std::is_same_v<Module, modules::heavy>)
                before = modules::sgn (xi) * std::pow (std::fabs ((double) xi), m.power);
            else if constexpr (std::is_same_v<Module, modules::asym>)
                before = xi >= 0.0f ? std::pow ((double) xi, m.power) : (xi > -1.0f ? 1.0 : -1.0) * std::pow (std::fabs ((double) xi + 1.0), m.power) - 1.0;
            else
                before = std::sin (m.inputgain * (double) xi * Module::halfturn) * m.sineweight + (double) xi * m.linearweight;
            if (before == 0.0)
                before = 1.0, xi = 0.0f;
            m.makeup = halfwaynear (before * m.makeup) / before;
        }
        x[(size_t) i] = xi;
        settings[(size_t) i] = m;
    }

    // The kernel's coefficient columns, in its order.
    std::vector<std::vector<double>> columns;
    const auto column = [&] (auto field)
    {
        std::vector<double> c (n);
        for (int i = 0; i < n; ++i)
            c[(size_t) i] = field (settings[(size_t) i]);
        columns.push_back (c);
    };
    blockmath::kernels::rampkernel kernel;
    if constexpr (std::is_same_v<Module, modules::softclip>)
    {
        column ([] (const Module& m)
                { return m.exponent; });
        column ([] (const Module& m)
                { return m.makeup; });
        kernel = k.softclipramp;
    }
    else if constexpr (std::is_same_v<Module, modules::heavy> || std::is_same_v<Module, modules::asym>)
    {
        column ([] (const Module& m)
                { return m.power; });
        column ([] (const Module& m)
                { return m.makeup; });
        kernel = std::is_same_v<Module, modules::heavy> ? k.heavyramp : k.asymramp;
    }
    else if constexpr (std::is_same_v<Module, modules::sinefold>)
    {
        column ([] (const Module& m)
                { return m.inputgain; });
        column ([] (const Module& m)
                { return m.sineweight; });
        column ([] (const Module& m)
                { return m.linearweight; });
        column ([] (const Module& m)
                { return m.makeup; });
        kernel = k.sinefoldramp;
    }
    else
    {
        column ([] (const Module& m)
                { return m.deadzone; });
        column ([] (const Module& m)
                { return m.exponent; });
        kernel = k.zerocrossramp;
    }
    std::vector<const double*> pointers;
    for (const auto& c : columns)
        pointers.push_back (c.data());

    auto y = x;
    std::vector<unsigned char> redo (n);
    const int flagged = kernel (pointers.data(), y.data(), redo.data(), n);
    int counted = 0;
    for (int i = 0; i < n; ++i)
    {
        if (redo[(size_t) i])
        {
            ++counted;
            ASSERT_TRUE (samebits (y[(size_t) i], x[(size_t) i])) << isa << ", " << nameof<Module>() << ": a flagged sample is left as it was";
            continue;
        }
        const float want = settings[(size_t) i].apply (x[(size_t) i]);
        ASSERT_TRUE (samebits (y[(size_t) i], want)) << isa << ", " << nameof<Module>() << " x=" << x[(size_t) i] << ": " << y[(size_t) i] << " vs " << want;
    }
    EXPECT_EQ (flagged, counted) << isa << ", " << nameof<Module>() << ": the count returned is the count flagged";
    EXPECT_GT (flagged, n / 20) << isa << ", " << nameof<Module>() << ": the halfway results are flagged";
}

template <typename Module>
void everyway (const blockmath::kernels& k, const char* isa)
{
    atrest<Module> (k, isa);
    ramp<Module> (k, isa);
    if constexpr (! std::is_same_v<Module, modules::fold>)
        nearhalfway<Module> (k, isa);
}

void shapers (const blockmath::kernels& k, const char* isa)
{
    everyway<modules::softclip> (k, isa);
    everyway<modules::heavy> (k, isa);
    everyway<modules::asym> (k, isa);
    everyway<modules::sinefold> (k, isa);
    everyway<modules::zerocross> (k, isa);
    everyway<modules::fold> (k, isa);
}

TEST (BlockMath, BaselineShapersGiveApplysFloats)
{
    shapers (blockmath::baselinekernels(), "baseline");
}

TEST (BlockMath, Avx2ShapersGiveApplysFloats)
{
    if (! (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")))
        GTEST_SKIP() << "this CPU has no AVX2";
    shapers (blockmath::avx2kernels(), "AVX2");
}

TEST (BlockMath, Avx512ShapersGiveApplysFloats)
{
    if (! __builtin_cpu_supports ("avx512f"))
        GTEST_SKIP() << "this CPU has no AVX-512";
    shapers (blockmath::avx512kernels(), "AVX-512");
}

// Ring mod and the output stage's mix give the scalar path's floats exactly,
// on every instruction set.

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
void ringmodnearhalfway (const blockmath::kernels& k, const char* isa)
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
    ringmodnearhalfway (blockmath::baselinekernels(), "baseline");
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
    {
        exactall (blockmath::avx2kernels(), "AVX2");
        ringmodnearhalfway (blockmath::avx2kernels(), "AVX2");
    }
    if (__builtin_cpu_supports ("avx512f"))
    {
        exactall (blockmath::avx512kernels(), "AVX-512");
        ringmodnearhalfway (blockmath::avx512kernels(), "AVX-512");
    }
}

} // namespace
