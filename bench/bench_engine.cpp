// Engine cost at 48 kHz stereo in 512-sample blocks (or those --block
// names), reported as how many seconds of audio one core processes per
// second ("x_realtime").
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZORVATH_BUILD_BENCH=ON -DZORVATH_BUILD_TESTS=OFF
//   cmake --build build-bench --target zorvath_bench -j2
//   build-bench/bench/zorvath_bench [--block=16]

#include "bench/enginerig.h"
#include "dsp/oversampler.h"
#include "dsp/resampler.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace zorvath::bench;

// The block size the chains and modules run at (--block).
int chainblock = blocksize;

// Shared body of the chain and single-module benchmarks. The chain comes by value so that it can
// be moved into the rig, and the rig is built before the timed loop, so its set-up is not counted.
void run (benchmark::State& state, std::vector<slotsetting> chain, bool oversampling, bool automated)
{
    // Declared before the rig so that it is destroyed after it: JUCE stays initialised for the
    // rig's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    enginerig rig (std::move (chain), oversampling, automated, {}, false, chainblock);
    for (auto _ : state)
    {
        rig.process();
        // Makes the output count as used, so the compiler cannot drop work whose result nobody
        // reads.
        benchmark::DoNotOptimize (rig.output());
    }
    // The audio seconds processed, which kIsRate divides by the measured time. At 48 kHz a
    // 512-sample block lasts 10.67 ms, so 1000 of them done in 0.1 s read as about 107.
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * rig.samples() / rate,
                                                       benchmark::Counter::kIsRate);
}

// The 2x oversampling stage alone, up and down through a block, ours and
// JUCE's class at the same settings (the same output bits).
template <bool juceclass>
void oversampling (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    juce::AudioBuffer<float> buffer (channels, blocksize), up (channels, 2 * blocksize);
    // The fixed seed gives both variants the same noise on every run; nextFloat's 0 to 1 is
    // stretched to -1 to 1.
    juce::Random random (7);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < blocksize; ++n)
            buffer.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);

    // The factor is given as a power of two, so 1 means 2x. Both oversamplers are prepared in
    // either instantiation, but outside the loop, so only the selected one's processing is timed.
    juce::dsp::Oversampling<float> theirs ((size_t) channels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    theirs.initProcessing (blocksize);
    zorvath::oversampler2x ours;
    ours.prepare (channels, blocksize);

    for (auto _ : state)
    {
        if constexpr (juceclass)
        {
            // The block only refers to the buffer's memory, so processSamplesDown writes its
            // result back there.
            juce::dsp::AudioBlock<float> block (buffer);
            auto upsampled = theirs.processSamplesUp (block);
            benchmark::DoNotOptimize (upsampled.getChannelPointer (0));
            theirs.processSamplesDown (block);
        }
        else
        {
            ours.up (buffer.getArrayOfReadPointers(), 0, blocksize);
            benchmark::DoNotOptimize (ours.upsampled()[0]);
            // Down writes over the input, as in the JUCE branch, so each iteration filters the
            // previous one's output and no refill has to be timed.
            ours.down (ours.upsampled(), buffer.getArrayOfWritePointers(), 0, blocksize);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Counts a block's duration once whatever the channel count, so six channels read lower than
    // one for the same cost per channel. The size is the fixed blocksize, which --block does not
    // change.
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blocksize / rate,
                                                       benchmark::Counter::kIsRate);
}

// The resampler a quality choice builds, alone, up and down through a
// stereo block: the floor each factor and filter kind adds to every chain.
void resampling (benchmark::State& state, int factor, zorvath::filterkind kind)
{
    juce::AudioBuffer<float> buffer (2, blocksize);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < blocksize; ++n)
            buffer.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);
    // Made once ahead of the loop: designing or allocating a resampler is not part of the figure,
    // and its filter state carries on from block to block.
    auto r = zorvath::makeresampler (factor, kind, 2, blocksize);
    for (auto _ : state)
    {
        r->up (buffer.getArrayOfReadPointers(), 0, blocksize);
        benchmark::DoNotOptimize (r->upsampled()[0]);
        r->down (r->upsampled(), buffer.getArrayOfWritePointers(), 0, blocksize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blocksize / rate,
                                                       benchmark::Counter::kIsRate);
}

void registerall()
{
    // Factor 1 is skipped, having nothing to resample. The lambdas capture by copy because they
    // run later, from RunSpecifiedBenchmarks, when these loop variables are gone.
    for (int f : zorvath::factors)
        for (auto kind : { zorvath::filterkind::lowlatency, zorvath::filterkind::linearphase })
            if (f > 1)
                benchmark::RegisterBenchmark (("resampler/" + std::to_string (f) + "x_"
                                               + (kind == zorvath::filterkind::linearphase ? "linearphase" : "lowlatency"))
                                                  .c_str(),
                                              [=] (benchmark::State& s)
                                              { resampling (s, f, kind); })
                    ->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("oversampling/ours", oversampling<false>)->Arg (1)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("oversampling/juce", oversampling<true>)->Arg (1)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);
    for (bool os : { false, true })
        for (bool automated : { false, true })
        {
            // Ends each name with its case, such as "/os_on/rest". The four cases each register
            // two chains and 21 modules, 92 benchmarks in all.
            const std::string suffix = std::string (os ? "/os_on" : "/os_off") + (automated ? "/automated" : "/rest");
            benchmark::RegisterBenchmark (("typical" + suffix).c_str(), [=] (benchmark::State& s)
                                          { run (s, typicalchain, os, automated); })
                ->Unit (benchmark::kMicrosecond);
            benchmark::RegisterBenchmark (("worst" + suffix).c_str(), [=] (benchmark::State& s)
                                          { run (s, worstchain, os, automated); })
                ->Unit (benchmark::kMicrosecond);
            // Each module runs alone in a one-slot chain at 0.5. Spaces and slashes are taken out
            // of its name, since a slash separates the parts of a benchmark's name.
            for (int type = 1; type <= 21; ++type)
                benchmark::RegisterBenchmark (("module_" + std::to_string (type) + "_"
                                               + juce::String (zorvath::typeinfo (type).name).removeCharacters (" /").toStdString() + suffix)
                                                  .c_str(),
                                              [=] (benchmark::State& s)
                                              { run (s, { { type, 0.5f } }, os, automated); })
                    ->Unit (benchmark::kMicrosecond);
        }
}
} // namespace

int main (int argc, char** argv)
{
    // Must be set before the benchmarks run, as each rig reads it when built. Only the first size
    // given is used, with blocksize as the fallback.
    chainblock = parseblocksizes (takeflag (argc, argv, "--block="), { blocksize }).front();
    registerall();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
