#pragma once

// Aliasing as reviewers measure it: one module on a sine that sits exactly
// on an FFT bin, one period-exact stretch after a settling second, no
// window, and the strongest component between 20 Hz and 20 kHz that is not
// a harmonic of the tone, in dBFS. The same figure with perfect filters at
// a factor F: the module run at F times the rate on the tone computed
// there, then every bin above the host band dropped (a brick-wall
// decimation), so all that remains is what folds inside F times the rate.

#include "state/quality.h"

#include <string>
#include <vector>

namespace zorvath::aliasing
{
struct tonecase
{
    int type; // module type
    float value; // its knob
    double hz; // the tone, moved to the nearest bin
};

// The strongest non-harmonic component through the engine at `factor` with
// `kind`, in dBFS (below -200 reads as -200).
double measured (const tonecase& c, int factor, filterkind kind);
// The output's level in dBFS at every bin from 0 to half the host rate
// (hostrate / 2^fftorder apart), through the engine at `factor`.
std::vector<double> spectrum (const tonecase& c, int factor, filterkind kind);
// The same with perfect filters at `factor`.
double perfect (const tonecase& c, int factor);

// The cases the README's table and the test use: the tones and modules a
// review would try.
std::vector<tonecase> cases();
std::string describe (const tonecase& c);

// Host rate and analysis length of every measurement.
constexpr int hostrate = 48000;
constexpr int fftorder = 15;
} // namespace zorvath::aliasing
