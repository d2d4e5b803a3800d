#pragma once

// Block-wise evaluation of the costly stateless modules: each channel's
// samples go through the module in one pass with vector maths (SLEEF,
// 1 ulp): eight lanes on AVX-512, four on AVX2, and four as SSE2 pairs on a
// baseline CPU; with one value for the block (at rest) or one per sample (a
// ramp). Every output sample is the float the module's scalar apply()
// gives, bit for bit: the kernels keep a result only where the vector
// maths cannot have rounded it differently (dsp/blockkernels.inc works out
// how far apart the two can be for each formula), and the rest is redone
// with apply(). So which samples take which path (where a host's blocks
// begin, which instruction set the CPU has) never shows in the output.

#include "dsp/modules.h"

#include <type_traits>

namespace zorvath::blockmath
{
// The kernels: transform x in place (n samples) and flag in `redo` the
// samples the caller must recompute with the scalar path, which they leave
// as they were; they return how many they flagged. A kernel handles whole
// groups of its width; the caller finishes any remainder.
struct kernels
{
    int (*softclip) (double exponent, double makeup, float* x, unsigned char* redo, int n);
    int (*heavy) (double power, double makeup, float* x, unsigned char* redo, int n);
    int (*asym) (double power, double makeup, float* x, unsigned char* redo, int n);
    int (*sinefold) (double inputgain, double halfturn, double sineweight, double linearweight, double makeup, float* x, unsigned char* redo, int n);
    int (*zerocross) (double deadzone, double exponent, float* x, unsigned char* redo, int n);
    int (*fold) (double inputgain, double makeup, float* x, unsigned char* redo, int n);
    // The same with the coefficients of each sample, in the order of the
    // at-rest kernel's arguments (Sine fold's half turn is the module's
    // constant); NaN coefficients flag the sample.
    using rampkernel = int (*) (const double* const* coefficients, float* x, unsigned char* redo, int n);
    rampkernel softclipramp, heavyramp, asymramp, sinefoldramp, zerocrossramp, foldramp;
    // Ring mod: the carrier cos(2 pi phase) of each sample to within a few
    // double ulps; then x times it in place, where the float result cannot
    // depend on that difference (elsewhere x is left for the caller).
    void (*carriers) (const float* phase, double* carrier, int n);
    void (*ringmod) (const double* carrier, float* x, unsigned char* redo, int n);
    // The output stage at rest: each processed sample cleaned (a non-finite
    // one to 0, the rest limited to +-100) in place, then mixed into the dry
    // one: dry = processed * wet * gainsquared + (1 - wet) * dry.
    void (*outputmix) (float* processed, float* dry, double wet, double gainsquared, int n);
};

const kernels& baselinekernels();
const kernels& avx2kernels();
const kernels& avx512kernels();
// The widest set this CPU runs (AVX-512, AVX2, else baseline); decided once.
const kernels& bestkernels();

template <typename Module>
struct hasblock : std::false_type
{
};
// Builds without SLEEF (Windows) have no kernels: every module takes its
// scalar path there. (zorvath_dsp defines the switch for all its users; an
// undefined one would quietly disagree with the engine's.)
#ifndef ZORVATH_BLOCKMATH
#    error "ZORVATH_BLOCKMATH comes with zorvath_dsp: link it"
#endif
#if ZORVATH_BLOCKMATH
template <>
struct hasblock<modules::softclip> : std::true_type
{
};
template <>
struct hasblock<modules::heavy> : std::true_type
{
};
template <>
struct hasblock<modules::asym> : std::true_type
{
};
template <>
struct hasblock<modules::sinefold> : std::true_type
{
};
template <>
struct hasblock<modules::zerocross> : std::true_type
{
};
template <>
struct hasblock<modules::fold> : std::true_type
{
};
#endif

// Transforms x[0 .. n) in place with an active module (set() called, active,
// and for Zero cross not muting).
void run (const kernels& k, const modules::softclip& m, float* x, int n);
void run (const kernels& k, const modules::heavy& m, float* x, int n);
void run (const kernels& k, const modules::asym& m, float* x, int n);
void run (const kernels& k, const modules::sinefold& m, float* x, int n);
void run (const kernels& k, const modules::zerocross& m, float* x, int n);
void run (const kernels& k, const modules::fold& m, float* x, int n);
// A ramp: sample `offset + i` of every channel through the module set to
// values[i], as the per-sample loop does (set(), then apply() where
// active); at most `maxramp` samples per call.
constexpr int maxramp = 256;
template <typename Module>
void runramp (const kernels& k, const float* values, float* const* channels, int numchannels, int offset, int n);
// Ring mod over n samples of every channel in place, given each sample's
// oscillator phase: every sample exactly as modules::ringmod gives it, the
// C library's cosine taken only where the fast one could change the float.
// `carriers` and `redo` are scratch for n samples.
void ringmod (const kernels& k, const float* phases, float* const* channels, int numchannels, int n, double* carriers, unsigned char* redo);
} // namespace zorvath::blockmath
