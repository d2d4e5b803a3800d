// One thread processes audio while two others change parameters, switch A/B
// and oversampling and write Peak second values. Built with ThreadSanitizer
// by the test script, where any data race fails the run; in the normal
// build it still checks that the output stays finite.

#include "editor/editor.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
        p.model.dsp().setsecondvalue (slot, random.nextFloat());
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
            // Offline and back now and then, as the wrappers say it with
            // every block, which switches to the render factor.
            p.setNonRealtime ((blocks.load() / 30) % 3 == 2);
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
    // And the oversampling choice, level matching and the meters from a
    // fourth (a menu, a state, a window).
    std::thread quality ([&]
                         {
        juce::Random random (11);
        const int choices[] = { 1, 2, 4, 8 };
        while (! stop.load())
        {
            p.model.setquality ({ choices[random.nextInt (4)], random.nextBool() ? zorvath::filterkind::linearphase : zorvath::filterkind::lowlatency,
                                  random.nextBool() ? 0 : 4 });
            // Level matching switched, and the meters wanted and read, as
            // a window does on its tick.
            p.model.setmatching (random.nextBool());
            auto& meters = p.model.dsp().levelmeters();
            meters.want (random.nextBool());
            meters.drain ([] (const zorvath::meterblock&) {});
            if (meters.highest() > 4.0f)
                meters.reset();
            std::this_thread::sleep_for (std::chrono::milliseconds (7));
        } });
    std::this_thread::sleep_for (std::chrono::seconds (3));
    stop = true;
    audio.join();
    first.join();
    second.join();
    programs.join();
    quality.join();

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

// A host renames its programs from a thread of its own while the window
// loads presets, switches programs, pastes and undoes on the message
// thread, every one of which names its undo step after a program or copies
// a whole setting. Names are read and written under one rule (the chain
// model's lock, and no copy of a record takes one): ThreadSanitizer finds
// nothing, and every step is named after the name the program had.
TEST (Stress, ProgramsRenamedWhileTheWindowLoadsAndUndoes)
{
    TesselAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    zorvath::registereditor();
    std::unique_ptr<juce::AudioProcessorEditor> base (p.createEditor());
    auto& editor = dynamic_cast<TesselAudioProcessorEditor&> (*base);
    using menuid = TesselAudioProcessorEditor::menuid;

    std::atomic<bool> stop { false };
    std::atomic<int> renames { 0 };
    std::thread host ([&]
                      {
        juce::Random random (11);
        while (! stop.load())
        {
            const int index = random.nextInt (zorvath::numprograms);
            p.changeProgramName (index, "Renamed " + juce::String (renames.fetch_add (1)));
            EXPECT_TRUE (p.getProgramName (random.nextInt (zorvath::numprograms)).isNotEmpty());
        } });

    editor.buildmenu(); // lists the presets the menu loads
    ASSERT_FALSE (editor.menupresets.empty());
    // The rounds overlap the host's renames only once its thread runs: on a
    // busy machine it may start after 200 rounds have passed (0.05 s).
    const auto started = std::chrono::steady_clock::now();
    while (renames.load() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds (10))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    int rounds = 0;
    for (; rounds < 2000 && (rounds < 20 || renames.load() < 100); ++rounds)
    {
        editor.menuresult (menuid::preset + rounds % (int) editor.menupresets.size());
        p.setCurrentProgram ((rounds * 7) % zorvath::numprograms);
        p.set_preset (p.get_preset (3, ','), p.getCurrentProgram(), ',', false);
        editor.menuresult (menuid::undo);
        if (rounds % 3 == 0)
            editor.menuresult (menuid::redo);
        editor.timerCallback();
    }
    stop = true;
    host.join();
    EXPECT_GE (renames.load(), 100) << "the host renamed while the window worked (" << rounds << " rounds)";

    p.changeProgramName (5, "Last");
    p.setCurrentProgram (5 == p.getCurrentProgram() ? 6 : 5);
    p.setCurrentProgram (5);
    EXPECT_EQ (p.edits.undoname(), "Changed preset to Last");
    p.editorBeingDeleted (base.get());
}

//==============================================================================
// Hosts scan and load plug-ins in parallel and run many instances at once.
// Sixteen processors are made on four threads together, each runs on an
// audio thread of its own while another thread saves and restores their
// states and moves their parameters, and they are destroyed in another
// order. Then each one, set to a factory preset, must sound exactly as one
// instance alone does with that preset: nothing leaks between instances.
TEST (Stress, ManyInstancesOnManyThreads)
{
    constexpr int count = 16, makers = 4, block = 256;
    std::vector<std::unique_ptr<TesselAudioProcessor>> instances (count);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < makers; ++t)
            threads.emplace_back ([&, t]
                                  {
                for (int i = t; i < count; i += makers)
                {
                    instances[(size_t) i] = std::make_unique<TesselAudioProcessor>();
                    instances[(size_t) i]->prepareToPlay (48000.0, block);
                } });
        for (auto& t : threads)
            t.join();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> nonfinite { 0 };
    std::vector<std::thread> audio;
    for (int i = 0; i < count; ++i)
        audio.emplace_back ([&, i]
                            {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            juce::Random random (i);
            while (! stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < block; ++n)
                        buffer.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);
                instances[(size_t) i]->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    if (! std::isfinite (buffer.getMagnitude (c, 0, block)))
                        ++nonfinite;
            } });
    std::thread host ([&]
                      {
        juce::Random random (99);
        for (int round = 0; ! stop.load(); ++round)
        {
            auto& p = *instances[(size_t) random.nextInt (count)];
            auto& other = *instances[(size_t) random.nextInt (count)];
            juce::MemoryBlock state;
            other.getStateInformation (state);
            p.setStateInformation (state.getData(), (int) state.getSize());
            p.setparameter (zorvath::slottypeid (round % 8), (float) random.nextInt (22) / 21.0f);
            p.setparameter (zorvath::slotvalueid (round % 8), random.nextFloat());
            p.setparameter ("ab", random.nextBool() ? 1.0f : 0.0f);
            p.setCurrentProgram (random.nextInt (20));
        } });
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    stop = true;
    host.join();
    for (auto& t : audio)
        t.join();
    EXPECT_EQ (nonfinite.load(), 0);

    // Each one now plays a factory preset; so does one instance alone.
    juce::StringArray presets;
    for (const auto& file : juce::File (ZORVATH_PRESETS_DIR).findChildFiles (juce::File::findFiles, false, "*.txt"))
        presets.add (file.loadFileAsString().trim());
    ASSERT_FALSE (presets.isEmpty());
    const auto play = [] (TesselAudioProcessor& p, const juce::String& preset)
    {
        TesselAudioProcessor fresh;
        juce::MemoryBlock defaults;
        fresh.getStateInformation (defaults);
        p.setStateInformation (defaults.getData(), (int) defaults.getSize());
        p.set_preset (preset, p.getCurrentProgram(), ',', false);
        p.prepareToPlay (48000.0, block); // a rebuild: no DSP history left
        juce::AudioBuffer<float> out (2, 8 * block), buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < 8; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < block; ++n)
                    buffer.setSample (c, n, 0.6f * std::sin (0.01f * (float) (b * block + n) * (float) (c + 2)));
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * block, buffer, c, 0, block);
        }
        return out;
    };
    std::vector<juce::AudioBuffer<float>> outputs (count);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back ([&, i]
                                  { outputs[(size_t) i] = play (*instances[(size_t) i], presets[i % presets.size()]); });
        for (auto& t : threads)
            t.join();
    }
    for (int i = 0; i < count; ++i)
    {
        TesselAudioProcessor alone;
        alone.prepareToPlay (48000.0, block);
        const auto expected = play (alone, presets[i % presets.size()]);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < expected.getNumSamples(); ++n)
                ASSERT_EQ (outputs[(size_t) i].getSample (c, n), expected.getSample (c, n)) << "instance " << i << ", channel " << c << ", sample " << n;
    }

    // Destroyed in another order than made, four threads at once.
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < makers; ++t)
            threads.emplace_back ([&, t]
                                  {
                for (int i = count - 1 - t; i >= 0; i -= makers)
                    instances[(size_t) i].reset(); });
        for (auto& t : threads)
            t.join();
    }
}

// Two instances writing the per-user settings file at once leave it holding
// one of the two values, never a mix or garbage.
TEST (Stress, SettingsFileSurvivesTwoWritersAtOnce)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Zorvath")
                          .getChildFile ("Zorvath.settings");
    for (int round = 0; round < 20; ++round)
    {
        auto a = std::make_unique<TesselAudioProcessor>();
        auto b = std::make_unique<TesselAudioProcessor>();
        const double first = 1.0 + 0.25 * (round % 3), second = 2.5 + 0.25 * (round % 2);
        // Each saves when it is destroyed; both at once.
        std::thread one ([&]
                         {
            a->set_ui_scale (first);
            a.reset(); });
        std::thread two ([&]
                         {
            b->set_ui_scale (second);
            b.reset(); });
        one.join();
        two.join();

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr) << round << ": " << file.loadFileAsString();
        const double saved = xml->getChildByAttribute ("name", "UIScale") != nullptr
                                 ? xml->getChildByAttribute ("name", "UIScale")->getDoubleAttribute ("val")
                                 : -1.0;
        EXPECT_TRUE (saved == first || saved == second) << round << ": " << file.loadFileAsString();
    }
}
} // namespace
