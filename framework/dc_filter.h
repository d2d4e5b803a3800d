#pragma once

#include <algorithm>
#include <vector>

// One-pole, one-zero DC blocker whose pole follows the processing rate
// (corner near 5 Hz at any rate).
class dc_filter
{
public:
    dc_filter (int sampleRate, int channelCount) { init (sampleRate, channelCount); }

    // Keeps the per-channel state when the channel count is unchanged, so a
    // rate change alone does not click.
    void init (int sampleRate, int channelCount)
    {
        feedback = 1.0 - 31.5 / (double) sampleRate;
        if ((int) lastin.size() != channelCount || (int) lastout.size() != channelCount)
        {
            lastin.assign ((size_t) channelCount, 0.0);
            lastout.assign ((size_t) channelCount, 0.0);
        }
    }

    void clear()
    {
        std::fill (lastin.begin(), lastin.end(), 0.0);
        std::fill (lastout.begin(), lastout.end(), 0.0);
    }

    float process (float x, int channel)
    {
        const double in = x;
        const double y = feedback * lastout[(size_t) channel] + (in - lastin[(size_t) channel]);
        lastin[(size_t) channel] = in;
        lastout[(size_t) channel] = y;
        return (float) y;
    }

    double feedback = 0.0;
    std::vector<double> lastin, lastout;
};
