#pragma once

// The editor's geometry in design pixels (dp) and the ids of what the
// pointer can hover. Hit testing, drawing, resizing and the screenshot tool
// all take them from here, so that what is drawn and what is hit cannot
// drift apart. Positions are x from the left edge and y down from the top
// edge, unless a name says "up" (dp above the bottom edge, as the drawing's
// coordinates run).

#include "plugin/editorview.h"
#include "state/parameters.h"

namespace zorvath::layout
{
// The window: 152 dp wide, 222 dp of fixed parts plus one 78 dp row per
// slot in the chain.
constexpr int width = 152;
constexpr int fixedheight = 222;
constexpr int slotpitch = 78;
constexpr int designheight (int modulecount) { return fixedheight + slotpitch * modulecount; }

// A rectangle, bounds included.
struct box
{
    float left, top, right, bottom;
    constexpr bool contains (float x, float y) const { return left <= x && x <= right && top <= y && y <= bottom; }
};

//==============================================================================
// The module column: faces 114 x 89 dp from x = 26, from y = 52 down to
// 101 dp above the bottom edge. The type list slides over it from its right
// edge; the knob row is its bottom part, from 158 dp above the bottom edge.
constexpr float columnleft = 26.0f;
constexpr float columnright = 140.0f;
constexpr float columnwidth = columnright - columnleft;
constexpr float columntop = 52.0f;
constexpr float columnbottomup = 101.0f;
constexpr float knobrowup = 158.0f;
constexpr float faceheight = 89.0f;
constexpr int columnheight (int modulecount) { return slotpitch * modulecount + 69; }
// Where the pointer is over the column (outside it is the window's edge:
// the top bar, the logo strip and the sides).
constexpr bool incolumn (float x, float y, float H)
{
    return columnleft < x && x < columnright && columntop < y && y < H - columnbottomup;
}
// Slot k takes the pointer from y = slotstop + 78 k; the right 70 % of its
// face is its knob.
constexpr float slotstop = 64.0f;
constexpr double knobpart = 0.3; // of the face width, from its left edge
// The y (dp, up from the bottom) of face k's bottom edge.
constexpr float facebottom (int modulecount, int k) { return (float) (slotpitch * modulecount + 70 - slotpitch * k); }
// Where a lifted module is drawn from: one dp left of its face.
constexpr float liftleft = columnleft - 1.0f;
// One type's cell in the module faces' image: the face and its 1 dp rim on
// either side, the types side by side.
constexpr float facecell = columnwidth + 2.0f * (columnleft - liftleft);
// A face's knob pieces: 96 dp cells from 23 dp right of the face's left
// edge and 2 dp below its bottom edge, moved by the piece's offset.
constexpr float piececell = 96.0f;
constexpr float piecex = 49.0f;
constexpr float piecedrop = 2.0f;

// The type list's image: 22 rows of 23 texels. Leaving the list across its
// top or bottom edge (within `listedge` of the window's top or bottom)
// scrolls it to its start or end.
constexpr int listheight = 506;
static_assert (listheight == numtypes * 23, "one 23-texel row per module type");
constexpr float listedge = 86.0f;
constexpr float listtopsnap = 90.0f;

//==============================================================================
// The dry/wet and gain knobs: centre (x, dp above the bottom edge) and the
// radius that takes the pointer. Their pointers orbit the centre at 8 dp,
// drawn in a 96 dp cell centred on the pointer.
struct knob
{
    float x, up, reach;
    constexpr bool contains (float px, float py, float H) const
    {
        return (x - px) * (x - px) + (H - up - py) * (H - up - py) <= reach * reach;
    }
};
constexpr knob wet { 57.0f, 122.0f, 18.0f };
constexpr knob gain { 109.0f, 122.0f, 18.0f };
constexpr float pointerorbit = 8.0f;
constexpr float pointercell = 96.0f;

//==============================================================================
// The top bar: labels drawn from 48 dp cells of the element atlas, placed
// by the cell's top-left corner (above the window for the quality label,
// whose letters sit low in their cell), and the box around the letters that
// takes the pointer.
constexpr float labelcell = 48.0f;
struct label
{
    float x, top;
    box hit;
    // The cell's bottom edge, dp above the window's bottom edge.
    constexpr float bottomup (float H) const { return H - (top + labelcell); }
};
constexpr label quality { 60.0f, -31.0f, { 60.0f, -1.0f, 89.0f, 14.0f } };
constexpr label ab { 117.0f, -16.0f, { 117.0f, 22.0f, 128.0f, 33.0f } };
// "A -> B": the live preset's letter, the arrow and the other letter.
constexpr label copy { 73.0f, -16.0f, { 73.0f, 22.0f, 102.0f, 33.0f } };
constexpr float copyarrowx = 82.0f;
constexpr float copyotherx = 91.0f;

// The maker's logo along the bottom edge, where its shine passes: x from
// the left edge, y up from the bottom edge.
constexpr box logoup { 3.0f, 3.0f, 149.0f, 47.0f };
// The shine's phase (the shader's offset across the logo): it starts at
// logoshinestart when the pointer comes over the logo, falls by
// logoshinestep a tick, and rests, no longer drawn, at or below
// logoshinerest, where it has left the logo.
constexpr float logoshinestart = 0.484375f;
constexpr float logoshinestep = 0.07f;
constexpr float logoshinerest = -0.75521f;
static_assert (logoshinestart > logoshinerest && logoshinestep > 0.0f, "the shine runs down to its rest");

//==============================================================================
// The level meters and the clip light, in the plain margin between the
// column's bezel (its highlight ends at x = 142) and the window's edge: the
// input's meter beside the column's input plate at its top, the output's
// and the clip light beside the output plate at its bottom, so that each
// reads next to the side it measures and no other element moves. One dp
// per dB over the range the view measures, its floor at the meter's foot;
// one bar per channel (left, right).
constexpr float meterlength = editorview::meterceiling - editorview::meterfloor; // dp
constexpr float meterleft = 143.0f;
constexpr float meterbar = 2.0f, metergap = 1.0f;
constexpr float meterright = meterleft + 2.0f * meterbar + metergap;
constexpr float inputmetertop = columntop + 2.0f;
constexpr float cliplightsize = meterright - meterleft;
// The clip light's bottom edge and the output meter's foot, dp above the
// window's bottom edge.
constexpr float cliplightup = columnbottomup + 2.0f;
constexpr float outputmeterup = cliplightup + cliplightsize + 2.0f;
constexpr box inputmeter { meterleft, inputmetertop, meterright, inputmetertop + meterlength };
constexpr box outputmeter (float H) { return { meterleft, H - outputmeterup - meterlength, meterright, H - outputmeterup }; }
constexpr box cliplight (float H) { return { meterleft, H - cliplightup - cliplightsize, meterright, H - cliplightup }; }
// A 5 dp light is a small target: it takes the pointer 1 dp beyond its
// edges (still clear of the bezel and the window's edge).
constexpr box cliphit (float H)
{
    return { meterleft - 1.0f, H - cliplightup - cliplightsize - 1.0f, meterright + 1.0f, H - cliplightup + 1.0f };
}
static_assert (meterleft - 1.0f > columnright + 1.0f && meterright + 1.0f < (float) width - 1.0f,
               "the meters and the light's hit box stay inside the plain margin");
static_assert (outputmeter ((float) designheight (1)).top > inputmeter.bottom,
               "with one slot the two meters still keep apart");
static_assert (cliplightup > logoup.bottom, "the clip light stays clear of the logo's hit box");
} // namespace zorvath::layout

namespace zorvath
{
// What the pointer is over: -1 nothing, 0 ... 7 a module slot (or, while the
// type list is hovered, 0 ... 21 a row of it), or one of these.
namespace hoverid
{
enum : int
{
    none = -1,
    gain = -8,
    wet = -9,
    quality = -10,
    ab = -11,
    copy = -12,
    logo = -13,
    clip = -14
};
} // namespace hoverid

// Hover ids of the module column: column c (0 for the one column there is)
// and slot k.
constexpr int slothover (int column, int slot) { return numslots * column + slot; }
constexpr int slotofhover (int id) { return id % numslots; }
constexpr int columnofhover (int id) { return id / numslots; }
} // namespace zorvath
