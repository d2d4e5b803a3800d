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

// One complete setting of the band. The name is the one field that is not
// an atomic: a program's name is the host's, read and written only under the
// lock of the code that owns the records (plugin/chainmodel.h). The setting
// is every other field; copysetting() and samesetting() take only that.
struct pluginpreset
{
    juce::String name;
    relaxed<int32_t> id[zorvath::numslots];
    relaxed<float> val[zorvath::numslots];
    relaxed<float> val2[zorvath::numslots];
    relaxed<float> gain { zorvath::defaultgain };
    relaxed<float> wet { zorvath::defaultwet };
    relaxed<int32_t> modulecount { zorvath::defaultmodulecount };
};

namespace zorvath
{
// The setting of `from` into `to`; `to` keeps its name.
inline void copysetting (pluginpreset& to, const pluginpreset& from) noexcept
{
    for (int s = 0; s < numslots; ++s)
    {
        to.id[s] = from.id[s];
        to.val[s] = from.val[s];
        to.val2[s] = from.val2[s];
    }
    to.gain = from.gain;
    to.wet = from.wet;
    to.modulecount = from.modulecount;
}

// A copy of the setting alone (the name left empty).
inline pluginpreset settingof (const pluginpreset& from) noexcept
{
    pluginpreset to;
    copysetting (to, from);
    return to;
}

inline bool samesetting (const pluginpreset& a, const pluginpreset& b) noexcept
{
    for (int s = 0; s < numslots; ++s)
        if (a.id[s] != b.id[s] || a.val[s] != b.val[s] || a.val2[s] != b.val2[s])
            return false;
    return a.gain == b.gain && a.wet == b.wet && a.modulecount == b.modulecount;
}
} // namespace zorvath
