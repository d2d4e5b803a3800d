// Block-wise transforms of the stateless modules whose per-sample maths is
// costly (powers, sines, modulo). Included by two translation units: one
// built for baseline x86-64, one built for AVX2 and chosen at run time.
// Each defines `lanes` (exp, log, sin and fmod from SLEEF, 1 ulp, over
// `lanes::width` doubles) before including this file; everything here lives in that unit's
// anonymous namespace, so no inline code built for AVX2 can be shared with
// code that runs on a baseline CPU.
//
// The kernels evaluate the same expressions as the modules' scalar apply(),
// in the same order, with pow(a, e) as exp(e * log(a)). Where a result
// comes out of a cancellation (1 - a power close to 1) the vector maths is
// not accurate enough to stay within one float step of the scalar path, so
// such samples are flagged and the caller recomputes them with apply().

namespace
{
constexpr double tiny = 1.0e-6;
// Zero cross raises its cancelled term to a power of up to about 150, which
// multiplies the relative error, so it needs a wider margin.
constexpr double tinyforpower = 1.0e-4;

inline double absd (double x) { return __builtin_fabs (x); }

// Below this every double is a whole multiple of its spacing that a
// remainder by 4 can be formed from exactly.
constexpr double twoto53 = 9007199254740992.0;

// a - 4 * floor(a / 4) for 0 <= a < 2^53: dividing by 4 and flooring are
// exact there, and so is the subtraction, so this equals fmod(a, 4) bit for
// bit. Larger and non-finite values are left to the scalar path.
inline void mod4floor (const double* a, double* out)
{
    for (int i = 0; i < lanes::width; ++i)
        out[i] = a[i] - 4.0 * __builtin_floor (a[i] * 0.25);
}
inline double signd (double x) { return x > 0.0 ? 1.0 : -1.0; }

constexpr int W = lanes::width;

// out[i] = pow(a[i], e) for one group of lanes.
inline void powlanes (const double* a, double e, double* out)
{
    double l[W], p[W];
    lanes::log (a, l);
    for (int i = 0; i < W; ++i)
        p[i] = e * l[i];
    lanes::exp (p, out);
}

// Soft clip: sgn(x) * (1 - (1 - min(|x|, 1))^e) * m
void softclipkernel (double exponent, double makeup, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        double a[W], q[W];
        for (int i = 0; i < W; ++i)
        {
            const double ax = absd ((double) x[base + i]);
            const double t = (1.0 < ax) ? 1.0 : ax;
            a[i] = 1.0 - t;
        }
        powlanes (a, exponent, q);
        for (int i = 0; i < W; ++i)
        {
            const double r = 1.0 - q[i];
            redo[base + i] = ! (r >= tiny);
            y[base + i] = (float) (signd ((double) x[base + i]) * r * makeup);
        }
    }
}

// Heavy: sgn(x) * |x|^p * m
void heavykernel (double power, double makeup, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        double a[W], q[W];
        for (int i = 0; i < W; ++i)
            a[i] = absd ((double) x[base + i]);
        powlanes (a, power, q);
        for (int i = 0; i < W; ++i)
        {
            const double xd = x[base + i];
            redo[base + i] = ! (a[i] < 1.0e300);
            y[base + i] = (float) (signd (xd) * q[i] * makeup);
        }
    }
}

// Asym: x >= 0: x^p * m; x < 0: (s * |x + 1|^p - 1) * m, s = x > -1 ? 1 : -1
void asymkernel (double power, double makeup, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        double a[W], q[W];
        for (int i = 0; i < W; ++i)
        {
            const double xd = x[base + i];
            a[i] = xd >= 0.0 ? xd : absd (xd + 1.0);
        }
        powlanes (a, power, q);
        for (int i = 0; i < W; ++i)
        {
            const double xd = x[base + i];
            if (xd >= 0.0)
            {
                redo[base + i] = ! (a[i] < 1.0e300);
                y[base + i] = (float) (q[i] * makeup);
            }
            else
            {
                const double s = xd > -1.0 ? 1.0 : -1.0;
                const double r = s * q[i] - 1.0;
                redo[base + i] = ! (absd (r) >= tiny && a[i] < 1.0e300);
                y[base + i] = (float) (r * makeup);
            }
        }
    }
}

// Sine fold: (sin(g * x * pi') * ws + x * wl) * m
void sinefoldkernel (double inputgain, double halfturn, double sineweight, double linearweight, double makeup,
                     const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        double arg[W], s[W];
        for (int i = 0; i < W; ++i)
            arg[i] = inputgain * (double) x[base + i] * halfturn;
        lanes::sin (arg, s);
        for (int i = 0; i < W; ++i)
        {
            const double xd = x[base + i];
            const double sum = s[i] * sineweight + xd * linearweight;
            redo[base + i] = ! (absd (sum) >= tiny && absd (arg[i]) < 1.0e6);
            y[base + i] = (float) (sum * makeup);
        }
    }
}

// Zero cross (active, not muting): t = float((x - clamp(x, -k, k)) / (1 - k));
// |t| < 1: t * (1 - (1 - |t|)^12.5)^e, else t.
void zerocrosskernel (double deadzone, double exponent, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        float t[W];
        double r[W], q2[W];
        for (int i = 0; i < W; ++i)
        {
            const double xd = x[base + i];
            const double c = (xd < -deadzone) ? -deadzone : ((deadzone < xd) ? deadzone : xd);
            t[i] = (float) ((xd - c) / (1.0 - deadzone));
            // (1 - |t|)^12.5 as a^12 * sqrt(a): a few ulps, and the
            // cancellation below is guarded anyway.
            const double a = 1.0 - absd ((double) t[i]);
            const double a2 = a * a, a4 = a2 * a2, a8 = a4 * a4;
            r[i] = 1.0 - a8 * a4 * __builtin_sqrt (a);
        }
        powlanes (r, exponent, q2);
        for (int i = 0; i < W; ++i)
        {
            const bool shaped = t[i] > -1.0f && t[i] < 1.0f;
            redo[base + i] = shaped && ! (r[i] >= tinyforpower);
            y[base + i] = shaped ? (float) ((double) t[i] * q2[i]) : t[i];
        }
    }
}

// Fold: t = fmod(|x * g|, 4); t > 3: t - 4; t > 1: 2 - t; y = sgn(x) * t * m.
// fmod is exact, so this kernel gives the scalar result bit for bit.
void foldkernel (double inputgain, double makeup, const float* x, float* y, unsigned char* redo, int n)
{
    for (int base = 0; base + W <= n; base += W)
    {
        double a[W], t[W];
        for (int i = 0; i < W; ++i)
            a[i] = absd ((double) x[base + i] * inputgain);
        lanes::mod4 (a, t);
        for (int i = 0; i < W; ++i)
        {
            double u = t[i];
            if (u > 3.0)
                u = u - 4.0;
            else if (u > 1.0)
                u = 2.0 - u;
            redo[base + i] = ! (a[i] < twoto53);
            y[base + i] = (float) (signd ((double) x[base + i]) * u * makeup);
        }
    }
}

const kernels table = { softclipkernel, heavykernel, asymkernel, sinefoldkernel, zerocrosskernel, foldkernel };
} // namespace
