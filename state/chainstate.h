#pragma once

// The whole setting: the records the plug-in keeps (presetstore), and a
// copy of them as a value (chainstate), which is what the host state holds,
// what an undo step puts back and what the codec writes and reads.

#include "state/quality.h"
#include "state/records.h"

#include <array>
#include <atomic>

// The records: the two working presets (presets[ab] is live) and the
// programs, of which the current one follows every change of the live one.
struct presetstore
{
    std::array<pluginpreset, 2> presets;
    std::array<pluginpreset, zorvath::numprograms> programs;
    std::atomic<int> currentprogram { 0 };
};

namespace zorvath
{
// The setting as one value: both working presets, the programs, which
// program is current, which preset is live, the quality switch and the
// oversampling choice behind it. Names
// are the host's (program names) and no part of it: copies into and out of
// a chainstate take settings only, and two states compare by their settings.
struct chainstate
{
    std::array<pluginpreset, 2> presets;
    std::array<pluginpreset, numprograms> programs;
    int currentprogram = 0;
    int ab = 0;
    bool oversampling = defaultoversampling;
    qualitychoice quality;
    // Level matching: the output kept as loud as the input.
    bool matching = false;

    bool operator== (const chainstate& other) const noexcept
    {
        if (currentprogram != other.currentprogram || ab != other.ab || oversampling != other.oversampling
            || quality != other.quality || matching != other.matching)
            return false;
        for (size_t i = 0; i < presets.size(); ++i)
            if (! samesetting (presets[i], other.presets[i]))
                return false;
        for (size_t i = 0; i < programs.size(); ++i)
            if (! samesetting (programs[i], other.programs[i]))
                return false;
        return true;
    }
    bool operator!= (const chainstate& other) const noexcept { return ! (*this == other); }
};
} // namespace zorvath
