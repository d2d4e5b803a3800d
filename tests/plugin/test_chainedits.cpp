// The chain-edit layer: every edit is one named undo step, and undoing or
// redoing it gives back the host state byte for byte, with the host told of
// every parameter that moves.

#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
using namespace zorvath;

// The state in the form the host would save. Comparing two of these blocks checks size and every
// byte, so it also catches changes with no parameter behind them, such as copying preset A over B.
juce::MemoryBlock state (TesselAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Normalised values in the order of getParameters(), so position i here is the same index that a
// listener is given when that parameter changes.
std::vector<float> parametervalues (TesselAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Which parameters the host heard about.
struct hostears final : juce::AudioProcessorListener
{
    // A set folds repeated notifications for one parameter into one entry, so count() answers
    // whether it was reported, not how often.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { heard.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::set<int> heard;
};

// A prepared processor away from its defaults: a Fold, a Peak with a second
// value and a Soft clip in A, another B, a third program of its own.
struct Rig
{
    Rig()
    {
        // Preparation comes first because the constructor later runs audio through processBlock,
        // with the same block size of 256 samples.
        p.prepareToPlay (48000.0, 256);
        set (param::type (0), param::normalisedtype (type_softclip));
        set (param::value (0), 0.2f);
        set (param::type (1), param::normalisedtype (type_fold));
        set (param::value (1), 0.6f);
        set (param::type (2), param::normalisedtype (type_peak));
        set (param::value (2), 0.45f);
        // The second value is set through the edit layer, not through set(), and so leaves an undo
        // step that the constructor has to clear at its end.
        p.edits.setsecondvalue (2, 0.65f);
        set (param::gain, 0.55f);
        // B and the third program are written straight into the records. They have to differ from
        // the live chain, or moving to B or to program index 2 might change nothing for an undo to
        // restore.
        p.model.records().presets[1].id[0] = type_ringmod;
        p.model.records().presets[1].val[0] = 0.3f;
        p.model.records().presets[1].modulecount = 3;
        p.model.records().programs[2].id[3] = type_dc;
        p.model.records().programs[2].val[3] = 0.9f;
        p.model.records().programs[2].modulecount = 5;
        run (4);
        // This has to come last. The tests expect an empty history at the start, so that a single
        // undo after one edit leaves no name to undo.
        p.undomanager.clearUndoHistory();
    }

    // Goes straight to the processor, the way host automation does, and records no undo step.
    // HistoryRules checks that for wet.
    void set (int index, float normalised) { p.setparameter (index, normalised); }

    // Audio between the edits: the live record glides, the state must not.
    void run (int blocks)
    {
        // processBlock overwrites the buffer with its output, so the input is written afresh for
        // each block. The phase starts again at n = 0, which makes every block's input identical:
        // a sine of amplitude 0.3, with the second channel one radian ahead.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            for (int n = 0; n < 256; ++n)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, n, 0.3f * std::sin (0.05f * (float) n + (float) c));
            p.processBlock (buffer, midi);
        }
    }

    TesselAudioProcessor p;
};

struct editcase
{
    // Serves twice: as the label of a failed check and as the exact undo name the edit must
    // produce. A change in the wording of an undo name therefore has to be made here too.
    const char* name;
    std::function<void (TesselAudioProcessor&)> edit;
};

// Comes from a separate processor whose module count, wet and fifth module are set apart from the
// Rig's, so loading it gives the undo step something to reverse.
juce::MemoryBlock anotherstate()
{
    TesselAudioProcessor other;
    other.setparameter (param::type (4), param::normalisedtype (type_width));
    other.setparameter (param::value (4), 0.8f);
    other.setparameter (param::modulecount, param::normalisedcount (7));
    other.setparameter (param::wet, 0.4f);
    return state (other);
}

TEST (ChainEdits, EveryEditUndoesAndRedoesExactly)
{
    // Built before the table because the last case captures it by reference; it has to outlive the
    // loop that runs the cases.
    const auto loaded = anotherstate();
    const editcase cases[] = {
        { "Increased Fold", [] (TesselAudioProcessor& p)
          {
              // Two moves inside one drag must give one step. Fold starts at 0.6 in the Rig and
              // ends at 0.8, hence "Increased", and undo must return to 0.6, not to the 0.7 in
              // between.
              p.edits.begindrag (param::value (1));
              p.edits.drag (0.7f);
              p.edits.drag (0.8f);
              p.edits.enddrag (true);
          } },
        { "Decreased Peak", [] (TesselAudioProcessor& p)
          {
              // One drag moves both values of the Peak, from 0.45 to 0.3 and from 0.65 to 0.2. A
              // single undo has to bring both back.
              p.edits.begindrag (param::value (2));
              p.edits.drag (0.3f);
              p.edits.dragsecond (0.2f);
              p.edits.enddrag (false);
          } },
        { "Increased gain for band 0", [] (TesselAudioProcessor& p)
          {
              p.edits.begindrag (param::gain);
              p.edits.drag (0.9f);
              p.edits.enddrag (true);
          } },
        { "Decreased Wet", [] (TesselAudioProcessor& p)
          { p.edits.setvalue (param::wet, 0.4f); } },
        { "Increased Peak", [] (TesselAudioProcessor& p)
          { p.edits.setsecondvalue (2, 0.9f); } },
        { "Reset Fold", [] (TesselAudioProcessor& p)
          { p.edits.resetvalue (param::value (1)); } },
        { "Reset gain for band 0", [] (TesselAudioProcessor& p)
          { p.edits.resetvalue (param::gain); } },
        { "Changed module 1 to Low Pass", [] (TesselAudioProcessor& p)
          { p.edits.settype (0, type_lowpass); } },
        { "Changed module 2 to Peak", [] (TesselAudioProcessor& p)
          { p.edits.settype (1, type_peak); } },
        { "Swapped modules 2 and 3", [] (TesselAudioProcessor& p)
          { p.edits.swap (1, 2); } },
        { "Changed module count to 6", [] (TesselAudioProcessor& p)
          { p.edits.setmodulecount (6); } },
        { "Changed module count to 1", [] (TesselAudioProcessor& p)
          { p.edits.setmodulecount (1); } },
        { "Turned oversampling off", [] (TesselAudioProcessor& p)
          { p.edits.setoversampling (false); } },
        { "Moved to preset B", [] (TesselAudioProcessor& p)
          { p.edits.switchab (1); } },
        { "Copied preset A to B", [] (TesselAudioProcessor& p)
          { p.edits.copypreset (false); } },
        { "Changed preset to Program 3", [] (TesselAudioProcessor& p)
          { p.setCurrentProgram (2); } },
        { "Loaded preset Fuzz", [] (TesselAudioProcessor& p)
          { p.edits.loadpresettext ("2,0.5,6,0.25,17,0.75,0,0,0,0,0,0,0,0,0,0,0,0,0.3,0.8,6,", 0, ',', true, "Fuzz"); } },
        { "Loaded state", [&loaded] (TesselAudioProcessor& p)
          { p.setStateInformation (loaded.getData(), (int) loaded.getSize()); } },
    };

    for (const auto& c : cases)
    {
        // A new Rig per case keeps history and values from one edit out of the next, so the cases
        // can be reordered or extended freely.
        Rig r;
        auto& p = r.p;
        const auto before = state (p);
        const auto parametersbefore = parametervalues (p);

        c.edit (p);
        r.run (3);
        const auto after = state (p);
        const auto parametersafter = parametervalues (p);
        // Without this check an edit that did nothing would pass the undo comparison below. Being
        // an ASSERT, it ends the whole test, so later cases do not run after it fails.
        ASSERT_NE (before, after) << c.name << ": the edit changed nothing";
        EXPECT_EQ (p.edits.undoname(), c.name);
        EXPECT_EQ (p.edits.redoname(), "") << c.name;

        // Attached after the edit, so the notifications checked below come from the undo and not
        // from the edit itself.
        hostears ears;
        p.addListener (&ears);
        ASSERT_TRUE (p.edits.undo()) << c.name;
        r.run (3);
        EXPECT_EQ (state (p), before) << c.name << ": undo";
        EXPECT_EQ (parametervalues (p), parametersbefore) << c.name;
        // Just the parameters that the edit moved are required to be reported; extra notifications
        // for others are tolerated. The check stands before the redo, which would otherwise add
        // its own reports to the set.
        for (size_t i = 0; i < parametersbefore.size(); ++i)
            if (parametersbefore[i] != parametersafter[i])
            {
                EXPECT_EQ (ears.heard.count ((int) i), 1u) << c.name << ": the host was not told of parameter " << i;
            }
        EXPECT_EQ (p.edits.undoname(), "") << c.name;
        EXPECT_EQ (p.edits.redoname(), c.name);

        ASSERT_TRUE (p.edits.redo()) << c.name;
        r.run (3);
        EXPECT_EQ (state (p), after) << c.name << ": redo";
        EXPECT_EQ (parametervalues (p), parametersafter) << c.name;
        EXPECT_EQ (p.edits.undoname(), c.name);
        p.removeListener (&ears);

        // And once more both ways, without audio in between.
        ASSERT_TRUE (p.edits.undo());
        // With no block processed since the undo, this shows that the saved state is restored by
        // the call itself and does not wait for the audio side to catch up.
        EXPECT_EQ (state (p), before) << c.name << ": second undo";
        ASSERT_TRUE (p.edits.redo());
        EXPECT_EQ (state (p), after) << c.name << ": second redo";
    }
}

TEST (ChainEdits, SwapMovesTypeValueAndSecondValueAsOneStep)
{
    Rig r;
    auto& p = r.p;
    // The higher slot is passed first here, while the table above swaps 1 and 2 in rising order.
    // Peak with 0.45 and 0.65 goes to slot 0, Soft clip with 0.2 to slot 2.
    p.edits.swap (2, 0);
    // Held by reference and read again after the undo, so the later checks see the restored record
    // and not a copy from before.
    const auto& live = p.model.records().presets[0];
    EXPECT_EQ (live.id[0], type_peak);
    // Values are read from dsp() rather than from the live record, which may still be gliding
    // since no audio has run after the swap.
    EXPECT_EQ (p.model.dsp().value (0), 0.45f);
    EXPECT_EQ (p.model.dsp().secondvalue (0), 0.65f);
    EXPECT_EQ (live.id[2], type_softclip);
    EXPECT_EQ (p.model.dsp().value (2), 0.2f);
    EXPECT_EQ (p.model.records().programs[0].id[0], type_peak) << "the current program follows";
    EXPECT_EQ (p.model.records().programs[0].val2[0], 0.65f);

    ASSERT_TRUE (p.edits.undo());
    EXPECT_EQ (live.id[0], type_softclip);
    EXPECT_EQ (p.model.dsp().value (0), 0.2f);
    EXPECT_EQ (live.id[2], type_peak);
    EXPECT_EQ (p.model.dsp().value (2), 0.45f);
    EXPECT_EQ (p.model.dsp().secondvalue (2), 0.65f);
    EXPECT_FALSE (p.edits.undo()) << "one step, nothing before it";
}

TEST (ChainEdits, TypeChangeAppliesTheDefaultsAndUndoesToTheOldValue)
{
    Rig r;
    auto& p = r.p;
    // Slot 1 was a Fold at 0.6. The old value must not carry over to the new type, and for a Peak
    // the second value gets its default as well.
    p.edits.settype (1, type_gain);
    EXPECT_EQ (p.model.records().presets[0].id[1], type_gain);
    EXPECT_EQ (p.model.dsp().value (1), typeinfo (type_gain).defaultvalue);
    p.edits.settype (0, type_peak);
    EXPECT_EQ (p.model.dsp().value (0), typeinfo (type_peak).defaultvalue);
    EXPECT_EQ (p.model.dsp().secondvalue (0), defaultsecondvalue);

    // The same type again keeps the value and is no step at all.
    p.edits.settype (0, type_peak);
    EXPECT_EQ (p.edits.undoname(), "Changed module 1 to Peak");

    // The name alone cannot tell whether the repeated settype was recorded, since it would read
    // the same. These two undos can: with a third step in the history, slot 1 would still be
    // type_gain.
    ASSERT_TRUE (p.edits.undo());
    ASSERT_TRUE (p.edits.undo());
    EXPECT_EQ (p.model.records().presets[0].id[1], type_fold);
    EXPECT_EQ (p.model.dsp().value (1), 0.6f);
    EXPECT_EQ (p.model.records().presets[0].id[0], type_softclip);
    EXPECT_EQ (p.model.dsp().value (0), 0.2f);
    EXPECT_EQ (p.getParameters()[param::value (1)]->getValue(), 0.6f);
}

TEST (ChainEdits, HistoryRules)
{
    Rig r;
    auto& p = r.p;
    EXPECT_EQ (p.edits.undoname(), "");
    EXPECT_FALSE (p.edits.undo());

    // Wheel steps close together on one knob are one step; another knob
    // starts another.
    p.edits.setvalue (param::value (0), 0.3f);
    // The direction in the name compares the end with the start of the merged step. The values run
    // 0.2, 0.3, 0.4, 0.35, so the last move goes down but the step still reads "Increased".
    p.edits.setvalue (param::value (0), 0.4f);
    p.edits.setvalue (param::value (0), 0.35f);
    EXPECT_EQ (p.edits.undoname(), "Increased Soft Clip");
    p.edits.setvalue (param::gain, 0.1f);
    EXPECT_EQ (p.edits.undoname(), "Decreased gain for band 0");
    // The first undo takes back the gain, the second all three wheel moves at once, from 0.35 to
    // 0.2.
    ASSERT_TRUE (p.edits.undo());
    ASSERT_TRUE (p.edits.undo());
    EXPECT_EQ (p.model.dsp().value (0), 0.2f) << "the whole turn of the wheel is undone";
    EXPECT_EQ (p.edits.undoname(), "");

    // A new edit drops what could have been redone.
    EXPECT_EQ (p.edits.redoname(), "Increased Soft Clip");
    p.edits.setmodulecount (2);
    EXPECT_EQ (p.edits.redoname(), "");

    // No undo while a drag is open, and a drag that moved nothing is no step.
    p.edits.begindrag (param::value (1));
    // The refusal must leave the drag open and the history alone: after the release, the module
    // count is still the newest step.
    EXPECT_FALSE (p.edits.undo());
    p.edits.enddrag (true);
    EXPECT_EQ (p.edits.undoname(), "Changed module count to 2");

    // A double-click's second press opens a drag that the reset replaces:
    // one step, and the release adds none.
    p.edits.begindrag (param::value (1));
    p.edits.resetvalue (param::value (1));
    p.edits.enddrag (false);
    EXPECT_EQ (p.edits.undoname(), "Reset Fold");
    // One undo leads straight back to the module count, which proves that neither the replaced
    // drag nor its release left a step of its own.
    ASSERT_TRUE (p.edits.undo());
    EXPECT_EQ (p.edits.undoname(), "Changed module count to 2");

    // The host's own automation is the host's to undo, not ours.
    p.setparameter (param::wet, 0.2f);
    EXPECT_EQ (p.edits.undoname(), "Changed module count to 2");

    // A text that does not read is refused whole and is no step.
    const auto before = state (p);
    // The text starts with readable fields and then runs out. Comparing the whole state shows that
    // those fields were not applied either, unlike a cut host state, which keeps what was read.
    EXPECT_FALSE (p.edits.loadpresettext ("2,0.5,6,0.25,", 0, ',', false, "Broken"));
    EXPECT_EQ (state (p), before);
    EXPECT_EQ (p.edits.undoname(), "Changed module count to 2");
}

// A load says why it failed, as a value: the message the log gets, which
// it gets only when asked for preset text. A state that fails part-way
// still loads what it read.
TEST (ChainEdits, LoadsSayWhyTheyFailed)
{
    // Picks a name that no file in the temporary folder has, so the last case refers to a preset
    // file that does not exist.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gone", ".txt");
    // Preset A is complete and the text stops after the first number of B, so the failure comes
    // when A has already been read.
    const juce::String cut = "2\n0\n0\n0.6\n6\n" + juce::String::repeatedString ("0\n", 14) + "0.5\n1\n4\n0.2\n";
    struct loadcase
    {
        const char* what;
        std::function<loadresult (TesselAudioProcessor&)> load;
        juce::String error; // empty: it loads
        bool logged;
    };
    // Sizes are byte counts without a terminator: "2\n0\n25\n" is 7. In the expected errors, stof
    // and stoi name the conversion that failed, to a decimal or to a whole number.
    const loadcase cases[] = {
        { "preset text", [] (TesselAudioProcessor& p)
          { return p.edits.loadpresettext ("2,0.5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", 0, ',', true, "Fold"); },
          "",
          false },
        { "text of the right form that does not read", [] (TesselAudioProcessor& p)
          { return p.edits.loadpresettext ("1,2,", 0, ',', true, "Broken"); },
          "Error loading saved data: stof",
          true },
        { "the same, not logged", [] (TesselAudioProcessor& p)
          { return p.edits.loadpresettext ("2,0.5,3,", 0, ',', false, "Broken"); },
          "Error loading saved data: stof",
          false },
        { "a state cut inside B", [&cut] (TesselAudioProcessor& p)
          { return p.restorestate (cut.toRawUTF8(), (int) cut.getNumBytesAsUTF8()); },
          "Error loading saved data: stoi",
          true },
        { "a current program outside the twenty", [] (TesselAudioProcessor& p)
          { return p.restorestate ("2\n0\n25\n", 7); },
          "Error loading saved data: current program 25",
          true },
        { "a user's preset whose file is gone", [&missing] (TesselAudioProcessor& p)
          { return p.edits.loadpreset ({ "Gone", "2,0,0,", false, missing }); },
          "Error loading saved data: preset file " + missing.getFullPathName() + " is gone",
          true },
    };
    for (const auto& c : cases)
    {
        // A new processor per case, so an error logged by an earlier load cannot be taken for this
        // one's.
        TesselAudioProcessor p;
        const auto result = c.load (p);
        EXPECT_EQ (result.error, c.error) << c.what;
        EXPECT_EQ ((bool) result, c.error.isEmpty()) << c.what;
        const auto newest = p.get_debug_text().fromLastOccurrenceOf ("\n", false, false);
        // Compares in both directions: an error marked as not logged must be absent from the
        // newest line. Only the end is matched, so other text may stand before the message.
        EXPECT_EQ (newest.endsWith (" " + c.error), c.logged) << c.what << ": " << newest;
    }

    // What the cut state held before its cut is in place.
    TesselAudioProcessor p;
    p.restorestate (cut.toRawUTF8(), (int) cut.getNumBytesAsUTF8());
    // The type must have arrived both in the stored record and in what the model reports for slot
    // 0.
    EXPECT_EQ (p.model.records().presets[0].id[0], type_fold);
    EXPECT_EQ (p.model.type (0), type_fold);
}
} // namespace
