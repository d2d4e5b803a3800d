// The host's state blob: whatever bytes a host (or a damaged project file)
// hands over must read into records that are all in range, with the
// current program and the switches as the processor checks them, and
// whatever was read must write and read back unchanged.

#include "fuzz_harness.h"

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return -1;
    zorvath_fuzz::logger();

    // A read failure keeps what was read; the checks below hold either way.
    zorvath::chainstate state; // a default processor's setting
    zorvath::codec::readstate (zorvath::codec::statetext (data, (int) size), state);

    for (int i = 0; i < 2; ++i)
        zorvath_fuzz::checkrecord (state.presets[(size_t) i], i);
    for (int i = 0; i < zorvath::numprograms; ++i)
        zorvath_fuzz::checkrecord (state.programs[(size_t) i], 10 + i);
    if (! zorvath::validprogram (state.currentprogram))
        zorvath_fuzz::fail ("current program out of range", state.currentprogram, 0.0);

    const auto written = zorvath::codec::writestate (zorvath::codec::formatversion, state);
    zorvath::chainstate again;
    const auto read = zorvath::codec::readstate (juce::String (written), again);
    if (read.error.isNotEmpty())
    {
        std::fprintf (stderr, "a state the codec wrote does not read back: %s\n", read.error.toRawUTF8());
        std::abort();
    }
    if (zorvath::codec::writestate (zorvath::codec::formatversion, again) != written)
        zorvath_fuzz::fail ("a state the codec wrote reads back differently", 0, 0.0);
    return 0;
}
