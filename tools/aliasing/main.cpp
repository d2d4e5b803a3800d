// zorvath-aliasing: the aliasing table of the README, measured on this
// build. Per case the strongest alias at every factor and filter kind, with
// what perfect filters give at that factor in brackets.

#include "tools/aliasing/aliasing.h"

#include <cstdio>

int main()
{
    using namespace zorvath;
    std::printf ("| tone, module | filter |");
    for (int f : factors)
        std::printf (" %dx |", f);
    std::printf ("\n|---|---|");
    for (size_t i = 0; i < factors.size(); ++i)
        std::printf ("---|");
    std::printf ("\n");
    for (const auto& c : aliasing::cases())
    {
        std::vector<double> ideal;
        for (int f : factors)
            ideal.push_back (aliasing::perfect (c, f));
        for (auto kind : { filterkind::lowlatency, filterkind::linearphase })
        {
            std::printf ("| %s | %s |", aliasing::describe (c).c_str(), kind == filterkind::lowlatency ? "low latency" : "linear phase");
            for (size_t i = 0; i < factors.size(); ++i)
                std::printf (" %.1f (%.1f) |", aliasing::measured (c, factors[i], kind), ideal[i]);
            std::printf ("\n");
            std::fflush (stdout);
        }
    }
}
