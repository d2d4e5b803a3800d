// zorvath-aliasing: the aliasing table of the README, measured on this
// build. Per case the strongest alias at every factor and filter kind, with
// what perfect filters give at that factor in brackets.
//
//   zorvath-aliasing                    the table, as Markdown
//   zorvath-aliasing --latencies        every factor's and filter's latency
//   zorvath-aliasing --spectrum FILE    the guide's picture's data: the
//                                       10 kHz hard clip at 2x and 16x
//                                       (JSON, drawn by plot_spectrum.py)

#include "dsp/resampler.h"
#include "tools/aliasing/aliasing.h"

#include "state/moduletypes.h"

#include <cstdio>
#include <cstring>

namespace
{
int writespectrum (const char* path)
{
    using namespace zorvath;
    const aliasing::tonecase clip { type_hardclip, 0.5f, 10000.0 };
    auto* out = std::fopen (path, "w");
    if (out == nullptr)
    {
        std::fprintf (stderr, "zorvath-aliasing: cannot write %s\n", path);
        return 1;
    }
    std::fprintf (out, "{\"case\": \"%s\", \"binhz\": %.9f", aliasing::describe (clip).c_str(), (double) aliasing::hostrate / (1 << aliasing::fftorder));
    for (int f : { 2, 16 })
    {
        std::fprintf (out, ", \"%dx\": [", f);
        const auto db = aliasing::spectrum (clip, f, filterkind::lowlatency);
        for (size_t b = 0; b < db.size(); ++b)
            std::fprintf (out, "%s%.2f", b == 0 ? "" : ",", db[b]);
        std::fprintf (out, "]");
    }
    std::fprintf (out, "}\n");
    return std::fclose (out) == 0 ? 0 : 1;
}
int printlatencies()
{
    using namespace zorvath;
    std::printf ("| factor | low latency | linear phase |\n|---|---|---|\n");
    for (int f : factors)
    {
        std::printf ("| %dx%s |", f, playbackfactor (f) ? "" : " (render only)");
        for (auto kind : { filterkind::lowlatency, filterkind::linearphase })
        {
            const int n = resamplerlatency (f, kind);
            std::printf (" %d (%.2f ms at 48 kHz) |", n, 1000.0 * n / 48000.0);
        }
        std::printf ("\n");
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace zorvath;
    if (argc == 3 && std::strcmp (argv[1], "--spectrum") == 0)
        return writespectrum (argv[2]);
    if (argc == 2 && std::strcmp (argv[1], "--latencies") == 0)
        return printlatencies();
    std::printf ("| tone, module | filter |");
    for (int f : factors)
        std::printf (" %dx |", f);
    std::printf ("\n|---|---|");
    for (size_t i = 0; i < factors.size(); ++i)
        std::printf ("---|");
    std::printf ("\n");
    for (const auto& c : aliasing::cases())
    {
        std::vector<double> ideal;
        for (int f : factors)
            ideal.push_back (aliasing::perfect (c, f));
        for (auto kind : { filterkind::lowlatency, filterkind::linearphase })
        {
            std::printf ("| %s | %s |", aliasing::describe (c).c_str(), kind == filterkind::lowlatency ? "low latency" : "linear phase");
            for (size_t i = 0; i < factors.size(); ++i)
                std::printf (" %.1f (%.1f) |", aliasing::measured (c, factors[i], kind), ideal[i]);
            std::printf ("\n");
            std::fflush (stdout);
        }
    }
}
