#pragma once

// What the renderer's suites share: command lines from string literals, and
// a temporary folder with test signals written by JUCE's own writers, read
// back the same way.

#include "tools/render/render.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace zorvath::render;

inline juce::StringArray args (const std::vector<const char*>& list)
{
    juce::StringArray a;
    for (auto* s : list)
        a.add (s);
    return a;
}

// A temporary folder with test signals written by JUCE's own writers.
class RenderFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // A name no other test process can pick at the same moment (CTest
        // runs them in parallel, and each removes its folder at the end).
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zorvath-render-test-" + juce::Uuid().toDashedString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Two different tones per channel (so swapped or shifted channels show),
    // faded in and out over 10 ms: an abrupt start or end would make the
    // oversampling filters ring, which is their nature, not a fault of the
    // rendering. `faded` false starts and ends at full level.
    static juce::AudioBuffer<float> tones (int channels, int length, double rate, bool faded = true)
    {
        const double pi = juce::MathConstants<double>::pi;
        const double fade = faded ? 0.01 * rate : 0.0;
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < length; ++n)
            {
                const double t = n / rate;
                const double edge = juce::jmin ((double) n, (double) (length - 1 - n));
                const double level = edge < fade ? 0.5 - 0.5 * std::cos (pi * edge / fade) : 1.0;
                b.setSample (c, n, (float) (level * (0.4 * std::sin (2.0 * pi * (220.0 + 330.0 * c) * t) + 0.1 * std::sin (2.0 * pi * 1250.0 * t + c))));
            }
        return b;
    }

    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& b, double rate, juce::AudioFormat& format, int bits = 32)
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile(); // a FileOutputStream appends to an existing file
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        EXPECT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, (unsigned int) b.getNumChannels(), bits, {}, 0));
        EXPECT_NE (writer, nullptr) << name;
        if (writer == nullptr)
            return file;
        stream.release();
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
        return file;
    }

    juce::File writewav (const juce::String& name, const juce::AudioBuffer<float>& b, double rate)
    {
        juce::WavAudioFormat wav;
        return write (name, b, rate, wav);
    }

    struct audiofile
    {
        juce::AudioBuffer<float> samples;
        double rate = 0.0;
        unsigned int bits = 0;
        bool floatingpoint = false;
        juce::String format;
    };

    static audiofile read (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        audiofile a;
        if (reader == nullptr)
        {
            ADD_FAILURE() << "cannot read " << file.getFullPathName();
            return a;
        }
        a.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&a.samples, 0, (int) reader->lengthInSamples, 0, true, true);
        a.rate = reader->sampleRate;
        a.bits = reader->bitsPerSample;
        a.floatingpoint = reader->usesFloatingPointData;
        a.format = reader->getFormatName();
        return a;
    }

    options renderoptions (const juce::File& in, const juce::String& outname, std::vector<setting> settings = {}, int block = defaultblock)
    {
        options o;
        o.input = in.getFullPathName();
        o.output = folder.getChildFile (outname).getFullPathName();
        o.settings = std::move (settings);
        o.block = block;
        return o;
    }

    static float maxdifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int n = 0; n < a.getNumSamples(); ++n)
                worst = juce::jmax (worst, std::abs (a.getSample (c, n) - b.getSample (c, n)));
        return worst;
    }

    inline static const setting low { "oversampling", "low", 0.0f };
    juce::File folder;
};

} // namespace
