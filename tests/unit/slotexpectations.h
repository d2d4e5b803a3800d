#pragma once

// What the engine is held to about a slot, beside the modules' maths: the
// oracle the module and engine tests share.

#include "state/moduletypes.h"

namespace zorvath::expect
{
// Whether a slot of this type advances its value smoother when it executes.
// Off and unknown types are skipped entirely; the channel-spreading types
// sit still on mono so their live value is not updated there.
constexpr bool smootheradvances (int type, int numchannels)
{
    if (type <= type_off || ! validtype (type))
        return false;
    return ! typeinfo (type).needsstereo || numchannels >= 2;
}
} // namespace zorvath::expect
