// One thread processes audio while two others change parameters, switch A/B
// and oversampling and write Peak second values. Built with ThreadSanitizer
// by the test script, where any data race fails the run; in the normal
// build it still checks that the output stays finite.

#include "editor/editor.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A host thread's automation: a random slot's value, type and second value,
// gain, wet and count on every round, A/B every `abevery` rounds and
// oversampling every `oversamplingevery` rounds, until `stop`.
void automateuntil (TesselAudioProcessor& p, const std::atomic<bool>& stop, int seed, int abevery, int oversamplingevery)
{
    juce::Random random (seed);
    int i = 0;
    while (! stop.load())
    {
        const int slot = random.nextInt (8);
        p.setparameter (zorvath::slotvalueid (slot), random.nextFloat());
        p.setparameter (zorvath::slottypeid (slot), (float) random.nextInt (22) / 21.0f);
        p.engine.setsecondvalue (slot, random.nextFloat());
        p.setparameter ("b0gain", random.nextFloat());
        p.setparameter ("wet", random.nextFloat());
        p.setparameter ("modulecount", (float) random.nextInt (8) / 7.0f);
        if (++i % abevery == 0)
            p.setparameter ("ab", random.nextBool() ? 1.0f : 0.0f);
        if (i % oversamplingevery == 0)
            p.setparameter ("oversampling", random.nextBool() ? 1.0f : 0.0f);
        std::this_thread::yield();
    }
}

TEST (Stress, AudioAndParameterThreadsTogether)
{
    // As a VST3 wrapper makes it, so that the A/B switches and program
    // changes below make the audio thread re-announce parameter values.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    TesselAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (p.wrapperType, juce::AudioProcessor::wrapperType_VST3);
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 256; ++n)
                    buffer.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);
            // The host's bypass now and then, fading both ways.
            if ((blocks.load() / 50) % 4 == 3)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 256; ++n)
                    if (! std::isfinite (buffer.getSample (c, n)))
                        finite = false;
            blocks.fetch_add (1);
        } });

    const auto automate = [&] (int seed)
    { automateuntil (p, stop, seed, 7, 13); };

    std::thread first (automate, 1), second (automate, 2);
    // And a host's program changes from a third thread.
    std::thread programs ([&]
                          {
        for (int i = 0; ! stop.load(); ++i)
        {
            p.setCurrentProgram (i % 20);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        } });
    std::this_thread::sleep_for (std::chrono::seconds (3));
    stop = true;
    audio.join();
    first.join();
    second.join();
    programs.join();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_TRUE (finite.load());
}

TEST (Stress, EditorOpenWhileAnotherThreadAutomates)
{
    TesselAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    zorvath::registereditor();
    std::unique_ptr<juce::AudioProcessorEditor> base (p.createEditor());
    auto& editor = dynamic_cast<TesselAudioProcessorEditor&> (*base);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        } });
    std::thread host ([&]
                      { automateuntil (p, stop, 3, 5, 9); });

    // The message thread meanwhile ticks the editor and edits too.
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    int ticks = 0;
    while (juce::Time::getMillisecondCounter() < end)
    {
        editor.timerCallback();
        p.setparameter ("b0m3val", (float) (ticks % 10) / 10.0f);
        ++ticks;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    stop = true;
    audio.join();
    host.join();
    editor.timerCallback();
    EXPECT_GT (ticks, 10);

    // After the last tick the editor shows what the parameters hold.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (editor.editorpreset.slots[k].id, (int) p.parameters.getRawParameterValue (zorvath::slottypeid (k))->load());
    p.editorBeingDeleted (base.get());
}
} // namespace
