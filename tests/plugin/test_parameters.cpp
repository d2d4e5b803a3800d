/*
 * Pins down the parameter list as a host sees it: order, ids, names, ranges, defaults, steps and
 * texts. Both tests index getParameters() directly, so a parameter inserted or moved shifts the
 * positions they rely on: 0 to 15 alternate value and type for eight modules, then come gain, wet,
 * quality, A/B and module count at 16 to 20. The first test compares against a table built in that
 * order, and the second drives the integer parameters through their whole range.
 */
#include "plugin/processor.h"

#include <gtest/gtest.h>

namespace
{
TEST (ParameterLayout, OrderIdsNamesRangesAndDefaults)
{
    TesselAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 21);

    struct expected
    {
        juce::String id, name;
        float min, max, def;
    };
    std::vector<expected> table;
    // Slot s lands at indices 2s and 2s + 1. Ids count from 0 and names from 1, so s = 2 gives
    // "b0m2val" at index 4, named "Module 3 Value".
    for (int s = 0; s < 8; ++s)
    {
        table.push_back ({ "b0m" + juce::String (s) + "val", "Module " + juce::String (s + 1) + " Value", 0, 1, 0 });
        table.push_back ({ "b0m" + juce::String (s) + "id", "Module " + juce::String (s + 1) + " Type", 0, 21, 0 });
    }
    table.push_back ({ "b0gain", "Gain", 0, 1, 0.5f });
    table.push_back ({ "wet", "Wet", 0, 1, 1 });
    table.push_back ({ "oversampling", "Quality", 0, 1, 1 });
    table.push_back ({ "ab", "A/B", 0, 1, 0 });
    table.push_back ({ "modulecount", "Module Count", 1, 8, 4 });

    for (int i = 0; i < 21; ++i)
    {
        // The cast gives access to the range, and the assertion after it stops the test before a
        // null pointer is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), table[(size_t) i].id) << i;
        EXPECT_EQ (p->getName (100), table[(size_t) i].name) << i;
        EXPECT_EQ (p->getVersionHint(), 1) << i;
        EXPECT_EQ (p->getLabel(), "") << i;
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, table[(size_t) i].min) << i;
        EXPECT_FLOAT_EQ (range.end, table[(size_t) i].max) << i;
        // Defaults are held normalised, so they go back through the range first: 3/7 of the way
        // from 1 to 8 is a module count of 4.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), table[(size_t) i].def) << i;
    }

    // Text shown by hosts, through each parameter's own conversion.
    EXPECT_EQ (params[0]->getText (0.5f, 100), "0.500");
    // Types 0 to 21 span 21 steps, so type t sits at t / 21; reading "lp" back works in lower
    // case.
    EXPECT_EQ (params[1]->getText (17.0f / 21.0f, 100), "Peak");
    EXPECT_EQ (params[18]->getText (1.0f, 100), "High");
    EXPECT_EQ (params[18]->getText (0.0f, 100), "Low");
    EXPECT_EQ (params[19]->getText (1.0f, 100), "B");
    EXPECT_FLOAT_EQ (params[1]->getValueForText ("lp"), 15.0f / 21.0f);
    EXPECT_FLOAT_EQ (params[18]->getValueForText ("Low"), 0.0f);

    // The module count shows as a plain number; 4 sits at 3/7.
    auto* count = params[20];
    EXPECT_FLOAT_EQ (count->getDefaultValue(), 3.0f / 7.0f);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ (count->getText ((float) (n - 1) / 7.0f, 100), juce::String (n));

    // Continuous, linear float ranges: normalised value equals the value.
    auto* value = dynamic_cast<juce::AudioParameterFloat*> (params[0]);
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->range.interval, 0.0f);
    EXPECT_EQ (value->range.skew, 1.0f);
    EXPECT_EQ (value->getCategory(), juce::AudioProcessorParameter::genericParameter);
}

// Types and the module count are stepped for hosts (VST3 step counts, LV2
// scale points), with every value keeping its normalised place and its text.
TEST (ParameterLayout, IntegerParametersAreSteppedWithTheirOwnTexts)
{
    TesselAudioProcessor processor;
    const auto& params = processor.getParameters();
    for (int i = 0; i < 21; ++i)
    {
        // Below 16 the odd indices are the module types; 20 is the module count.
        const bool integer = (i < 16 && i % 2 == 1) || i == 20;
        const bool boolean = i == 18 || i == 19;
        EXPECT_EQ (params[i]->isDiscrete(), integer || boolean) << i;
        EXPECT_EQ (dynamic_cast<juce::AudioParameterInt*> (params[i]) != nullptr, integer) << i;
        if (! integer)
            continue;

        auto* p = dynamic_cast<juce::AudioParameterInt*> (params[i]);
        const int lo = p->getRange().getStart(), hi = p->getRange().getEnd();
        // Both ends count as steps: 0 to 21 makes 22.
        EXPECT_EQ (params[i]->getNumSteps(), hi - lo + 1) << i;
        for (int v = lo; v <= hi; ++v)
        {
            const float normalised = (float) (v - lo) / (float) (hi - lo);
            p->setValueNotifyingHost (normalised);
            EXPECT_EQ (p->get(), v) << i;
            // Compared exactly, not within a tolerance: the value a host sets for a whole step
            // must come back unchanged.
            EXPECT_EQ (params[i]->getValue(), normalised) << i;
            EXPECT_EQ (p->getCurrentValueAsText(), i == 20 ? juce::String (v) : toid (v, 0)) << i;
        }
    }
    EXPECT_EQ (params[1]->getNumSteps(), 22);
    EXPECT_EQ (params[20]->getNumSteps(), 8);
}
} // namespace
