#pragma once

// The editor's geometry in design pixels (dp, y down unless a name says
// otherwise) and the ids of what the pointer can hover. Hit testing,
// drawing, resizing and the screenshot tool all take them from here, so
// that what is drawn and what is hit cannot drift apart.

#include "state/parameters.h"

namespace zorvath::layout
{
// The window: 152 dp wide, 222 dp of fixed parts plus one 78 dp row per
// slot in the chain.
constexpr int width = 152;
constexpr int fixedheight = 222;
constexpr int slotpitch = 78;
constexpr int designheight (int modulecount) { return fixedheight + slotpitch * modulecount; }

// The module column: faces 114 x 89 dp from x = 26; its visible height for
// a module count, and the y (dp, up from the bottom) of face k's bottom.
constexpr float columnleft = 26.0f;
constexpr float columnright = 140.0f;
constexpr float columnwidth = columnright - columnleft;
constexpr float columntop = 52.0f;
constexpr float faceheight = 89.0f;
constexpr int columnheight (int modulecount) { return slotpitch * modulecount + 69; }
constexpr float facebottom (int modulecount, int k) { return (float) (slotpitch * modulecount + 70 - slotpitch * k); }
// Where a lifted module is drawn from: one dp left of its face.
constexpr float liftleft = columnleft - 1.0f;

// The type list's image: 22 rows of 23 texels.
constexpr int listheight = 506;
static_assert (listheight == numtypes * 23, "one 23-texel row per module type");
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
    logo = -13
};
} // namespace hoverid

// Hover ids of the module column: column c (0 for the one column there is)
// and slot k.
constexpr int slothover (int column, int slot) { return numslots * column + slot; }
constexpr int slotofhover (int id) { return id % numslots; }
constexpr int columnofhover (int id) { return id / numslots; }
} // namespace zorvath
