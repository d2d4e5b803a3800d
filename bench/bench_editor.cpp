// What the open editor costs while nothing moves, per second of wall time
// with the editor on a display: "draw_share_percent" is the CPU time of the
// draw path (JUCE's GL render thread and the software renderer's threads),
// "cpu_share_percent" that of the whole process (the message thread with
// the editor's tick and JUCE's timer thread too). Needs a display
// with OpenGL 3.2; under Xvfb with Mesa's software renderer:
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/zorvath_bench_editor
//
// "at_rest": the editor open, nothing changing. "pointer_over_slot": the
// pointer resting over a slot's knob (its hover shown). "drawing_every_tick":
// a full frame asked for at every tick, as if something moved all the
// time, which is what every tick cost before frames were drawn only on a
// change.

#include "tools/screenshots/frames.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace juce
{
// JUCE's own step of the message loop (juce_events), declared here to run
// the loop as a host's message thread does: blocked until a message or an
// event arrives. runDispatchLoopUntil polls every millisecond instead, which
// would be measured as the editor's cost.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Runs the message loop, blocking between messages, for about `seconds`
// (the editor's tick wakes it at least every 33 ms).
void runmessages (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// CPU seconds so far of the threads that draw: JUCE's GL render thread and
// the software renderer's worker threads (Linux's per-thread accounting).
double drawcpuseconds()
{
    double total = 0.0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = task.getChildFile ("comm").loadFileAsString().trim();
        if (name.startsWith ("OpenGL Renderer") || name.startsWith ("llvmpipe"))
            total += task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue() * 1.0e-9;
    }
    return total;
}

double cpuseconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t)
    { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

enum class scene
{
    atrest,
    pointeroverslot,
    everytick
};

void editorcost (benchmark::State& state, scene what)
{
    TesselAudioProcessor processor;
    processor.uiscale = 1.0;
    zorvath::frames::openeditor open (processor);
    if (! open.ready())
    {
        state.SkipWithError ("no frames: is there a display with OpenGL 3.2?");
        return;
    }
    auto& editor = *open;
    editor.startTimer (33);

    if (what == scene::pointeroverslot)
    {
        // The right-hand part of the first slot, where its knob turns.
        const juce::Point<float> knob { 100.0f, 103.0f };
        editor.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), knob, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor, juce::Time::getCurrentTime(), knob, juce::Time::getCurrentTime(), 1, false));
    }

    // Always ask for a frame, a tick apart, in the last scene.
    struct forcer : juce::Timer
    {
        explicit forcer (TesselAudioProcessorEditor& e) :
            editor (e) {}
        void timerCallback() override { editor.fullframe = true; }
        TesselAudioProcessorEditor& editor;
    } force (editor);
    if (what == scene::everytick)
        force.startTimer (33);

    // Let the opening glides finish.
    runmessages (2.0);

    double cpu = 0.0, draw = 0.0, wall = 0.0;
    const int framesbefore = editor.framesdrawn.load();
    for (auto _ : state)
    {
        const double c0 = cpuseconds(), d0 = drawcpuseconds();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        runmessages (1.0);
        cpu += cpuseconds() - c0;
        draw += drawcpuseconds() - d0;
        wall += (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
    }
    force.stopTimer();
    state.counters["cpu_share_percent"] = 100.0 * cpu / juce::jmax (wall, 1.0e-9);
    state.counters["draw_share_percent"] = 100.0 * draw / juce::jmax (wall, 1.0e-9);
    state.counters["frames_per_second"] = (double) (editor.framesdrawn.load() - framesbefore) / juce::jmax (wall, 1.0e-9);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zorvath::frames::prepare_display();
    benchmark::RegisterBenchmark ("editor/at_rest", editorcost, scene::atrest)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("editor/pointer_over_slot", editorcost, scene::pointeroverslot)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("editor/drawing_every_tick", editorcost, scene::everytick)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
