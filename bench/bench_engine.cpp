// Engine cost at 48 kHz stereo in 512-sample blocks, reported as how many
// seconds of audio one core processes per second ("x_realtime").
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZORVATH_BUILD_BENCH=ON -DZORVATH_BUILD_TESTS=OFF
//   cmake --build build-bench --target zorvath_bench -j2
//   build-bench/bench/zorvath_bench

#include "dsp/oversampler.h"
#include "plugin/processor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int blocksize = 512;
constexpr double rate = 48000.0;

struct slotsetting
{
    int type;
    float value;
};

void run (benchmark::State& state, std::vector<slotsetting> chain, bool oversampling, bool automated)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TesselAudioProcessor p;
    p.setparameter ("oversampling", oversampling ? 1.0f : 0.0f);
    p.prepareToPlay (rate, blocksize);
    p.setparameter ("modulecount", zorvath::param::normalisedcount (juce::jmax (1, (int) chain.size())));
    for (size_t s = 0; s < chain.size(); ++s)
    {
        p.setparameter (zorvath::slotvalueid ((int) s), chain[s].value);
        p.setparameter (zorvath::slottypeid ((int) s), zorvath::param::normalisedtype (chain[s].type));
        p.edits.setsecondvalue ((int) s, 0.5f);
    }

    // The input is made once; each block only copies it in, so the figures
    // measure the engine and not the test signal.
    juce::AudioBuffer<float> source (2, blocksize), buffer (2, blocksize);
    juce::MidiBuffer midi;
    juce::Random random (42);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < blocksize; ++n)
            source.setSample (c, n, 0.8f * (float) std::sin (0.031 * n + c) + 0.05f * random.nextFloat());
    const auto fill = [&]
    { buffer.makeCopyOf (source, true); };
    fill();
    for (int i = 0; i < 8; ++i)
        p.processBlock (buffer, midi);

    int block = 0;
    for (auto _ : state)
    {
        if (automated)
        {
            // A new target every block keeps every smoother ramping.
            const float wobble = 0.5f + 0.4f * (float) std::sin (0.1 * block);
            for (size_t s = 0; s < chain.size(); ++s)
                p.engine.setvalue ((int) s, juce::jlimit (0.0f, 1.0f, chain[s].value * wobble * 1.5f));
            p.engine.setgain (0.4f + 0.1f * wobble);
            ++block;
        }
        fill();
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blocksize / rate,
                                                       benchmark::Counter::kIsRate);
}

// The 2x oversampling stage alone, up and down through a block, ours and
// JUCE's class at the same settings (the same output bits).
template <bool juceclass>
void oversampling (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    juce::AudioBuffer<float> buffer (channels, blocksize), up (channels, 2 * blocksize);
    juce::Random random (7);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < blocksize; ++n)
            buffer.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);

    juce::dsp::Oversampling<float> theirs ((size_t) channels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    theirs.initProcessing (blocksize);
    zorvath::oversampler2x ours;
    ours.prepare (channels, blocksize);

    for (auto _ : state)
    {
        if constexpr (juceclass)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            auto upsampled = theirs.processSamplesUp (block);
            benchmark::DoNotOptimize (upsampled.getChannelPointer (0));
            theirs.processSamplesDown (block);
        }
        else
        {
            ours.up (buffer.getArrayOfReadPointers(), 0, blocksize);
            benchmark::DoNotOptimize (ours.upsampled()[0]);
            ours.down (ours.upsampled(), buffer.getArrayOfWritePointers(), 0, blocksize);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blocksize / rate,
                                                       benchmark::Counter::kIsRate);
}

const std::vector<slotsetting> typical { { 1, 0.5f }, { 6, 0.3f }, { 15, 0.4f }, { 13, 0.35f } };
const std::vector<slotsetting> worst { { 17, 0.5f }, { 15, 0.5f }, { 7, 0.5f }, { 8, 0.5f }, { 10, 0.5f }, { 21, 0.5f }, { 6, 0.5f }, { 1, 0.5f } };

void registerall()
{
    benchmark::RegisterBenchmark ("oversampling/ours", oversampling<false>)->Arg (1)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("oversampling/juce", oversampling<true>)->Arg (1)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);
    for (bool os : { false, true })
        for (bool automated : { false, true })
        {
            const std::string suffix = std::string (os ? "/os_on" : "/os_off") + (automated ? "/automated" : "/rest");
            benchmark::RegisterBenchmark (("typical" + suffix).c_str(), [=] (benchmark::State& s)
                                          { run (s, typical, os, automated); })
                ->Unit (benchmark::kMicrosecond);
            benchmark::RegisterBenchmark (("worst" + suffix).c_str(), [=] (benchmark::State& s)
                                          { run (s, worst, os, automated); })
                ->Unit (benchmark::kMicrosecond);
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
    registerall();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
