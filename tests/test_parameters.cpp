/*
 * Checks the conversions between parameter values and their text, then the parameter list that a
 * real processor exposes. The conversion tests call the free functions directly, while the layout
 * tests build a processor and reach its parameters by index. Indices 0 to 15 alternate value and
 * type for eight module slots, and 16 to 20 hold gain, wet, quality, A/B and module count.
 * Reordering the list therefore breaks these tests even if no parameter changes.
 */
#include "plugin/parameters.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

namespace
{
struct textcase
{
    const char* text;
    int expected;
};

TEST (Conversions, NormalisedValuesPrintWithThreeDecimals)
{
    EXPECT_EQ (tonormalized (0.5f, 0), "0.500");
    EXPECT_EQ (tonormalized (1.0f, 0), "1.000");
    EXPECT_EQ (tonormalized (0.0f, 3), "0.000");
    // Digits past the third are dropped. The second argument does not shorten the text: 0 and 3
    // above still give all five characters.
    EXPECT_EQ (tonormalized (0.12345f, 100), "0.123");
}

TEST (Conversions, NormalisedTextReadsTheLeadingNumberAndLimits)
{
    // Leading space and trailing text are ignored, an exponent is read (2.5e-1x gives 0.25), and
    // text without a number gives 0. Results are held to 0..1, so -3 becomes 0 and 1.7 becomes 1.
    const std::pair<const char*, float> cases[] = {
        { "abc", 0.0f }, { "-3", 0.0f }, { "1.7", 1.0f }, { " 0.25 dB", 0.25f },
        { "0.5", 0.5f }, { "", 0.0f },   { "2.5e-1x", 0.25f }, { "+0.75", 0.75f },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_FLOAT_EQ (fromnormalized (text), expected) << '"' << text << '"';
}

TEST (Conversions, TypeNamesAndPlainNumbers)
{
    EXPECT_EQ (toid (0, 0), "Off");
    EXPECT_EQ (toid (1, 0), "Soft clip");
    EXPECT_EQ (toid (17, 0), "Peak");
    EXPECT_EQ (toid (21, 0), "Ring mod");
    // 21 is the last named type; an index outside the names prints as a plain number.
    EXPECT_EQ (toid (22, 0), "22");
    EXPECT_EQ (toid (-1, 0), "-1");

    // Every name maps back to its own type, in any letter case.
    for (int t = 0; t < zorvath::numtypes; ++t)
    {
        const juce::String name (zorvath::moduletypenames[t]);
        // A full name must win over the looser word matching tested below: "Soft clip" is 1,
        // although "clip" alone gives 2.
        EXPECT_EQ (fromid (name), t) << name;
        EXPECT_EQ (fromid (name.toUpperCase()), t) << name;
        EXPECT_EQ (fromid (name.toLowerCase()), t) << name;
    }
    EXPECT_EQ (fromid ("soft clip"), 1);
    EXPECT_EQ (fromid ("SINE FOLD"), 7);
    EXPECT_EQ (fromid ("Zero cross"), 8);
}

TEST (Conversions, FreeTextFindsTheClosestType)
{
    // Text that is not a full name still resolves to some type. Numbers are taken as the index and
    // limited to the valid range, so 12 stays 12, 30 becomes 21 and -5 becomes 0. Unfamiliar text
    // has no single fallback: "xyz" gives 8 but "q" gives 0.
    const textcase cases[] = {
        { "ring", 21 }, { "mod", 21 },  { "drive", 21 }, { "dist", 19 }, { "lp", 15 },   { "low", 15 },
        { "high", 16 }, { "hp", 2 },    { "clip", 2 },    { "sc", 2 },    { "soft", 1 },  { "sat", 10 },
        { "div", 11 },  { "xyz", 8 },   { "none", 0 },    { "q", 0 },     { "12", 12 },   { "30", 21 },
        { "-5", 0 },    { "", 0 },      { "peak eq", 17 }, { "wet", 18 }, { "pan it", 14 }, { "gain", 13 },
        { "fuzz", 8 },  { "fold", 6 },  { "asym", 4 },     { "heavy", 3 }, { "dc", 11 }, { "sd", 20 },    { "bit", 9 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fromid (c.text), c.expected) << '"' << c.text << '"';
}

TEST (Conversions, QualityAndAbSwitches)
{
    EXPECT_EQ (toquality (true, 0), "High");
    EXPECT_EQ (toquality (false, 0), "Low");
    EXPECT_EQ (toab (true, 0), "B");
    EXPECT_EQ (toab (false, 0), "A");

    // Empty or unknown text means High; only the low, off and zero spellings, and "w", give false
    // here.
    const std::pair<const char*, bool> quality[] = {
        { "", true },    { "Low", false }, { "High", true }, { "LOW", false }, { "on", true },
        { "off", false }, { "1", true },   { "0", false },   { "x", true },    { "w", false },
    };
    for (const auto& [text, expected] : quality)
        EXPECT_EQ (fromquality (text), expected) << '"' << text << '"';

    // The default is the opposite of quality's: empty or unknown text selects A.
    const std::pair<const char*, bool> ab[] = {
        { "", false }, { "B", true }, { "a", false }, { "on", true }, { "off", false },
        { "1", true }, { "0", false }, { "xyz", false },
    };
    for (const auto& [text, expected] : ab)
        EXPECT_EQ (fromab (text), expected) << '"' << text << '"';
}

TEST (ParameterLayout, OrderIdsNamesRangesAndDefaults)
{
    TesselAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Eight slots of two parameters plus five others make 21. This is an assertion that ends the
    // test, because the code below indexes up to 20.
    ASSERT_EQ (params.size(), 21);

    struct expected
    {
        juce::String id, name;
        float min, max, def;
    };
    std::vector<expected> table;
    for (int s = 0; s < 8; ++s)
    {
        // Slots count from 0 in the id but from 1 in the name, so b0m0val is shown as "Module 1
        // Value".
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
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        // Stops before the pointer is used if the parameter is of another kind.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), table[(size_t) i].id) << i;
        EXPECT_EQ (p->getName (100), table[(size_t) i].name) << i;
        EXPECT_EQ (p->getVersionHint(), 1) << i;
        EXPECT_EQ (p->getLabel(), "") << i;
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, table[(size_t) i].min) << i;
        EXPECT_FLOAT_EQ (range.end, table[(size_t) i].max) << i;
        // The default is reported normalised, so it is converted back to the parameter's own range
        // first: for the module count, 3/7 of the way from 1 to 8 is 4.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), table[(size_t) i].def) << i;
    }

    // Text shown by hosts, through each parameter's own conversion.
    EXPECT_EQ (params[0]->getText (0.5f, 100), "0.500");
    // Hosts pass normalised values, so type 17 of 0..21 is 17/21; the text "lp" finds type 15 and
    // returns as 15/21 below.
    EXPECT_EQ (params[1]->getText (17.0f / 21.0f, 100), "Peak");
    EXPECT_EQ (params[18]->getText (1.0f, 100), "High");
    EXPECT_EQ (params[18]->getText (0.0f, 100), "Low");
    EXPECT_EQ (params[19]->getText (1.0f, 100), "B");
    EXPECT_FLOAT_EQ (params[1]->getValueForText ("lp"), 15.0f / 21.0f);
    EXPECT_FLOAT_EQ (params[18]->getValueForText ("Low"), 0.0f);

    // The module count shows as a plain number; 4 sits at 3/7.
    auto* count = params[20];
    EXPECT_FLOAT_EQ (count->getDefaultValue(), 3.0f / 7.0f);
    // The range starts at 1, so n sits at (n - 1)/7: 1 is at 0 and 8 is at 1.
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
        // The odd indices below 16 are the slot types and 20 is the module count; 18 and 19 are
        // the two switches, which are discrete without being integer parameters.
        const bool integer = (i < 16 && i % 2 == 1) || i == 20;
        const bool boolean = i == 18 || i == 19;
        EXPECT_EQ (params[i]->isDiscrete(), integer || boolean) << i;
        EXPECT_EQ (dynamic_cast<juce::AudioParameterInt*> (params[i]) != nullptr, integer) << i;
        if (! integer)
            continue;

        auto* p = dynamic_cast<juce::AudioParameterInt*> (params[i]);
        const int lo = p->getRange().getStart(), hi = p->getRange().getEnd();
        // Both ends are included, hence the extra one: 0..21 has 22 steps.
        EXPECT_EQ (params[i]->getNumSteps(), hi - lo + 1) << i;
        for (int v = lo; v <= hi; ++v)
        {
            const float normalised = (float) (v - lo) / (float) (hi - lo);
            // Sets the value the way a host would, in normalised form, so the reads below cover
            // the conversion to an integer and back.
            p->setValueNotifyingHost (normalised);
            EXPECT_EQ (p->get(), v) << i;
            // Compared exactly, without a tolerance: the value read back must be the same float
            // that was sent.
            EXPECT_EQ (params[i]->getValue(), normalised) << i;
            EXPECT_EQ (p->getCurrentValueAsText(), i == 20 ? juce::String (v) : toid (v, 0)) << i;
        }
    }
    // The loop takes its bounds from the parameters themselves, so these fixed counts are what
    // would catch a changed range here.
    EXPECT_EQ (params[1]->getNumSteps(), 22);
    EXPECT_EQ (params[20]->getNumSteps(), 8);
}
} // namespace
