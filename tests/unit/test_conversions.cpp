// The parameters' text conversions and the shared tables of IDs and types.

#include "state/parameters.h"

#include <gtest/gtest.h>

namespace
{
// Pairs a text with the type number that fromid must return for it.
struct textcase
{
    const char* text;
    int expected;
};

// The second argument, tried at 0, 3 and 100, neither shortens nor pads the three decimals.
TEST (Conversions, NormalisedValuesPrintWithThreeDecimals)
{
    EXPECT_EQ (tonormalized (0.5f, 0), "0.500");
    EXPECT_EQ (tonormalized (1.0f, 0), "1.000");
    EXPECT_EQ (tonormalized (0.0f, 3), "0.000");
    EXPECT_EQ (tonormalized (0.12345f, 100), "0.123");
}

// Leading blanks are skipped and an exponent is read, so "2.5e-1x" gives 0.25. Text without a
// number gives 0, and a number outside 0 to 1 goes to the nearer end: "-3" to 0, "1.7" to 1.
TEST (Conversions, NormalisedTextReadsTheLeadingNumberAndLimits)
{
    const std::pair<const char*, float> cases[] = {
        { "abc", 0.0f },
        { "-3", 0.0f },
        { "1.7", 1.0f },
        { " 0.25 dB", 0.25f },
        { "0.5", 0.5f },
        { "", 0.0f },
        { "2.5e-1x", 0.25f },
        { "+0.75", 0.75f },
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
    // 22 and -1 lie just outside the types 0 to 21, so the number itself is printed and no name is
    // looked up.
    EXPECT_EQ (toid (22, 0), "22");
    EXPECT_EQ (toid (-1, 0), "-1");

    // Every name maps back to its own type, in any letter case.
    for (int t = 0; t < zorvath::numtypes; ++t)
    {
        const juce::String name (zorvath::typeinfo (t).name);
        EXPECT_EQ (fromid (name), t) << name;
        EXPECT_EQ (fromid (name.toUpperCase()), t) << name;
        EXPECT_EQ (fromid (name.toLowerCase()), t) << name;
    }
    // The loop above takes names and numbers from the same table and would still pass if two types
    // swapped places. These rows fix the numbers themselves.
    EXPECT_EQ (fromid ("soft clip"), 1);
    EXPECT_EQ (fromid ("SINE FOLD"), 7);
    EXPECT_EQ (fromid ("Zero cross"), 8);
}

// Numeric text is taken as a type number and limited to the table: "12" stays 12, "30" becomes 21,
// "-5" becomes 0. The word rows fix the outcome of the matching, so "high" gives 16 but "hp" gives
// 2. A change to the scoring shows up here.
TEST (Conversions, FreeTextFindsTheClosestType)
{
    const textcase cases[] = {
        { "ring", 21 },
        { "mod", 21 },
        { "drive", 21 },
        { "dist", 19 },
        { "lp", 15 },
        { "low", 15 },
        { "high", 16 },
        { "hp", 2 },
        { "clip", 2 },
        { "sc", 2 },
        { "soft", 1 },
        { "sat", 10 },
        { "div", 11 },
        { "xyz", 8 },
        { "none", 0 },
        { "q", 0 },
        { "12", 12 },
        { "30", 21 },
        { "-5", 0 },
        { "", 0 },
        { "peak eq", 17 },
        { "wet", 18 },
        { "pan it", 14 },
        { "gain", 13 },
        { "fuzz", 8 },
        { "fold", 6 },
        { "asym", 4 },
        { "heavy", 3 },
        { "dc", 11 },
        { "sd", 20 },
        { "bit", 9 },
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

    // Empty text means High here, whereas the empty text for the A/B switch below means A.
    const std::pair<const char*, bool> quality[] = {
        { "", true },
        { "Low", false },
        { "High", true },
        { "LOW", false },
        { "on", true },
        { "off", false },
        { "1", true },
        { "0", false },
        { "x", true },
        { "w", false },
    };
    for (const auto& [text, expected] : quality)
        EXPECT_EQ (fromquality (text), expected) << '"' << text << '"';

    const std::pair<const char*, bool> ab[] = {
        { "", false },
        { "B", true },
        { "a", false },
        { "on", true },
        { "off", false },
        { "1", true },
        { "0", false },
        { "xyz", false },
    };
    for (const auto& [text, expected] : ab)
        EXPECT_EQ (fromab (text), expected) << '"' << text << '"';
}

// The host order, the IDs and the normalisation everyone derives from.
TEST (ParameterTable, IndicesIdsAndSteps)
{
    using namespace zorvath;
    // Eight slots with a value and a type each make 16, and gain, wet, oversampling, ab and
    // modulecount make 21.
    EXPECT_EQ (param::count, 21);
    EXPECT_STREQ (param::ids[(size_t) param::value (0)], "b0m0val");
    EXPECT_STREQ (param::ids[(size_t) param::type (7)], "b0m7id");
    EXPECT_STREQ (param::ids[param::gain], "b0gain");
    EXPECT_STREQ (param::ids[param::wet], "wet");
    EXPECT_STREQ (param::ids[param::oversampling], "oversampling");
    EXPECT_STREQ (param::ids[param::ab], "ab");
    EXPECT_STREQ (param::ids[param::modulecount], "modulecount");
    // The round trip also catches a duplicate ID, since one text cannot return two different
    // indices.
    for (int i = 0; i < param::count; ++i)
        EXPECT_EQ (param::indexof (param::ids[(size_t) i]), i) << i;
    // Slots end at 7, and the gain's ID carries the b0 prefix, so neither text is found and the
    // result is -1.
    EXPECT_EQ (param::indexof ("b0m8val"), -1);
    EXPECT_EQ (param::indexof ("gain"), -1);
    EXPECT_EQ (param::indexof (""), -1);
    EXPECT_EQ (slotvalueid (3), "b0m3val");
    EXPECT_EQ (slottypeid (3), "b0m3id");
    // Types 0 to 21 are divided by 21. Counts start at 1, so they map as (count - 1) / 7: 4 gives
    // 3/7, 1 gives 0 and 8 gives 1.
    EXPECT_FLOAT_EQ (param::normalisedtype (17), 17.0f / 21.0f);
    EXPECT_FLOAT_EQ (param::normalisedcount (4), 3.0f / 7.0f);
    EXPECT_EQ (param::normalisedcount (1), 0.0f);
    EXPECT_EQ (param::normalisedcount (8), 1.0f);
}

// The type table: the list order the editor shows, the second values the
// formats store, the DC blocker's rule.
TEST (TypeTable, ListOrderSecondValuesAndDc)
{
    using namespace zorvath;
    // Entries are type numbers, and their position is the place in the list: type 21 stands right
    // after 10. The array is sized by numtypes, so a further type without an entry here would read
    // as 0.
    const std::array<int, numtypes> order { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21, 11, 13, 12, 14, 18, 15, 16, 17, 19, 20 };
    EXPECT_EQ (display_order, order);
    for (int t = 0; t < numtypes; ++t)
        EXPECT_EQ (hassecondvalue (t), t == type_peak) << t;
    EXPECT_FALSE (hassecondvalue (-1));
    EXPECT_FALSE (hassecondvalue (numtypes));
    // The answer can depend on the second argument: type_asym raises DC already at 1,
    // type_stereodc at 2 but not at 1.
    EXPECT_TRUE (raisesdc (type_asym, 1));
    EXPECT_FALSE (raisesdc (type_stereodc, 1));
    EXPECT_TRUE (raisesdc (type_stereodc, 2));
}
} // namespace
