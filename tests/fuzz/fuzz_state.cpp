// The host's state blob: whatever bytes a host (or a damaged project file)
// hands to setStateInformation must leave every record in range and the
// audio path producing numbers.

#include "fuzz_harness.h"

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return -1;

    auto& h = zorvath_fuzz::instance();
    h.processor.setStateInformation (data, (int) size);
    h.checkandprocess();
    return 0;
}
