#pragma once

#include "plugin/parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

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
    relaxed() noexcept : value (T {}) {}
    relaxed (T v) noexcept : value (v) {}
    relaxed (const relaxed& other) noexcept : value (other.load()) {}
    relaxed& operator= (const relaxed& other) noexcept { store (other.load()); return *this; }
    relaxed& operator= (T v) noexcept { store (v); return *this; }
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

using smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// The processor's live state. The smoothers belong to the audio thread (and
// to whichever thread rebuilds the DSP while no audio runs); other threads
// only read the switches.
struct pluginparams
{
    smoother value[zorvath::numslots];
    smoother value2[zorvath::numslots];
    smoother gainsmoother;
    smoother bandlevel;
    smoother bypasslevel;
    relaxed<float> bandlevelnow { 1.0f };
    relaxed<float> bypasslevelnow { 0.0f };
    bool mute = false;
    bool solo = false;
    bool bypass = false;
    smoother wetsmoother;
    relaxed<bool> oversampling { true };
    relaxed<uint8_t> ab { 0 };
};
