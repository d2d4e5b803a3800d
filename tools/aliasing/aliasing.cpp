#include "tools/aliasing/aliasing.h"

#include "dsp/engine.h"
#include "state/moduletypes.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace zorvath::aliasing
{
namespace
{
constexpr int length = 1 << fftorder;

int bin (double hz) { return (int) std::lround (hz * length / hostrate); }

// One mono engine at `rate`, the one module in slot 0, the switch and the
// choice as given; returns `count` samples of its output after `settle`
// samples, the input a sine of amplitude -6 dBFS on bin `k` of `period`.
std::vector<float> run (const tonecase& c, int rate, bool on, int factor, filterkind kind, int period, int settle)
{
    presetstore records;
    engine e { records };
    auto& preset = e.livepreset();
    preset.modulecount = 1;
    e.setoversampling (on);
    // A factor playback does not offer is the render factor of an offline
    // render.
    const bool live = playbackfactor (factor);
    e.setquality ({ live ? factor : 2, kind, live ? 0 : factor });
    e.setoffline (! live);
    constexpr int block = 512;
    e.prepare (rate, block, 1);
    e.settype (0, c.type);
    e.snapvalue (0, c.value);
    preset.val[0] = c.value;

    const double w = 2.0 * juce::MathConstants<double>::pi * bin (c.hz) / period;
    const int total = settle + period;
    std::vector<float> out ((size_t) total);
    juce::AudioBuffer<float> buffer (1, block);
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        buffer.setSize (1, n, false, false, true);
        for (int i = 0; i < n; ++i)
            buffer.setSample (0, i, (float) (0.5011872336272722 * std::sin (w * (double) ((start + i) % period))));
        e.process (buffer, false);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + start);
    }
    return { out.end() - period, out.end() };
}

// The level in dBFS of every bin of the host band (0 to half the host
// rate, 48 kHz / length apart) of a period-exact stretch of n samples (n a
// power of two, at n / length times the host rate).
std::vector<double> levels (const std::vector<float>& stretch)
{
    const int n = (int) stretch.size();
    const int order = (int) std::lround (std::log2 ((double) n));
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) n * 2, 0.0f);
    std::copy (stretch.begin(), stretch.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    std::vector<double> db ((size_t) length / 2 + 1);
    for (size_t b = 0; b < db.size(); ++b)
        db[b] = std::max (-200.0, 20.0 * std::log10 (2.0 * (double) data[b] / n + 1.0e-300));
    return db;
}

// The strongest bin between 20 Hz and 20 kHz that is not a harmonic of k.
double strongestalias (const std::vector<double>& db, int k)
{
    const int first = (int) std::ceil (20.0 * length / hostrate);
    const int last = (int) std::floor (20000.0 * length / hostrate);
    double strongest = -200.0;
    for (int b = first; b <= last; ++b)
        if (b % k != 0)
            strongest = std::max (strongest, db[(size_t) b]);
    return strongest;
}
} // namespace

std::vector<double> spectrum (const tonecase& c, int factor, filterkind kind)
{
    return levels (run (c, hostrate, factor > 1, factor, kind, length, hostrate));
}

double measured (const tonecase& c, int factor, filterkind kind)
{
    return strongestalias (spectrum (c, factor, kind), bin (c.hz));
}

double perfect (const tonecase& c, int factor)
{
    // At F times the rate the same tone sits on bin k of F times the length.
    const auto stretch = run (c, hostrate * factor, false, 1, filterkind::lowlatency, length * factor, hostrate * factor);
    return strongestalias (levels (stretch), bin (c.hz));
}

std::vector<tonecase> cases()
{
    return {
        { type_hardclip, 0.5f, 2500.0 },
        { type_softclip, 0.8f, 2500.0 },
        { type_heavy, 0.7f, 2500.0 },
        { type_fold, 0.5f, 2500.0 },
        { type_sinefold, 0.6f, 2500.0 },
        { type_hardclip, 0.5f, 10000.0 },
        { type_hardclip, 0.8f, 10000.0 },
        { type_softclip, 0.8f, 10000.0 },
        { type_heavy, 0.7f, 10000.0 },
        { type_fold, 0.5f, 10000.0 },
        { type_sinefold, 0.6f, 10000.0 },
    };
}

std::string describe (const tonecase& c)
{
    return juce::String (c.hz / 1000.0, 1).toStdString() + " kHz, " + std::string (moduletypes[(size_t) c.type].name) + " "
           + juce::String (c.value, 1).toStdString();
}
} // namespace zorvath::aliasing
