#pragma once

// What the audio path asks of every sample it lets through.

#include <cstdint>
#include <cstring>

namespace zorvath
{
// Whether a sample is finite, tested on its bits (exponent not all ones):
// the same answer as std::isfinite, in a form the compiler vectorises, since
// the audio path's scrubs run on every sample of every block.
inline bool isfinite (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return (bits & 0x7f800000u) != 0x7f800000u;
}
} // namespace zorvath
