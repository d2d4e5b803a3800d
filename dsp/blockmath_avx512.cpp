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
// Vector floor is available here, so the exact remainder is computed inline.
void lanes::mod4 (const double* a, double* out)
{
    mod4floor (a, out);
}
} // namespace

const kernels& zorvath::blockmath::avx512kernels()
{
    return table;
}
