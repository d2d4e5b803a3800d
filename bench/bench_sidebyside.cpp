// Zorvath beside Calf Saturator (Debian's calf-plugins, LV2), a widely used
// single-stage saturator with its own oversampling, in one process: Calf is
// loaded through JUCE's LV2 hosting, Zorvath is our processor, both at
// 48 kHz stereo in 512-sample blocks, oversampling on, fed the same signal.
//
//   build-bench/bench/zorvath_bench_sidebyside [--rounds=6] [--factortime=0.1] [--benchmark_min_time=0.5]
//
// Other work on a shared machine only ever adds time, so every setup runs
// once per round, the rounds interleave the setups, and the least CPU time
// per block of all rounds is what counts. The table at the end gives each
// setup as times real time and its cost as a share of Calf's (0.5 = half
// Calf's CPU time per block). Without Calf installed the Calf column is
// skipped with a message and the rest still runs.
//
// Besides the default 2x low latency, the typical and worst-case chains run
// at rest at the other factors with both filter kinds, and the typical
// chain at 32x once more as an offline render. For these the table adds
// the cost over the same chain at 2x low latency next to F/2, what the
// factor alone would ask (twice the samples through the modules for every
// doubling). They run --factortime
// seconds per round each rather than --benchmark_min_time, so the default
// run grows by a few seconds a round: even at 16x a tenth of a second is
// over a hundred blocks, and the least of the rounds is what counts.

#include "bench/enginerig.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>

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
            if (run.error_occurred || run.iterations == 0 || run.run_type == Run::RT_Aggregate)
                continue;
            // By the name as registered, without the "/min_time:" a setup
            // of its own run time gets.
            const double seconds = run.cpu_accumulated_time / (double) run.iterations;
            auto& best = least.try_emplace (run.run_name.function_name, std::numeric_limits<double>::infinity()).first->second;
            best = std::min (best, seconds);
        }
    }

    std::map<std::string, double> least;

private:
    bool printedcontext = false;
};

using zorvath::filterkind;
using zorvath::qualitychoice;

struct setup
{
    std::string name;
    std::vector<slotsetting> chain;
    bool automated;
    qualitychoice quality {};
    bool offline = false;
    // The setup at 2x low latency the cost is set against; empty for none.
    std::string baseline;
    // Seconds per round; 0 for --benchmark_min_time.
    double seconds = 0.0;

    int factor() const { return quality.inuse (true, offline); }
};

const char* kindname (filterkind kind) { return kind == filterkind::linearphase ? "linearphase" : "lowlatency"; }

// The chains at rest at every factor and kind but the default's (which the
// rest setups are), and the typical chain at the highest factor once more
// as an offline render (2x playback, the render factor in use): the path a
// host's export takes.
std::vector<setup> factorsetups (double seconds)
{
    std::vector<setup> out;
    const auto add = [&] (const char* chainname, const std::vector<slotsetting>& chain, int f, filterkind kind, bool render)
    {
        setup s { std::string (chainname) + "/" + std::to_string (f) + "x_" + kindname (kind) + (render ? "_render" : ""), chain, false };
        s.quality = render ? qualitychoice { 2, kind, f } : qualitychoice { f, kind, 0 };
        s.offline = render;
        s.baseline = std::string ("zorvath/") + chainname + "/rest";
        s.seconds = seconds;
        out.push_back (std::move (s));
    };
    for (const auto& [chainname, chain] : { std::pair { "typical", &typicalchain }, std::pair { "worst", &worstchain } })
        for (int f : zorvath::factors)
            for (auto kind : { filterkind::lowlatency, filterkind::linearphase })
                if (f > 2 || (f == 2 && kind == filterkind::linearphase))
                    add (chainname, *chain, f, kind, false);
    for (auto kind : { filterkind::lowlatency, filterkind::linearphase })
        add ("typical", typicalchain, zorvath::maxfactor, kind, true);
    return out;
}

// Removes "--name=value" from the arguments and returns the value (null if
// absent), before Google Benchmark sees and refuses it.
const char* takeflag (int& argc, char** argv, const char* prefix)
{
    const size_t length = std::strlen (prefix);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], prefix, length) == 0)
        {
            const char* value = argv[i] + length;
            std::copy (argv + i + 1, argv + argc, argv + i);
            --argc;
            return value;
        }
    return nullptr;
}

void printlatencies()
{
    std::printf ("Oversampler latency, host samples at 48 kHz (ms):\n%-8s %18s %18s\n", "factor", "low latency", "linear phase");
    for (int f : zorvath::factors)
    {
        if (f == 1)
            continue;
        const int low = zorvath::resamplerlatency (f, filterkind::lowlatency);
        const int linear = zorvath::resamplerlatency (f, filterkind::linearphase);
        std::printf ("%-8s %9d (%5.2f) %9d (%5.2f)\n", (std::to_string (f) + "x").c_str(), low, low * 1e3 / rate, linear, linear * 1e3 / rate);
    }
    std::printf ("\n");
}

struct row
{
    std::string name;
    const setup* from = nullptr; // null for Calf
};

void printtable (const leastreporter& reporter, const std::vector<row>& rows, int rounds)
{
    const auto least = [&] (const std::string& name)
    {
        const auto found = reporter.least.find (name);
        return found == reporter.least.end() ? -1.0 : found->second;
    };
    const double calf = least ("calf_saturator");
    const double blockseconds = blocksize / rate;
    std::printf ("\nLeast CPU time per %d-sample block of %d rounds, 48 kHz stereo, 2x low latency unless named:\n", blocksize, rounds);
    std::printf ("%-40s %10s %11s %13s %10s %6s\n", "setup", "us/block", "x realtime", "cost vs Calf", "vs 2x LL", "F/2");
    for (const auto& r : rows)
    {
        const double seconds = least (r.name);
        if (seconds <= 0.0)
            continue;
        std::printf ("%-40s %10.2f %11.1f", r.name.c_str(), seconds * 1e6, blockseconds / seconds);
        if (calf > 0.0)
            std::printf (" %12.2fx", seconds / calf);
        else
            std::printf (" %13s", "-");
        const double baseline = r.from != nullptr && ! r.from->baseline.empty() ? least (r.from->baseline) : -1.0;
        if (baseline > 0.0)
            std::printf (" %9.2fx %6.1f", seconds / baseline, r.from->factor() / 2.0);
        std::printf ("\n");
    }
}

// Whether a render at 32x keeps up with the audio on one core, with the
// margin a render on a busy machine wants.
void printrenderverdict (const leastreporter& reporter, const std::vector<row>& rows)
{
    for (const auto& r : rows)
    {
        const auto found = reporter.least.find (r.name);
        if (r.from == nullptr || ! r.from->offline || found == reporter.least.end())
            continue;
        const double times = blocksize / rate / found->second;
        const char* verdict = "slower than real time";
        if (times >= 2.0)
            verdict = "real time, with a margin of 2x or more";
        else if (times > 1.0)
            verdict = "real time, but with less than 2x margin";
        std::printf ("%s: %.1fx real time on one core: %s\n", r.name.c_str(), times, verdict);
    }
}

// Builds a rig per setup and registers it; false if a rig does not run at
// the factor and latency its setup asks for (the benchmark would measure
// something else).
bool registerzorvath (const std::vector<setup>& setups, std::vector<std::unique_ptr<enginerig>>& rigs, std::vector<row>& rows)
{
    for (const auto& s : setups)
    {
        rigs.push_back (std::make_unique<enginerig> (s.chain, true, s.automated, s.quality, s.offline));
        auto* rig = rigs.back().get();
        const int latency = zorvath::resamplerlatency (s.factor(), s.quality.filter);
        if (rig->factorinuse() != s.factor() || rig->latency() != latency)
        {
            std::fprintf (stderr, "%s runs at %dx with %d samples of latency, not %dx with %d\n", s.name.c_str(), rig->factorinuse(), rig->latency(), s.factor(), latency);
            return false;
        }
        auto* b = benchmark::RegisterBenchmark (("zorvath/" + s.name).c_str(), [rig] (benchmark::State& st)
                                                { measure (st, *rig); })
                      ->Unit (benchmark::kMicrosecond);
        if (s.seconds > 0.0)
            b->MinTime (s.seconds);
        rows.push_back ({ "zorvath/" + s.name, &s });
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const char* roundsflag = takeflag (argc, argv, "--rounds=");
    const char* factortimeflag = takeflag (argc, argv, "--factortime=");
    const int rounds = roundsflag != nullptr ? juce::jmax (1, std::atoi (roundsflag)) : 6;
    const double factortime = factortimeflag != nullptr ? juce::jmax (0.01, std::atof (factortimeflag)) : 0.1;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;

    std::vector<setup> setups {
        { "gain/rest", { { zorvath::type_gain, 0.5f } }, false },
        { "typical/rest", typicalchain, false, {}, false, "zorvath/typical/rest" },
        { "worst/rest", worstchain, false, {}, false, "zorvath/worst/rest" },
        { "gain/automated", { { zorvath::type_gain, 0.5f } }, true },
        { "typical/automated", typicalchain, true },
        { "worst/automated", worstchain, true },
    };
    for (auto& s : factorsetups (factortime))
        setups.push_back (std::move (s));

    printlatencies();

    std::vector<row> rows;
    juce::String calferror;
    auto calf = calfrig::load (calferror);
    if (calf != nullptr)
    {
        benchmark::RegisterBenchmark ("calf_saturator", [&] (benchmark::State& s)
                                      { measure (s, *calf); })
            ->Unit (benchmark::kMicrosecond);
        rows.push_back ({ "calf_saturator" });
    }
    else
    {
        std::printf ("Skipping Calf Saturator: %s\n", calferror.toRawUTF8());
    }

    std::vector<std::unique_ptr<enginerig>> rigs;
    if (! registerzorvath (setups, rigs, rows))
        return 1;

    leastreporter reporter;
    for (int round = 0; round < rounds; ++round)
        for (const auto& r : rows)
            benchmark::RunSpecifiedBenchmarks (&reporter, "^" + r.name + "(/min_time:.*)?$");

    printtable (reporter, rows, rounds);
    printrenderverdict (reporter, rows);
    benchmark::Shutdown();
    return 0;
}
