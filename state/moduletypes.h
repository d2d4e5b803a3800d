#pragma once

// The module types: one table that everything else derives from. A type's
// number is stored in presets, programs, the host state and the preset text,
// so numbers never change and new types go at the end.
//
// Adding a type: a row here, its maths (dsp/modules.h and its runner in the
// table of dsp/engine_process.cpp), its row of the editor's table
// (editor/moduletable.cpp)
// and its artwork (tools/artwork). The static_asserts below and in those
// places fail until every one agrees.

#include <array>
#include <cstddef>
#include <string_view>

namespace zorvath
{
// Type numbers, for code that names one type.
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
    type_ringmod,
    numtypes
};
constexpr int maxtype = numtypes - 1;

// When a type asks for the DC blocker after the chain: the asymmetric
// shapers and DC whatever their value; the stereo ones only with two or
// more channels, where they do anything at all.
enum class dcblock
{
    never,
    always,
    withstereo
};

// Free text a host typed for a type, lower case: whether it points at this
// type. Tried from the last type down to Off; the first that holds wins.
using textrule = bool (*) (std::string_view lowercase);

struct moduletypeinfo
{
    int type;
    const char* name; // the host parameter's text for the type
    textrule matches; // the loose match of free text
    dcblock dc;
    bool secondvalue; // carries a second value (stored after its type)
    bool needsstereo; // does nothing, and its value rests, below two channels
    int listrow; // row of the editor's type list, top row 0
    const char* displayname; // the window's name, also in undo step names
    float defaultvalue; // the value a slot takes when it is given this type
};

// A slot given a type with a second value starts it here.
constexpr float defaultsecondvalue = 0.0f;

namespace detail
{
constexpr bool has (std::string_view s, std::string_view part) { return s.find (part) != std::string_view::npos; }
constexpr bool starts (std::string_view s, std::string_view part) { return s.substr (0, part.size()) == part; }
} // namespace detail

// clang-format off
inline constexpr std::array<moduletypeinfo, numtypes> moduletypes { {
    { type_off,           "Off",            [] (std::string_view s) { return detail::has (s, "o") || detail::has (s, "e"); },
      dcblock::never,      false, false,  0, "None",            0.0f },
    { type_softclip,      "Soft clip",      [] (std::string_view s) { return detail::has (s, "s"); },
      dcblock::never,      false, false,  1, "Soft Clip",       0.0f },
    { type_hardclip,      "Hard clip",      [] (std::string_view s) { return detail::has (s, "h") || detail::has (s, "c"); },
      dcblock::never,      false, false,  2, "Hard Clip",       0.0f },
    { type_heavy,         "Heavy",          [] (std::string_view s) { return detail::has (s, "he"); },
      dcblock::never,      false, false,  3, "Heavy",           0.0f },
    { type_asym,          "Asym",           [] (std::string_view s) { return detail::has (s, "as") || detail::starts (s, "a"); },
      dcblock::always,     false, false,  4, "Asym",            0.0f },
    { type_rectify,       "Rectify",        [] (std::string_view s) { return detail::has (s, "re") || detail::starts (s, "r"); },
      dcblock::always,     false, false,  5, "Rectify",         0.0f },
    { type_fold,          "Fold",           [] (std::string_view s) { return detail::has (s, "fo") || detail::starts (s, "f"); },
      dcblock::never,      false, false,  6, "Fold",            0.0f },
    { type_sinefold,      "Sine fold",      [] (std::string_view s) { return detail::has (s, "si"); },
      dcblock::never,      false, false,  7, "Sine Fold",       0.0f },
    { type_zerocross,     "Zero cross",     [] (std::string_view s) { return detail::has (s, "z"); },
      dcblock::never,      false, false,  8, "Zero Cross",      0.0f },
    { type_bitcrush,      "Bit crush",      [] (std::string_view s) { return detail::has (s, "b") || detail::has (s, "cr"); },
      dcblock::never,      false, false,  9, "Bit Crush",       0.0f },
    { type_sampledivide,  "Sample divide",  [] (std::string_view s) { return detail::has (s, "sa") || detail::has (s, "di"); },
      dcblock::never,      false, false, 10, "Sample Divide",   0.0f },
    { type_dc,            "DC",             [] (std::string_view s) { return detail::has (s, "dc") || detail::starts (s, "d"); },
      dcblock::always,     false, false, 12, "DC",              0.5f },
    { type_width,         "Width",          [] (std::string_view s) { return detail::has (s, "w"); },
      dcblock::never,      false, true,  14, "Width",           0.5f },
    { type_gain,          "Gain",           [] (std::string_view s) { return detail::has (s, "g"); },
      dcblock::never,      false, false, 13, "Gain",            0.35f },
    { type_pan,           "Pan",            [] (std::string_view s) { return detail::has (s, "pa") || detail::starts (s, "p"); },
      dcblock::never,      false, true,  15, "Pan",             0.5f },
    { type_lowpass,       "Lowpass",        [] (std::string_view s) { return detail::has (s, "lo") || detail::starts (s, "l"); },
      dcblock::never,      false, false, 17, "Low Pass",        0.0f },
    { type_highpass,      "Highpass",       [] (std::string_view s) { return detail::has (s, "hi"); },
      dcblock::never,      false, false, 18, "High Pass",       0.0f },
    { type_peak,          "Peak",           [] (std::string_view s) { return detail::has (s, "pe"); },
      dcblock::never,      true,  false, 19, "Peak",            0.0f },
    { type_drywet,        "Dry/wet",        [] (std::string_view s) { return detail::has (s, "dr") || detail::has (s, "we"); },
      dcblock::never,      false, false, 16, "Dry Wet",         0.0f },
    { type_stereorectify, "Stereo rectify", [] (std::string_view s) { return detail::has (s, "st") || (detail::has (s, "s") && detail::has (s, "r") && ! detail::has (s, "rus")); },
      dcblock::withstereo, false, true,  20, "Stereo Rectify",  0.0f },
    { type_stereodc,      "Stereo DC",      [] (std::string_view s) { return detail::has (s, "s") && detail::has (s, "d") && ! detail::has (s, "sa") && ! detail::has (s, "di"); },
      dcblock::withstereo, false, true,  21, "Stereo DC",       0.0f },
    { type_ringmod,       "Ring mod",       [] (std::string_view s) { return detail::has (s, "ri") || detail::has (s, "mo") || detail::starts (s, "m"); },
      dcblock::never,      false, false, 11, "Ring Mod",        0.5f },
} };
// clang-format on

constexpr bool validtype (int type) { return type >= 0 && type < numtypes; }

constexpr const moduletypeinfo& typeinfo (int type) { return moduletypes[(size_t) type]; }

// Whether a slot of this type asks for the DC blocker with this many channels.
constexpr bool raisesdc (int type, int numchannels)
{
    if (! validtype (type))
        return false;
    const auto dc = typeinfo (type).dc;
    return dc == dcblock::always || (dc == dcblock::withstereo && numchannels >= 2);
}

// Whether a stored type carries a second value after it.
constexpr bool hassecondvalue (int type) { return validtype (type) && typeinfo (type).secondvalue; }

// The type shown in each row of the editor's type list, top row first.
constexpr std::array<int, numtypes> display_order = []
{
    std::array<int, numtypes> order {};
    for (const auto& t : moduletypes)
        order[(size_t) t.listrow] = t.type;
    return order;
}();

namespace detail
{
constexpr bool tableisconsistent()
{
    std::array<bool, numtypes> rowused {};
    for (size_t i = 0; i < moduletypes.size(); ++i)
    {
        const auto& t = moduletypes[i];
        if (t.type != (int) i || t.listrow < 0 || t.listrow >= numtypes || rowused[(size_t) t.listrow])
            return false;
        rowused[(size_t) t.listrow] = true;
    }
    return moduletypes[type_off].listrow == 0;
}
} // namespace detail
static_assert (detail::tableisconsistent(),
               "every type's row holds its own number, and every list row shows exactly one type, Off on top");
} // namespace zorvath
