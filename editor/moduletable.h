#pragma once

// The editor's table of module types: display names, face colours, the
// movable knob pieces drawn on each face, defaults and help texts, and the
// order in which the type list shows them.

#include "state/moduletypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// One movable piece on a module face.
struct subknob
{
    int id; // cell of the element atlas's 5 x 6 knob grid
    float rotation; // turns the piece spins as the value goes 0 -> 1
    float rotationlag; // per-tick smoothing of the spin
    float radius; // dp the piece travels
    float positionlag; // per-tick smoothing of the position
    float arc; // turns of the orbit swept as the value goes 0 -> 1
};

struct moduleinfo
{
    juce::String name;
    std::vector<subknob> subknobs;
    float bgcolor[3] = { 1.0f, 1.0f, 1.0f };
    float txcolor[3] = { 0.0f, 0.0f, 0.0f };
    float kncolor[3] = { 0.0f, 0.0f, 0.0f };
    float htcolor[3] = { -1.0f, -1.0f, -1.0f }; // first below 0: use the knob colour
    float hoverwidth = 0.4f;
    int maskid = -1;
    bool two_axis = false;
    juce::String description;
};

namespace zorvath
{
// The table in type order (0 ... 21), descriptions not yet wrapped. The
// order of the type list (display_order) is the type table's.
std::array<moduleinfo, numtypes> makemoduleinfo();
} // namespace zorvath
