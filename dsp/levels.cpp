#include "dsp/levels.h"

#include <ebur128.h>

#include <cmath>

namespace zorvath
{
namespace
{
// Peak and sum of squares of the first meterchannels channels.
void measure (const float* const* x, int channels, int n, std::array<float, meterchannels>& peak, std::array<float, meterchannels>& squares) noexcept
{
    for (int c = 0; c < juce::jmin (channels, meterchannels); ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (x[c], n);
        peak[(size_t) c] = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += x[c][i] * x[c][i];
        squares[(size_t) c] = sum;
    }
}
} // namespace

void meters::input (const float* const* x, int channels, int n) noexcept
{
    measuring = wanted.load (std::memory_order_relaxed);
    if (! measuring)
        return;
    measure (x, channels, n, pending.inpeak, pending.insquares);
}

void meters::output (const float* const* y, int channels, int n) noexcept
{
    if (resetrequested.load (std::memory_order_relaxed) && resetrequested.exchange (false, std::memory_order_relaxed))
    {
        highestnow = 0.0f;
        peakheld.store (0.0f, std::memory_order_relaxed);
    }
    // The clip light's peak over every channel: the metered channels' from
    // the meters' own measurement while a window wants it.
    float blockpeak = 0.0f;
    int measured = 0;
    if (measuring)
    {
        measure (y, channels, n, pending.outpeak, pending.outsquares);
        measured = juce::jmin (channels, meterchannels);
        for (int c = 0; c < measured; ++c)
            blockpeak = juce::jmax (blockpeak, pending.outpeak[(size_t) c]);
    }
    for (int c = measured; c < channels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (y[c], n);
        blockpeak = juce::jmax (blockpeak, std::abs (range.getStart()), std::abs (range.getEnd()));
    }
    if (blockpeak > highestnow)
    {
        highestnow = blockpeak;
        peakheld.store (blockpeak, std::memory_order_relaxed);
    }
    if (! measuring)
        return;
    pending.frames = n;
    pending.channels = juce::jmin (channels, meterchannels);
    // A window that stopped draining loses the newest blocks, never waits.
    blocks.push (pending);
}

//==============================================================================
struct levelmatch::meter
{
    ebur128_state* state = nullptr;
    ~meter()
    {
        if (state != nullptr)
            ebur128_destroy (&state);
    }
    // Short-term loudness in LUFS, or -inf for silence.
    double shortterm() const noexcept
    {
        double l = -HUGE_VAL;
        if (state == nullptr || ebur128_loudness_shortterm (state, &l) != EBUR128_SUCCESS)
            return -HUGE_VAL;
        return l;
    }
};

// The input's and the output's meter, made for one rate and channel count.
struct levelmatch::meterpair
{
    meter in, out;
    int rate, channels;
};

levelmatch::levelmatch() = default;

levelmatch::~levelmatch()
{
    delete offered.exchange (nullptr);
}

levelmatch::meterpair* levelmatch::makepair (int samplerate, int channels)
{
    auto* pair = new meterpair { {}, {}, samplerate, channels };
    pair->in.state = ebur128_init ((unsigned) channels, (unsigned long) samplerate, EBUR128_MODE_S);
    pair->out.state = ebur128_init ((unsigned) channels, (unsigned long) samplerate, EBUR128_MODE_S);
    return pair;
}

void levelmatch::prepare (int samplerate, int channels, int maxblock)
{
    rate = juce::jmax (1, samplerate);
    built = juce::jmax (1, channels);
    interleaved.assign ((size_t) (juce::jmax (1, maxblock) * built), 0.0f);
    running = false;
    delete offered.exchange (nullptr);
    stale.reset();
    loudness.reset (enabled.load() ? makepair (rate, built) : nullptr);
    metersmade = loudness != nullptr;
}

void levelmatch::seton (bool on)
{
    enabled = on;
    const int channels = built.load();
    if (! on || channels == 0 || metersmade.load() || offered.load() != nullptr)
        return;
    auto* pair = makepair (rate.load(), channels);
    meterpair* none = nullptr;
    if (! offered.compare_exchange_strong (none, pair))
        delete pair;
}

void levelmatch::takepair() noexcept
{
    if (offered.load (std::memory_order_relaxed) == nullptr)
        return;
    std::unique_ptr<meterpair> pair (offered.exchange (nullptr, std::memory_order_acquire));
    if (pair == nullptr)
        return;
    if (pair->rate != rate.load (std::memory_order_relaxed) || pair->channels != built.load (std::memory_order_relaxed))
    {
        // Made for the format before a rebuild (whose prepare() made its
        // own): freed by the next prepare(), not here.
        stale = std::move (pair);
        return;
    }
    loudness = std::move (pair);
    metersmade = true;
}

void levelmatch::feed (meter& m, const float* const* x, int channels, int n) noexcept
{
    if (m.state == nullptr || channels != built.load (std::memory_order_relaxed))
        return;
    // In pieces the scratch buffer holds (a host block may be longer than
    // announced).
    const int piece = (int) interleaved.size() / channels;
    for (int start = 0; start < n; start += piece)
    {
        const int length = juce::jmin (piece, n - start);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[(size_t) (i * channels + c)] = x[c][start + i];
        ebur128_add_frames_float (m.state, interleaved.data(), (size_t) length);
    }
}

void levelmatch::input (const float* const* x, int channels, int n) noexcept
{
    if (loudness == nullptr)
        takepair();
    // Nothing to measure with until the meters are here.
    const bool now = enabled.load (std::memory_order_relaxed) && loudness != nullptr;
    if (now && ! running)
    {
        // The windows hold whatever they last heard: nothing is decided
        // until they have heard 3 s of the present.
        sinceupdate = -3 * rate.load (std::memory_order_relaxed);
        lastab = -1;
    }
    running = now;
    if (running)
        feed (loudness->in, x, channels, n);
}

double levelmatch::gain (int ab) const noexcept
{
    if (! running)
        return 1.0;
    return (double) juce::Decibels::decibelsToGain (db[(size_t) (ab != 0)], -1000.0f);
}

void levelmatch::output (const float* const* y, int channels, int n, int ab, bool bypassed) noexcept
{
    if (! running)
        return;
    feed (loudness->out, y, channels, n);
    const size_t which = ab != 0 ? 1 : 0;
    // The mean of the last 3 s is of the preset that played then.
    if ((int) which != lastab)
    {
        lastab = (int) which;
        history.fill (db[which]);
        target[which] = db[which];
    }
    sinceupdate += n;
    const int samplerate = rate.load (std::memory_order_relaxed);
    if (sinceupdate >= samplerate / 10)
    {
        sinceupdate = 0;
        if (! bypassed)
            update ((int) which);
        history[(size_t) historyat] = db[which];
        historyat = (historyat + 1) % (int) history.size();
    }
    // Toward where the last update headed, at most the slew's share of this
    // block.
    const float step = slewdbpersecond * (float) n / (float) samplerate;
    db[which] += juce::jlimit (-step, step, target[which] - db[which]);
    published[which].store (db[which], std::memory_order_relaxed);
}

void levelmatch::update (int ab) noexcept
{
    const double lin = loudness->in.shortterm(), lout = loudness->out.shortterm();
    if (! (lin > -70.0 && lout > -70.0))
        return;
    float mean = 0.0f;
    for (float h : history)
        mean += h;
    mean /= (float) history.size();
    target[(size_t) ab] = juce::jlimit (-limitdb, limitdb, (float) (lin - lout) + mean);
}
} // namespace zorvath
