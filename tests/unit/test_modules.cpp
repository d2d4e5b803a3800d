// Tests for the host-free module math in dsp/modules.h.
//
// Hard-coded expectations were worked out by hand (or with a calculator) from the
// module formulas; the sweep tests compare against formulas written out here again
// in the plainest form, without any of the precomputation the modules do.

#include "dsp/modules.h"
#include "tests/unit/slotexpectations.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace m = zorvath::modules;

namespace
{

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

const char* const typenames[] = {
    "Off",
    "Soft clip",
    "Hard clip",
    "Heavy",
    "Asym",
    "Rectify",
    "Fold",
    "Sine fold",
    "Zero cross",
    "Bit crush",
    "Sample divide",
    "DC",
    "Width",
    "Gain",
    "Pan",
    "Lowpass",
    "Highpass",
    "Peak",
    "Dry/wet",
    "Stereo rectify",
    "Stereo DC",
    "Ring mod"
};

std::uint32_t bitsof (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

template <class Module>
float applyonce (float v, float x)
{
    Module mod;
    mod.set (v);
    return mod.apply (x);
}

template <class Module>
bool activeat (float v)
{
    Module mod;
    mod.set (v);
    return mod.active;
}

// One sample through a freshly set per-channel module of the given type.
float runperchannel (int type, float v, float x, float dry = 0.0f)
{
    switch (type)
    {
        case zorvath::type_softclip: return applyonce<m::softclip> (v, x);
        case zorvath::type_hardclip: return applyonce<m::hardclip> (v, x);
        case zorvath::type_heavy: return applyonce<m::heavy> (v, x);
        case zorvath::type_asym: return applyonce<m::asym> (v, x);
        case zorvath::type_rectify: return applyonce<m::rectify> (v, x);
        case zorvath::type_fold: return applyonce<m::fold> (v, x);
        case zorvath::type_sinefold: return applyonce<m::sinefold> (v, x);
        case zorvath::type_zerocross: return applyonce<m::zerocross> (v, x);
        case zorvath::type_bitcrush: return applyonce<m::bitcrush> (v, x);
        case zorvath::type_dc: return applyonce<m::dc> (v, x);
        case zorvath::type_gain: return applyonce<m::gain> (v, x);
        case zorvath::type_drywet:
        {
            m::drywet mod;
            mod.set (v);
            return mod.apply (x, dry);
        }
    }
    ADD_FAILURE() << "not a per-channel type: " << type;
    return nan;
}

bool perchannelactive (int type, float v)
{
    switch (type)
    {
        case zorvath::type_softclip: return activeat<m::softclip> (v);
        case zorvath::type_hardclip: return activeat<m::hardclip> (v);
        case zorvath::type_heavy: return activeat<m::heavy> (v);
        case zorvath::type_asym: return activeat<m::asym> (v);
        case zorvath::type_rectify: return activeat<m::rectify> (v);
        case zorvath::type_fold: return activeat<m::fold> (v);
        case zorvath::type_sinefold: return activeat<m::sinefold> (v);
        case zorvath::type_zerocross: return activeat<m::zerocross> (v);
        case zorvath::type_bitcrush: return activeat<m::bitcrush> (v);
        case zorvath::type_dc: return activeat<m::dc> (v);
        case zorvath::type_gain: return activeat<m::gain> (v);
        case zorvath::type_drywet: return activeat<m::drywet> (v);
    }
    ADD_FAILURE() << "not a per-channel type: " << type;
    return false;
}

// ---------------------------------------------------------------------------
// Reference formulas, written out directly in double precision.
// ---------------------------------------------------------------------------

double refdrive (double u, double n) { return 1.0 - ((1.0 - std::pow (u, 0.2)) + std::pow (1.0 - u, n)) / 2.0; }
double refsgn (double x) { return x > 0.0 ? 1.0 : -1.0; }

double reference (int type, double v, double x, double d)
{
    switch (type)
    {
        case zorvath::type_softclip:
        {
            const double l = 1.0 - 0.99 * refdrive (v, 10.0);
            const double t = std::min (std::fabs (x), 1.0);
            return refsgn (x) * (1.0 - std::pow (1.0 - t, 1.0 / l)) * (1.0 - 0.92 * (1.0 - l));
        }
        case zorvath::type_hardclip:
        {
            const double l = 1.0 - 0.99 * refdrive (v, 10.0);
            return std::clamp (x, -l, l) * (0.08 / l + 0.92);
        }
        case zorvath::type_heavy:
        {
            const double p = 1.0 - 0.99 * v;
            return refsgn (x) * std::pow (std::fabs (x), p) * (1.0 - 0.92 * (1.0 - p * p));
        }
        case zorvath::type_asym:
        {
            const double p = 1.0 - 0.99 * v;
            const double mk = 1.0 - 0.86 * (1.0 - std::pow (p, 1.5));
            if (x >= 0.0)
                return std::pow (x, p) * mk;
            return ((x > -1.0 ? 1.0 : -1.0) * std::pow (std::fabs (x + 1.0), p) - 1.0) * mk;
        }
        case zorvath::type_fold:
        {
            const double s = v * v;
            double t = std::fmod (std::fabs (x * (1.0 + 70.0 * s)), 4.0);
            if (t > 3.0)
                t -= 4.0;
            else if (t > 1.0)
                t = 2.0 - t;
            return refsgn (x) * t * (1.0 - 0.92 * refdrive (s, 40.0));
        }
        case zorvath::type_sinefold:
        {
            const double s = v * v;
            return (std::sin ((1.0 + 35.0 * s) * x * 3.14159234129) * std::min (5.0 * s, 1.0) + x * std::max (1.0 - 5.0 * s, 0.0)) * (1.0 - 0.92 * refdrive (s, 40.0));
        }
        case zorvath::type_zerocross:
        {
            if (v == 1.0)
                return 0.0;
            const double k = std::pow (v, 10.0);
            const double e = 3.0 / (1.0 - 0.98 * v) - 3.0;
            const double t = static_cast<float> ((x - std::clamp (x, -k, k)) / (1.0 - k));
            if (t > -1.0 && t < 1.0)
                return t * std::pow (1.0 - std::pow (1.0 - std::fabs (t), 12.5), e);
            return t;
        }
        case zorvath::type_bitcrush:
        {
            const double q = 0.99 * std::pow (v, 5.0) + 0.01;
            return std::round (x / q) * q;
        }
        case zorvath::type_dc: return x + 0.5 * std::pow (2.0 * v - 1.0, 5.0);
        case zorvath::type_gain: return x * (v / 0.35) * (v / 0.35);
        case zorvath::type_drywet: return (1.0 - v) * x + v * d;
    }
    ADD_FAILURE() << "no reference for type " << type;
    return 0.0;
}

// ---------------------------------------------------------------------------

TEST (DriveCurve, KnownPoints)
{
    struct row
    {
        double u, n, expected;
    };
    const row rows[] = {
        { 0.0, 10.0, 0.0 },
        { 0.0, 40.0, 0.0 },
        { 1.0, 10.0, 1.0 },
        { 1.0, 40.0, 1.0 },
        { 0.5, 10.0, 0.9347870003980621 },
        { 0.25, 10.0, 0.8507723842728632 },
        { 0.0625, 40.0, 0.7493459198018407 },
    };
    for (const row& r : rows)
        EXPECT_NEAR (m::drivecurve (r.u, r.n), r.expected, 1e-12) << "u=" << r.u << " n=" << r.n;
}

TEST (DriveCurve, RisesStrictlyOverTheWholeRange)
{
    for (double n : { 10.0, 40.0 })
    {
        double previous = m::drivecurve (0.0, n);
        for (int i = 1; i <= 1000; ++i)
        {
            const double u = i / 1000.0;
            const double d = m::drivecurve (u, n);
            ASSERT_GT (d, previous) << "u=" << u << " n=" << n;
            previous = d;
        }
    }
}

// Points worked out by hand, including every edge case the module descriptions
// single out.
TEST (PerChannelModules, KnownPoints)
{
    struct row
    {
        int type;
        float v, x, dry;
        double expected, tolerance;
    };
    const row rows[] = {
        // Soft clip: at full drive the ceiling is 0.0892 and 0.5 is already there.
        { zorvath::type_softclip, 1.0f, 0.5f, 0, 0.0892, 1e-7 },
        { zorvath::type_softclip, 1.0f, -0.5f, 0, -0.0892, 1e-7 },
        { zorvath::type_softclip, 1.0f, 3.0f, 0, 0.0892, 1e-7 }, // limited to 1 first
        { zorvath::type_softclip, 1.0f, 0.0f, 0, 0.0, 0.0 },
        { zorvath::type_softclip, 0.5f, 0.5f, 0, 0.14858236567804073, 1e-7 },
        // Hard clip: clamps to ±0.01 and makes up by 8.92 at full drive.
        { zorvath::type_hardclip, 1.0f, 0.5f, 0, 0.0892, 1e-7 },
        { zorvath::type_hardclip, 1.0f, -0.5f, 0, -0.0892, 1e-7 },
        { zorvath::type_hardclip, 1.0f, 0.005f, 0, 0.0446, 1e-7 },
        { zorvath::type_hardclip, 0.5f, 0.05f, 0, 0.09964744297030684, 1e-7 },
        { zorvath::type_hardclip, 0.5f, -2.0f, 0, -0.14859600003744508, 1e-7 },
        // Heavy: not limited, so large inputs keep growing.
        { zorvath::type_heavy, 1.0f, 0.001f, 0, 0.0747, 1e-4 },
        { zorvath::type_heavy, 1.0f, 0.001f, 0, 0.07474620345943254, 1e-7 },
        { zorvath::type_heavy, 0.5f, 4.0f, 0, 0.6336227520509901, 1e-6 },
        { zorvath::type_heavy, 0.5f, -0.25f, 0, -0.15622487009594327, 1e-7 },
        // Asym: mirrored about -1 on the negative side, finite below -1.
        { zorvath::type_asym, 0.5f, -1.5f, 0, -0.765, 1e-3 },
        { zorvath::type_asym, 0.5f, -1.5f, 0, -0.7647586107935083, 1e-6 },
        { zorvath::type_asym, 0.5f, 0.25f, 0, 0.2227646184520556, 1e-7 },
        { zorvath::type_asym, 0.5f, -0.5f, 0, -0.13249766483275066, 1e-7 },
        { zorvath::type_asym, 0.5f, -1.0f, 0, -0.4486281378131295, 1e-7 },
        { zorvath::type_asym, 0.5f, -2.0f, 0, -0.897256275626259, 1e-6 },
        // Rectify: 2|x| at full.
        { zorvath::type_rectify, 1.0f, -0.3f, 0, 0.6, 1e-7 },
        { zorvath::type_rectify, 0.5f, -0.4f, 0, 0.0, 1e-7 },
        { zorvath::type_rectify, 0.5f, 0.4f, 0, 0.6, 1e-7 },
        // Fold at full: gain 71, make-up 0.08, triangle of period 4.
        { zorvath::type_fold, 1.0f, 0.01f, 0, 0.0568, 1e-7 }, // 0.71, rising part
        { zorvath::type_fold, 1.0f, 0.02f, 0, 0.0464, 1e-7 }, // 1.42 -> 0.58
        { zorvath::type_fold, 1.0f, 0.05f, 0, -0.036, 1e-7 }, // 3.55 -> -0.45
        { zorvath::type_fold, 1.0f, 0.06f, 0, 0.0208, 1e-7 }, // 4.26 -> 0.26, next period
        { zorvath::type_fold, 1.0f, -0.02f, 0, -0.0464, 1e-7 },
        { zorvath::type_fold, 0.5f, 0.3f, 0, 0.0861254170793023, 1e-7 },
        // Sine fold: x = 100 at full drive sits 3600 half-turns out; with the
        // product's constant (not pi) that lands visibly off the zero crossing.
        { zorvath::type_sinefold, 1.0f, 1.0f / 72.0f, 0, 0.08, 1e-7 },
        { zorvath::type_sinefold, 1.0f, 100.0f, 0, -8.994232151993199e-05, 1e-9 },
        { zorvath::type_sinefold, 0.25f, 0.3f, 0, 0.07736047593589863, 1e-7 }, // sine and input blended
        // Zero cross at 0.5: dead zone 0.0009765625.
        { zorvath::type_zerocross, 0.5f, 0.0005f, 0, 0.0, 0.0 },
        { zorvath::type_zerocross, 0.5f, -0.0005f, 0, 0.0, 0.0 },
        { zorvath::type_zerocross, 0.5f, 1.0f, 0, 1.0, 0.0 },
        { zorvath::type_zerocross, 0.5f, -1.0f, 0, -1.0, 0.0 },
        { zorvath::type_zerocross, 0.5f, 1.5f, 0, 1.5004887585532747, 1e-6 }, // beyond ±1: only re-scaled
        { zorvath::type_zerocross, 0.5f, 0.5f, 0, 0.4992596769937095, 1e-7 },
        { zorvath::type_zerocross, 0.5f, -0.2f, 0, -0.16554417877797575, 1e-7 },
        { zorvath::type_zerocross, 0.5f, 0.0015f, 0, 2.6365398008778455e-10, 1e-15 },
        // ... and at exactly 1 it mutes everything, non-finite input included.
        { zorvath::type_zerocross, 1.0f, 0.7f, 0, 0.0, 0.0 },
        { zorvath::type_zerocross, 1.0f, -3.0f, 0, 0.0, 0.0 },
        { zorvath::type_zerocross, 1.0f, inf, 0, 0.0, 0.0 },
        // Bit crush at full quantises to whole numbers, halves away from zero.
        { zorvath::type_bitcrush, 1.0f, 0.49f, 0, 0.0, 0.0 },
        { zorvath::type_bitcrush, 1.0f, 0.5f, 0, 1.0, 0.0 },
        { zorvath::type_bitcrush, 1.0f, -0.5f, 0, -1.0, 0.0 },
        { zorvath::type_bitcrush, 1.0f, 1.49f, 0, 1.0, 0.0 },
        { zorvath::type_bitcrush, 1.0f, 2.5f, 0, 3.0, 0.0 },
        { zorvath::type_bitcrush, 1.0f, -2.5f, 0, -3.0, 0.0 },
        { zorvath::type_bitcrush, 0.5f, 0.1f, 0, 0.081875, 1e-8 }, // step 0.0409375
        // DC: -0.5 … +0.5 with a flat middle.
        { zorvath::type_dc, 1.0f, 0.25f, 0, 0.75, 0.0 },
        { zorvath::type_dc, 0.0f, 0.25f, 0, -0.25, 0.0 },
        { zorvath::type_dc, 0.75f, 0.0f, 0, 0.015625, 0.0 },
        { zorvath::type_dc, 0.25f, 0.0f, 0, -0.015625, 0.0 },
        // Gain: silence at 0, +18.2 dB at 1.
        { zorvath::type_gain, 1.0f, 0.5f, 0, 4.081632653061225, 1e-6 },
        { zorvath::type_gain, 0.0f, 0.5f, 0, 0.0, 0.0 },
        { zorvath::type_gain, 0.7f, 0.1f, 0, 0.4, 1e-6 },
        // Dry/wet: at 1 the dry sample replaces the processed one exactly.
        { zorvath::type_drywet, 1.0f, 0.3f, -0.8f, -0.8, 0.0 },
        { zorvath::type_drywet, 1.0f, 123.0f, 1e-20f, 1e-20, 0.0 },
        { zorvath::type_drywet, 0.25f, 0.3f, -0.8f, 0.025, 1e-7 },
    };
    for (const row& r : rows)
    {
        const float y = runperchannel (r.type, r.v, r.x, r.dry);
        if (r.tolerance == 0.0)
            EXPECT_EQ (y, static_cast<float> (r.expected))
                << typenames[r.type] << " v=" << r.v << " x=" << r.x << " dry=" << r.dry;
        else
            EXPECT_NEAR (y, r.expected, r.tolerance)
                << typenames[r.type] << " v=" << r.v << " x=" << r.x << " dry=" << r.dry;
    }
}

TEST (PerChannelModules, MatchTheirFormulasAcrossTheRange)
{
    const int types[] = { zorvath::type_softclip, zorvath::type_hardclip, zorvath::type_heavy, zorvath::type_asym, zorvath::type_fold, zorvath::type_sinefold, zorvath::type_zerocross, zorvath::type_bitcrush, zorvath::type_dc, zorvath::type_gain, zorvath::type_drywet };
    const float values[] = { 0.001f, 0.05f, 0.2f, 0.31f, 0.447f, 0.5f, 0.66f, 0.8f, 0.97f, 0.999f, 1.0f };
    const float inputs[] = { -7.5f, -2.0f, -1.0f, -0.999f, -0.6f, -0.03f, -1e-5f, 0.0f, 2e-4f, 0.0125f, 0.33f, 0.9f, 1.0f, 1.2f, 3.7f };
    const float dry = -0.41f;
    for (int type : types)
        for (float v : values)
        {
            if (! perchannelactive (type, v))
                continue; // guards are covered separately
            for (float x : inputs)
                EXPECT_FLOAT_EQ (runperchannel (type, v, x, dry),
                                 static_cast<float> (reference (type, v, x, dry)))
                    << typenames[type] << " v=" << v << " x=" << x;
        }
}

// Rectify is single precision by design; a double evaluation lands a rounding step
// away on some of these points.
TEST (PerChannelModules, RectifyIsComputedInSinglePrecision)
{
    for (int i = 1; i <= 40; ++i)
    {
        const float v = static_cast<float> (i) / 40.0f + 0.0013f;
        for (float x : { -0.937f, -0.3f, -0.0071f, 0.11f, 0.7f, 1.9f })
        {
            const float expected = (1.0f + v) * ((1.0f - v) * x + v * std::fabs (x));
            EXPECT_EQ (bitsof (runperchannel (zorvath::type_rectify, v, x)), bitsof (expected)) << "v=" << v << " x=" << x;
        }
    }
}

// Each guard: the flag says whether the module touches audio at that value; when it
// does not, apply() must hand the sample back bit for bit, NaN included.
TEST (PerChannelModules, GuardsLeaveSamplesUntouched)
{
    struct row
    {
        int type;
        float v;
        bool active;
    };
    const float justabovezero = std::numeric_limits<float>::denorm_min();
    std::vector<row> rows;
    for (int type : { zorvath::type_softclip, zorvath::type_hardclip, zorvath::type_heavy, zorvath::type_asym, zorvath::type_rectify, zorvath::type_fold, zorvath::type_sinefold, zorvath::type_zerocross, zorvath::type_bitcrush, zorvath::type_drywet })
    {
        rows.push_back ({ type, 0.0f, false });
        rows.push_back ({ type, -0.25f, false });
        rows.push_back ({ type, justabovezero, true });
        rows.push_back ({ type, 1.0f, true });
    }
    rows.push_back ({ zorvath::type_dc, 0.5f, false });
    rows.push_back ({ zorvath::type_dc, std::nextafter (0.5f, 1.0f), true });
    rows.push_back ({ zorvath::type_dc, std::nextafter (0.5f, 0.0f), true });
    rows.push_back ({ zorvath::type_dc, 0.0f, true });
    rows.push_back ({ zorvath::type_gain, 0.35f, false });
    rows.push_back ({ zorvath::type_gain, std::nextafter (0.35f, 1.0f), true });
    rows.push_back ({ zorvath::type_gain, 0.0f, true });

    const float inputs[] = { 0.3f, -1.7f, 1e-30f, 1.9999999f, 123.0f, 5.0f, -inf, nan };
    for (const row& r : rows)
    {
        EXPECT_EQ (perchannelactive (r.type, r.v), r.active) << typenames[r.type] << " v=" << r.v;
        if (r.active)
            continue;
        for (float x : inputs)
            EXPECT_EQ (bitsof (runperchannel (r.type, r.v, x, 0.25f)), bitsof (x))
                << typenames[r.type] << " v=" << r.v << " x=" << x;
    }
}

// Unity gain must be bit-transparent even though (0.35f / 0.35)^2 is not 1: on
// this input the plain product would round to a different float.
TEST (PerChannelModules, GainAtItsUnityValueIsBitExact)
{
    const float x = 1.9999999f;
    const double naive = static_cast<double> (x) * (0.35f / 0.35) * (0.35f / 0.35);
    ASSERT_NE (static_cast<float> (naive), x) << "input no longer exposes the rounding";
    EXPECT_EQ (bitsof (runperchannel (zorvath::type_gain, 0.35f, x)), bitsof (x));
}

// ---------------------------------------------------------------------------
// Channel-spreading types
// ---------------------------------------------------------------------------

TEST (ChannelSpreading, NeedTwoChannels)
{
    EXPECT_FALSE (m::width::runs (0));
    EXPECT_FALSE (m::width::runs (1));
    EXPECT_TRUE (m::width::runs (2));
    EXPECT_TRUE (m::width::runs (8));
    for (int c : { 0, 1, 2, 5 })
    {
        EXPECT_EQ (m::pan::runs (c), c >= 2);
        EXPECT_EQ (m::stereorectify::runs (c), c >= 2);
        EXPECT_EQ (m::stereodc::runs (c), c >= 2);
    }

    // On mono every one of them passes the sample through bit for bit, at settings
    // that would change a stereo signal.
    for (float v : { 0.0f, 0.2f, 1.0f })
    {
        for (float x : { 0.4f, -0.7f, nan })
        {
            float frame[1] = { x };
            m::width w;
            w.set (v);
            w.apply (frame, 1);
            EXPECT_EQ (bitsof (frame[0]), bitsof (x)) << "Width v=" << v;

            m::pan p;
            p.set (v);
            p.apply (frame, 1);
            EXPECT_EQ (bitsof (frame[0]), bitsof (x)) << "Pan v=" << v;
            EXPECT_EQ (bitsof (p.apply (x, 0, 1)), bitsof (x)) << "Pan v=" << v;

            m::stereorectify r;
            r.set (v);
            r.apply (frame, 1);
            EXPECT_EQ (bitsof (frame[0]), bitsof (x)) << "Stereo rectify v=" << v;
            EXPECT_EQ (bitsof (r.apply (x, 0, 1)), bitsof (x)) << "Stereo rectify v=" << v;

            m::stereodc d;
            d.set (v);
            d.apply (frame, 1);
            EXPECT_EQ (bitsof (frame[0]), bitsof (x)) << "Stereo DC v=" << v;
            EXPECT_EQ (bitsof (d.apply (x, 0, 1)), bitsof (x)) << "Stereo DC v=" << v;
        }
    }
}

TEST (ChannelSpreading, Width)
{
    struct row
    {
        float v;
        int channels;
        std::array<float, 3> in, expected;
    };
    const row rows[] = {
        { 0.0f, 2, { 0.2f, 0.6f }, { 0.4f, 0.4f } }, // collapsed to the mean
        { 1.0f, 2, { 0.2f, 0.6f }, { 0.0f, 0.8f } }, // differences doubled
        { 0.75f, 2, { 0.2f, 0.6f }, { 0.1f, 0.7f } },
        { 0.25f, 2, { -1.0f, 1.0f }, { -0.5f, 0.5f } },
        { 0.0f, 3, { 0.3f, 0.6f, -0.3f }, { 0.2f, 0.2f, 0.2f } }, // mean over all channels
        { 1.0f, 3, { 0.3f, 0.6f, -0.3f }, { 0.4f, 1.0f, -0.8f } },
    };
    for (const row& r : rows)
    {
        m::width w;
        w.set (r.v);
        EXPECT_TRUE (w.active);
        std::array<float, 3> frame = r.in;
        w.apply (frame.data(), r.channels);
        for (int c = 0; c < r.channels; ++c)
            EXPECT_NEAR (frame[c], r.expected[c], 1e-6) << "v=" << r.v << " C=" << r.channels << " c=" << c;
    }

    m::width w;
    w.set (0.5f);
    EXPECT_FALSE (w.active);
    float frame[2] = { 0.2f, nan };
    w.apply (frame, 2);
    EXPECT_EQ (frame[0], 0.2f);
    EXPECT_TRUE (std::isnan (frame[1]));
}

TEST (ChannelSpreading, Pan)
{
    struct row
    {
        float v;
        int channels, c;
        double gain;
    };
    const row rows[] = {
        { 1.0f, 2, 0, 0.0 }, // hard right: left silent
        { 1.0f, 2, 1, 1.7071067812 }, // ... right +4.6 dB
        { 0.0f, 2, 0, 1.7071067812 }, // hard left
        { 0.0f, 2, 1, 0.0 },
        { 0.25f, 2, 0, 1.4032814824516524 }, // left at p = 0.75
        { 0.25f, 2, 1, 0.5205980500790801 }, // right at p = 0.25
        { 1.0f, 3, 0, 0.0 },
        { 1.0f, 3, 1, 1.0 }, // the middle channel stays at unity
        { 1.0f, 3, 2, 1.7071067812 },
        { 0.0f, 5, 2, 1.0 },
    };
    const float x = 0.8f;
    for (const row& r : rows)
    {
        m::pan p;
        p.set (r.v);
        EXPECT_TRUE (p.active);
        EXPECT_NEAR (p.apply (x, r.c, r.channels), x * r.gain, 1e-6)
            << "v=" << r.v << " C=" << r.channels << " c=" << r.c;
    }

    // Frame form agrees with the per-channel form.
    m::pan p;
    p.set (0.3f);
    float frame[3] = { 0.5f, -0.25f, 0.9f };
    const float in[3] = { 0.5f, -0.25f, 0.9f };
    p.apply (frame, 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (frame[c], p.apply (in[c], c, 3)) << "c=" << c;

    // Centre is a no-op.
    p.set (0.5f);
    EXPECT_FALSE (p.active);
    EXPECT_EQ (p.apply (0.3f, 0, 2), 0.3f);
}

TEST (ChannelSpreading, StereoRectify)
{
    struct row
    {
        float v;
        int channels, c;
        float x;
        double expected;
    };
    const row rows[] = {
        // Full: left keeps only the doubled negative half, right the positive half.
        { 1.0f, 2, 0, 0.5f, 0.0 },
        { 1.0f, 2, 0, -0.5f, -1.0 },
        { 1.0f, 2, 1, 0.5f, 1.0 },
        { 1.0f, 2, 1, -0.5f, 0.0 },
        // Half: the suppressed half scaled by 1 - v, the other by 1 + v.
        { 0.5f, 2, 0, 0.4f, 0.2 },
        { 0.5f, 2, 0, -0.4f, -0.6 },
        { 0.5f, 2, 1, 0.4f, 0.6 },
        { 0.5f, 2, 1, -0.4f, -0.2 },
        // More channels: the centre is untouched, the others by position.
        { 1.0f, 3, 1, 0.4f, 0.4 },
        { 1.0f, 3, 1, -0.4f, -0.4 },
        { 1.0f, 5, 1, 0.4f, 0.2 },
        { 1.0f, 5, 3, -0.4f, -0.2 },
        { 1.0f, 2, 0, 0.0f, 0.0 },
    };
    for (const row& r : rows)
    {
        m::stereorectify s;
        s.set (r.v);
        EXPECT_NEAR (s.apply (r.x, r.c, r.channels), r.expected, 1e-7)
            << "v=" << r.v << " C=" << r.channels << " c=" << r.c << " x=" << r.x;
    }

    m::stereorectify s;
    s.set (1.0f);
    float frame[2] = { 0.5f, 0.5f };
    s.apply (frame, 2);
    EXPECT_EQ (frame[0], 0.0f);
    EXPECT_EQ (frame[1], 1.0f);

    s.set (0.0f);
    EXPECT_FALSE (s.active);
    frame[0] = -0.3f;
    frame[1] = nan;
    s.apply (frame, 2);
    EXPECT_EQ (frame[0], -0.3f);
    EXPECT_TRUE (std::isnan (frame[1]));
}

TEST (ChannelSpreading, StereoDC)
{
    struct row
    {
        float v;
        int channels, c;
        float x;
        double expected;
    };
    const row rows[] = {
        { 1.0f, 2, 0, 0.0f, -0.5 },
        { 1.0f, 2, 1, 0.0f, 0.5 },
        { 1.0f, 2, 1, 0.25f, 0.75 },
        { 0.5f, 2, 0, 0.0f, -0.015625 },
        { 0.5f, 2, 1, 0.0f, 0.015625 },
        { 0.0f, 2, 0, 0.3f, 0.3 },
        { 1.0f, 3, 0, 0.1f, -0.4 },
        { 1.0f, 3, 1, 0.1f, 0.1 },
        { 1.0f, 5, 1, 0.0f, -0.25 },
        { 1.0f, 5, 4, 0.0f, 0.5 },
    };
    for (const row& r : rows)
    {
        m::stereodc s;
        s.set (r.v);
        EXPECT_NEAR (s.apply (r.x, r.c, r.channels), r.expected, 1e-7)
            << "v=" << r.v << " C=" << r.channels << " c=" << r.c << " x=" << r.x;
    }

    m::stereodc s;
    s.set (1.0f);
    float frame[2] = { 0.0f, 0.0f };
    s.apply (frame, 2);
    EXPECT_EQ (frame[0], -0.5f);
    EXPECT_EQ (frame[1], 0.5f);
}

// ---------------------------------------------------------------------------
// Sample divide
// ---------------------------------------------------------------------------

TEST (SampleDivide, PeriodFollowsValueAndRate)
{
    struct row
    {
        float v;
        double rate, period;
    };
    const row rows[] = {
        { 1.0f, 48000.0, 1200.0 }, // 40 Hz
        { 1.0f, 96000.0, 2400.0 }, // oversampled
        { 0.5f, 96000.0, 75.8946638440411 }, // 40 * 1000^0.5 Hz
        { 1e-9f, 48000.0, 1.2 }, // 40 kHz at the bottom
    };
    for (const row& r : rows)
    {
        m::sampledivide s;
        s.set (r.v, r.rate);
        EXPECT_TRUE (s.active);
        EXPECT_NEAR (s.period, r.period, r.period * 1e-8) << "v=" << r.v << " rate=" << r.rate;
    }
}

// 40 Hz at 48 kHz, from a cleared counter: the very first sample passes (nothing
// blended in yet), then the cleared held value plays until the first capture on
// sample 1201, and from then on one capture every 1200 samples.
TEST (SampleDivide, CapturesOnSample1201ThenEvery1200)
{
    m::sampledivide s;
    s.set (1.0f, 48000.0);
    float counter = 0.0f;
    float held[2] = { 0.0f, 0.0f };

    std::vector<int> captures;
    float expectedheld = 0.0f;
    for (int n = 1; n <= 6100; ++n)
    {
        const float x = static_cast<float> (n);
        float frame[2] = { x, -x };
        const float before = held[0];
        s.step (frame, held, 2, counter);
        if (held[0] != before)
            captures.push_back (n);

        const float expected = n == 1 ? x : expectedheld;
        ASSERT_EQ (frame[0], expected) << "sample " << n;
        ASSERT_EQ (frame[1], -expected) << "sample " << n;
        if (n == 1201 || (n > 1201 && (n - 1201) % 1200 == 0))
            expectedheld = x;
    }
    EXPECT_EQ (captures, (std::vector<int> { 1201, 2401, 3601, 4801, 6001 }));
}

// A period of 2.25 samples (40 Hz at 90 Hz): every capture leaves a fractional
// counter that blends the next input with the held sample. Traced by hand:
//   n  a     k after   capture   output
//   1  0     1         -         x1
//   2  1     2         -         h = 0
//   3  1     3 -> .75  x3        h = 0
//   4  .75   1.75      -         .25 x4 + .75 x3
//   5  1     2.75->.5  x5        x3
//   6  .5    1.5       -         .5 x6 + .5 x5
//   7  1     2.5->.25  x7        x5
//   8  .25   1.25      -         .75 x8 + .25 x7
// The held samples sit eight floats apart, as they would in a per-slot table.
TEST (SampleDivide, FractionalPeriodBlendsAfterEachCapture)
{
    m::sampledivide s;
    s.set (1.0f, 90.0);
    float counter = 0.0f;
    float held[16];
    for (float& h : held)
        h = 99.0f;
    held[0] = 0.0f;
    held[8] = 0.0f;

    const float in[8] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f };
    const double expected[8] = { 0.1, 0.0, 0.0, 0.25 * 0.4 + 0.75 * 0.3, 0.3, 0.5 * 0.6 + 0.5 * 0.5, 0.5, 0.75 * 0.8 + 0.25 * 0.7 };
    const float expectedcounter[8] = { 1.0f, 2.0f, 0.75f, 1.75f, 0.5f, 1.5f, 0.25f, 1.25f };
    for (int n = 0; n < 8; ++n)
    {
        float frame[2] = { in[n], -2.0f * in[n] };
        s.step (frame, held, 2, counter, 8);
        EXPECT_NEAR (frame[0], expected[n], 1e-6) << "sample " << n + 1;
        EXPECT_NEAR (frame[1], -2.0 * expected[n], 2e-6) << "sample " << n + 1;
        EXPECT_NEAR (counter, expectedcounter[n], 1e-6) << "sample " << n + 1;
    }
    EXPECT_EQ (held[0], 0.7f);
    EXPECT_EQ (held[8], -1.4f);
    for (int i = 0; i < 16; ++i)
    {
        if (i != 0 && i != 8)
        {
            EXPECT_EQ (held[i], 99.0f) << "held slot " << i << " should not be touched";
        }
    }
}

// When the counter lands exactly on the period, that sample captures. A rate of
// twice the 40 Hz frequency makes the period exactly 2.0 samples.
TEST (SampleDivide, CounterReachingThePeriodExactlyCaptures)
{
    const double fortyhz = std::pow (10.0, 1.6020599913279623);
    m::sampledivide s;
    s.set (1.0f, 2.0 * fortyhz);
    ASSERT_EQ (s.period, 2.0);

    float counter = 0.0f;
    float held[1] = { 0.0f };
    const float in[6] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
    // Captures on samples 2, 4, 6; the counter wraps to 0, so the sample after a
    // capture passes straight through.
    const float expected[6] = { 0.1f, 0.0f, 0.3f, 0.2f, 0.5f, 0.4f };
    for (int n = 0; n < 6; ++n)
    {
        float frame[1] = { in[n] };
        s.step (frame, held, 1, counter);
        EXPECT_EQ (frame[0], expected[n]) << "sample " << n + 1;
    }
    EXPECT_EQ (held[0], 0.6f);
    EXPECT_EQ (counter, 0.0f);
}

TEST (SampleDivide, FreezesAtZero)
{
    for (float v : { 0.0f, -0.1f })
    {
        m::sampledivide s;
        s.set (1.0f, 48000.0);
        s.set (v, 48000.0);
        EXPECT_FALSE (s.active);
        float counter = 0.6f;
        float held[2] = { 0.3f, -0.3f };
        for (int n = 0; n < 10; ++n)
        {
            float frame[2] = { 0.9f, nan };
            s.step (frame, held, 2, counter);
            EXPECT_EQ (frame[0], 0.9f);
            EXPECT_TRUE (std::isnan (frame[1]));
        }
        EXPECT_EQ (counter, 0.6f) << "v=" << v;
        EXPECT_EQ (held[0], 0.3f);
        EXPECT_EQ (held[1], -0.3f);
    }
}

// ---------------------------------------------------------------------------
// Ring mod
// ---------------------------------------------------------------------------

// The bottom of the knob is 20 Hz, not DC: over one 2400-sample cycle at 48 kHz
// the carrier runs through a full cosine.
TEST (RingMod, BottomOfTheRangeStillModulatesAt20Hz)
{
    m::ringmod r;
    r.set (0.0f, 48000.0);
    float phase = 0.0f;
    for (int n = 1; n <= 2400; ++n)
    {
        const double carrier = r.step (phase);
        ASSERT_NEAR (carrier, std::cos (2.0 * M_PI * 20.0 * n / 48000.0), 1e-3) << "sample " << n;
        ASSERT_EQ (m::ringmod::apply (0.5f, carrier), static_cast<float> (0.5 * carrier));
        if (n == 600)
        {
            EXPECT_NEAR (carrier, 0.0, 1e-3);
        }
        if (n == 1200)
        {
            EXPECT_NEAR (carrier, -1.0, 1e-6);
        }
    }
    EXPECT_NEAR (phase, 0.0f, 1e-4);
}

// The phase advances before the carrier is taken, so the first sample already
// carries one step of rotation; at 20 kHz and 48 kHz that is 150 degrees.
TEST (RingMod, AdvancesBeforeEachSampleAndWraps)
{
    m::ringmod r;
    r.set (1.0f, 48000.0);
    float phase = 0.0f;
    const double first = r.step (phase);
    EXPECT_NEAR (first, -0.8660259151109151, 1e-6);
    EXPECT_NEAR (phase, 0.41666682942708333, 1e-7);

    for (int n = 0; n < 100000; ++n)
    {
        r.step (phase);
        ASSERT_GE (phase, 0.0f);
        ASSERT_LT (phase, 1.0f);
    }
}

// The counter, the phase and the fold take their remainders without fmod
// where they can; the result must be fmod's, bit for bit, at the edges of
// each shortcut and beyond them.
TEST (Remainders, AreFmodsExactly)
{
    const auto bits = [] (double x)
    {
        uint64_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    };
    const double below = std::nextafter (1.0, 0.0);
    struct row
    {
        double a, b;
    };
    const row rows[] = {
        { 0.0, 1.0 },
        { 0.25, 1.0 },
        { below, 1.0 },
        { 1.0, 1.0 },
        { 1.0 + 1e-16, 1.0 },
        { 2.0 * below, 1.0 },
        { 2.0, 1.0 },
        { 2.5, 1.0 },
        { 7.75, 1.0 },
        { 1e300, 1.0 },
        { -0.25, 1.0 },
        { -0.0, 1.0 },
        { 75.0, 75.87 },
        { 75.87, 75.87 },
        { 76.0, 75.87 },
        { 151.0, 75.87 },
        { 151.74, 75.87 },
        { 152.0, 75.87 },
        { 1.0, 0.55 },
        { 1.2, 0.55 },
        { 3.0, 0.55 },
        { 0.3, 1.2000000000000002 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (bits (m::wrapbelow (r.a, r.b)), bits (std::fmod (r.a, r.b))) << r.a << " mod " << r.b;
    EXPECT_TRUE (std::isnan (m::wrapbelow (std::nan (""), 1.0)));

    for (double a : { 0.0, 0.999, 1.0, 3.0, 3.9999999999999996, 4.0, 4.0000000000000009, 7.5, 8.0, 1234567.875, 9007199254740991.0, 9007199254740992.0, 9007199254740996.0, 1e20, 1e300 })
        EXPECT_EQ (bits (m::mod4 (a)), bits (std::fmod (a, 4.0))) << a;
    EXPECT_TRUE (std::isnan (m::mod4 (std::nan (""))));
    EXPECT_TRUE (std::isnan (m::mod4 (std::numeric_limits<double>::infinity())));
}

// ---------------------------------------------------------------------------
// Frequency and gain mappings
// ---------------------------------------------------------------------------

TEST (Mappings, LogFrequencySpans20HzTo20kHz)
{
    struct row
    {
        float u;
        double hz, tolerance;
    };
    const row rows[] = {
        { 0.0f, 20.0, 1e-4 },
        { 1.0f, 20000.0, 0.1 },
        { 0.5f, 632.4555, 1e-2 },
        { 1.0f / 3.0f, 200.0, 1e-3 },
    };
    for (const row& r : rows)
        EXPECT_NEAR (m::filtercutoff (r.u), r.hz, r.tolerance) << "u=" << r.u;
}

// The mapping is evaluated in single precision with single-precision constants;
// a double evaluation rounded to float differs on many of these points.
TEST (Mappings, LogFrequencyIsSinglePrecision)
{
    for (int i = 0; i <= 100; ++i)
    {
        const float u = static_cast<float> (i) / 100.0f;
        EXPECT_EQ (m::filtercutoff (u), ::powf (10.0f, 3.0f * u + 1.30103f)) << "u=" << u;
    }
}

TEST (Mappings, PeakGainFactor)
{
    struct row
    {
        float w;
        double factor;
    };
    const row rows[] = {
        { 0.0f, 1.0 }, // flat
        { 0.2f, 1.9952623149688795 }, // +6 dB
        { 0.5f, 5.623413251903491 }, // +15 dB
        { 1.0f, 31.622776601683793 }, // +30 dB
        { -3.3f, 1.122018454301963e-05 }, // -99 dB, still above the floor
        { -3.34f, 0.0 }, // below -100 dB counts as silence
        { -4.0f, 0.0 },
    };
    for (const row& r : rows)
        EXPECT_NEAR (m::peakgainfactor (r.w), r.factor, r.factor * 1e-6) << "w=" << r.w;
}

// ---------------------------------------------------------------------------
// Type table rules
// ---------------------------------------------------------------------------

TEST (TypeTable, DcFlagAndSmootherRules)
{
    struct row
    {
        int type;
        bool dcmono, dcstereo, smoothmono, smoothstereo;
    };
    const row rows[] = {
        { zorvath::type_off, false, false, false, false },
        { zorvath::type_softclip, false, false, true, true },
        { zorvath::type_hardclip, false, false, true, true },
        { zorvath::type_heavy, false, false, true, true },
        { zorvath::type_asym, true, true, true, true },
        { zorvath::type_rectify, true, true, true, true },
        { zorvath::type_fold, false, false, true, true },
        { zorvath::type_sinefold, false, false, true, true },
        { zorvath::type_zerocross, false, false, true, true },
        { zorvath::type_bitcrush, false, false, true, true },
        { zorvath::type_sampledivide, false, false, true, true },
        { zorvath::type_dc, true, true, true, true },
        { zorvath::type_width, false, false, false, true },
        { zorvath::type_gain, false, false, true, true },
        { zorvath::type_pan, false, false, false, true },
        { zorvath::type_lowpass, false, false, true, true },
        { zorvath::type_highpass, false, false, true, true },
        { zorvath::type_peak, false, false, true, true },
        { zorvath::type_drywet, false, false, true, true },
        { zorvath::type_stereorectify, false, true, false, true },
        { zorvath::type_stereodc, false, true, false, true },
        { zorvath::type_ringmod, false, false, true, true },
        { -1, false, false, false, false },
        { 22, false, false, false, false },
        { 1000, false, false, false, false },
    };
    for (const row& r : rows)
    {
        EXPECT_EQ (m::raisesdc (r.type, 1), r.dcmono) << "type " << r.type;
        EXPECT_EQ (m::raisesdc (r.type, 2), r.dcstereo) << "type " << r.type;
        EXPECT_EQ (m::raisesdc (r.type, 6), r.dcstereo) << "type " << r.type;
        EXPECT_EQ (zorvath::expect::smootheradvances (r.type, 1), r.smoothmono) << "type " << r.type;
        EXPECT_EQ (zorvath::expect::smootheradvances (r.type, 2), r.smoothstereo) << "type " << r.type;
        EXPECT_EQ (zorvath::expect::smootheradvances (r.type, 6), r.smoothstereo) << "type " << r.type;
    }
}

} // namespace
