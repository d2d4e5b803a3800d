// The oversampling choice through the processor: saved in the state and
// restored exactly, read by the previous release as 2x low latency with
// everything else intact, each change one named undo step, and the latency
// the host is told following the factor, the filter and offline renders.

#include "plugin/processor.h"
#include "released_reader.h"
#include "state/presetcodec.h"

#include <gtest/gtest.h>

namespace
{
using namespace zorvath;

juce::MemoryBlock savedstate (TesselAudioProcessor& p)
{
    // The choice sits inside the saved bytes together with the rest of the setting, so the tests
    // compare whole blocks or the text made from them.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Reads the saved bytes as text, one field per line. Tests that look at the last lines trim null
// characters off the end first, because the block may end with one.
juce::String textof (const juce::MemoryBlock& block) { return juce::String::fromUTF8 ((const char*) block.getData(), (int) block.getSize()); }

// An instance with a setting of its own, so that a lost field shows.
void setup (TesselAudioProcessor& p, const qualitychoice& q)
{
    // Preparing comes first, so the latency follows the choice from the moment it is set. Program
    // 7 is changed in the records directly, which gives the state a difference outside the live
    // preset as well.
    p.prepareToPlay (48000.0, 256);
    p.edits.settype (0, type_fold);
    p.edits.setmodulecount (3);
    p.model.records().programs[7].id[4] = type_peak;
    p.model.records().programs[7].val2[4] = 0.25f;
    p.edits.setquality (q);
}

TEST (Quality, StateKeepsTheChoiceAndTheLatencyFollowsIt)
{
    // Each row is playback factor, filter and render factor. A render factor of 0 means the
    // playback factor is used offline too, and {} is the default of 2x low latency. The third row
    // plays at 1x but renders at 4x, so both directions of the offline switch are tried.
    const qualitychoice choices[] = { { 8, filterkind::linearphase, 0 }, { 16, filterkind::lowlatency, 32 }, { 1, filterkind::linearphase, 4 }, {} };
    for (const auto& q : choices)
    {
        TesselAudioProcessor saved;
        setup (saved, q);
        EXPECT_EQ (saved.getLatencySamples(), resamplerlatency (q.factor, q.filter)) << q.factor << "x";
        const auto state = savedstate (saved);

        TesselAudioProcessor restored;
        restored.prepareToPlay (48000.0, 256);
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.model.quality(), q) << q.factor << "x";
        EXPECT_EQ (restored.model.capture(), saved.model.capture());
        EXPECT_EQ (restored.getLatencySamples(), saved.getLatencySamples());
        // Saving the restored instance again must give the same text, which also covers what is
        // written to the state but not compared by capture().
        EXPECT_EQ (textof (savedstate (restored)), textof (state));

        // An offline render runs at the render factor and says its latency;
        // back in real time, playback's again.
        restored.setNonRealtime (true);
        // {8, linearphase, 0} renders at 8x, while {16, lowlatency, 32} renders at 32x. The filter
        // is shared, so only the factor differs in the two latency checks.
        const int render = q.renderfactor > 0 ? q.renderfactor : q.factor;
        EXPECT_EQ (restored.getLatencySamples(), resamplerlatency (render, q.filter));
        restored.setNonRealtime (false);
        EXPECT_EQ (restored.getLatencySamples(), resamplerlatency (q.factor, q.filter));
    }
}

TEST (Quality, TheReleaseBeforeReadsANewStateAsTwiceLowLatencyWithAllElse)
{
    TesselAudioProcessor p;
    setup (p, { 8, filterkind::linearphase, 32 });
    // Pointer and size come from two separate saves of an unchanged processor, which have equal
    // length. Both blocks live until the end of the statement.
    const auto text = codec::statetext (savedstate (p).getData(), (int) savedstate (p).getSize());

    chainstate now;
    ASSERT_TRUE (codec::readstate (text, now).error.isEmpty());
    ASSERT_EQ (now.quality, (qualitychoice { 8, filterkind::linearphase, 32 }));

    chainstate older;
    older.quality = { 4, filterkind::linearphase, 0 }; // what it cannot hold stays untouched
    const auto reading = released::readstate (text, older);
    EXPECT_TRUE (reading.error.isEmpty()) << reading.error;
    // Copied after the reading, so the comparison below covers the other fields and says nothing
    // about the choice itself.
    now.quality = older.quality;
    EXPECT_EQ (older, now) << "every field but the choice, as this release reads it";

    // And a state of the release before, here: 2x low latency.
    TesselAudioProcessor fresh, full;
    // Both start from 16x linear phase, so finding 2x low latency later proves that the old state
    // reset the choice instead of leaving it alone.
    for (auto* q : { &fresh, &full })
    {
        q->prepareToPlay (48000.0, 256);
        q->edits.setquality ({ 16, filterkind::linearphase, 0 });
    }
    // Each pass trims the final newline and cuts after the newline before it, so one whole line
    // goes and the text still ends in a newline. Four passes drop the factor, the filter, the
    // render factor and level matching.
    auto oldtext = text;
    // Without the choice's three lines and the level matching's.
    for (int i = 0; i < 4; ++i)
        oldtext = oldtext.trimCharactersAtEnd ("\n").upToLastOccurrenceOf ("\n", true, false);
    fresh.setStateInformation (oldtext.toRawUTF8(), (int) oldtext.getNumBytesAsUTF8() + 1);
    full.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8() + 1);
    EXPECT_EQ (fresh.model.quality(), qualitychoice {});
    EXPECT_EQ (fresh.getLatencySamples(), resamplerlatency (2, filterkind::lowlatency));
    auto expected = full.model.capture();
    expected.quality = {};
    EXPECT_EQ (fresh.model.capture(), expected);
}

TEST (Quality, ABrokenChoiceIsSaidAndLosesNothingBeforeIt)
{
    TesselAudioProcessor p;
    setup (p, { 4, filterkind::lowlatency, 0 });
    // Dropping empty strings removes the empty element after the last newline, so size() - 1 is
    // the index of the last field.
    auto lines = juce::StringArray::fromLines (textof (savedstate (p)).trimCharactersAtEnd (juce::String::charToString (0)));
    lines.removeEmptyStrings();
    struct badcase
    {
        // Counted from the end: 4 is the factor, 3 the filter, 2 the render factor and 1 level
        // matching.
        int fromend; // which of the last four lines
        const char* text;
        const char* message;
    };
    const badcase cases[] = { { 4, "3", "Error loading saved data: oversampling factor 3" },
                              { 4, "64", "Error loading saved data: oversampling factor 64" },
                              { 3, "2", "Error loading saved data: oversampling filter 2" },
                              { 2, "5", "Error loading saved data: render factor 5" },
                              { 1, "2", "Error loading saved data: level matching 2" } };
    for (const auto& c : cases)
    {
        auto damaged = lines;
        damaged.set (damaged.size() - c.fromend, c.text);
        const auto text = damaged.joinIntoString ("\n") + "\n";
        TesselAudioProcessor q;
        q.prepareToPlay (48000.0, 256);
        const auto result = q.restorestate (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        EXPECT_EQ (result.error, c.message);
        auto expected = p.model.capture();
        // A bad value in one of the three choice lines leaves the whole choice at its default.
        // Level matching is read after them, so when it is the broken field the 4x choice has
        // already loaded.
        if (c.fromend > 1)
            expected.quality = {};
        EXPECT_EQ (q.model.capture(), expected) << "the setting before the broken field loads";
    }
}

TEST (Quality, EachChangeIsOneNamedStep)
{
    TesselAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    struct step
    {
        qualitychoice to;
        const char* name;
    };
    // Each row differs from the one before in a single part, starting from the default, because
    // the undo name is taken from the part that changed.
    const step steps[] = {
        { { 8, filterkind::lowlatency, 0 }, "Set oversampling to 8x" },
        { { 8, filterkind::linearphase, 0 }, "Set oversampling filter to linear phase" },
        { { 8, filterkind::linearphase, 32 }, "Set render oversampling to 32x" },
        { { 8, filterkind::linearphase, 0 }, "Set render oversampling to same as playback" },
        { { 1, filterkind::linearphase, 0 }, "Set oversampling to 1x" },
    };
    std::vector<qualitychoice> before;
    for (const auto& s : steps)
    {
        before.push_back (p.model.quality());
        p.edits.setquality (s.to);
        EXPECT_EQ (p.edits.undoname(), s.name);
        EXPECT_EQ (p.model.quality(), s.to);
    }
    const auto name = p.edits.undoname();
    p.edits.setquality (p.model.quality());
    EXPECT_EQ (p.edits.undoname(), name) << "no change, no step";

    // Undone in reverse: with i = 4 the 1x step is taken back and the choice is 8x linear phase
    // again. The latency has to follow each undo too.
    for (size_t i = before.size(); i-- > 0;)
    {
        ASSERT_TRUE (p.edits.undo());
        EXPECT_EQ (p.model.quality(), before[i]);
        EXPECT_EQ (p.getLatencySamples(), resamplerlatency (before[i].factor, before[i].filter));
    }
}
} // namespace

namespace
{
// A state that carries no choice (a factory preset's host file) leaves the
// instance's choice as it is, and reads everything else.
TEST (Quality, AStateWithoutAChoiceKeepsTheInstancesOwn)
{
    TesselAudioProcessor source;
    setup (source, { 16, filterkind::linearphase, 0 });
    juce::MemoryBlock sound;
    source.getsoundstate (sound);
    EXPECT_TRUE (textof (sound).trimCharactersAtEnd (juce::String::charToString (0)).endsWith ("\n0\n0\n0\n"));

    TesselAudioProcessor p;
    setup (p, { 8, filterkind::linearphase, 32 });
    // Both instances went through the same setup, so this slot is the difference that shows the
    // sound state was read.
    p.edits.settype (2, type_ringmod);
    const auto result = p.restorestate (sound.getData(), (int) sound.getSize());
    EXPECT_TRUE (result.ok()) << result.error;
    EXPECT_EQ (p.model.quality(), (qualitychoice { 8, filterkind::linearphase, 32 }));
    EXPECT_EQ (p.getLatencySamples(), resamplerlatency (8, filterkind::linearphase));
    auto expected = source.model.capture();
    expected.quality = p.model.quality();
    EXPECT_EQ (p.model.capture(), expected);

    // Zeros after a factor of 0 only.
    auto text = textof (sound).trimCharactersAtEnd (juce::String::charToString (0));
    // Swaps the final "0" line for "1", giving a render factor without a playback factor.
    text = text.dropLastCharacters (2) + "1\n";
    EXPECT_EQ (p.restorestate (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()).error, "Error loading saved data: oversampling choice after factor 0");
}
} // namespace
