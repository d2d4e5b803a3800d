// The factory presets in presets/: every file is preset text that the
// plug-in reads without its failure path, exactly as the editor's copy
// writes it, documented in presets/README.md, and each one makes the
// processor sound: finite, at a usable level, and different from an empty
// chain.
//
// The folder is read when the tests run, so a preset added or broken after
// the build is checked all the same.

#include "plugin/processor.h"
#include "tests/support/processorlog.h"
#include "state/presetcodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
const juce::File presetfolder { ZORVATH_PRESETS_DIR };

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int length = 48000; // one second

juce::Array<juce::File> presetfiles()
{
    auto files = presetfolder.findChildFiles (juce::File::findFiles, false, "*.txt");
    files.sort();
    return files;
}

// A stereo test signal with something for every kind of module: a low tone
// and a higher partial per channel, the channels different (phase, partial)
// so that the stereo modules have a side signal to work on.
juce::AudioBuffer<float> testsignal()
{
    juce::AudioBuffer<float> b (2, length);
    const double twopi = juce::MathConstants<double>::twoPi;
    for (int n = 0; n < length; ++n)
    {
        const double t = n / rate;
        b.setSample (0, n, (float) (0.4 * std::sin (twopi * 110.0 * t) + 0.2 * std::sin (twopi * 1210.0 * t)));
        b.setSample (1, n, (float) (0.4 * std::sin (twopi * 110.0 * t + 0.9) + 0.15 * std::sin (twopi * 2750.0 * t)));
    }
    return b;
}

float rms (const juce::AudioBuffer<float>& b, int start)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int n = start; n < b.getNumSamples(); ++n)
            sum += (double) b.getSample (c, n) * b.getSample (c, n);
    return (float) std::sqrt (sum / (b.getNumChannels() * (b.getNumSamples() - start)));
}

// The test signal through a fresh processor set up as a host sets one up
// (stereo, 48 kHz, oversampling at its default), `text` loaded into the
// current program after preparing, and 10 ms of silence first so that the
// start-up fade and the value glides are over, as the renderer does.
juce::AudioBuffer<float> render (const juce::String& text)
{
    TesselAudioProcessor p;
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    p.set_preset (text, p.getCurrentProgram(), ',', true);
    EXPECT_EQ (errorlines (p), 0) << p.get_debug_text();

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> silence (2, block); // 512 samples: 10.7 ms
    silence.clear();
    p.processBlock (silence, midi);

    auto out = testsignal();
    for (int start = 0; start < length; start += block)
    {
        const int n = juce::jmin (block, length - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
        p.processBlock (view, midi);
    }
    p.releaseResources();
    return out;
}

juce::String readtext (const juce::File& file)
{
    return file.loadFileAsString();
}

//==============================================================================
TEST (FactoryPresets, FolderHoldsDistinctDocumentedPresets)
{
    const auto files = presetfiles();
    ASSERT_FALSE (files.isEmpty()) << "no presets in " << presetfolder.getFullPathName();

    const auto readme = presetfolder.getChildFile ("README.md").loadFileAsString();
    std::map<juce::String, juce::String> seen; // text -> file
    for (const auto& file : files)
    {
        const auto name = file.getFileName();
        EXPECT_TRUE (readme.contains (name)) << name << " is not described in presets/README.md";

        const auto text = readtext (file).trim();
        const auto [where, fresh] = seen.emplace (text, name);
        EXPECT_TRUE (fresh) << name << " holds the same setting as " << where->second;
    }
}

TEST (FactoryPresets, EveryFileReadsExactlyAsTheEditorWritesIt)
{
    for (const auto& file : presetfiles())
    {
        SCOPED_TRACE (file.getFileName());
        const auto text = readtext (file).trim();

        // What the editor's paste command asks before it offers itself.
        TesselAudioProcessor p;
        EXPECT_TRUE (p.is_valid_preset_string (text, ',')) << '"' << text << '"';

        // The codec alone: a whole current-format text, every slot read.
        pluginpreset record;
        int slots = 0;
        EXPECT_NO_THROW (slots = zorvath::codec::readpreset (text, ',', record));
        EXPECT_EQ (slots, zorvath::numslots);

        // The processor: no failure logged, and copying the program gives
        // the file's text back, so nothing in it was out of range, unread
        // or written in another form than the product's own.
        p.set_preset (text, p.getCurrentProgram(), ',', true);
        EXPECT_EQ (errorlines (p), 0) << p.get_debug_text();
        EXPECT_EQ (p.get_preset (p.getCurrentProgram(), ','), text);
    }
}

TEST (FactoryPresets, EveryPresetSoundsAndChangesTheSound)
{
    const auto input = testsignal();
    const float inputlevel = rms (input, 0);
    // The empty chain, rendered the same way: what a preset that does
    // nothing would give (the input, delayed by the oversampler).
    const auto plain = render (zorvath::codec::writepreset (pluginpreset {}, zorvath::codec::formatversion, ','));
    // Levels are taken after the first quarter second, once the filters
    // and the DC blocker have settled.
    const int settled = length / 4;

    for (const auto& file : presetfiles())
    {
        SCOPED_TRACE (file.getFileName());
        const auto out = render (readtext (file).trim());

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                ASSERT_TRUE (std::isfinite (out.getSample (c, n))) << "channel " << c << ", sample " << n;

        // Not silent, and not so loud or quiet that it needs the gain knob
        // before it can be heard: within 20 dB of the input.
        const float level = rms (out, settled);
        EXPECT_GT (level, inputlevel / 10.0f);
        EXPECT_LT (level, inputlevel * 10.0f);

        // And it does something: what it adds to or takes from the empty
        // chain's output is no more than 20 dB below the input.
        auto difference = out;
        for (int c = 0; c < 2; ++c)
            difference.addFrom (c, 0, plain, c, 0, length, -1.0f);
        EXPECT_GT (rms (difference, settled), inputlevel / 10.0f);
    }
}
} // namespace
