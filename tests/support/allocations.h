#pragma once

// Counts what the current thread allocates while counting is on. Linking
// allocations.cpp into a test replaces the global allocation functions
// with counting ones for the whole executable.

namespace testsupport
{
// Allocations made by this thread while `count` ran.
template <typename Function>
long allocationsduring (Function&& count);

void startcounting();
long stopcounting();
} // namespace testsupport

template <typename Function>
long testsupport::allocationsduring (Function&& count)
{
    startcounting();
    count();
    return stopcounting();
}
