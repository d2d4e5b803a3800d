// The host's state blob: whatever bytes a host (or a damaged project file)
// hands over must read into records that are all in range, with the
// current program and the switches as the processor checks them, and
// whatever was read must write and read back unchanged.

#include "fuzz_harness.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{
// The records a state reads into, starting from a default processor's.
struct records final : zorvath::codec::statesink
{
    records()
    {
        for (int p = 0; p < zorvath::numprograms; ++p)
            programs[(size_t) p].name = "Program " + juce::String (p + 1);
    }

    void version (int) override {}
    void ab (int v) override { live = v >= 1 ? 1 : 0; }
    void currentprogram (int index) override
    {
        // The processor refuses a current program outside the twenty.
        if (index < 0 || index >= zorvath::numprograms)
            throw std::out_of_range ("current program " + std::to_string (index));
        current = index;
    }
    pluginpreset& preset (int which) override { return presets[(size_t) which]; }
    void oversampling (float on) override { quality = on >= 0.5f; }
    pluginpreset* program (int p) override { return p == current ? nullptr : &programs[(size_t) p]; }

    std::string write() const
    {
        return zorvath::codec::writestate (zorvath::codec::formatversion, live, current, presets, quality, programs);
    }

    std::array<pluginpreset, 2> presets;
    std::array<pluginpreset, zorvath::numprograms> programs;
    int live = 0, current = 0;
    bool quality = true;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return -1;
    zorvath_fuzz::logger();

    records r;
    try
    {
        zorvath::codec::readstate (zorvath::codec::statetext (data, (int) size), r);
    }
    catch (const std::exception&)
    {
        // A read failure keeps what was read; the checks below hold either way.
    }

    for (int i = 0; i < 2; ++i)
        zorvath_fuzz::checkrecord (r.presets[(size_t) i], i);
    for (int i = 0; i < zorvath::numprograms; ++i)
        zorvath_fuzz::checkrecord (r.programs[(size_t) i], 10 + i);

    const auto written = r.write();
    records again;
    try
    {
        zorvath::codec::readstate (juce::String (written), again);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "a state the codec wrote does not read back: %s\n", e.what());
        std::abort();
    }
    if (again.write() != written)
        zorvath_fuzz::fail ("a state the codec wrote reads back differently", 0, 0.0);
    return 0;
}
