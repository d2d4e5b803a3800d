#include "dsp/oversampler.h"

#include <cmath>
#include <utility>

namespace zorvath
{
namespace
{
// What JUCE_SNAP_TO_ZERO does to each filter state after every call.
inline float snapped (float x) noexcept
{
    return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
}
} // namespace

float roundingdelay (float uncompensated) noexcept
{
    float delay = 1.0f - (uncompensated - std::floor (uncompensated));
    if (delay == 1.0f)
        delay = 0.0f;
    else if (delay < 0.618f)
        delay += 1.0f;
    return delay;
}

void oversampler2x::cascade::design (float transitionwidth, float stopbanddb)
{
    // The same design call, and the same coefficients taken from it, as
    // JUCE's polyphase stage: every first-order section of the direct path,
    // and of the delayed path all but its leading pure delay, which the
    // interleaving of the two paths realises.
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionwidth, stopbanddb);
    const int direct = structure.directPath.size();
    const int delayed = structure.delayedPath.size() - 1;
    // JUCE splits its coefficient list as numStages / 2 delayed stages and
    // the rest direct; the lanes below rely on the two paths being that
    // long.
    jassert (direct == delayed || direct == delayed + 1);
    jassert (direct <= maxstages);
    stages = juce::jmin (direct, maxstages);
    for (int k = 0; k < stages; ++k)
    {
        const float a = structure.directPath.getObjectPointer (k)->coefficients[0];
        const bool hasdelayed = k < delayed;
        const float b = hasdelayed ? structure.delayedPath.getObjectPointer (k + 1)->coefficients[0] : 0.0f;
        alpha[(size_t) k] = vec { a, b, a, b };
        const int m = hasdelayed ? -1 : 0;
        active[(size_t) k] = mask { -1, m, -1, m };
    }
}

void oversampler2x::prepare (int numchannels, int maxblock)
{
    // The latency JUCE works out (in float) for its own single stage.
    juce::dsp::Oversampling<float> reference ((size_t) juce::jmax (1, numchannels), 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    prepare (numchannels, maxblock, maximumquality, reference.getLatencyInSamples());
}

void oversampler2x::prepare (int numchannels, int maxblock, const stagedesign& design, float uncompensated)
{
    channels = juce::jmax (1, numchannels);
    groups = (channels + 1) / 2;
    upfilters.design (design.uptransition, design.upstopband);
    downfilters.design (design.downtransition, design.downstopband);
    upstate.assign ((size_t) groups, {});
    downstate.assign ((size_t) groups, {});
    pathdelay.assign ((size_t) channels, 0.0f);
    thiranin.assign ((size_t) channels, 0.0f);
    thiranout.assign ((size_t) channels, 0.0f);

    const float fractionaldelay = uncompensated >= 0.0f ? roundingdelay (uncompensated) : 0.0f;
    integerlatency = uncompensated >= 0.0f ? (int) (uncompensated + fractionaldelay) : 0;

    // juce::dsp::DelayLine<float, Thiran>::setDelay for that delay. It moves
    // a fraction below 0.618 onto the whole part's last sample, so with a
    // delay below 1.618 the whole part is always 0: the filter needs only
    // the newest and the previous input and its previous output.
    fractional = fractionaldelay > 0.0f;
    int delayint = (int) std::floor (fractionaldelay);
    float delayfrac = fractionaldelay - (float) delayint;
    if (delayfrac < 0.618f && delayint >= 1)
    {
        delayfrac++;
        delayint--;
    }
    jassert (delayint == 0);
    thiranalpha = (1 - delayfrac) / (1 + delayfrac);

    buffer.setSize (channels, 2 * juce::jmax (1, maxblock), false, true, false);
    channelpointers.resize ((size_t) channels);
    for (int c = 0; c < channels; ++c)
        channelpointers[(size_t) c] = buffer.getWritePointer (c);
    reset();
}

void oversampler2x::reset() noexcept
{
    for (auto& g : upstate)
        g.fill (vec {});
    for (auto& g : downstate)
        g.fill (vec {});
    std::fill (pathdelay.begin(), pathdelay.end(), 0.0f);
    std::fill (thiranin.begin(), thiranin.end(), 0.0f);
    std::fill (thiranout.begin(), thiranout.end(), 0.0f);
    buffer.clear();
}

// The per-sample loops, with the number of stages known at compile time so
// that the stage loop unrolls and every state stays in a register.
template <int S>
void oversampler2x::upgroups (const float* const* in, int start, int n) noexcept
{
    const auto& alpha = upfilters.alpha;
    const auto& active = upfilters.active;

    for (int g = 0; g < groups; ++g)
    {
        const int c0 = 2 * g, c1 = juce::jmin (2 * g + 1, channels - 1);
        const float* x0 = in[c0] + start;
        const float* x1 = in[c1] + start;
        float* y0 = channelpointers[(size_t) c0];
        float* y1 = channelpointers[(size_t) c1];
        const bool pair = c1 != c0;

        vec s[S];
        for (int k = 0; k < S; ++k)
            s[k] = upstate[(size_t) g][(size_t) k];
        for (int i = 0; i < n; ++i)
        {
            // Both paths of a channel start from the same input sample.
            vec x { x0[i], x0[i], x1[i], x1[i] };
            for (int k = 0; k < S; ++k)
            {
                const vec a = alpha[(size_t) k];
                const vec o = a * x + s[k];
                s[k] = x - a * o;
                x = active[(size_t) k] ? o : x;
            }
            // The direct path gives the even output sample, the delayed
            // path the odd one.
            y0[2 * i] = x[0];
            y0[2 * i + 1] = x[1];
            if (pair)
            {
                y1[2 * i] = x[2];
                y1[2 * i + 1] = x[3];
            }
        }
        for (int k = 0; k < S; ++k)
        {
            for (int lane = 0; lane < 4; ++lane)
                s[k][lane] = snapped (s[k][lane]); // a vector lane binds to no reference
            upstate[(size_t) g][(size_t) k] = s[k];
        }
    }
}

template <int S, bool thiran>
void oversampler2x::downgroups (const float* const* from, float* const* out, int start, int n) noexcept
{
    const float ta = thiranalpha;
    const auto& alpha = downfilters.alpha;
    const auto& active = downfilters.active;

    for (int g = 0; g < groups; ++g)
    {
        const int c0 = 2 * g, c1 = juce::jmin (2 * g + 1, channels - 1);
        const float* x0 = from[c0];
        const float* x1 = from[c1];
        float* y0 = out[c0] + start;
        float* y1 = out[c1] + start;
        const bool pair = c1 != c0;

        vec s[S];
        for (int k = 0; k < S; ++k)
            s[k] = downstate[(size_t) g][(size_t) k];
        float d0 = pathdelay[(size_t) c0], d1 = pathdelay[(size_t) c1];
        // The Thiran delay's state: its last output and last input.
        float v0 = thiranout[(size_t) c0], v1 = thiranout[(size_t) c1];
        float p0 = thiranin[(size_t) c0], p1 = thiranin[(size_t) c1];
        for (int i = 0; i < n; ++i)
        {
            // Even samples through the direct path, odd ones through the
            // delayed path.
            vec x { x0[2 * i], x0[2 * i + 1], x1[2 * i], x1[2 * i + 1] };
            for (int k = 0; k < S; ++k)
            {
                const vec a = alpha[(size_t) k];
                const vec o = a * x + s[k];
                s[k] = x - a * o;
                x = active[(size_t) k] ? o : x;
            }
            const float z0 = (d0 + x[0]) * 0.5f;
            const float z1 = (d1 + x[2]) * 0.5f;
            d0 = x[1];
            d1 = x[3];
            if constexpr (thiran)
            {
                // JUCE's Thiran delay line (its whole part is 0): the
                // newest and the previous input, the previous output.
                v0 = p0 + ta * (z0 - v0);
                p0 = z0;
                v1 = p1 + ta * (z1 - v1);
                p1 = z1;
                y0[i] = v0;
                if (pair)
                    y1[i] = v1;
            }
            else
            {
                y0[i] = z0;
                if (pair)
                    y1[i] = z1;
            }
        }
        for (int k = 0; k < S; ++k)
        {
            for (int lane = 0; lane < 4; ++lane)
                s[k][lane] = snapped (s[k][lane]); // a vector lane binds to no reference
            downstate[(size_t) g][(size_t) k] = s[k];
        }
        pathdelay[(size_t) c0] = d0;
        if constexpr (thiran)
        {
            thiranout[(size_t) c0] = v0;
            thiranin[(size_t) c0] = p0;
        }
        if (pair)
        {
            pathdelay[(size_t) c1] = d1;
            if constexpr (thiran)
            {
                thiranout[(size_t) c1] = v1;
                thiranin[(size_t) c1] = p1;
            }
        }
    }
}

namespace
{
// Calls f with std::integral_constant<int, S> for the stage count S known
// only at run time, so that each count gets its own unrolled loop.
template <typename F, int... S>
void withstages (int stages, F&& f, std::integer_sequence<int, S...>)
{
    ((stages == S + 1 ? f (std::integral_constant<int, S + 1>()) : void()), ...);
}
} // namespace

void oversampler2x::up (const float* const* in, int start, int n) noexcept
{
    withstages (
        upfilters.stages, [&] (auto S)
        { upgroups<decltype (S)::value> (in, start, n); },
        std::make_integer_sequence<int, maxstages>());
}

void oversampler2x::down (const float* const* from, float* const* out, int start, int n) noexcept
{
    // The fractional delay runs inside the filters' loop, where its short
    // feedback overlaps with theirs; a latency already whole needs none.
    withstages (
        downfilters.stages, [&] (auto S)
        {
            if (fractional)
                downgroups<decltype (S)::value, true> (from, out, start, n);
            else
                downgroups<decltype (S)::value, false> (from, out, start, n); },
        std::make_integer_sequence<int, maxstages>());
}
} // namespace zorvath
