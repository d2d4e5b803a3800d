#pragma once

// Bypass that keeps time. A host that bypasses the plug-in still compensates
// for the latency it reports, so the bypassed signal must come out delayed by
// exactly that latency, or bypassing shifts the track. And switching between
// the processed and the bypassed signal must not click, so the two are
// cross-faded for a short while after every switch.
//
// The history of the input is kept whether or not the plug-in is bypassed,
// so a delayed dry signal is ready the moment bypass is switched on. All the
// memory is taken in prepare(); nothing here allocates or locks afterwards.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zorvath
{
class bypassfade
{
public:
    // Latencies up to maxlatency samples can be delayed; the cross-fade takes
    // fadelength samples.
    void prepare (int channels, int maxlatency, int fadelength)
    {
        size_t size = 1;
        while (size < (size_t) std::max (maxlatency, 0) + 1)
            size <<= 1;
        mask = size - 1;
        history.assign ((size_t) std::max (channels, 0) * size, 0.0f);
        numchannels = std::max (channels, 0);
        write = 0;
        step = 1.0f / (float) std::max (fadelength, 1);
        snap = true;
    }

    // How much of the processed signal is heard: 1 processing, 0 bypassed.
    float processedgain() const noexcept { return gain; }

    // Whether the block needs both signals: a fade runs, or one starts now.
    bool fading (bool bypassed) const noexcept
    {
        return ! snap && gain != (bypassed ? 0.0f : 1.0f);
    }

    // Called once per block before anything else: the first block after
    // prepare() starts in the state it asks for, without a fade.
    void begin (bool bypassed) noexcept
    {
        if (snap)
            gain = bypassed ? 0.0f : 1.0f;
        snap = false;
    }

    // Records a block of input without producing anything (processing runs
    // alone). Every block of input must pass through one of these three.
    void remember (const float* const* in, int start, int length) noexcept
    {
        // Only the newest samples that fit stay in the history; they land
        // where writing the whole block one by one would leave them.
        const size_t size = mask + 1;
        const size_t kept = std::min ((size_t) std::max (length, 0), size);
        const size_t skipped = (size_t) std::max (length, 0) - kept;
        const size_t first = (write + skipped) & mask;
        const size_t tofirst = std::min (kept, size - first);
        for (int c = 0; c < numchannels; ++c)
        {
            float* h = history.data() + (size_t) c * size;
            const float* x = in[c] + start + skipped;
            std::copy (x, x + tofirst, h + first);
            std::copy (x + tofirst, x + kept, h);
        }
        write = (write + (size_t) std::max (length, 0)) & mask;
    }

    // Writes samples start ... start + length - 1 of the input, delayed by
    // `latency` samples, to out[c][outstart ...] (which may be the input
    // itself, at the same place) and records them.
    void delay (const float* const* in, int start, float* const* out, int outstart, int length, int latency) noexcept
    {
        const size_t lag = (size_t) std::clamp (latency, 0, (int) mask);
        for (int c = 0; c < numchannels; ++c)
        {
            float* h = history.data() + (size_t) c * (mask + 1);
            const float* x = in[c] + start;
            float* y = out[c] + outstart;
            size_t w = write;
            for (int n = 0; n < length; ++n, w = (w + 1) & mask)
            {
                h[w] = x[n];
                y[n] = h[(w - lag) & mask];
            }
        }
        write = (write + (size_t) std::max (length, 0)) & mask;
    }

    // Blends the processed block with the delayed dry one in place, the gain
    // moving one step per sample towards the bypass state asked for.
    void mix (float* const* processed, int start, const float* const* dry, int length, bool bypassed) noexcept
    {
        const float target = bypassed ? 0.0f : 1.0f;
        float g = gain;
        for (int n = 0; n < length; ++n)
        {
            g = target > g ? std::min (g + step, target) : std::max (g - step, target);
            for (int c = 0; c < numchannels; ++c)
            {
                float& y = processed[c][start + n];
                y = dry[c][n] + g * (y - dry[c][n]);
            }
        }
        gain = g;
    }

private:
    std::vector<float> history;
    size_t mask = 0;
    size_t write = 0;
    int numchannels = 0;
    float gain = 1.0f;
    float step = 1.0f;
    bool snap = true;
};
} // namespace zorvath
