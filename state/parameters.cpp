/*
 * Converts parameter values to and from the text a host shows or accepts, and finds a parameter's
 * host index from its ID. The type conversions draw on the type table, while quality and A/B text
 * is judged by single letters, where the order of the tests decides. No reader reports an error:
 * unrecognised text still gives a value.
 */
#include "state/parameters.h"

#include <cstdlib>

namespace zorvath
{
int param::indexof (const juce::String& id)
{
    // The match is exact and case-sensitive; the position in the table is the host index.
    for (int i = 0; i < count; ++i)
        if (id == ids[(size_t) i])
            return i;
    return -1;
}

// Free text to a type number: exact names first, then the loose matches of
// the type table, so that a host's text entry ("lp", "drive", "12") lands
// somewhere sensible. Later types are tried first; the first that holds
// wins.
static int typefromtext (const juce::String& text)
{
    // Exact names must go first: "Soft clip" contains a c, so the loose pass would stop at Hard
    // clip.
    for (const auto& t : moduletypes)
        if (text.equalsIgnoreCase (t.name))
            return t.type;

    const auto lower = text.toLowerCase().toStdString();
    for (int t = maxtype; t >= 0; --t)
        if (typeinfo (t).matches (lower))
            return t;

    // Only text that no rule matches gets here: "12" gives Width, "99" is limited to 21, and empty
    // text gives 0, Off.
    return juce::jlimit (0, maxtype, std::atoi (lower.c_str()));
}
} // namespace zorvath

const std::function<juce::String (float, int)> tonormalized = [] (float value, int)
{
    return juce::String (value, 3);
};

const std::function<float (const juce::String&)> fromnormalized = [] (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto value = (float) juce::CharacterFunctions::readDoubleValue (p);
    return juce::jlimit (0.0f, 1.0f, value);
};

const std::function<juce::String (int, int)> toid = [] (int value, int)
{
    // typeinfo() indexes without a check, so a number outside the table is shown as digits.
    if (zorvath::validtype (value))
        return juce::String (zorvath::typeinfo (value).name);
    return juce::String (value);
};

const std::function<int (const juce::String&)> fromid = [] (const juce::String& text)
{
    return zorvath::typefromtext (text);
};

const std::function<juce::String (bool, int)> toquality = [] (bool value, int)
{
    return juce::String (value ? "High" : "Low");
};

const std::function<bool (const juce::String&)> fromquality = [] (const juce::String& text)
{
    const auto s = text.toLowerCase();
    // Tests for any one of these letters, not the word.
    if (s.containsAnyOf ("hig"))
        return true;
    if (s.containsAnyOf ("lw"))
        return false;
    if (s.contains ("n"))
        return true;
    if (s.contains ("f"))
        return false;
    if (s.contains ("1"))
        return true;
    if (s.contains ("0"))
        return false;
    // Empty text ends here, as High, matching defaultoversampling.
    return true;
};

const std::function<juce::String (bool, int)> toab = [] (bool value, int)
{
    return juce::String (value ? "B" : "A");
};

const std::function<bool (const juce::String&)> fromab = [] (const juce::String& text)
{
    const auto s = text.toLowerCase();
    if (s.contains ("b"))
        return true;
    if (s.contains ("a"))
        return false;
    if (s.contains ("n"))
        return true;
    if (s.contains ("f"))
        return false;
    if (s.contains ("1"))
        return true;
    // Empty text selects A.
    return false;
};
