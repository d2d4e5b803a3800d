// The output stage: every processed sample made finite and bounded, the DC
// blocker when a module asked for it, the module crossfade after a change,
// and the mix with the dry signal under the wet and the gain (and level
// matching's factor). Audio thread only; see the note in engine.h.

#include "dsp/blockmath.h"
#include "dsp/engine.h"
#include "dsp/finite.h"

#include <cmath>

namespace zorvath
{
namespace
{
// The mix of one processed sample with one dry sample under one sample's
// wet and gain. The level matching's factor m joins the gain's (exactly 1
// while it is off, which leaves every product as it was).
struct outputfactors
{
    double wv, g2, m;
    double gain() const noexcept { return g2 * g2 * m; }
    float mix (float processed, float dry) const noexcept
    {
        return (float) ((double) processed * wv * gain() + (1.0 - wv) * (double) dry);
    }
};

// One sample's factors: both smoothers step once.
template <typename Smoother>
outputfactors nextfactors (Smoother& wet, Smoother& gain, double matchgain) noexcept
{
    const float wetamount = wet.getNextValue();
    const float g = gain.getNextValue();
    return { wetamount, 2.0 * (double) g, matchgain };
}

// A processed sample as the mix takes it: finite, within +-100.
inline float cleaned (float x) noexcept
{
    return isfinite (x) ? juce::jlimit (-100.0f, 100.0f, x) : 0.0f;
}
} // namespace

void engine::outputstage (int total, bool dcflag)
{
    if (dcflag != dcactive)
    {
        dcactive = dcflag;
        dcfilter.clear();
    }
    if (total <= 0)
        return;

    if (! dcflag && crossfade >= 1.0f && ! wetsmoother.isSmoothing() && ! gainsmoother.isSmoothing())
    {
        mixsettled (total);
        return;
    }

    const int ch = channels.load (std::memory_order_relaxed);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    auto* const* d = drybuffer.getArrayOfWritePointers();
    for (int c = 0; c < ch; ++c)
        for (int n = 0; n < total; ++n)
            w[c][n] = cleaned (w[c][n]);

    if (dcflag)
        for (int n = 0; n < total; ++n)
            for (int c = 0; c < ch; ++c)
                w[c][n] = dcfilter.process (w[c][n], c);

    // Sample by sample while a fade or a smoother is moving; once nothing
    // moves, the same factors hold for every remaining sample, so each
    // channel is mixed in one pass (the same arithmetic, sample for sample).
    const int n = mixwhilemoving (total);
    if (n < total)
    {
        const auto f = nextfactors (wetsmoother, gainsmoother, matchgain);
        for (int c = 0; c < ch; ++c)
        {
            const float* wc = w[c];
            float* dc = d[c];
            for (int i = n; i < total; ++i)
                dc[i] = f.mix (wc[i], dc[i]);
        }
    }
    recordoutput();

    if (crossfade >= 0.999f)
        for (int c = 0; c < ch; ++c)
            lastwet[(size_t) c] = w[c][total - 1];
}

// Nothing moving and no blocker: one pass per channel cleans and mixes
// with the same factors throughout, the same arithmetic as sample by sample.
void engine::mixsettled (int total) noexcept
{
    const int ch = channels.load (std::memory_order_relaxed);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    auto* const* d = drybuffer.getArrayOfWritePointers();
    const auto f = nextfactors (wetsmoother, gainsmoother, matchgain);
    recordoutput();
    for (int c = 0; c < ch; ++c)
    {
        int n = 0;
#if ZORVATH_BLOCKMATH
        n = total & ~7;
        blockmath::bestkernels().outputmix (w[c], d[c], f.wv, f.gain(), n);
#endif
        for (; n < total; ++n)
        {
            w[c][n] = cleaned (w[c][n]);
            d[c][n] = f.mix (w[c][n], d[c][n]);
        }
        lastwet[(size_t) c] = w[c][total - 1];
    }
}

// The samples from the block's start while the module crossfade runs or
// the wet or the gain glides, each with its own factors; returns where
// nothing moves any more.
int engine::mixwhilemoving (int total) noexcept
{
    const int ch = channels.load (std::memory_order_relaxed);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    auto* const* d = drybuffer.getArrayOfWritePointers();
    const auto moving = [this]
    { return crossfade < 1.0f || wetsmoother.isSmoothing() || gainsmoother.isSmoothing(); };
    // The module crossfade takes 64 samples at 1x and at 2x (as it always
    // has) and, above, as long as at 2x: 32 host samples whatever the rate.
    const float fadestep = 1.0f / (64.0f * (float) juce::jmax (1, dspfactor / 2));
    int n = 0;
    for (; n < total && moving(); ++n)
    {
        const auto f = nextfactors (wetsmoother, gainsmoother, matchgain);

        if (crossfade < 1.0f)
        {
            crossfade = juce::jmin (crossfade + fadestep, 1.0f);
            // The constant is the single-precision value just below pi the
            // fade was tuned with.
            const float k = (1.0f - std::cos (crossfade * 3.1415922641754150f)) / 2.0f;
            if (k < 0.999f)
                for (int c = 0; c < ch; ++c)
                    w[c][n] = lastwet[(size_t) c] * (1.0f - k) + w[c][n] * k;
        }

        for (int c = 0; c < ch; ++c)
            d[c][n] = f.mix (w[c][n], d[c][n]);
    }
    return n;
}

// The live record takes the smoothed wet and gain once a block, at its end.
void engine::recordoutput() noexcept
{
    auto& live = livepreset();
    live.wet.store (wetsmoother.getCurrentValue());
    live.gain.store (gainsmoother.getCurrentValue());
}
} // namespace zorvath
