// The renderer's throughput on a folder of files with 1 and 2 jobs, each job
// with its own plug-in, reported as seconds of audio rendered per second of
// wall time ("x_realtime"): what `zorvath-render DIR -o OUT -j N` gets,
// files read and written included.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZORVATH_BUILD_BENCH=ON -DZORVATH_BUILD_TESTS=OFF
//   cmake --build build-bench --target zorvath_bench_render -j2
//   build-bench/bench/zorvath_bench_render --benchmark_repetitions=3

#include "tools/render/render.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <sstream>

namespace
{
constexpr int files = 8;
constexpr double seconds = 10.0; // per file
constexpr double rate = 48000.0;

// Eight 10-second stereo 24-bit files (tones and noise, a different mix in
// each) in a temporary folder, made once.
struct inputfolder
{
    inputfolder()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zorvath-bench-render", "");
        input = root.getChildFile ("in");
        input.createDirectory();
        juce::WavAudioFormat wav;
        juce::Random random (7);
        const int length = (int) (seconds * rate);
        juce::AudioBuffer<float> b (2, length);
        for (int f = 0; f < files; ++f)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < length; ++n)
                    b.setSample (c, n, (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 * (f + 1) + 7.0 * c) * n / rate) + 0.1 * (random.nextFloat() - 0.5f)));
            auto file = input.getChildFile ("take" + juce::String (f + 1) + ".wav");
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (b, 0, length);
        }
    }
    ~inputfolder() { root.deleteRecursively(); }

    juce::File root, input;
};

void renderfolder (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    static inputfolder folder;
    const auto jobs = juce::String (state.range (0));
    // The typical chain of the engine benchmark, oversampling on.
    const juce::StringArray line { folder.input.getFullPathName(), "-o", folder.root.getChildFile ("out").getFullPathName(), "-j", jobs, "--force", "-q", "--set", "b0m0id=Soft clip", "--set", "b0m0val=0.5", "--set", "b0m1id=Fold", "--set", "b0m1val=0.3", "--set", "b0m2id=Lowpass", "--set", "b0m2val=0.4", "--set", "b0m3id=Gain", "--set", "b0m3val=0.35" };

    double wall = 0.0;
    for (auto _ : state)
    {
        std::istringstream in;
        std::ostringstream out, err;
        const auto started = std::chrono::steady_clock::now();
        const int code = zorvath::render::run (line, zorvath::render::console { in, out, err, false, {} });
        wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        if (code != 0)
            state.SkipWithError (err.str().c_str());
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * files * seconds / wall);
}
} // namespace

BENCHMARK (renderfolder)->ArgName ("jobs")->Arg (1)->Arg (2)->UseRealTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
