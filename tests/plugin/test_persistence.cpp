// Preset text, programs and the host state blob.

#include "plugin/processor.h"
#include "tests/support/processorlog.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{
using zorvath::numslots;

// Version 2, then value and type for each of the eight slots (sixteen zeros), then gain 0.5, wet 1
// and module count 4. The separator also follows the last field.
const char* const defaulttext = "2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,";

// Values are normalised to 0 ... 1 and stand in the processor's own parameter order. The tests
// below index them by position, so reordering the parameters breaks those checks.
std::vector<float> parametervalues (TesselAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// The processor writes its state anew on each call, so comparing two of these texts compares what
// would be saved now.
juce::String statetext (TesselAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::String::fromUTF8 ((const char*) block.getData(), (int) block.getSize());
}

// getNumBytesAsUTF8 leaves the terminating NUL out of its count, hence the one byte more.
void setstate (TesselAudioProcessor& p, const juce::String& text)
{
    // The blob carries its terminating NUL, as the writer makes it.
    juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

//==============================================================================
TEST (PresetText, DefaultProgramAndAPeakSlot)
{
    TesselAudioProcessor p;
    EXPECT_EQ (p.get_preset (0, ','), defaulttext);
    // 19 is the last program. Only the separator differs, because both programs still hold the
    // defaults.
    EXPECT_EQ (p.get_preset (19, ';'), juce::String (defaulttext).replaceCharacter (',', ';'));

    // The record is edited directly, with no parameter moved, since get_preset writes its text
    // from the record.
    auto& program = p.model.records().programs[3];
    program.id[2] = 17;
    program.val[2] = 0.25f;
    program.val2[2] = 0.5f;
    program.val[0] = 1.0f / 3.0f;
    program.gain = 0.00001f;
    // Slot 2 has type 17, the one type here that writes a third field, its second value 0.5, so
    // the text is one field longer than the default. A third is cut to six significant digits, and
    // a small gain comes out in exponent form.
    EXPECT_EQ (p.get_preset (3, ','), "2,0.333333,0,0,0,0.25,17,0.5,0,0,0,0,0,0,0,0,0,0,1e-05,1,4,");

    // Outside the programs there is no text.
    EXPECT_EQ (p.get_preset (20, ','), "");
    EXPECT_EQ (p.get_preset (-1, ','), "");
}

TEST (PresetText, RoundTripIntoTheCurrentProgramMovesTheParameters)
{
    TesselAudioProcessor p;
    // Slot 0 is 0.5 with type 6, slot 1 is 0.25 with type 17 and therefore a second value of 0.75.
    // Twelve zeros fill slots 2 ... 7, then come gain 0.3, wet 0.8 and six modules.
    p.set_preset ("2,0.5,6,0.25,17,0.75,0,0,0,0,0,0,0,0,0,0,0,0,0.3,0.8,6,", 0, ',', true);
    const auto& program = p.model.records().programs[0];
    EXPECT_EQ (program.id[0], 6);
    EXPECT_EQ (program.val[0], 0.5f);
    EXPECT_EQ (program.id[1], 17);
    EXPECT_EQ (program.val2[1], 0.75f);
    EXPECT_EQ (program.gain, 0.3f);
    EXPECT_EQ (program.modulecount, 6);

    // Slot s has its value at index 2s and its type at 2s + 1, with gain at 16, wet at 17 and the
    // module count at 20. Types are divided by 21, the highest type. The count runs from 1 to 8,
    // so six modules give (6 - 1) / 7.
    const auto params = parametervalues (p);
    EXPECT_FLOAT_EQ (params[0], 0.5f);
    EXPECT_NEAR (params[1] * 21.0f, 6.0f, 1e-4f);
    EXPECT_NEAR (params[3] * 21.0f, 17.0f, 1e-4f);
    EXPECT_FLOAT_EQ (params[16], 0.3f);
    EXPECT_FLOAT_EQ (params[17], 0.8f);
    EXPECT_FLOAT_EQ (params[20], 5.0f / 7.0f);
    // A second value has no parameter to carry it, so it is checked in the DSP and, through the
    // text, in the record.
    EXPECT_EQ (p.model.dsp().secondvalue (1), 0.75f);
    // Program 0 is the current one, so its text also lands in working preset A, the live one.
    EXPECT_EQ (p.model.records().presets[0].id[1], 17);
    EXPECT_EQ (p.get_preset (0, ','), "2,0.5,6,0.25,17,0.75,0,0,0,0,0,0,0,0,0,0,0,0,0.3,0.8,6,");
    // Loading text into the current program moves its parameters but does not count as a preset
    // switch.
    EXPECT_EQ (p.model.presetswitches(), 0u);
    EXPECT_EQ (errorlines (p), 0);
}

TEST (PresetText, NumbersReadTheSameUnderACommaLocale)
{
    // Some hosts set the C locale from the user's environment; in German
    // strtof stops at '.', and every fraction would read as 0.
    const std::string before = std::setlocale (LC_NUMERIC, nullptr);
    // A null result means the locale is not installed and the old one still stands, so the skip
    // has nothing to restore.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no German locale installed";

    // Both directions run under the comma locale: p reads preset text and writes a state, and q
    // reads that state back.
    TesselAudioProcessor p;
    p.set_preset ("2,0.5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.25,0.75,4,", 0, ',', true);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    TesselAudioProcessor q;
    q.setStateInformation (state.getData(), (int) state.getSize());
    // The locale belongs to the whole process, so it is put back before the checks and later
    // tests. The old name was copied into a string because a later setlocale call may overwrite
    // the buffer it came from.
    std::setlocale (LC_NUMERIC, before.c_str());

    EXPECT_EQ (p.model.records().programs[0].val[0], 0.5f);
    EXPECT_EQ (p.model.records().programs[0].gain, 0.25f);
    EXPECT_EQ (p.get_preset (0, ','), "2,0.5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.25,0.75,4,");
    EXPECT_EQ (q.model.records().presets[0].val[0], 0.5f);
    EXPECT_EQ (q.model.records().presets[0].wet, 0.75f);
    EXPECT_EQ (errorlines (p) + errorlines (q), 0);
}

// The vectors are compared exactly, so even a rounding difference from passing the defaults
// through text would show.
TEST (PresetText, DefaultTextOnTheCurrentProgramMovesNothing)
{
    TesselAudioProcessor p;
    const auto before = parametervalues (p);
    p.set_preset (defaulttext, 0, ',', true);
    EXPECT_EQ (parametervalues (p), before);
    EXPECT_EQ (p.get_preset (0, ','), defaulttext);
}

TEST (PresetText, AnotherProgramChangesOnlyItsRecord)
{
    TesselAudioProcessor p;
    const auto before = parametervalues (p);
    // Program 0 is current, so text for program 5 must stop at that program's record. The last
    // argument decides whether a failed read is logged.
    p.set_preset ("2,0.5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", 5, ',', false);
    EXPECT_EQ (p.model.records().programs[5].id[0], 6);
    EXPECT_EQ (parametervalues (p), before);
}

TEST (PresetText, VersionOneTouchesOnlyTheFirstFourSlots)
{
    TesselAudioProcessor p;
    // Slot 5 and the module count get values that differ from the defaults, so a reader that reset
    // what version 1 does not mention would be caught.
    auto& program = p.model.records().programs[0];
    program.id[5] = 9;
    program.val[5] = 0.4f;
    program.modulecount = 7;

    // Version 1 has four value and type pairs, then gain and wet, and ends without a module count.
    p.set_preset ("1,0.5,3,0,0,0,0,0,0,0.5,1,", 0, ',', true);
    EXPECT_EQ (program.id[0], 3);
    EXPECT_EQ (program.val[0], 0.5f);
    EXPECT_EQ (program.id[5], 9);
    EXPECT_EQ (program.val[5], 0.4f);
    EXPECT_EQ (program.modulecount, 7);
    EXPECT_NEAR (p.getParameters()[1]->getValue() * 21.0f, 3.0f, 1e-4f);
    // The record of slot 5 holds 0.4, but its parameter at index 10 stays at 0: only the slots
    // present in the text are passed on to the parameters.
    EXPECT_EQ (p.getParameters()[10]->getValue(), 0.0f) << "slot 5 was not loaded";
}

TEST (PresetText, EarlyEndRestoresTheBackupAndLogsOnlyWhenAsked)
{
    for (bool log : { false, true })
    {
        TesselAudioProcessor p;
        // The program first gets contents of its own, so coming back to them can be told from
        // falling back to the defaults.
        p.set_preset ("2,0.25,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", 0, ',', false);
        const auto before = p.get_preset (0, ',');
        const auto params = parametervalues (p);

        // Slot 0 is complete and the text ends before slot 1. The half-read slot must not survive
        // in the record or reach a parameter, whether or not the failure is logged.
        p.set_preset ("2,0.5,3,", 0, ',', log);
        EXPECT_EQ (p.get_preset (0, ','), before) << log;
        EXPECT_EQ (parametervalues (p), params) << log;
        EXPECT_EQ (errorlines (p), log ? 1 : 0);
        if (log)
        {
            // Either conversion may be the one that meets the missing field, so both names are
            // accepted.
            EXPECT_TRUE (p.get_debug_text().contains ("Error loading saved data: stoi")
                         || p.get_debug_text().contains ("Error loading saved data: stof"))
                << p.get_debug_text();
        }
    }
}

TEST (PresetText, TypeIsTruncatedAndOutOfRangeValuesAreKeptInRange)
{
    TesselAudioProcessor p;
    // 17.9 is type 17, so a second value follows.
    p.set_preset ("2,0.5,17.9,0.6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", 2, ',', true);
    EXPECT_EQ (p.model.records().programs[2].id[0], 17);
    EXPECT_EQ (p.model.records().programs[2].val2[0], 0.6f);
    EXPECT_EQ (errorlines (p), 0);

    // Readable numbers beyond their range are moved to the nearest end: value 7 to 1, type 30 to
    // 21, type -4 to 0, gain -2 to 0, wet 3 to 1 and count 12 to 8. None of this is an error.
    p.set_preset ("2,7,30,0,-4,0,0,0,0,0,0,0,0,0,0,0,0,-2,3,12,", 2, ',', true);
    const auto& r = p.model.records().programs[2];
    EXPECT_EQ (r.val[0], 1.0f);
    EXPECT_EQ (r.id[0], 21);
    EXPECT_EQ (r.id[1], 0);
    EXPECT_EQ (r.gain, 0.0f);
    EXPECT_EQ (r.wet, 1.0f);
    EXPECT_EQ (r.modulecount, 8);

    // Not-a-number and infinity count as unreadable: the record comes back.
    const auto before = p.get_preset (2, ',');
    p.set_preset ("2,nan,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", 2, ',', true);
    p.set_preset ("2,0,inf,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", 2, ',', true);
    EXPECT_EQ (p.get_preset (2, ','), before);
    // One line for each of the two unreadable texts; the clamped one before them added none.
    EXPECT_EQ (errorlines (p), 2);
}

// A bad program index is dropped without a log line, even with logging asked for, and the current
// program stays as it was.
TEST (PresetText, ProgramsOutsideTheRangeAreIgnored)
{
    TesselAudioProcessor p;
    p.set_preset (defaulttext, 20, ',', true);
    p.set_preset (defaulttext, -3, ',', true);
    p.changeProgramName (25, "x");
    EXPECT_EQ (p.getProgramName (25), "");
    p.setCurrentProgram (20);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (errorlines (p), 0);
}

//==============================================================================
TEST (Programs, SwitchingNamesAnUndoStepAndLoadsTheProgram)
{
    TesselAudioProcessor p;
    // Clearing the history first leaves an empty transaction name, so a name seen after the next
    // call would have come from that call.
    p.undomanager.clearUndoHistory();
    p.setCurrentProgram (0);
    EXPECT_EQ (p.undomanager.getCurrentTransactionName(), "") << "same program: no transaction";
    EXPECT_EQ (p.model.presetswitches(), 0u);

    // Program 2 is not current, so these writes stay in its record until setCurrentProgram loads
    // it.
    p.model.records().programs[2].id[1] = 9;
    p.model.records().programs[2].val[1] = 0.7f;
    p.model.records().programs[2].val2[4] = 0.3f;
    p.model.records().programs[2].modulecount = 2;
    p.setCurrentProgram (2);
    EXPECT_EQ (p.undomanager.getCurrentTransactionName(), "Changed preset to Program 3");
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.model.presetswitches(), 1u);
    EXPECT_FLOAT_EQ (p.getParameters()[2]->getValue(), 0.7f);
    EXPECT_NEAR (p.getParameters()[3]->getValue() * 21.0f, 9.0f, 1e-4f);
    // Slot 4 has type 0 and makes no use of a second value, yet the value is passed on.
    EXPECT_EQ (p.model.dsp().secondvalue (4), 0.3f) << "every slot's second value is handed over";
    // The program is copied into the selected working preset, which is A in a new instance.
    EXPECT_EQ (p.model.records().presets[0].modulecount, 2);
    EXPECT_EQ (p.model.records().presets[1].modulecount, 4) << "the other working preset is untouched";

    p.changeProgramName (4, "Bright");
    EXPECT_EQ (p.getProgramName (4), "Bright");
    p.setCurrentProgram (4);
    // The step is named after the program's name at the moment of switching, so the renaming has
    // to come first.
    EXPECT_EQ (p.undomanager.getCurrentTransactionName(), "Changed preset to Bright");
}

//==============================================================================
TEST (State, FreshInstanceWritesTheDocumentedBlob)
{
    TesselAudioProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // This has to stop the test, because the next line indexes the last byte and a size of 0 would
    // wrap around.
    ASSERT_GT (block.getSize(), 0u);
    EXPECT_EQ (((const char*) block.getData())[block.getSize() - 1], '\0');

    // The lines are the version, the A/B choice and the current program, then presets A and B, the
    // oversampling switch, the twenty programs and four closing lines.
    juce::String expected ("2\n0\n0\n");
    const juce::String zeros = juce::String::repeatedString ("0\n", 16);
    const juce::String presetblock = zeros + "0.5\n1\n4\n";
    expected << presetblock << presetblock << "1\n";
    for (int i = 0; i < 20; ++i)
        expected << presetblock;
    // The oversampling choice: 2x, low latency, renders as playback; level
    // matching off.
    expected << "2\n0\n0\n0\n";

    const juce::String text ((const char*) block.getData(), block.getSize() - 1);
    EXPECT_EQ (text, expected);
    // Counting line breaks gives 3 for the head, 2 x 19 for A and B, 1 for the oversampling
    // switch, 20 x 19 for the programs and 4 at the end: 426.
    EXPECT_EQ (text.length() - text.removeCharacters ("\n").length(), 426);
    EXPECT_EQ ((int) block.getSize(), expected.getNumBytesAsUTF8() + 1);
}

TEST (State, RoundTripIntoAFreshInstance)
{
    TesselAudioProcessor a;
    a.setparameter ("b0m0id", 17.0f / 21.0f);
    a.setparameter ("b0m0val", 0.125f);
    a.edits.setsecondvalue (0, 0.4f);
    a.setparameter ("b0gain", 0.7f);
    // B and program 7 are written straight into their records. A and program 0 are live at this
    // point, so no parameter moves.
    a.model.records().presets[1].id[3] = 5;
    a.model.records().presets[1].val[3] = 0.9f;
    a.model.records().programs[7].id[6] = 12;
    a.model.records().programs[7].val[6] = 1.0f / 3.0f;
    a.changeProgramName (7, "Renamed");
    // Loading program 4 replaces what A held. The edits above survive in program 0, which followed
    // A while it was current.
    a.setCurrentProgram (4);
    a.setparameter ("b0m2val", 0.5f);
    a.setparameter ("oversampling", 0.0f);
    a.setparameter ("ab", 1.0f);
    // Slot 0 of A is back at type 0 after the program change, so this second value gets no line in
    // the state and must not disturb the lines after it.
    a.model.records().presets[0].val2[0] = 0.4f;

    juce::MemoryBlock block;
    a.getStateInformation (block);

    TesselAudioProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (errorlines (b), 0) << b.get_debug_text();
    EXPECT_EQ (b.model.dsp().selected(), 1);
    EXPECT_EQ (b.getCurrentProgram(), 4);
    EXPECT_FALSE (b.model.dsp().oversampling());
    EXPECT_EQ (b.model.records().presets[1].id[3], 5);
    EXPECT_EQ (b.model.records().presets[1].val[3], 0.9f);
    EXPECT_EQ (b.model.records().programs[7].id[6], 12);
    EXPECT_EQ (b.model.records().programs[7].val[6], 0.333333f) << "six significant digits";
    EXPECT_EQ (b.getProgramName (7), "Program 8") << "names are not part of the state";
    EXPECT_TRUE (b.started.load());

    // Written again, the state is the same text.
    juce::MemoryBlock again;
    b.getStateInformation (again);
    // Instance a still holds the full third and b holds 0.333333, but both print the same six
    // digits. Saving and restoring over and over therefore does not drift.
    EXPECT_EQ (statetext (b), statetext (a));
}

TEST (State, CurrentProgramDescribesTheRestoredLivePreset)
{
    TesselAudioProcessor a;
    a.setCurrentProgram (3);
    a.setparameter ("b0m0id", 6.0f / 21.0f);
    a.setparameter ("b0m0val", 0.5f);
    juce::MemoryBlock block;
    a.getStateInformation (block);

    // The fresh instance's program 3 holds something else; the restore
    // must not leave it behind although the blob's copy of it is skipped.
    TesselAudioProcessor b;
    // Program 3 is the one the blob names as current. These two values differ from a's, so they
    // would show if the old record were kept.
    b.model.records().programs[3].id[5] = 9;
    b.model.records().programs[3].gain = 0.1f;
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (b.getCurrentProgram(), 3);
    EXPECT_EQ (b.model.records().programs[3].id[0], 6);
    EXPECT_EQ (b.model.records().programs[3].id[5], 0);
    // 0.5 is the gain of the restored live preset, which replaced the 0.1 set above.
    EXPECT_EQ (b.model.records().programs[3].gain, 0.5f);
    EXPECT_EQ (b.getProgramName (3), "Program 4");
    EXPECT_EQ (b.get_preset (3, ','), a.get_preset (3, ','));
}

TEST (State, VersionOneBlob)
{
    TesselAudioProcessor p;
    // These fields lie beyond what a version 1 blob carries, so they have to outlast the restore.
    p.model.records().presets[0].id[6] = 9;
    p.model.records().presets[0].modulecount = 7;
    p.model.records().programs[3].id[5] = 2;

    juce::String text ("1\n0\n0\n");
    const juce::String block4 = "0.5\n3\n0\n0\n0\n0\n0\n0\n0.5\n1\n";
    // The text ends after the twentieth program. Version 1 has none of the four closing lines of
    // version 2, and their absence is not an error.
    text << block4 << block4 << "1\n";
    for (int i = 0; i < 20; ++i)
        text << block4;
    setstate (p, text);

    EXPECT_EQ (errorlines (p), 0) << p.get_debug_text();
    EXPECT_EQ (p.model.records().presets[0].id[0], 3);
    EXPECT_EQ (p.model.records().presets[0].id[6], 9) << "slots 4 ... 7 stay";
    EXPECT_EQ (p.model.records().presets[0].modulecount, 7) << "no module count in version 1";
    EXPECT_EQ (p.model.records().programs[3].id[0], 3);
    EXPECT_EQ (p.model.records().programs[3].id[5], 2);
    EXPECT_NEAR (p.getParameters()[1]->getValue() * 21.0f, 3.0f, 1e-4f);
}

TEST (State, BlobCutInsidePresetBKeepsWhatWasRead)
{
    TesselAudioProcessor p;
    p.model.records().presets[1].id[5] = 4;
    p.model.records().programs[6].id[0] = 11;
    // The blob below ends long before its oversampling line, so this setting has to remain.
    p.setparameter ("oversampling", 1.0f);

    // A complete A (Fold in slot 0), then B stops after its third slot.
    juce::String text ("2\n0\n0\n");
    text << "0.6\n6\n"
         << juce::String::repeatedString ("0\n", 14) << "0.5\n1\n4\n";
    text << "0.2\n9\n0.3\n9\n0.4\n9\n";
    setstate (p, text);

    // Unlike preset text, which is put back whole on failure, a state keeps the fields read before
    // the break and leaves the others as they were.
    EXPECT_EQ (errorlines (p), 1);
    EXPECT_TRUE (p.get_debug_text().contains ("Error loading saved data: ")) << p.get_debug_text();
    EXPECT_EQ (p.model.records().presets[0].id[0], 6);
    EXPECT_EQ (p.model.records().presets[1].id[2], 9);
    EXPECT_EQ (p.model.records().presets[1].val[2], 0.4f);
    EXPECT_EQ (p.model.records().presets[1].id[5], 4) << "the rest of B keeps its value";
    EXPECT_EQ (p.model.records().programs[6].id[0], 11);
    EXPECT_TRUE (p.model.dsp().oversampling());
    // The parameters follow the live preset (A).
    EXPECT_NEAR (p.getParameters()[1]->getValue() * 21.0f, 6.0f, 1e-4f);
    EXPECT_FLOAT_EQ (p.getParameters()[0]->getValue(), 0.6f);
}

// Type lines in the state are integers, read as std::stoi reads them: the
// digits up to the first other character, or the failure path with "stoi".
// A line read any other way would shift every field after it.
TEST (State, TypeLinesReadAsIntegers)
{
    struct typeline
    {
        const char* line;
        int type; // what slot 0 of A holds afterwards, -1: read failed
    };
    // 99999999999 does not fit a 32-bit int and fails, while 2147483647 just fits and is then kept
    // to 21. In the same way -1 reads well and becomes 0.
    const typeline cases[] = {
        { "1.7e1", 1 },
        { "1e1", 1 },
        { " 12", 12 },
        { "+3", 3 },
        { "-1", 0 },
        { "21", 21 },
        { "17x", 17 },
        { ".5", -1 },
        { "abc", -1 },
        { "99999999999", -1 },
        { "-99999999999", -1 },
        { "", -1 },
        { "+-3", -1 },
        { "2147483647", 21 },
    };
    for (const auto& c : cases)
    {
        TesselAudioProcessor p;
        // The blob's gain is 0.75 and no case gives type 4, so finding 4 and 0.25 afterwards
        // proves that nothing was stored.
        p.model.records().presets[0].id[0] = 4;
        p.model.records().presets[0].gain = 0.25f;
        // A with slot 0 of the case's type, then a gain line and the rest.
        juce::String text ("2\n0\n0\n");
        text << "0.6\n"
             << c.line << "\n";
        // Only this case reads as type 17, and that type takes a second value line. Without it the
        // next zero would be used up and the later fields would move by one.
        const bool peak = juce::String (c.line).trim() == "17x";
        if (peak)
            text << "0.9\n";
        text << juce::String::repeatedString ("0\n", 14) << "0.75\n1\n5\n";
        setstate (p, text);

        const juce::String what = juce::String ("type line \"") + c.line + "\"";
        if (c.type < 0)
        {
            EXPECT_EQ (errorlines (p), 1) << what;
            EXPECT_TRUE (p.get_debug_text().contains ("Error loading saved data: stoi")) << what << p.get_debug_text();
            EXPECT_EQ (p.model.records().presets[0].id[0], 4) << what << ": nothing after the failure is stored";
            EXPECT_EQ (p.model.records().presets[0].gain, 0.25f) << what;
            continue;
        }
        EXPECT_EQ (p.model.records().presets[0].id[0], c.type) << what;
        // If 1.7e1 were read as 17, the first zero would become a second value, the 0.75 would
        // fall on slot 7's type and the gain would read 1.
        EXPECT_EQ (p.model.records().presets[0].gain, 0.75f) << what << ": every later field in its place";
        EXPECT_EQ (p.model.records().presets[0].modulecount, 5) << what;
        if (peak)
        {
            EXPECT_EQ (p.model.records().presets[0].val2[0], 0.9f) << what;
        }
        // The read goes on into B, which is missing: that failure is stoi's
        // or stof's own, after A was read whole.
        EXPECT_EQ (errorlines (p), 1) << what;
    }

    // A blob cut just before a type line fails on that line, as stoi.
    TesselAudioProcessor p;
    setstate (p, "2\n0\n0\n0.6\n");
    EXPECT_TRUE (p.get_debug_text().contains ("Error loading saved data: stoi")) << p.get_debug_text();

    // The preset text keeps its own rule: any number, truncated.
    p.set_preset ("2,0.5,1.7e1,0.25,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", 3, ',', true);
    // The characters that give type 1 in a state give 17 here, so the 0.25 after them is taken as
    // a second value.
    EXPECT_EQ (p.model.records().programs[3].id[0], 17);
    EXPECT_EQ (p.model.records().programs[3].val2[0], 0.25f);
}

// Numbers too small for a normal float read as 0, wherever they stand:
// the plug-in writes such a number itself after a host set a value of
// 1e-40, and must read its own state back.
TEST (State, TinyNumbersReadAsZero)
{
    // A host's value below the normal float range is stored as 0, so the
    // plug-in never writes a number that its own reader would change (the
    // host fuzzer found a restored state writing other bytes).
    TesselAudioProcessor source;
    source.setparameter ("b0m0val", 1.0e-40f);
    // Wet stands well after the tiny value, so reading it back as 0.5 shows that the fields
    // between kept their places.
    source.setparameter ("wet", 0.5f);
    auto text = statetext (source);
    // The fourth line is slot 0's value, already 0. The replacement below cuts the text at exactly
    // this start, so the test cannot go on without it.
    ASSERT_TRUE (text.startsWith ("2\n0\n0\n0\n")) << text;
    ASSERT_FALSE (text.contains ("e-4")) << text;

    // Such a number written by an older version still reads, as 0.
    text = "2\n0\n0\n9.99995e-41\n" + text.fromFirstOccurrenceOf ("2\n0\n0\n0\n", false, false);
    TesselAudioProcessor p;
    setstate (p, text);
    EXPECT_EQ (errorlines (p), 0) << p.get_debug_text();
    EXPECT_EQ (p.model.records().presets[0].val[0], 0.0f);
    EXPECT_FLOAT_EQ (p.model.records().presets[0].wet, 0.5f);

    // 1e-50 is too small even for a subnormal float and 3e-39 falls in the subnormal range; both
    // have to read as 0 without an error.
    p.set_preset ("2,1e-50,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,3e-39,4,", 5, ',', true);
    EXPECT_EQ (errorlines (p), 0) << p.get_debug_text();
    EXPECT_EQ (p.model.records().programs[5].val[0], 0.0f);
    EXPECT_EQ (p.model.records().programs[5].wet, 0.0f);
    // Too large is still out of range, as stof has it.
    p.set_preset ("2,1e50,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", 5, ',', true);
    EXPECT_TRUE (p.get_debug_text().contains ("Error loading saved data: stof")) << p.get_debug_text();
}

TEST (State, EmptyAndHostileBlobs)
{
    TesselAudioProcessor p;
    // Playback is prepared first, so the blobs reach a processor that is set up to run.
    p.prepareToPlay (48000.0, 64);
    const auto before = parametervalues (p);

    p.setStateInformation ("", 0);
    // The error count adds up over the whole test, one line for each blob refused, so the numbers
    // below depend on the order of the calls.
    EXPECT_EQ (errorlines (p), 1);
    EXPECT_EQ (parametervalues (p), before);
    // A failed restore still leaves the processor marked as started.
    EXPECT_TRUE (p.started.load());

    // A current program outside 0 ... 19 is a read failure.
    setstate (p, "2\n0\n25\n");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (errorlines (p), 2);

    // Nothing but a byte-order mark, in a buffer of exactly that size.
    juce::HeapBlock<unsigned char> bom (3);
    bom[0] = 0xef;
    bom[1] = 0xbb;
    bom[2] = 0xbf;
    p.setStateInformation (bom.get(), 3);
    EXPECT_EQ (errorlines (p), 3);
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (errorlines (p), 4);

    // Garbage and binary data.
    setstate (p, "hello\nworld\n");
    // Unlike the blobs from setstate, this one has a NUL inside it and none at its end, so the
    // size passed along is the only limit.
    const unsigned char binary[] = { 0xff, 0x00, 0x12, 0x80, 0x0a, 0x33 };
    p.setStateInformation (binary, sizeof (binary));
    // Two more than before, one for the garbage text and one for the binary data.
    EXPECT_EQ (errorlines (p), 6);
}
} // namespace
