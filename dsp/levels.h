#pragma once

// What the window shows of the signal's level, and the level matching that
// keeps the output as loud as the input. Both see the host's blocks at the
// host rate: the input as it arrives, the output as it leaves.
//
// Meters. While a window wants them, every block's peak and sum of squares
// per channel, in and out, goes onto a lock-free queue that the window
// drains at its frame rate (nothing is lost between frames, and nothing is
// locked or allocated here). With no window, a block costs one load of the
// flag. The highest output sample since the clip light was last reset is
// kept whatever the window does, so that a clip while it was closed still
// shows; it is stored only when it rises.
//
// Level matching. Short-term loudness (ITU-R BS.1770: K-weighting, 3 s) of
// the input and of the output, by libebur128, fed on the audio thread (its
// short-term mode allocates nothing after set-up) and read every 100 ms.
// The compensation heads for the gain that brings the output's loudness to
// the input's: the input's loudness less the output's, plus the gain the
// output was measured under (the mean over the same 3 s), so that the
// window's lag does not make it overshoot. It moves at most 3 dB a second,
// within +-24 dB, and holds while either side is near silence (below
// -70 LUFS) or the host bypasses. Each working preset (A, B) keeps its own,
// so that switching compares at equal loudness at once.

#include "framework/lockfree_queue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace zorvath
{
// Channels the meters show: the first two (mono shows one).
constexpr int meterchannels = 2;

struct meterblock
{
    std::array<float, meterchannels> inpeak {}, insquares {}, outpeak {}, outsquares {};
    int frames = 0;
    int channels = 0;
};

class meters
{
public:
    // Any thread: the window opens (true) or closes (false).
    void want (bool on) noexcept { wanted.store (on, std::memory_order_relaxed); }
    // The window: every block published since the last call, oldest first.
    template <typename F>
    void drain (F&& each)
    {
        meterblock b;
        while (blocks.pop (b))
            each (b);
    }
    // The highest output sample (absolute) since reset(), 0 for none.
    float highest() const noexcept { return peakheld.load (std::memory_order_relaxed); }
    // Any thread: the clip light is reset (the audio thread clears it at
    // its next block).
    void reset() noexcept { resetrequested.store (true, std::memory_order_relaxed); }

    // Audio thread.
    void input (const float* const* x, int channels, int n) noexcept;
    void output (const float* const* y, int channels, int n) noexcept;

private:
    std::atomic<bool> wanted { false };
    std::atomic<bool> resetrequested { false };
    std::atomic<float> peakheld { 0.0f };
    float highestnow = 0.0f; // the audio thread's copy
    bool measuring = false; // this block's wanted, as read at its input
    meterblock pending;
    framewright::lockfree_queue<meterblock, 1024> blocks;
};

class levelmatch
{
public:
    levelmatch();
    ~levelmatch();

    // Allocates; never on the audio thread (or only where the engine's
    // rebuild already does). The two loudness meters (3 s windows, about
    // 6 MB at 48 kHz stereo) are made only once matching is on.
    void prepare (int samplerate, int channels, int maxblock);

    // Any thread but the audio thread: turning matching on for the first
    // time since prepare() makes the meters here and hands them over.
    void seton (bool on);
    bool on() const noexcept { return enabled.load (std::memory_order_relaxed); }
    // The compensation in dB the working preset `ab` is at now.
    float compensation (int ab) const noexcept { return published[(size_t) (ab != 0)].load (std::memory_order_relaxed); }

    // Audio thread, once per host block: the input before the chain, then
    // the output after it. gain() is the factor for the block's wet signal
    // (exactly 1 while matching is off).
    void input (const float* const* x, int channels, int n) noexcept;
    double gain (int ab) const noexcept;
    void output (const float* const* y, int channels, int n, int ab, bool bypassed) noexcept;

    // How fast the compensation may move and how far.
    static constexpr float slewdbpersecond = 3.0f, limitdb = 24.0f;

    // Whether the meters exist (made by prepare(), or handed over and taken
    // at a block since), for tests.
    bool hasloudnessmeters() const noexcept { return metersmade.load(); }

private:
    struct meter;
    struct meterpair;
    static meterpair* makepair (int samplerate, int channels);
    void takepair() noexcept;
    void feed (meter& m, const float* const* x, int channels, int n) noexcept;
    void update (int ab) noexcept;

    // The audio thread's meters; the ones seton() made, until it takes them;
    // one that arrived made for a format prepare() has since replaced, kept
    // for prepare() to free.
    std::unique_ptr<meterpair> loudness, stale;
    std::atomic<meterpair*> offered { nullptr };
    std::atomic<bool> metersmade { false };
    std::atomic<bool> enabled { false };
    bool running = false; // the audio thread's view of enabled
    // Written by prepare() and read by seton() on another thread: each
    // stores its own first, so one of them always sees the other's.
    std::atomic<int> rate { 48000 }, built { 0 };
    std::array<float, 2> db {}, target {}; // per working preset
    std::array<std::atomic<float>, 2> published {};
    // The compensation at every update over the last 3 s, for the mean.
    std::array<float, 30> history {};
    int historyat = 0, sinceupdate = 0, lastab = -1;
    std::vector<float> interleaved;
};
} // namespace zorvath
