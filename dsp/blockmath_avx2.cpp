// Built with -mavx2 -mfma (and without contraction into fused multiply-adds,
// so the arithmetic rounds exactly like the scalar path). Only reached after
// the CPU has been checked for AVX2 and FMA.

#include "dsp/blockmath.h"

#include <sleef.h>

#include <immintrin.h>

using zorvath::blockmath::kernels;

namespace
{
struct lanes
{
    static constexpr int width = 4;

    static void log (const double* in, double* out) { _mm256_storeu_pd (out, Sleef_logd4_u10avx2 (_mm256_loadu_pd (in))); }
    static void exp (const double* in, double* out) { _mm256_storeu_pd (out, Sleef_expd4_u10avx2 (_mm256_loadu_pd (in))); }
    static void sin (const double* in, double* out) { _mm256_storeu_pd (out, Sleef_sind4_u10avx2 (_mm256_loadu_pd (in))); }
    static void cos (const double* in, double* out) { _mm256_storeu_pd (out, Sleef_cosd4_u35avx2 (_mm256_loadu_pd (in))); }
    static void sqrt (const double* in, double* out) { _mm256_storeu_pd (out, _mm256_sqrt_pd (_mm256_loadu_pd (in))); }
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
    const __m256d x = _mm256_loadu_pd (a);
    const __m256d q = _mm256_floor_pd (_mm256_mul_pd (x, _mm256_set1_pd (0.25)));
    _mm256_storeu_pd (out, _mm256_sub_pd (x, _mm256_mul_pd (_mm256_set1_pd (4.0), q)));
}
} // namespace

const kernels& zorvath::blockmath::avx2kernels()
{
    return table;
}
