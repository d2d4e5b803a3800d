// Preset text, as pasted by a user or read from a file: any text must leave
// every record in range and the audio path producing numbers, both for the
// program that is playing (whose values go on into the parameters) and for
// one that is only stored.

#include "fuzz_harness.h"

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return -1;

    const auto* bytes = reinterpret_cast<const char*> (data);
    // Text reaches set_preset as a juce::String, which holds UTF-8; bytes
    // that are not UTF-8 could never arrive (and String::fromUTF8 asserts on
    // them), so they are no input for this target.
    if (size > 0 && ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return -1;

    auto& h = zorvath_fuzz::instance();
    auto& p = h.processor;
    const auto text = juce::String::fromUTF8 (bytes, (int) size);

    // The first byte also picks the separator and the other program. Leading
    // white space is trimmed away by the reader, so an input can choose both
    // and still begin its text with the version.
    const unsigned char first = size > 0 ? data[0] : 0;
    const char separators[] = { ',', ';', '\n' };
    const char separator = separators[first % 3];
    const int current = p.currentprogram.load();
    const int other = (current + 1 + (first / 3) % (zorvath::numprograms - 1)) % zorvath::numprograms;

    p.set_preset (text, current, ',', true);
    p.set_preset (text, other, ',', true);
    h.checkandprocess();

    p.set_preset (text, current, separator, true);
    p.set_preset (text, other, separator, true);
    h.checkandprocess();
    return 0;
}
