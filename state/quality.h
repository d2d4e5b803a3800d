#pragma once

// How far the signal path oversamples while the quality switch is on, with
// which kind of filter, and the factor an offline render uses. The switch
// itself is the "oversampling" host parameter; this is the instance's
// choice behind it, kept in its state (not in presets or programs: a preset
// is a sound, not a quality setting).

#include <array>

namespace zorvath
{
enum class filterkind : int
{
    lowlatency = 0, // half-band polyphase IIR: little delay, phase shifts near the top
    linearphase = 1 // half-band equiripple FIR: no phase shift, more delay
};

// The factors on offer, lowest first. Playback may use every one (the
// typical chain at 32x runs at 39 times real time on one core,
// bench/bench_sidebyside.cpp); a factor above maxplaybackfactor would be
// offered for offline renders only.
constexpr std::array<int, 6> factors { 1, 2, 4, 8, 16, 32 };
constexpr int maxfactor = factors.back();
constexpr int maxplaybackfactor = maxfactor;
constexpr bool validfactor (int f)
{
    for (int x : factors)
        if (x == f)
            return true;
    return false;
}
constexpr bool playbackfactor (int f) { return validfactor (f) && f <= maxplaybackfactor; }
// log2 of a valid factor: the number of 2x stages.
constexpr int stagesfor (int f) { return f <= 1 ? 0 : 1 + stagesfor (f / 2); }
static_assert (stagesfor (maxfactor) == 5 && stagesfor (2) == 1);

struct qualitychoice
{
    int factor = 2; // while the switch is on, in playback
    filterkind filter = filterkind::lowlatency;
    int renderfactor = 0; // offline renders; 0 = the same as playback

    // The factor the signal path runs at.
    constexpr int inuse (bool switchon, bool offline) const noexcept
    {
        if (! switchon)
            return 1;
        return offline && renderfactor > 0 ? renderfactor : factor;
    }
    constexpr bool valid() const noexcept
    {
        return playbackfactor (factor) && (renderfactor == 0 || validfactor (renderfactor))
               && (filter == filterkind::lowlatency || filter == filterkind::linearphase);
    }

    // Packed into one int, so that one atomic carries the whole choice.
    constexpr int pack() const noexcept { return factor | (renderfactor << 8) | ((int) filter << 16); }
    static constexpr qualitychoice unpack (int bits) noexcept
    {
        return { bits & 0xff, (filterkind) ((bits >> 16) & 1), (bits >> 8) & 0xff };
    }

    constexpr bool operator== (const qualitychoice& o) const noexcept
    {
        return factor == o.factor && filter == o.filter && renderfactor == o.renderfactor;
    }
    constexpr bool operator!= (const qualitychoice& o) const noexcept { return ! (*this == o); }
};
static_assert (qualitychoice::unpack (qualitychoice { 16, filterkind::linearphase, 32 }.pack())
               == qualitychoice { 16, filterkind::linearphase, 32 });
} // namespace zorvath
