// Block-wise transforms of the stateless modules whose per-sample maths is
// costly (powers, sines, modulo). Included by three translation units: one
// built for baseline x86-64, one for AVX2 and one for AVX-512, chosen at
// run time. Each defines `lanes` before including this file: the vector
// width and exp, log, sin (SLEEF, 1 ulp), sqrt and the remainder by 4 over
// that many doubles. Everything here lives in the including unit's
// anonymous namespace, so no inline code built for a wider instruction set
// can be shared with code that runs on a baseline CPU.
//
// The kernels evaluate the same expressions as the modules' scalar apply(),
// in the same order and rounding, with pow(a, e) as exp(e * log(a)); GCC's
// vector extensions turn each line into one vector operation. Where a result
// comes out of a cancellation (1 minus a power close to 1) the vector maths
// is not accurate enough to stay within one float step of the scalar path,
// so such samples are flagged and the caller recomputes them with apply().

#include <cstring>

namespace
{
constexpr int W = lanes::width;

typedef double vd __attribute__ ((vector_size (W * sizeof (double))));
typedef float vf __attribute__ ((vector_size (W * sizeof (float))));
typedef long vm __attribute__ ((vector_size (W * sizeof (long))));

constexpr double tiny = 1.0e-6;
// Zero cross raises its cancelled term to a power of up to about 150, which
// multiplies the relative error, so it needs a wider margin.
constexpr double tinyforpower = 1.0e-4;
// Below this every double is a whole multiple of its spacing that a
// remainder by 4 can be formed from exactly.
constexpr double twoto53 = 9007199254740992.0;

inline vd splat (double x)
{
    vd v;
    for (int i = 0; i < W; ++i)
        v[i] = x;
    return v;
}

inline vd load (const float* x)
{
    vf f;
    std::memcpy (&f, x, sizeof (f));
    return __builtin_convertvector (f, vd);
}

inline void store (float* y, vd v)
{
    const vf f = __builtin_convertvector (v, vf);
    std::memcpy (y, &f, sizeof (f));
}

inline void storeredo (unsigned char* redo, vm ok)
{
    for (int i = 0; i < W; ++i)
        redo[i] = ok[i] ? 0 : 1;
}

inline vd absv (vd x)
{
    const vm magnitude = (vm) splat (0.0) | 0x7fffffffffffffffL;
    return (vd) ((vm) x & magnitude);
}

// +1 where x > 0, otherwise -1 (zero and NaN count as negative).
inline vd signv (vd x)
{
    return x > 0.0 ? splat (1.0) : splat (-1.0);
}

inline vd call (void (*f) (const double*, double*), vd x)
{
    double in[W], out[W];
    std::memcpy (in, &x, sizeof (x));
    f (in, out);
    vd r;
    std::memcpy (&r, out, sizeof (r));
    return r;
}

inline vd powv (vd a, double e)
{
    return call (lanes::exp, e * call (lanes::log, a));
}

// Remainder by 4 for 0 <= a < 2^53: dividing by 4 and flooring are exact
// there, and so is the subtraction, so this equals fmod(a, 4) bit for bit.
inline void mod4floor (const double* a, double* out)
{
    for (int i = 0; i < W; ++i)
        out[i] = a[i] - 4.0 * __builtin_floor (a[i] * 0.25);
}

// Soft clip: sgn(x) * (1 - (1 - min(|x|, 1))^e) * m
void softclipkernel (double exponent, double makeup, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        const vd xd = load (x + base);
        const vd ax = absv (xd);
        const vd t = (1.0 < ax) ? splat (1.0) : ax;
        const vd r = 1.0 - powv (1.0 - t, exponent);
        storeredo (redo + base, r >= tiny);
        store (y + base, signv (xd) * r * makeup);
    }
}

// Heavy: sgn(x) * |x|^p * m
void heavykernel (double power, double makeup, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        const vd xd = load (x + base);
        const vd a = absv (xd);
        const vd q = powv (a, power);
        storeredo (redo + base, a < 1.0e300);
        store (y + base, signv (xd) * q * makeup);
    }
}

// Asym: x >= 0: x^p * m; x < 0: (s * |x + 1|^p - 1) * m, s = x > -1 ? 1 : -1
void asymkernel (double power, double makeup, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        const vd xd = load (x + base);
        const vm positive = xd >= 0.0;
        const vd a = positive ? xd : absv (xd + 1.0);
        const vd q = powv (a, power);
        const vd s = xd > -1.0 ? splat (1.0) : splat (-1.0);
        const vd r = s * q - 1.0;
        const vm finite = a < 1.0e300;
        storeredo (redo + base, positive ? finite : (finite & (absv (r) >= tiny)));
        store (y + base, positive ? q * makeup : r * makeup);
    }
}

// Sine fold: (sin(g * x * pi') * ws + x * wl) * m
void sinefoldkernel (double inputgain, double halfturn, double sineweight, double linearweight, double makeup,
                     const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        const vd xd = load (x + base);
        const vd arg = inputgain * xd * halfturn;
        const vd sum = call (lanes::sin, arg) * sineweight + xd * linearweight;
        storeredo (redo + base, (absv (sum) >= tiny) & (absv (arg) < 1.0e6));
        store (y + base, sum * makeup);
    }
}

// Zero cross (active, not muting): t = float((x - clamp(x, -k, k)) / (1 - k));
// |t| < 1: t * (1 - (1 - |t|)^12.5)^e, else t.
void zerocrosskernel (double deadzone, double exponent, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        const vd xd = load (x + base);
        const vd c = (xd < -deadzone) ? splat (-deadzone) : ((deadzone < xd) ? splat (deadzone) : xd);
        // Rounded to float as the scalar path does, then widened again.
        const vd t = __builtin_convertvector (__builtin_convertvector ((xd - c) / (1.0 - deadzone), vf), vd);
        // (1 - |t|)^12.5 as a^12 * sqrt(a): a few ulps, and the cancellation
        // below is guarded anyway.
        const vd a = 1.0 - absv (t);
        const vd a2 = a * a, a4 = a2 * a2, a8 = a4 * a4;
        const vd r = 1.0 - a8 * a4 * call (lanes::sqrt, a);
        const vd q = powv (r, exponent);
        const vm shaped = (t > -1.0) & (t < 1.0);
        storeredo (redo + base, ~shaped | (r >= tinyforpower));
        store (y + base, shaped ? t * q : t);
    }
}

// Fold: t = fmod(|x * g|, 4); t > 3: t - 4; t > 1: 2 - t; y = sgn(x) * t * m.
// The remainder is exact, so this kernel gives the scalar result bit for bit.
void foldkernel (double inputgain, double makeup, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        const vd xd = load (x + base);
        const vd a = absv (xd * inputgain);
        const vd t = call (lanes::mod4, a);
        const vd u = t > 3.0 ? t - 4.0 : (t > 1.0 ? 2.0 - t : t);
        storeredo (redo + base, a < twoto53);
        store (y + base, signv (xd) * u * makeup);
    }
}

const kernels table = { softclipkernel, heavykernel, asymkernel, sinefoldkernel, zerocrosskernel, foldkernel };
} // namespace
