#pragma once

// What the fuzz targets share: the checks every input must leave true, on
// the codec alone (state/presetcodec.h), the reader of everything outside
// data reaches. A violated check aborts, which libFuzzer reports as a crash
// with the input saved.

#include "state/presetcodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zorvath_fuzz
{
// JUCE logs its assertions in every build type (JUCE_LOG_ASSERTIONS); one
// reached from the readers is a fault here as it is in the test suites.
struct abortingassertions : juce::Logger
{
    abortingassertions() { juce::Logger::setCurrentLogger (this); }
    ~abortingassertions() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith ("JUCE Assertion failure"))
            std::abort();
    }
};

inline abortingassertions& logger()
{
    static abortingassertions l;
    return l;
}

[[noreturn]] inline void fail (const char* what, int index, double value)
{
    std::fprintf (stderr, "fuzz check failed: %s (index %d, value %.9g)\n", what, index, value);
    std::abort();
}

inline void checkunit (float value, const char* what, int index)
{
    if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
        fail (what, index, (double) value);
}

// Every field of a record within the range the audio path relies on.
inline void checkrecord (const pluginpreset& record, int index)
{
    for (int s = 0; s < zorvath::numslots; ++s)
    {
        const int type = record.id[s];
        if (! zorvath::validtype (type))
            fail ("module type out of 0...21", index * 100 + s, type);
        checkunit (record.val[s], "value out of 0...1", index * 100 + s);
        checkunit (record.val2[s], "second value out of 0...1", index * 100 + s);
    }
    checkunit (record.gain, "gain out of 0...1", index);
    checkunit (record.wet, "wet out of 0...1", index);
    const int count = record.modulecount;
    if (count < 1 || count > zorvath::numslots)
        fail ("module count out of 1...8", index, count);
}

// Whatever a read stored, written out and read again, must read without
// failing and give the same text: the plug-in always reads what it wrote.
inline std::string text (const pluginpreset& record)
{
    return zorvath::codec::writepreset (record, zorvath::codec::formatversion, ',');
}
} // namespace zorvath_fuzz
