// Zorvath beside Calf Saturator (Debian's calf-plugins, LV2), a widely used
// single-stage saturator with its own oversampling, in one process: Calf is
// loaded through JUCE's LV2 hosting, Zorvath is our processor, both at
// 48 kHz stereo in 512-sample blocks, oversampling on, fed the same signal.
//
//   build-bench/bench/zorvath_bench_sidebyside [--rounds=6] [--benchmark_min_time=0.5]
//
// Other work on a shared machine only ever adds time, so every setup runs
// once per round, the rounds interleave the setups, and the least CPU time
// per block of all rounds is what counts. The table at the end gives each
// setup as times real time and its cost as a share of Calf's (0.5 = half
// Calf's CPU time per block). Without Calf installed the Calf column is
// skipped with a message and the rest still runs.

#include "bench/enginerig.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

namespace
{
using namespace zorvath::bench;

constexpr const char* calfuri = "http://calf.sourceforge.net/plugins/Saturator";

// Calf Saturator at its defaults through JUCE's LV2 host, fed the signal
// the engine benchmarks use.
class calfrig
{
public:
    static std::unique_ptr<calfrig> load (juce::String& error)
    {
        auto format = std::make_unique<juce::LV2PluginFormat>();
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, calfuri);
        if (found.isEmpty())
        {
            error = "Calf Saturator (" + juce::String (calfuri) + ") is not installed: apt-get install calf-plugins";
            return {};
        }
        juce::String message;
        auto instance = format->createInstanceFromDescription (*found[0], rate, blocksize, message);
        if (instance == nullptr)
        {
            error = "Calf Saturator did not load: " + message;
            return {};
        }
        return std::unique_ptr<calfrig> (new calfrig (std::move (format), std::move (instance)));
    }

    ~calfrig() { plugin->releaseResources(); }

    // With denormals flushed, as a DAW's audio thread runs (and as our
    // processor sets for itself).
    void process()
    {
        juce::ScopedNoDenormals flushed;
        buffer.makeCopyOf (source, true);
        plugin->processBlock (buffer, midi);
    }

    const float* output() const { return buffer.getReadPointer (0); }

private:
    calfrig (std::unique_ptr<juce::LV2PluginFormat> f, std::unique_ptr<juce::AudioPluginInstance> p) :
        format (std::move (f)), plugin (std::move (p)), source (testsignal()), buffer (2, blocksize)
    {
        plugin->enableAllBuses();
        plugin->setPlayConfigDetails (2, 2, rate, blocksize);
        plugin->prepareToPlay (rate, blocksize);
        for (int i = 0; i < 8; ++i)
            process();
    }

    std::unique_ptr<juce::LV2PluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> source, buffer;
    juce::MidiBuffer midi;
};

template <typename Rig>
void measure (benchmark::State& state, Rig& rig)
{
    for (auto _ : state)
    {
        rig.process();
        benchmark::DoNotOptimize (rig.output());
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blocksize / rate,
                                                       benchmark::Counter::kIsRate);
}

// Keeps the least CPU time per block each setup took in any round.
class leastreporter : public benchmark::ConsoleReporter
{
public:
    // The machine's description once, not before every round's runs.
    bool ReportContext (const Context& context) override
    {
        if (! printedcontext)
            benchmark::ConsoleReporter::ReportContext (context);
        printedcontext = true;
        return true;
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const double seconds = run.cpu_accumulated_time / (double) run.iterations;
            auto& best = least.try_emplace (run.benchmark_name(), std::numeric_limits<double>::infinity()).first->second;
            best = std::min (best, seconds);
        }
    }

    std::map<std::string, double> least;

private:
    bool printedcontext = false;
};

struct setup
{
    std::string name;
    std::vector<slotsetting> chain;
    bool automated;
};
} // namespace

int main (int argc, char** argv)
{
    int rounds = 6;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--rounds=", 9) == 0)
        {
            rounds = juce::jmax (1, std::atoi (argv[i] + 9));
            std::copy (argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;

    const std::vector<setup> setups {
        { "gain/rest", { { zorvath::type_gain, 0.5f } }, false },
        { "typical/rest", typicalchain, false },
        { "worst/rest", worstchain, false },
        { "gain/automated", { { zorvath::type_gain, 0.5f } }, true },
        { "typical/automated", typicalchain, true },
        { "worst/automated", worstchain, true },
    };

    std::vector<std::string> names;
    juce::String calferror;
    auto calf = calfrig::load (calferror);
    if (calf != nullptr)
    {
        benchmark::RegisterBenchmark ("calf_saturator", [&] (benchmark::State& s)
                                      { measure (s, *calf); })
            ->Unit (benchmark::kMicrosecond);
        names.push_back ("calf_saturator");
    }
    else
    {
        std::printf ("Skipping Calf Saturator: %s\n", calferror.toRawUTF8());
    }

    std::vector<std::unique_ptr<enginerig>> rigs;
    for (const auto& s : setups)
    {
        rigs.push_back (std::make_unique<enginerig> (s.chain, true, s.automated));
        auto* rig = rigs.back().get();
        benchmark::RegisterBenchmark (("zorvath/" + s.name).c_str(), [rig] (benchmark::State& st)
                                      { measure (st, *rig); })
            ->Unit (benchmark::kMicrosecond);
        names.push_back ("zorvath/" + s.name);
    }

    leastreporter reporter;
    for (int round = 0; round < rounds; ++round)
        for (const auto& name : names)
            benchmark::RunSpecifiedBenchmarks (&reporter, "^" + name + "$");

    const auto calfleast = reporter.least.find ("calf_saturator");
    const double blockseconds = blocksize / rate;
    std::printf ("\nLeast CPU time per %d-sample block of %d rounds, 48 kHz stereo, 2x oversampling:\n", blocksize, rounds);
    std::printf ("%-28s %12s %12s %14s\n", "setup", "us/block", "x realtime", "cost vs Calf");
    for (const auto& name : names)
    {
        const auto found = reporter.least.find (name);
        if (found == reporter.least.end())
            continue;
        const double seconds = found->second;
        if (calfleast != reporter.least.end())
            std::printf ("%-28s %12.2f %12.0f %13.2fx\n", name.c_str(), seconds * 1e6, blockseconds / seconds, seconds / calfleast->second);
        else
            std::printf ("%-28s %12.2f %12.0f %14s\n", name.c_str(), seconds * 1e6, blockseconds / seconds, "-");
    }
    benchmark::Shutdown();
    return 0;
}
