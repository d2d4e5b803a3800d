// Built with -mavx512f (no contraction into fused multiply-adds, so the
// arithmetic rounds like the scalar path). Only reached after the CPU has
// been checked for AVX-512F.

#include "dsp/blockmath.h"

#include <sleef.h>

#include <immintrin.h>

using zorvath::blockmath::kernels;

namespace
{
struct lanes
{
    static constexpr int width = 8;

    static void log (const double* in, double* out) { _mm512_storeu_pd (out, Sleef_logd8_u10avx512f (_mm512_loadu_pd (in))); }
    static void exp (const double* in, double* out) { _mm512_storeu_pd (out, Sleef_expd8_u10avx512f (_mm512_loadu_pd (in))); }
    static void sin (const double* in, double* out) { _mm512_storeu_pd (out, Sleef_sind8_u10avx512f (_mm512_loadu_pd (in))); }
    static void cos (const double* in, double* out) { _mm512_storeu_pd (out, Sleef_cosd8_u35avx512f (_mm512_loadu_pd (in))); }
    static void sqrt (const double* in, double* out) { _mm512_storeu_pd (out, _mm512_sqrt_pd (_mm512_loadu_pd (in))); }
    static void mod4 (const double* a, double* out);
};
} // namespace

#include "dsp/blockkernels.inc"

namespace
{
// Vector floor is available here, so the exact remainder is computed inline
// (see modules::mod4: every step is exact below 2^53).
void lanes::mod4 (const double* a, double* out)
{
    const __m512d x = _mm512_loadu_pd (a);
    const __m512d q = _mm512_roundscale_pd (_mm512_mul_pd (x, _mm512_set1_pd (0.25)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    _mm512_storeu_pd (out, _mm512_sub_pd (x, _mm512_mul_pd (_mm512_set1_pd (4.0), q)));
}
} // namespace

const kernels& zorvath::blockmath::avx512kernels()
{
    return table;
}
