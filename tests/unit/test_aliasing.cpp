// Aliasing at every factor and filter kind against what perfect filters
// give at that factor, worked out here from the modules themselves: the
// strongest alias may be at most 3 dB above it, or at or below -120 dBFS
// where perfect filters reach lower.

#include "state/moduletypes.h"
#include "tools/aliasing/aliasing.h"

#include <gtest/gtest.h>

namespace
{
using namespace zorvath;

TEST (Aliasing, EveryFactorIsAsCleanAsPerfectFiltersAllow)
{
    for (const auto& c : aliasing::cases())
        for (int f : factors)
        {
            const double ideal = aliasing::perfect (c, f);
            for (auto kind : { filterkind::lowlatency, filterkind::linearphase })
            {
                const double got = aliasing::measured (c, f, kind);
                const double allowed = ideal < -120.0 ? -120.0 : ideal + 3.0;
                EXPECT_LE (got, allowed) << aliasing::describe (c) << " at " << f << "x "
                                         << (kind == filterkind::linearphase ? "linear phase" : "low latency") << ": perfect filters give "
                                         << ideal;
            }
        }
}

// The measurement itself: without oversampling a hard clip of a 10 kHz
// tone folds its harmonics back loudly, and twice the rate is cleaner.
TEST (Aliasing, TheMeasurementSeesFoldedHarmonics)
{
    const aliasing::tonecase clip { type_hardclip, 0.5f, 10000.0 };
    const double at1 = aliasing::measured (clip, 1, filterkind::lowlatency);
    EXPECT_GT (at1, -30.0);
    EXPECT_NEAR (at1, aliasing::perfect (clip, 1), 0.01) << "1x has no filters to differ by";
    EXPECT_LT (aliasing::measured (clip, 2, filterkind::lowlatency), at1 - 10.0);
}
} // namespace
