#pragma once

// How many lines of the processor's debug log report a failed load: the
// plug-in's own message for a state or preset text it refused.

#include "plugin/processor.h"

inline int errorlines (TesselAudioProcessor& p)
{
    int count = 0;
    juce::StringArray lines;
    lines.addTokens (p.get_debug_text(), "\n", {});
    for (const auto& line : lines)
        count += line.contains ("Error loading saved data");
    return count;
}
