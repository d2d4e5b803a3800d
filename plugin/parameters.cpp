/*
 * Turns parameter values into the text a host shows, and typed text back into values. Writing
 * gives one fixed form, while reading tries rules in order and ends on some value whatever the
 * text is. Type numbers index the name table in both directions, so a type name written by toid
 * reads back as the same number.
 */
#include "plugin/parameters.h"

#include <cstdlib>

namespace zorvath
{
// The position is the type number, so the order must stay that of the moduletype enum.
const char* const moduletypenames[numtypes] = {
    "Off",   "Soft clip", "Hard clip", "Heavy", "Asym",    "Rectify",  "Fold",   "Sine fold",
    "Zero cross", "Bit crush", "Sample divide", "DC", "Width", "Gain", "Pan", "Lowpass",
    "Highpass", "Peak", "Dry/wet", "Stereo rectify", "Stereo DC", "Ring mod"
};

// Slots count from 0 here but from 1 in the names a host shows: slot 0 is "b0m0val", shown as
// "Module 1 Value".
juce::String slotvalueid (int slot)
{
    return "b0m" + juce::String (slot) + "val";
}

juce::String slottypeid (int slot)
{
    return "b0m" + juce::String (slot) + "id";
}

// Free text to a type number: exact names first, then a list of loose
// matches so that a host's text entry ("lp", "drive", "12") lands somewhere
// sensible. The order of the rules matters: earlier rules win.
static int typefromtext (const juce::String& text)
{
    // Full names must be tried before the loose rules, which would misplace some of them: "Zero
    // cross" holds an s and an r and would come out as 19 instead of 8.
    for (int t = 0; t < numtypes; ++t)
        if (text.equalsIgnoreCase (moduletypenames[t]))
            return t;

    const auto s = text.toLowerCase();
    const auto has = [&s] (const char* part) { return s.contains (part); };
    const auto starts = [&s] (const char* part) { return s.startsWith (part); };

    if (has ("ri") || has ("mo") || starts ("m")) return 21;
    if (has ("s") && has ("d") && ! has ("sa") && ! has ("di")) return 20;
    // The "rus" exception lets "crush" fall through to the "cr" rule and become 9.
    if (has ("st") || (has ("s") && has ("r") && ! has ("rus"))) return 19;
    if (has ("dr") || has ("we")) return 18;
    if (has ("pe")) return 17;
    if (has ("hi")) return 16;
    if (has ("lo") || starts ("l")) return 15;
    if (has ("pa") || starts ("p")) return 14;
    if (has ("g")) return 13;
    if (has ("w")) return 12;
    if (has ("dc") || starts ("d")) return 11;
    if (has ("sa") || has ("di")) return 10;
    if (has ("b") || has ("cr")) return 9;
    if (has ("z")) return 8;
    if (has ("si")) return 7;
    if (has ("fo") || starts ("f")) return 6;
    if (has ("re") || starts ("r")) return 5;
    if (has ("as") || starts ("a")) return 4;
    if (has ("he")) return 3;
    if (has ("h") || has ("c")) return 2;
    if (has ("s")) return 1;
    if (has ("o") || has ("e")) return 0;

    // Text no rule caught, such as a plain number: "12" gives 12, "30" is held at 21, and empty
    // text gives 0.
    return juce::jlimit (0, maxtype, std::atoi (s.toRawUTF8()));
}
} // namespace zorvath

const std::function<juce::String (float, int)> tonormalized = [] (float value, int) {
    return juce::String (value, 3);
};

// Out-of-range numbers are clamped, so "1.7" becomes 1, and text without a leading number reads as
// 0.
const std::function<float (const juce::String&)> fromnormalized = [] (const juce::String& text) {
    auto p = text.getCharPointer();
    const auto value = (float) juce::CharacterFunctions::readDoubleValue (p);
    return juce::jlimit (0.0f, 1.0f, value);
};

const std::function<juce::String (int, int)> toid = [] (int value, int) {
    if (value >= 0 && value <= zorvath::maxtype)
        return juce::String (zorvath::moduletypenames[value]);
    return juce::String (value);
};

const std::function<int (const juce::String&)> fromid = [] (const juce::String& text) {
    return zorvath::typefromtext (text);
};

const std::function<juce::String (bool, int)> toquality = [] (bool value, int) {
    return juce::String (value ? "High" : "Low");
};

const std::function<bool (const juce::String&)> fromquality = [] (const juce::String& text) {
    const auto s = text.toLowerCase();
    // containsAnyOf looks for any single one of these letters, not the word. "on" and "off" pass
    // both letter tests and are settled by their n and f; unrecognised text means High.
    if (s.containsAnyOf ("hig")) return true;
    if (s.containsAnyOf ("lw")) return false;
    if (s.contains ("n")) return true;
    if (s.contains ("f")) return false;
    if (s.contains ("1")) return true;
    if (s.contains ("0")) return false;
    return true;
};

const std::function<juce::String (bool, int)> toab = [] (bool value, int) {
    return juce::String (value ? "B" : "A");
};

// A b anywhere wins over an a. Unlike fromquality, unrecognised text gives false, which is A.
const std::function<bool (const juce::String&)> fromab = [] (const juce::String& text) {
    const auto s = text.toLowerCase();
    if (s.contains ("b")) return true;
    if (s.contains ("a")) return false;
    if (s.contains ("n")) return true;
    if (s.contains ("f")) return false;
    if (s.contains ("1")) return true;
    return false;
};
