#pragma once

// One complete setting of the band, as presets, programs, the preset text
// and the host state hold it.

#include "state/parameters.h"

#include <atomic>
#include <cstdint>

// A value that several threads read and write whole, with no ordering
// promised between different fields. The audio thread writes the live
// preset's smoothed values while the message thread reads and writes the
// same records, so every shared field is an atomic with relaxed ordering:
// on x86 that is a plain load or store, and the records stay copyable.
template <typename T>
struct relaxed
{
    relaxed() noexcept :
        value (T {}) {}
    relaxed (T v) noexcept :
        value (v) {}
    relaxed (const relaxed& other) noexcept :
        value (other.load()) {}
    relaxed& operator= (const relaxed& other) noexcept
    {
        store (other.load());
        return *this;
    }
    relaxed& operator= (T v) noexcept
    {
        store (v);
        return *this;
    }
    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

// One complete setting of the band.
struct pluginpreset
{
    juce::String name;
    relaxed<int32_t> id[zorvath::numslots];
    relaxed<float> val[zorvath::numslots];
    relaxed<float> val2[zorvath::numslots];
    relaxed<float> gain { 0.5f };
    relaxed<float> wet { 1.0f };
    relaxed<int32_t> modulecount { 4 };
};
