// Zorvath beside Calf Saturator (Debian's calf-plugins, LV2), a widely used
// single-stage saturator with its own oversampling, in one process: Calf is
// loaded through JUCE's LV2 hosting, Zorvath is our processor, both at
// 48 kHz stereo, oversampling on, fed the same signal, at every block size
// --blocks lists (512 alone by default).
//
//   build-bench/bench/zorvath_bench_sidebyside [--blocks=16,32,64,128,256,512] [--rounds=6] [--factortime=0.1] [--only=REGEX] [--benchmark_min_time=0.5]
//
// --only runs the setups whose names match (Calf's is "calf_saturator",
// ours "zorvath/typical/rest", "vst3/gain/rest" and so on).
// Other work on a shared machine only ever adds time, so every setup runs
// once per round, the rounds interleave the setups, and the least CPU time
// per block of all rounds is what counts. The table for each block size
// gives each setup as times real time and its cost as a share of Calf's at
// that size (0.5 = half Calf's CPU time per block).
//
// Where a block costs its time: one Gain slot and the typical chain also
// run through the engine alone (without the processor around it) and
// through our built VST3 and LV2 as JUCE's hosting calls them, the way a
// host does. With two block sizes or more, a line fitted through each
// setup's times per block splits them into a fixed cost per block and a
// cost per stereo sample, so that a change shows where it acted. Without
// Calf or the built plug-ins those rows are skipped with a message and the
// rest still runs.
//
// Besides the default 2x low latency, the typical and worst-case chains run
// at rest at the other factors with both filter kinds, and the typical
// chain at 32x once more as an offline render, at the largest block size
// listed. For these the table adds the cost over the same chain at 2x low
// latency next to F/2, what the factor alone would ask (twice the samples
// through the modules for every doubling). They run --factortime seconds
// per round each rather than --benchmark_min_time, so the default run grows
// by a few seconds a round: even at 16x a tenth of a second is over a
// hundred blocks, and the least of the rounds is what counts.

#include "bench/enginerig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <utility>

namespace
{
using namespace zorvath::bench;

constexpr const char* calfuri = "http://calf.sourceforge.net/plugins/Saturator";

using parametervalues = std::vector<std::pair<juce::String, float>>;

// A plug-in through JUCE's hosting (Calf, or our own built VST3 or LV2),
// its parameters set by name as a host sets them, fed the signal the engine
// benchmarks use.
class hostedrig
{
public:
    static std::unique_ptr<hostedrig> load (juce::AudioPluginFormat& format, const juce::String& identifier, int samples, const parametervalues& values, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, identifier);
        if (found.isEmpty())
        {
            error = identifier + " was not found";
            return {};
        }
        juce::String message;
        auto instance = format.createInstanceFromDescription (*found[0], rate, samples, message);
        if (instance == nullptr)
        {
            error = identifier + " did not load: " + message;
            return {};
        }
        for (const auto& [name, value] : values)
        {
            auto& all = instance->getParameters();
            const auto found = std::find_if (all.begin(), all.end(), [&name = name] (auto* p)
                                             { return p->getName (256) == name; });
            if (found == all.end())
            {
                error = identifier + " has no parameter \"" + name + "\"";
                return {};
            }
            (*found)->setValueNotifyingHost (value);
        }
        return std::unique_ptr<hostedrig> (new hostedrig (std::move (instance), samples));
    }

    ~hostedrig() { plugin->releaseResources(); }

    // With denormals flushed, as a DAW's audio thread runs (and as our
    // processor sets for itself).
    void process()
    {
        juce::ScopedNoDenormals flushed;
        buffer.makeCopyOf (source, true);
        plugin->processBlock (buffer, midi);
    }

    const float* output() const { return buffer.getReadPointer (0); }
    int samples() const { return buffer.getNumSamples(); }

private:
    hostedrig (std::unique_ptr<juce::AudioPluginInstance> p, int samples) :
        plugin (std::move (p)), source (testsignal (samples)), buffer (2, samples)
    {
        plugin->enableAllBuses();
        plugin->setPlayConfigDetails (2, 2, rate, samples);
        plugin->prepareToPlay (rate, samples);
        for (int i = 0; i < warmupblocks (samples); ++i)
            process();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> source, buffer;
    juce::MidiBuffer midi;
};

// One rig as the benchmark loop sees it, whichever way it is hosted.
struct rig
{
    std::function<void()> process;
    std::function<const float*()> output;
    int samples;
};

void measure (benchmark::State& state, const rig& r)
{
    for (auto _ : state)
    {
        r.process();
        benchmark::DoNotOptimize (r.output());
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * r.samples / rate,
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

    // The least seconds per block of a row's benchmark, or -1 if it did not run.
    double of (const std::string& name) const
    {
        const auto found = least.find (name);
        return found == least.end() ? -1.0 : found->second;
    }

    std::map<std::string, double> least;

private:
    bool printedcontext = false;
};

using zorvath::filterkind;
using zorvath::qualitychoice;

// How a setup's blocks reach Zorvath.
enum class via
{
    processor, // our processor's processBlock, as the plug-in's wrappers call it
    engine, // the engine alone
    vst3, // the built VST3 through JUCE's VST3 hosting
    lv2 // the built LV2 through JUCE's LV2 hosting
};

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
    via way = via::processor;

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
        setup s { std::string ("zorvath/") + chainname + "/" + std::to_string (f) + "x_" + kindname (kind) + (render ? "_render" : ""), chain, false };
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

// One Gain slot and the typical chain at rest, through the engine alone and
// through the built plug-ins: where the cost of a block sits.
std::vector<setup> entrysetups()
{
    std::vector<setup> out;
    for (const auto& [way, prefix] : { std::pair { via::engine, "engine" }, std::pair { via::vst3, "vst3" }, std::pair { via::lv2, "lv2" } })
    {
        setup gain { std::string (prefix) + "/gain/rest", { { zorvath::type_gain, 0.5f } }, false };
        setup typical { std::string (prefix) + "/typical/rest", typicalchain, false };
        gain.way = typical.way = way;
        out.push_back (std::move (gain));
        out.push_back (std::move (typical));
    }
    return out;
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

// A benchmark as registered: a setup (or Calf) at one block size.
struct row
{
    std::string setupname; // "calf_saturator" or the setup's name
    int samples;
    const setup* from = nullptr; // null for Calf

    std::string name() const { return setupname + "/b" + std::to_string (samples); }
};

std::string calfname (int samples) { return row { "calf_saturator", samples }.name(); }

void printtable (const leastreporter& reporter, const std::vector<row>& rows, int samples, int rounds)
{
    const double calf = reporter.of (calfname (samples));
    const double blockseconds = samples / rate;
    std::printf ("\nLeast CPU time per %d-sample block of %d rounds, 48 kHz stereo, 2x low latency unless named:\n", samples, rounds);
    std::printf ("%-44s %10s %11s %13s %10s %6s\n", "setup", "us/block", "x realtime", "cost vs Calf", "vs 2x LL", "F/2");
    for (const auto& r : rows)
    {
        const double seconds = reporter.of (r.name());
        if (r.samples != samples || seconds <= 0.0)
            continue;
        std::printf ("%-44s %10.2f %11.1f", r.setupname.c_str(), seconds * 1e6, blockseconds / seconds);
        if (calf > 0.0)
            std::printf (" %12.2fx", seconds / calf);
        else
            std::printf (" %13s", "-");
        const double baseline = r.from != nullptr && ! r.from->baseline.empty() ? reporter.of (row { r.from->baseline, samples }.name()) : -1.0;
        if (baseline > 0.0)
            std::printf (" %9.2fx %6.1f", seconds / baseline, r.from->factor() / 2.0);
        std::printf ("\n");
    }
}

// The block sizes side by side: times real time and, in brackets, the
// share of Calf's CPU time at the same size, for the three chains at rest.
void printsummary (const leastreporter& reporter, const std::vector<int>& sizes)
{
    const std::vector<std::string> columns { "zorvath/gain/rest", "zorvath/typical/rest", "zorvath/worst/rest" };
    std::printf ("\nTimes real time (cost vs Calf at the same block size):\n%-6s %16s", "block", "Calf Saturator");
    for (const auto& c : { "one Gain slot", "typical chain", "worst-case chain" })
        std::printf (" %20s", c);
    std::printf ("\n");
    for (int samples : sizes)
    {
        const double calf = reporter.of (calfname (samples));
        std::printf ("%-6d %15.0fx", samples, calf > 0.0 ? samples / rate / calf : 0.0);
        for (const auto& c : columns)
        {
            const double seconds = reporter.of (row { c, samples }.name());
            char cell[64];
            std::snprintf (cell, sizeof cell, "%.0fx (%.2fx)", samples / rate / seconds, calf > 0.0 ? seconds / calf : 0.0);
            std::printf (" %20s", seconds > 0.0 ? cell : "-");
        }
        std::printf ("\n");
    }
}

// A line through (block size, least time per block): the time a block
// costs whatever its length, and the time each stereo sample adds. Each
// point weighs by its relative error (weights 1 / time^2), since the
// timings scatter by a share of themselves: unweighted, the largest blocks'
// scatter alone would swamp a fixed cost of a few tens of nanoseconds.
struct linearcost
{
    double perblock, persample;
};

linearcost fit (const std::vector<std::pair<double, double>>& points)
{
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points)
    {
        const double w = 1.0 / (y * y);
        sw += w;
        sx += w * x;
        sy += w * y;
        sxx += w * x * x;
        sxy += w * x * y;
    }
    const double slope = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
    return { (sy - slope * sx) / sw, slope };
}

void printsplit (const leastreporter& reporter, const std::vector<row>& rows, const std::vector<int>& sizes)
{
    if (sizes.size() < 2)
        return;
    std::vector<std::string> names;
    for (const auto& r : rows)
        if (std::find (names.begin(), names.end(), r.setupname) == names.end())
            names.push_back (r.setupname);
    const int smallest = *std::min_element (sizes.begin(), sizes.end());
    std::printf ("\nFixed cost per block and cost per stereo sample (a line through every block size):\n");
    std::printf ("%-44s %14s %14s %22s\n", "setup", "us per block", "ns per sample", ("fixed share at " + std::to_string (smallest)).c_str());
    for (const auto& name : names)
    {
        std::vector<std::pair<double, double>> points;
        for (int samples : sizes)
            if (const double seconds = reporter.of (row { name, samples }.name()); seconds > 0.0)
                points.emplace_back ((double) samples, seconds);
        if (points.size() < 2)
            continue;
        const auto cost = fit (points);
        const double atsmallest = cost.perblock + cost.persample * smallest;
        std::printf ("%-44s %14.3f %14.2f %21.0f%%\n", name.c_str(), cost.perblock * 1e6, cost.persample * 1e9, 100.0 * cost.perblock / atsmallest);
    }
}

// Whether a render at 32x keeps up with the audio on one core, with the
// margin a render on a busy machine wants.
void printrenderverdict (const leastreporter& reporter, const std::vector<row>& rows)
{
    for (const auto& r : rows)
    {
        const double seconds = reporter.of (r.name());
        if (r.from == nullptr || ! r.from->offline || seconds <= 0.0)
            continue;
        const double times = r.samples / rate / seconds;
        const char* verdict = "slower than real time";
        if (times >= 2.0)
            verdict = "real time, with a margin of 2x or more";
        else if (times > 1.0)
            verdict = "real time, but with less than 2x margin";
        std::printf ("%s: %.1fx real time on one core: %s\n", r.setupname.c_str(), times, verdict);
    }
}

// Every rig the run measures, kept alive for the rounds.
class rigs
{
public:
    rigs()
    {
        // Our bundle beside the system's, for JUCE's LV2 hosting to find
        // both ours and Calf.
        auto paths = lv2format.getDefaultLocationsToSearch();
        paths.add (juce::File (ZORVATH_BENCH_LV2_BUNDLE).getParentDirectory());
        lv2format.searchPathsForPlugins (paths, false);
    }

    // Calf at one block size, or nothing with the reason in `error`.
    const rig* calf (int samples, juce::String& error)
    {
        return hosted (lv2format, calfuri, samples, {}, error);
    }

    // A setup at one block size; null (the reason in `error`) if it cannot
    // load or does not run at the factor and latency it asks for.
    const rig* zorvath (const setup& s, int samples, juce::String& error)
    {
        auto made = std::make_unique<enginerig> (s.chain, true, s.automated, s.quality, s.offline, samples, s.way == via::engine ? entry::engine : entry::processor);
        const int latency = zorvath::resamplerlatency (s.factor(), s.quality.filter);
        if (made->factorinuse() != s.factor() || made->latency() != latency)
        {
            error = juce::String::formatted ("runs at %dx with %d samples of latency, not %dx with %d", made->factorinuse(), made->latency(), s.factor(), latency);
            return nullptr;
        }
        if (s.way == via::vst3 || s.way == via::lv2)
        {
            // The built plug-in, set as this instance is.
            const auto values = made->parametervalues();
            const auto vst3bundle = juce::File (ZORVATH_BENCH_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
            return s.way == via::vst3 ? hosted (vst3format, vst3bundle.getFullPathName(), samples, values, error)
                                      : hosted (lv2format, ZORVATH_BENCH_LV2_URI, samples, values, error);
        }
        engines.push_back (std::move (made));
        return keep (engines.back().get());
    }

private:
    const rig* hosted (juce::AudioPluginFormat& format, const juce::String& identifier, int samples, const parametervalues& values, juce::String& error)
    {
        auto made = hostedrig::load (format, identifier, samples, values, error);
        if (made == nullptr)
            return nullptr;
        plugins.push_back (std::move (made));
        return keep (plugins.back().get());
    }

    // The benchmark loop's view of a rig kept alive below.
    template <typename Rig>
    const rig* keep (Rig* r)
    {
        all.push_back (std::make_unique<rig> (rig { [r]
                                                    { r->process(); },
                                                    [r]
                                                    { return r->output(); },
                                                    r->samples() }));
        return all.back().get();
    }

    juce::VST3PluginFormat vst3format;
    juce::LV2PluginFormat lv2format;
    std::vector<std::unique_ptr<enginerig>> engines;
    std::vector<std::unique_ptr<hostedrig>> plugins;
    std::vector<std::unique_ptr<rig>> all;
};

void registerrow (std::vector<row>& rows, row r, const rig& made, double seconds)
{
    auto* b = benchmark::RegisterBenchmark (r.name().c_str(), [&made] (benchmark::State& st)
                                            { measure (st, made); })
                  ->Unit (benchmark::kMicrosecond);
    if (seconds > 0.0)
        b->MinTime (seconds);
    rows.push_back (std::move (r));
}

// Calf and every setup at every block size (the factor setups at the
// largest only); false if one of our own setups does not run as it asks,
// since the figures would measure something else.
bool registerall (const std::vector<setup>& setups, const std::vector<setup>& factorones, const std::vector<int>& sizes, bool withcalf, rigs& made, std::vector<row>& rows)
{
    const int largest = *std::max_element (sizes.begin(), sizes.end());
    for (int samples : sizes)
    {
        juce::String error;
        if (withcalf)
        {
            if (const auto* calf = made.calf (samples, error))
                registerrow (rows, { "calf_saturator", samples }, *calf, 0.0);
            else
                std::printf ("Skipping Calf Saturator at %d: %s (apt-get install calf-plugins)\n", samples, error.toRawUTF8());
        }
        for (const auto* list : { &setups, &factorones })
            for (const auto& s : *list)
            {
                if (list == &factorones && samples != largest)
                    continue;
                const auto* r = made.zorvath (s, samples, error);
                if (r != nullptr)
                    registerrow (rows, { s.name, samples, &s }, *r, s.seconds);
                else if (s.way == via::vst3 || s.way == via::lv2)
                    std::printf ("Skipping %s at %d: %s\n", s.name.c_str(), samples, error.toRawUTF8());
                else
                {
                    std::fprintf (stderr, "%s at %d %s\n", s.name.c_str(), samples, error.toRawUTF8());
                    return false;
                }
            }
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const char* roundsflag = takeflag (argc, argv, "--rounds=");
    const char* factortimeflag = takeflag (argc, argv, "--factortime=");
    const char* onlyflag = takeflag (argc, argv, "--only=");
    const std::regex only (onlyflag != nullptr ? onlyflag : ".*");
    const auto sizes = parseblocksizes (takeflag (argc, argv, "--blocks="), { blocksize });
    const int rounds = roundsflag != nullptr ? juce::jmax (1, std::atoi (roundsflag)) : 6;
    const double factortime = factortimeflag != nullptr ? juce::jmax (0.01, std::atof (factortimeflag)) : 0.1;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;

    std::vector<setup> setups {
        { "zorvath/gain/rest", { { zorvath::type_gain, 0.5f } }, false },
        { "zorvath/typical/rest", typicalchain, false, {}, false, "zorvath/typical/rest" },
        { "zorvath/worst/rest", worstchain, false, {}, false, "zorvath/worst/rest" },
        { "zorvath/gain/automated", { { zorvath::type_gain, 0.5f } }, true },
        { "zorvath/typical/automated", typicalchain, true },
        { "zorvath/worst/automated", worstchain, true },
    };
    for (auto& s : entrysetups())
        setups.push_back (std::move (s));
    auto factorones = factorsetups (factortime);
    const auto unwanted = [&] (const setup& s)
    { return ! std::regex_search (s.name, only); };
    setups.erase (std::remove_if (setups.begin(), setups.end(), unwanted), setups.end());
    factorones.erase (std::remove_if (factorones.begin(), factorones.end(), unwanted), factorones.end());

    printlatencies();

    rigs made;
    std::vector<row> rows;
    if (! registerall (setups, factorones, sizes, std::regex_search ("calf_saturator", only), made, rows))
        return 1;

    leastreporter reporter;
    for (int round = 0; round < rounds; ++round)
        for (const auto& r : rows)
            benchmark::RunSpecifiedBenchmarks (&reporter, "^" + r.name() + "(/min_time:.*)?$");

    for (int samples : sizes)
        printtable (reporter, rows, samples, rounds);
    printsummary (reporter, sizes);
    printsplit (reporter, rows, sizes);
    printrenderverdict (reporter, rows);
    benchmark::Shutdown();
    return 0;
}
