/*
 * Exercises the debug log, the stored interface scale and the preset functions that the base class
 * offers to its subclasses. The log tests push lines in with debug() and read them back as one
 * text with get_debug_text(), on a new processor per test so that no lines carry over. The scale
 * test works through a settings file on disk, which it deletes before and after. The preset tests
 * run on a bare subclass that overrides none of the preset functions, so the base versions answer.
 */
#include "framework/framewright_dsp.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

namespace
{
TEST (DebugLog, StampHasNoLeadingZeroOnTheHour)
{
    EXPECT_EQ (framewright_dsp::debug_stamp (9, 5, 7), "9:05:07");
    EXPECT_EQ (framewright_dsp::debug_stamp (14, 30, 59), "14:30:59");
    EXPECT_EQ (framewright_dsp::debug_stamp (0, 0, 0), "0:00:00");
    EXPECT_EQ (framewright_dsp::debug_stamp (23, 10, 10), "23:10:10");
}

TEST (DebugLog, FirstLineComesAfterNineteenEmptyOnes)
{
    TesselAudioProcessor processor;
    EXPECT_EQ (processor.get_debug_text(), "");

    processor.debug ("abc", false);
    const auto text = processor.get_debug_text();
    // The text is twenty slots joined by 19 newlines with the newest line last, so a single entry
    // has all 19 newlines in front of it.
    EXPECT_EQ (text.substring (0, 19), juce::String::repeatedString ("\n", 19));
    const auto line = text.substring (19);
    EXPECT_TRUE (line.endsWith (" abc")) << line;
    // "h:mm:ss abc"
    EXPECT_TRUE (line.matchesWildcard ("*:??:?? abc", false)) << line;
}

TEST (DebugLog, RingKeepsTheLastTwentyOldestFirst)
{
    TesselAudioProcessor processor;
    for (int i = 1; i <= 25; ++i)
        processor.debug ("line " + juce::String (i), true);

    juce::StringArray lines;
    lines.addTokens (processor.get_debug_text(), "\n", {});
    ASSERT_EQ (lines.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE (lines[i].endsWith (" line " + juce::String (i + 6))) << lines[i];
}

TEST (Settings, ScaleSurvivesANewInstance)
{
    // HOME points at a fresh folder for this suite (see tests/CMakeLists.txt).
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Zorvath")
                          .getChildFile ("Zorvath.settings");
    // A file left by an earlier run would give the first instance a stored scale instead of -1.
    file.deleteFile();

    {
        TesselAudioProcessor processor;
        EXPECT_EQ (processor.uiscale.load(), -1.0);
        processor.set_ui_scale (1.5);
        EXPECT_EQ (processor.uiscale.load(), 1.5);
    }
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    {
        TesselAudioProcessor processor;
        EXPECT_EQ (processor.uiscale.load(), 1.5);
    }

    file.deleteFile();
}

// Fills in the functions that JUCE requires of a processor with inert bodies and leaves
// get_preset() and set_preset() alone; overriding either here would hide what the test below
// checks.
struct NoPresets : framewright_dsp
{
    NoPresets() :
        framewright_dsp (BusesProperties(), nullptr) {}
    const juce::String getName() const override { return "NoPresets"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    void parameterChanged (const juce::String&, float) override {}
};

TEST (PresetInterface, BaseVersionsDoNothing)
{
    NoPresets base;
    EXPECT_EQ (base.get_preset (0, ','), "[NOT IMPLEMENTED]");
    EXPECT_EQ (base.get_preset (7, '\n'), "[NOT IMPLEMENTED]");
    // Even with logging requested by the last argument, the base version writes no line.
    base.set_preset ("2,0,0,", 0, ',', true);
    EXPECT_EQ (base.get_debug_text(), "");
}

TEST (PresetInterface, ValidPresetStrings)
{
    NoPresets base;
    // The check looks at characters, not at numbers: "-,.," passes, while the letter in "1e-05"
    // fails. Surrounding spaces are tolerated, but the text must end in the separator and may not
    // begin with it.
    const std::pair<const char*, bool> cases[] = {
        { "2,0,1,", true },
        { " 2,0,1, ", true },
        { "2,0,1", false },
        { ",2,0,", false },
        { "2,1e-05,", false },
        { "", false },
        { "-,.,", true },
        { "   ", false },
        { ",", false },
        { "2;0;", false },
        { "2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", true },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (base.is_valid_preset_string (text, ','), expected) << '"' << text << '"';

    EXPECT_TRUE (base.is_valid_preset_string ("2;0;", ';'));
    // The NUL separator is never an allowed character.
    EXPECT_FALSE (base.is_valid_preset_string ("2,0,", '\0'));
}
} // namespace
