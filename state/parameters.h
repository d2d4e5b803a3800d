#pragma once

// The host parameters: how many, their host order, their IDs, how their
// values are normalised, and the text conversions they use. Shared by the
// processor, the editor and the tools; defined nowhere else.

#include "state/moduletypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <string_view>

namespace zorvath
{
constexpr int numslots = 8;
constexpr int numprograms = 20;
constexpr bool validprogram (int index) { return index >= 0 && index < numprograms; }
constexpr int maxmodulecount = numslots;

// Where a fresh instance starts, and what a reset of the gain or the wet
// goes back to. The host parameters, the records and the engine all start
// from these.
constexpr float defaultgain = 0.5f;
constexpr float defaultwet = 1.0f;
constexpr int defaultmodulecount = 4;
constexpr bool defaultoversampling = true;

namespace param
{
// Host indices: the two parameters of a slot are interleaved, then the
// band gain, dry/wet, quality, A/B and the module count.
constexpr int value (int slot) { return 2 * slot; }
constexpr int type (int slot) { return 2 * slot + 1; }
constexpr int gain = 2 * numslots;
constexpr int wet = gain + 1;
constexpr int oversampling = wet + 1;
constexpr int ab = oversampling + 1;
constexpr int modulecount = ab + 1;
constexpr int count = modulecount + 1;

constexpr bool isslotvalue (int index) { return index >= 0 && index < gain && index % 2 == 0; }
constexpr bool isslottype (int index) { return index >= 0 && index < gain && index % 2 == 1; }
constexpr int slotof (int index) { return index / 2; }

// IDs in host order ("b0m<slot>val", "b0m<slot>id", ...).
inline constexpr std::array<const char*, count> ids {
    "b0m0val",
    "b0m0id",
    "b0m1val",
    "b0m1id",
    "b0m2val",
    "b0m2id",
    "b0m3val",
    "b0m3id",
    "b0m4val",
    "b0m4id",
    "b0m5val",
    "b0m5id",
    "b0m6val",
    "b0m6id",
    "b0m7val",
    "b0m7id",
    "b0gain",
    "wet",
    "oversampling",
    "ab",
    "modulecount"
};

// The index of an ID, or -1 for none of ours.
int indexof (const juce::String& id);

// Normalised values of the stepped parameters: a type t is t / 21, a module
// count n is (n - 1) / 7; and back, rounded to the nearest step.
constexpr float normalisedtype (int type) { return (float) type / (float) maxtype; }
constexpr float normalisedcount (int count) { return (float) (count - 1) / (float) (maxmodulecount - 1); }

namespace detail
{
constexpr bool idsfollowthepattern()
{
    for (int s = 0; s < numslots; ++s)
    {
        const std::string_view v (ids[(size_t) value (s)]), t (ids[(size_t) type (s)]);
        if (v.size() != 7 || v.substr (0, 3) != "b0m" || v[3] != '0' + s || v.substr (4) != "val")
            return false;
        if (t.size() != 6 || t.substr (0, 3) != "b0m" || t[3] != '0' + s || t.substr (4) != "id")
            return false;
    }
    return std::string_view (ids[gain]) == "b0gain" && std::string_view (ids[modulecount]) == "modulecount";
}
} // namespace detail
static_assert (count == 21, "the host sees exactly twenty-one parameters");
static_assert (detail::idsfollowthepattern(), "slot IDs are b0m<slot>val and b0m<slot>id, in host order");
} // namespace param

// "b0m<slot>val" and "b0m<slot>id".
inline juce::String slotvalueid (int slot) { return param::ids[(size_t) param::value (slot)]; }
inline juce::String slottypeid (int slot) { return param::ids[(size_t) param::type (slot)]; }
} // namespace zorvath

// The eight conversions, static function objects handed to the parameters.
extern const std::function<juce::String (float, int)> tonormalized;
extern const std::function<float (const juce::String&)> fromnormalized;
extern const std::function<juce::String (int, int)> toid;
extern const std::function<int (const juce::String&)> fromid;
extern const std::function<juce::String (bool, int)> toquality;
extern const std::function<bool (const juce::String&)> fromquality;
extern const std::function<juce::String (bool, int)> toab;
extern const std::function<bool (const juce::String&)> fromab;
