/*
 * Applies the distortion modules' formulas to float buffers with vector kernels picked for the
 * CPU, and with the modules' scalar code where a kernel cannot give the result. One set of entry
 * points takes settings that hold for the whole buffer, another a value for each sample, and the
 * ring modulator a phase for each sample. All follow the same path: the kernel takes the samples
 * up to the last multiple of eight and marks in a redo array those it declines, then scalar code
 * does the marked ones and the tail. A kernel must leave a marked sample's input in place, because
 * the scalar code reads it from the same buffer.
 */
#include "dsp/blockmath.h"

#include <sleef.h>

#include <emmintrin.h>

using zorvath::blockmath::kernels;

namespace
{
// Four lanes as two SSE2 pairs; SLEEF picks SSE2, SSE4 or AVX2-128 code at
// run time behind these entry points.
struct lanes
{
    // Every function below reads and writes exactly this many doubles. The pointers need no
    // alignment, and out may be the same as in, since each pair is loaded before it is stored; a
    // partial overlap would spoil the second pair.
    static constexpr int width = 4;

    static void log (const double* in, double* out)
    {
        _mm_storeu_pd (out, Sleef_logd2_u10 (_mm_loadu_pd (in)));
        _mm_storeu_pd (out + 2, Sleef_logd2_u10 (_mm_loadu_pd (in + 2)));
    }
    static void exp (const double* in, double* out)
    {
        _mm_storeu_pd (out, Sleef_expd2_u10 (_mm_loadu_pd (in)));
        _mm_storeu_pd (out + 2, Sleef_expd2_u10 (_mm_loadu_pd (in + 2)));
    }
    static void sin (const double* in, double* out)
    {
        _mm_storeu_pd (out, Sleef_sind2_u10 (_mm_loadu_pd (in)));
        _mm_storeu_pd (out + 2, Sleef_sind2_u10 (_mm_loadu_pd (in + 2)));
    }
    static void cos (const double* in, double* out)
    {
        // The u35 variant allows an error of 3.5 units in the last place, where the u10 functions
        // above keep to 1.0; it is the cheaper one.
        _mm_storeu_pd (out, Sleef_cosd2_u35 (_mm_loadu_pd (in)));
        _mm_storeu_pd (out + 2, Sleef_cosd2_u35 (_mm_loadu_pd (in + 2)));
    }
    static void sqrt (const double* in, double* out)
    {
        // The hardware square root is correctly rounded, so it gives the same bits as the scalar
        // one; a negative input gives NaN.
        _mm_storeu_pd (out, _mm_sqrt_pd (_mm_loadu_pd (in)));
        _mm_storeu_pd (out + 2, _mm_sqrt_pd (_mm_loadu_pd (in + 2)));
    }
    // Remainder by 4; SSE2 has no vector floor, so SLEEF's exact fmod.
    static void mod4 (const double* a, double* out)
    {
        const auto four = _mm_set1_pd (4.0);
        // The result keeps the sign of the dividend: 5.5 gives 1.5, but -5.5 gives -1.5 and not
        // 2.5.
        _mm_storeu_pd (out, Sleef_fmodd2 (_mm_loadu_pd (a), four));
        _mm_storeu_pd (out + 2, Sleef_fmodd2 (_mm_loadu_pd (a + 2), four));
    }
};
} // namespace

#include "dsp/blockkernels.inc"

namespace zorvath::blockmath
{
// Needs no CPU check, unlike the tables chosen below, and so serves as the last resort there.
const kernels& baselinekernels()
{
    return table;
}

const kernels& bestkernels()
{
    // Checked from widest to narrowest, once, on the first call; later calls return the same
    // table. AVX2 without FMA is not enough for the middle table, so such a CPU gets the baseline.
    static const kernels& chosen = __builtin_cpu_supports ("avx512f") ? avx512kernels()
                                   : (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
                                       ? avx2kernels()
                                       : baselinekernels();
    return chosen;
}

namespace
{
// Redoes the flagged samples and the remainder past the whole groups with
// the module's scalar path: `apply (i)` transforms sample i.
template <typename Apply>
void finish (const unsigned char* redo, int flagged, int whole, int length, Apply&& apply)
{
    // With nothing flagged the scan is skipped. The count is only compared with zero, the marks
    // say which samples, and marks from `whole` on are never read, so they may stay uninitialised.
    if (flagged > 0)
        for (int i = 0; i < whole; ++i)
            if (redo[i])
                apply (i);
    for (int i = whole; i < length; ++i)
        apply (i);
}

// Runs a kernel over the channel in pieces, then redoes the flagged samples
// and the remainder with the module's scalar path.
template <typename Module, typename Kernel>
void runwith (const Module& m, float* x, int n, Kernel&& kernel)
{
    // A multiple of eight, so only the last piece can have a scalar tail. 300 samples make pieces
    // of 256 and 44, and of the 44 the kernel takes 40 and the scalar path 4.
    constexpr int piece = 256;
    unsigned char redo[piece];

    for (int start = 0; start < n; start += piece)
    {
        const int length = n - start < piece ? n - start : piece;
        const int whole = length & ~7; // whole groups for every kernel width
        float* y = x + start;
        // The kernel runs while the arguments are evaluated, so its marks are complete before
        // finish reads them.
        finish (redo, kernel (y, redo, whole), whole, length, [&] (int i)
                { y[i] = m.apply (y[i]); });
    }
}

// What a ramp kernel needs of each module: its coefficients after set(),
// in the kernel's order, and the kernel.
template <typename Module>
struct rampform;

template <>
struct rampform<modules::softclip>
{
    static constexpr int count = 2;
    static void coefficients (const modules::softclip& m, double* c) { c[0] = m.exponent, c[1] = m.makeup; }
    static kernels::rampkernel kernel (const kernels& k) { return k.softclipramp; }
};
template <>
struct rampform<modules::heavy>
{
    static constexpr int count = 2;
    static void coefficients (const modules::heavy& m, double* c) { c[0] = m.power, c[1] = m.makeup; }
    static kernels::rampkernel kernel (const kernels& k) { return k.heavyramp; }
};
template <>
struct rampform<modules::asym>
{
    static constexpr int count = 2;
    static void coefficients (const modules::asym& m, double* c) { c[0] = m.power, c[1] = m.makeup; }
    static kernels::rampkernel kernel (const kernels& k) { return k.asymramp; }
};
template <>
struct rampform<modules::sinefold>
{
    // The constant halfturn is not among these, though the kernel for fixed settings takes it as
    // an argument: a column is only for what changes with the value.
    static constexpr int count = 4;
    static void coefficients (const modules::sinefold& m, double* c) { c[0] = m.inputgain, c[1] = m.sineweight, c[2] = m.linearweight, c[3] = m.makeup; }
    static kernels::rampkernel kernel (const kernels& k) { return k.sinefoldramp; }
};
template <>
struct rampform<modules::zerocross>
{
    static constexpr int count = 2;
    static void coefficients (const modules::zerocross& m, double* c) { c[0] = m.deadzone, c[1] = m.exponent; }
    static kernels::rampkernel kernel (const kernels& k) { return k.zerocrossramp; }
};
template <>
struct rampform<modules::fold>
{
    static constexpr int count = 2;
    static void coefficients (const modules::fold& m, double* c) { c[0] = m.inputgain, c[1] = m.makeup; }
    static kernels::rampkernel kernel (const kernels& k) { return k.foldramp; }
};

// Whether the kernels transform a sample with these settings; otherwise the
// sample is the scalar path's (left alone, or Zero cross's silence).
template <typename Module>
bool shapes (const Module& m)
{
    // Zero cross can be active and still mute, which its two coefficients do not tell the kernel,
    // so that case has to go to the scalar path too.
    if constexpr (std::is_same_v<Module, modules::zerocross>)
        return m.active && ! m.mutes;
    else
        return m.active;
}
} // namespace

// Gives each sample its own setting: values[i] belongs to sample offset + i of every channel, so
// the offset moves the audio only. The coefficients are worked out once and shared by all
// channels. n must not exceed maxramp, the size of the arrays on the stack.
template <typename Module>
void runramp (const kernels& k, const float* values, float* const* channels, int numchannels, int offset, int n)
{
    using form = rampform<Module>;
    double coefficients[form::count][maxramp];
    const double* columns[form::count];
    for (int j = 0; j < form::count; ++j)
        columns[j] = coefficients[j];
    unsigned char redo[maxramp];

    // Each sample's coefficients, as set() makes them; NaN flags a sample
    // the scalar path must give (or leave).
    Module m;
    for (int i = 0; i < n; ++i)
    {
        // A run of equal values costs one set(): 0.2, 0.2, 0.3 calls it for the first and third
        // sample. The test for i == 0 comes first so that values[-1] is never read.
        if (i == 0 || values[i] != values[i - 1])
            m.set (values[i]);
        double c[form::count];
        form::coefficients (m, c);
        const bool shaped = shapes (m);
        // All columns get the NaN, not just one, so the kernel meets it whichever coefficient it
        // looks at.
        for (int j = 0; j < form::count; ++j)
            coefficients[j][i] = shaped ? c[j] : __builtin_nan ("");
    }

    // Below eight samples this is 0 and the scalar path does them all.
    const int whole = n & ~7;
    for (int ch = 0; ch < numchannels; ++ch)
    {
        float* x = channels[ch] + offset;
        finish (redo, form::kernel (k) (columns, x, redo, whole), whole, n, [&] (int i)
                {
                    // m still holds the setting of whichever sample was handled last, so it has to
                    // be set again for this one.
                    m.set (values[i]);
                    x[i] = m.apply (x[i]); });
    }
}

// The template's body is visible in this file only, so other files can link to just these
// instantiations. A further module needs a rampform and a line here.
template void runramp<modules::softclip> (const kernels&, const float*, float* const*, int, int, int);
template void runramp<modules::heavy> (const kernels&, const float*, float* const*, int, int, int);
template void runramp<modules::asym> (const kernels&, const float*, float* const*, int, int, int);
template void runramp<modules::sinefold> (const kernels&, const float*, float* const*, int, int, int);
template void runramp<modules::zerocross> (const kernels&, const float*, float* const*, int, int, int);
template void runramp<modules::fold> (const kernels&, const float*, float* const*, int, int, int);

void run (const kernels& k, const modules::softclip& m, float* x, int n)
{
    runwith (m, x, n, [&] (float* in, unsigned char* redo, int count)
             { return k.softclip (m.exponent, m.makeup, in, redo, count); });
}

void run (const kernels& k, const modules::heavy& m, float* x, int n)
{
    runwith (m, x, n, [&] (float* in, unsigned char* redo, int count)
             { return k.heavy (m.power, m.makeup, in, redo, count); });
}

void run (const kernels& k, const modules::asym& m, float* x, int n)
{
    runwith (m, x, n, [&] (float* in, unsigned char* redo, int count)
             { return k.asym (m.power, m.makeup, in, redo, count); });
}

void run (const kernels& k, const modules::sinefold& m, float* x, int n)
{
    runwith (m, x, n, [&] (float* in, unsigned char* redo, int count)
             { return k.sinefold (m.inputgain, modules::sinefold::halfturn, m.sineweight, m.linearweight, m.makeup, in, redo, count); });
}

// Neither `active` nor `mutes` is looked at here, unlike in runramp: the kernel runs with the
// coefficients m holds.
void run (const kernels& k, const modules::zerocross& m, float* x, int n)
{
    runwith (m, x, n, [&] (float* in, unsigned char* redo, int count)
             { return k.zerocross (m.deadzone, m.exponent, in, redo, count); });
}

// The carrier depends on the phase alone, so it is computed once and used for every channel. The
// caller lends the work space: room for n carriers, and for as many marks as there are samples in
// whole groups.
void ringmod (const kernels& k, const float* phases, float* const* channels, int numchannels, int n, double* carriers, unsigned char* redo)
{
    // Whole groups for every kernel width get the fast carrier; the rest
    // the C library's, which needs no check.
    const int whole = n & ~7;
    k.carriers (phases, carriers, whole);
    for (int i = whole; i < n; ++i)
        carriers[i] = modules::ringmod::carrier (phases[i]);
    for (int c = 0; c < numchannels; ++c)
    {
        float* x = channels[c];
        k.ringmod (carriers, x, redo, whole);
        // The marks are rewritten for each channel. A marked sample gets a newly computed scalar
        // carrier, as the one stored for it is the fast one; the tail below can use the stored
        // carriers, which are scalar already.
        for (int i = 0; i < whole; ++i)
            if (redo[i])
                x[i] = modules::ringmod::apply (x[i], modules::ringmod::carrier (phases[i]));
        for (int i = whole; i < n; ++i)
            x[i] = modules::ringmod::apply (x[i], carriers[i]);
    }
}

void run (const kernels& k, const modules::fold& m, float* x, int n)
{
    runwith (m, x, n, [&] (float* in, unsigned char* redo, int count)
             { return k.fold (m.inputgain, m.makeup, in, redo, count); });
}
} // namespace zorvath::blockmath
