#pragma once

// The math of the slot modules, all twenty-one types in one header: a reader
// compares them side by side here, and the engine's runners, the vector
// kernels (blockmath) and the tests each include this one file. It is long
// because every module is written out in full.
//
// Every module type is split the same way: set() turns the slot's smoothed value
// into the per-sample coefficients (shared by every channel), apply() is the
// per-channel transform. The slot loop computes set() again only when the
// smoothed value moved (a value at rest keeps what it gave, block after
// block), and the channel loop stays cheap.
//
// Each module carries an `active` flag that is false when its guard says "leave
// the sample alone" for the current value. apply() honours the guard itself (it
// returns the sample untouched), so calling it is always correct; the slot loop
// may still test `active` to skip the channel loop altogether.
//
// Arithmetic is double precision and each result is rounded to float once, except
// where a module is deliberately single precision (Rectify, the Width mean, the
// log-frequency mapping, the stored counters and phases). These choices are part
// of the sound, so do not "tidy" them.
//
// Lowpass, Highpass and Peak run in the engine's own runners with JUCE's
// filter arithmetic (dsp/filters.h); they only borrow filtercutoff() and
// peakgainfactor() from here.
//
// Header-only, no host or framework dependency (the type table is plain C++),
// no allocation, no virtuals.

#include "state/moduletypes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zorvath::modules
{

// Zero counts as negative. Every curve that uses it gives 0 (or -0) at x = 0
// either way, so the choice never shows in the output.
inline double sgn (double x) { return x > 0.0 ? 1.0 : -1.0; }

// The drive curve D(u, n) shared by the clippers and folders: 0 at u = 0, 1 at
// u = 1. The u^0.2 term makes the first few percent of the knob travel do most of
// the work; the (1 - u)^n term pulls the top end in.
inline double drivecurve (double u, double n)
{
    return 1.0 - ((1.0 - std::pow (u, 0.2)) + std::pow (1.0 - u, n)) / 2.0;
}

// Log-frequency mapping 0 … 1 -> 20 Hz … 20 kHz used by Lowpass, Highpass, the
// Peak frequency and Ring mod. Single precision throughout, constants included
// (1.30103 is log10(20) rounded), so the 0 end is 20.0000019 Hz, not exactly 20.
static_assert (std::is_same_v<decltype (std::pow (1.0f, 1.0f)), float>,
               "the log-frequency mapping must use the single-precision pow");
inline float filtercutoff (float u)
{
    return std::pow (10.0f, 3.0f * u + 1.30103f);
}

// Peak gain: 0 … 1 -> 0 … +30 dB as a linear factor, with the usual -100 dB floor
// meaning silence. Computed in double like the rest of the per-sample curves and
// rounded once to float, because the peak coefficients are made in float anyway;
// this stays within single-precision rounding of a float-only evaluation.
inline float peakgainfactor (float w)
{
    const double db = 30.0 * static_cast<double> (w);
    return db > -100.0 ? static_cast<float> (std::pow (10.0, db / 20.0)) : 0.0f;
}

// Which slot types ask for the DC blocker after the chain (the type table
// says; a slot that executes may move off its neutral value within the
// block, so the value plays no part).
using zorvath::raisesdc;

// fmod(a, b) for b > 0, written so that the common cases of a counter or a
// phase that wraps cost a compare instead of a call, with fmod's exact
// result: for 0 <= a < b the remainder is a itself; for b <= a < 2b it is
// a - b, which is exact (the two are within a factor of two); anything else
// goes to fmod.
inline double wrapbelow (double a, double b)
{
    if (a >= 0.0 && a < b)
        return a;
    if (a >= b && a < 2.0 * b)
        return a - b;
    return std::fmod (a, b);
}

// fmod(a, 4) for a >= 0: below 2^53 every double is a whole multiple of its
// spacing, so the quarter, its floor and the subtraction are all exact.
inline double mod4 (double a)
{
    return a < 9007199254740992.0 ? a - 4.0 * std::floor (a * 0.25) : std::fmod (a, 4.0);
}

// ---------------------------------------------------------------------------
// Per-channel, stateless
// ---------------------------------------------------------------------------

// Soft clip (1): power curve whose knee sharpens with the drive; the make-up gain
// keeps the loudness roughly level as the ceiling drops.
struct softclip
{
    double exponent = 1.0;
    double makeup = 1.0;
    bool active = false;

    void set (float v)
    {
        active = v > 0.0f;
        if (! active)
            return;
        const double level = 1.0 - 0.99 * drivecurve (v, 10.0);
        exponent = 1.0 / level;
        makeup = 1.0 - 0.92 * (1.0 - level);
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        const double t = std::min (std::fabs (static_cast<double> (x)), 1.0);
        return static_cast<float> (sgn (x) * (1.0 - std::pow (1.0 - t, exponent)) * makeup);
    }
};

// Hard clip (2): clamp at the drive level, then make-up gain.
struct hardclip
{
    double level = 1.0;
    double makeup = 1.0;
    bool active = false;

    void set (float v)
    {
        active = v > 0.0f;
        if (! active)
            return;
        level = 1.0 - 0.99 * drivecurve (v, 10.0);
        makeup = 0.08 / level + 0.92;
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        return static_cast<float> (std::clamp (static_cast<double> (x), -level, level) * makeup);
    }
};

// Heavy (3): odd power curve |x|^p. The input is deliberately not limited, so
// anything above 1 keeps growing (slowly).
struct heavy
{
    double power = 1.0;
    double makeup = 1.0;
    bool active = false;

    void set (float v)
    {
        active = v > 0.0f;
        if (! active)
            return;
        power = 1.0 - 0.99 * static_cast<double> (v);
        makeup = 1.0 - 0.92 * (1.0 - power * power);
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        return static_cast<float> (sgn (x) * std::pow (std::fabs (static_cast<double> (x)), power) * makeup);
    }
};

// Asym (4): the positive half is shaped like Heavy, the negative half by the same
// curve mirrored about -1. Below -1 the mirrored curve turns back down, which keeps
// the output finite for any input.
struct asym
{
    double power = 1.0;
    double makeup = 1.0;
    bool active = false;

    void set (float v)
    {
        active = v > 0.0f;
        if (! active)
            return;
        power = 1.0 - 0.99 * static_cast<double> (v);
        makeup = 1.0 - 0.86 * (1.0 - std::pow (power, 1.5));
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        const double xd = x;
        if (xd >= 0.0)
            return static_cast<float> (std::pow (xd, power) * makeup);
        const double s = xd > -1.0 ? 1.0 : -1.0;
        return static_cast<float> ((s * std::pow (std::fabs (xd + 1.0), power) - 1.0) * makeup);
    }
};

// Rectify (5): blends towards full-wave rectification and lifts the level to 2|x|
// at full. Single precision on purpose.
struct rectify
{
    float v = 0.0f;
    bool active = false;

    void set (float value)
    {
        v = value;
        active = value > 0.0f;
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        return (1.0f + v) * ((1.0f - v) * x + v * std::fabs (x));
    }
};

// Fold (6): triangle wavefolder, period 4 in the scaled input.
struct fold
{
    double inputgain = 1.0;
    double makeup = 1.0;
    bool active = false;

    void set (float v)
    {
        active = v > 0.0f;
        if (! active)
            return;
        const double s = static_cast<double> (v) * static_cast<double> (v);
        inputgain = 1.0 + 70.0 * s;
        makeup = 1.0 - 0.92 * drivecurve (s, 40.0);
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        double t = mod4 (std::fabs (static_cast<double> (x) * inputgain));
        if (t > 3.0)
            t = t - 4.0;
        else if (t > 1.0)
            t = 2.0 - t;
        return static_cast<float> (sgn (x) * t * makeup);
    }
};

// Sine fold (7): sine wavefolder that cross-fades in from the dry sample over the
// bottom of the knob. The constant is a hair below pi and is kept as it is: at high
// drive and large inputs the difference is audible as a slightly different fold.
struct sinefold
{
    static constexpr double halfturn = 3.14159234129;

    double inputgain = 1.0;
    double sineweight = 0.0;
    double linearweight = 1.0;
    double makeup = 1.0;
    bool active = false;

    void set (float v)
    {
        active = v > 0.0f;
        if (! active)
            return;
        const double s = static_cast<double> (v) * static_cast<double> (v);
        inputgain = 1.0 + 35.0 * s;
        sineweight = std::min (5.0 * s, 1.0);
        linearweight = std::max (1.0 - 5.0 * s, 0.0);
        makeup = 1.0 - 0.92 * drivecurve (s, 40.0);
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        const double xd = x;
        return static_cast<float> (
            (std::sin (inputgain * xd * halfturn) * sineweight + xd * linearweight) * makeup);
    }
};

// Zero cross (8): removes a dead zone of ±k around zero, re-scales the rest so ±1
// stays ±1, then pushes small signals further towards zero. At the very top of the
// knob the dead zone would swallow everything (and 1 - k would be 0), so v == 1
// simply mutes.
struct zerocross
{
    double deadzone = 0.0;
    double exponent = 0.0;
    bool active = false;
    bool mutes = false;

    void set (float v)
    {
        active = v > 0.0f;
        mutes = v == 1.0f;
        if (! active || mutes)
            return;
        const double vd = v;
        deadzone = std::pow (vd, 10.0);
        exponent = 3.0 / (1.0 - 0.98 * vd) - 3.0;
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        if (mutes)
            return 0.0f;
        const double xd = x;
        // Rounded to float before shaping, as the sample would be between two stages.
        const float t = static_cast<float> ((xd - std::clamp (xd, -deadzone, deadzone)) / (1.0 - deadzone));
        if (t > -1.0f && t < 1.0f)
        {
            const double td = t;
            return static_cast<float> (
                td * std::pow (1.0 - std::pow (1.0 - std::fabs (td), 12.5), exponent));
        }
        return t;
    }
};

// Bit crush (9): quantise to a step of 0.01 … 1.0, halves rounded away from zero.
struct bitcrush
{
    double step = 1.0;
    bool active = false;

    void set (float v)
    {
        active = v > 0.0f;
        if (! active)
            return;
        step = 0.99 * std::pow (static_cast<double> (v), 5.0) + 0.01;
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        return static_cast<float> (std::round (static_cast<double> (x) / step) * step);
    }
};

// DC (11): adds an offset of -0.5 … +0.5; the fifth power keeps the middle of the
// knob fine-grained.
struct dc
{
    double offset = 0.0;
    bool active = false;

    void set (float v)
    {
        active = v != 0.5f;
        offset = 0.5 * std::pow (2.0 * static_cast<double> (v) - 1.0, 5.0);
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        return static_cast<float> (static_cast<double> (x) + offset);
    }
};

// Gain (13): (v / 0.35)^2, unity at 0.35. In double, 0.35f / 0.35 is not exactly
// 1, so the unity point is caught by comparing the float value itself; that is
// what makes the default setting bit-transparent.
struct gain
{
    double factor = 1.0;
    bool active = false;

    void set (float v)
    {
        active = v != 0.35f;
        const double r = static_cast<double> (v) / 0.35;
        factor = r * r;
    }

    float apply (float x) const
    {
        if (! active)
            return x;
        return static_cast<float> (static_cast<double> (x) * factor);
    }
};

// Dry/wet (18): blends the processed signal back towards the chain input (the
// same channel's dry sample). At 1 it throws away everything processed so far.
struct drywet
{
    double v = 0.0;
    bool active = false;

    void set (float value)
    {
        v = value;
        active = value > 0.0f;
    }

    float apply (float x, float dry) const
    {
        if (! active)
            return x;
        return static_cast<float> ((1.0 - v) * static_cast<double> (x) + v * static_cast<double> (dry));
    }
};

// ---------------------------------------------------------------------------
// Channel-spreading types (Width, Pan, Stereo rectify, Stereo DC)
//
// These need at least two channels: with fewer they leave the audio alone and
// their smoother does not advance, which the slot loop asks of runs(). They work
// on one sample frame, frame[c] being channel c's sample; those that are really
// per channel also offer apply(x, c, numchannels) so the caller need not gather
// a frame. Channel c sits at c / (C - 1) across the image, 0 left … 1 right.
// ---------------------------------------------------------------------------

inline double channelposition (int c, int numchannels)
{
    return static_cast<double> (c) / static_cast<double> (numchannels - 1);
}

// Width (12): scales every channel's difference from the mean of all channels.
// The mean is formed in single precision, summing channels in order.
struct width
{
    double spread = 1.0; // 2v
    bool active = false;

    static bool runs (int numchannels) { return numchannels >= 2; }

    void set (float v)
    {
        active = v != 0.5f;
        spread = 2.0 * static_cast<double> (v);
    }

    void apply (float* frame, int numchannels) const
    {
        if (! active || ! runs (numchannels))
            return;
        float sum = 0.0f;
        for (int c = 0; c < numchannels; ++c)
            sum += frame[c];
        const float mid = sum / static_cast<float> (numchannels);
        const double midd = mid;
        for (int c = 0; c < numchannels; ++c)
            frame[c] = static_cast<float> (midd + spread * (static_cast<double> (frame[c]) - midd));
    }

    // Samples [from, to) of every channel with the value at rest, frame by
    // frame as apply() does (in stereo without gathering a frame; `frame`
    // holds one frame of any other count).
    void applyrange (float* const* channels, int numchannels, int from, int to, float* frame) const
    {
        if (! active || ! runs (numchannels))
            return;
        if (numchannels == 2)
        {
            float* l = channels[0];
            float* r = channels[1];
            for (int n = from; n < to; ++n)
            {
                const double midd = ((0.0f + l[n]) + r[n]) / 2.0f;
                l[n] = static_cast<float> (midd + spread * (static_cast<double> (l[n]) - midd));
                r[n] = static_cast<float> (midd + spread * (static_cast<double> (r[n]) - midd));
            }
            return;
        }
        for (int n = from; n < to; ++n)
        {
            for (int c = 0; c < numchannels; ++c)
                frame[c] = channels[c][n];
            apply (frame, numchannels);
            for (int c = 0; c < numchannels; ++c)
                channels[c][n] = frame[c];
        }
    }
};

// The types that are really per channel but depend on the channel's place
// in the image: they offer apply(x, c, numchannels) and get the whole-frame
// form from here, which leaves the frame alone below two channels or when
// the module is inactive.
template <typename Module>
struct spreadframe
{
    static bool runs (int numchannels) { return numchannels >= 2; }

    void apply (float* frame, int numchannels) const
    {
        const auto& m = static_cast<const Module&> (*this);
        if (! m.active || ! runs (numchannels))
            return;
        for (int c = 0; c < numchannels; ++c)
            frame[c] = m.apply (frame[c], c, numchannels);
    }

    // Samples [from, to) of every channel with the value at rest: the same
    // arithmetic as apply(), its per-channel part worked out once.
    void applyrange (float* const* channels, int numchannels, int from, int to, float*) const
    {
        const auto& m = static_cast<const Module&> (*this);
        if (! m.active || ! runs (numchannels))
            return;
        for (int c = 0; c < numchannels; ++c)
        {
            const auto f = m.forchannel (c, numchannels);
            float* x = channels[c];
            for (int n = from; n < to; ++n)
                x[n] = f (x[n]);
        }
    }
};

// Pan (14): each channel's position moves from (1 - v) at the left edge to v at
// the right edge; the gain curve gives 1 at the centre, 1.707 at the near side and
// 0 at the far side, so a hard pan gets louder rather than quieter.
struct pan : spreadframe<pan>
{
    using spreadframe<pan>::apply;

    double v = 0.5;
    bool active = false;

    void set (float value)
    {
        v = value;
        active = value != 0.5f;
    }

    // Channel c's gain, the same for every sample while v holds.
    struct form
    {
        double g;
        float operator() (float x) const { return static_cast<float> (static_cast<double> (x) * g); }
    };
    form forchannel (int c, int numchannels) const
    {
        const double p = (1.0 - v) + (2.0 * v - 1.0) * static_cast<double> (c) / static_cast<double> (numchannels - 1);
        return { 0.7071067812 * std::sin (1.5707963268 * p) + p };
    }

    float apply (float x, int c, int numchannels) const
    {
        if (! active || ! runs (numchannels))
            return x;
        return forchannel (c, numchannels) (x);
    }
};

// Stereo rectify (19): the left side keeps its negative half, the right side its
// positive half (scaled by position in between), so the sides drift apart in DC.
struct stereorectify : spreadframe<stereorectify>
{
    using spreadframe<stereorectify>::apply;

    double twov = 0.0; // 2v
    bool active = false;

    void set (float v)
    {
        active = v > 0.0f;
        twov = 2.0 * static_cast<double> (v);
    }

    // Channel c's factor for each sign of the sample: 1 + 2v·pos·sgn(x),
    // where the sign only flips the product's sign, exactly.
    struct form
    {
        double positive, negative;
        float operator() (float x) const
        {
            const double xd = x;
            return static_cast<float> (xd * (xd > 0.0 ? positive : negative));
        }
    };
    form forchannel (int c, int numchannels) const
    {
        const double spread = twov * (channelposition (c, numchannels) - 0.5);
        return { 1.0 + spread, 1.0 + -spread };
    }

    float apply (float x, int c, int numchannels) const
    {
        if (! active || ! runs (numchannels))
            return x;
        return forchannel (c, numchannels) (x);
    }
};

// Stereo DC (20): opposite offsets on the two sides, up to ±0.5 at the edges.
// There is no neutral value to skip: at v = 0 the offset is simply zero.
struct stereodc : spreadframe<stereodc>
{
    using spreadframe<stereodc>::apply;

    double amount = 0.0; // v^5
    bool active = true;

    void set (float v) { amount = std::pow (static_cast<double> (v), 5.0); }

    // Channel c's offset.
    struct form
    {
        double offset;
        float operator() (float x) const { return static_cast<float> (static_cast<double> (x) + offset); }
    };
    form forchannel (int c, int numchannels) const { return { (channelposition (c, numchannels) - 0.5) * amount }; }

    float apply (float x, int c, int numchannels) const
    {
        if (! runs (numchannels))
            return x;
        return forchannel (c, numchannels) (x);
    }
};

// ---------------------------------------------------------------------------
// Types with per-slot state (the state itself is owned by the processor)
// ---------------------------------------------------------------------------

// Sample divide (10): sample-and-hold at 40 Hz … 40 kHz. The counter runs in
// samples and wraps at the (generally fractional) period; on the sample right
// after a capture the fractional part of the counter blends the new held value in,
// which places non-integer periods between samples instead of jittering.
struct sampledivide
{
    double period = 1.0; // P = rate / f, in samples
    bool active = false;

    void set (float v, double rate)
    {
        active = v > 0.0f;
        if (! active)
            return;
        // 40 * 1000^(1 - v); 1.6020599913279623 is log10(40).
        const double f = std::pow (10.0, 3.0 * (1.0 - static_cast<double> (v)) + 1.6020599913279623);
        period = rate / f;
    }

    // One sample frame. `held` is this slot's held sample for each channel,
    // held[c * heldstride]; `counter` is this slot's counter. While the module is
    // inactive nothing moves, the counter included.
    void step (float* frame, float* held, int numchannels, float& counter, int heldstride = 1) const
    {
        if (! active)
            return;
        const float a = std::clamp (counter, 0.0f, 1.0f);
        counter += 1.0f;
        const bool capture = static_cast<double> (counter) >= period;
        const double wx = 1.0 - static_cast<double> (a);
        const double wh = a;
        for (int c = 0; c < numchannels; ++c)
        {
            float& h = held[c * heldstride];
            const float x = frame[c];
            frame[c] = static_cast<float> (static_cast<double> (x) * wx + static_cast<double> (h) * wh);
            if (capture)
                h = x;
        }
        counter = static_cast<float> (wrapbelow (static_cast<double> (counter), period));
    }
};

// Ring mod (21): one cosine carrier per slot, shared by all channels. There is no
// neutral setting: the bottom of the knob is 20 Hz, not DC.
struct ringmod
{
    double increment = 0.0; // cycles per sample

    void set (float v, double rate)
    {
        increment = static_cast<double> (filtercutoff (v)) / rate;
    }

    // Advances this slot's phase (cycles, stored as float) by one sample and returns
    // the carrier for that sample.
    double step (float& phase) const
    {
        phase = static_cast<float> (wrapbelow (static_cast<double> (phase) + increment, 1.0));
        return carrier (phase);
    }

    static double carrier (float phase)
    {
        return std::cos (2.0 * 3.14159265358979323846 * static_cast<double> (phase));
    }

    static float apply (float x, double carrier)
    {
        return static_cast<float> (static_cast<double> (x) * carrier);
    }
};

} // namespace zorvath::modules
