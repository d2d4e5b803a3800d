// Preset text, as pasted by a user or read from a file: any text must read
// into a record that is in range, whatever separator it is read with, and
// whatever was read must write and read back unchanged.

#include "fuzz_harness.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return -1;
    zorvath_fuzz::logger();

    const auto* bytes = reinterpret_cast<const char*> (data);
    // Text reaches the reader as a juce::String, which holds UTF-8; bytes
    // that are not UTF-8 could never arrive (and String::fromUTF8 asserts on
    // them), so they are no input for this target.
    if (size > 0 && ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return -1;
    const auto text = juce::String::fromUTF8 (bytes, (int) size).trim();

    for (const char separator : { ',', ';', '\n' })
    {
        pluginpreset record;
        try
        {
            zorvath::codec::readpreset (text, separator, record);
        }
        catch (const std::exception&)
        {
        }
        zorvath_fuzz::checkrecord (record, separator);

        const auto written = zorvath_fuzz::text (record);
        pluginpreset again;
        try
        {
            zorvath::codec::readpreset (juce::String (written), ',', again);
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "a preset the codec wrote does not read back: %s\n", e.what());
            std::abort();
        }
        if (zorvath_fuzz::text (again) != written)
            zorvath_fuzz::fail ("a preset the codec wrote reads back differently", separator, 0.0);
    }
    return 0;
}
