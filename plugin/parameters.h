#pragma once

// Parameter identifiers, the module type table and the text conversions the
// host parameters use. Shared by the processor and the editor.

#include <juce_core/juce_core.h>

#include <functional>

namespace zorvath
{
constexpr int numslots = 8;
constexpr int numtypes = 22;      // 0 = Off, 1 ... 21 the modules
constexpr int maxtype = numtypes - 1;
constexpr int numprograms = 20;

// Module type numbers; stored in presets, state blobs and preset text.
enum moduletype : int
{
    type_off = 0,
    type_softclip,
    type_hardclip,
    type_heavy,
    type_asym,
    type_rectify,
    type_fold,
    type_sinefold,
    type_zerocross,
    type_bitcrush,
    type_sampledivide,
    type_dc,
    type_width,
    type_gain,
    type_pan,
    type_lowpass,
    type_highpass,
    type_peak,
    type_drywet,
    type_stereorectify,
    type_stereodc,
    type_ringmod
};

// The parameter text of each type, indexed by type number.
extern const char* const moduletypenames[numtypes];

// "b0m<slot>val" and "b0m<slot>id".
juce::String slotvalueid (int slot);
juce::String slottypeid (int slot);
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
