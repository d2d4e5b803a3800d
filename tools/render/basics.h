#pragma once

// What every part of zorvath-render shares: its exit codes, a step of
// setting the plug-in up, and the outcome of a piece of work.

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace zorvath::render
{
// Distinct exit codes, so that scripts can tell what went wrong. The
// single-file form (IN OUT) uses the specific ones; a batch (-o DIR) says
// only whether every file was rendered (0), some were not (some_failed) or
// the command line was bad (exit_usage). A signal ends either with 128 plus
// its number.
enum exitcode : int
{
    exit_ok = 0,
    exit_some_failed = 1, // a batch: some files failed or were refused, each named
    exit_usage = 2, // bad command line, including --block, --quality and --oversampling values
    exit_input = 3, // input or --state file missing or unreadable, input cut short, or a channel count the plug-in refuses
    exit_parameter = 4, // unknown parameter ID, a value that is not one, preset text or a state the plug-in refuses, or a --state file without one
    exit_output = 5 // output cannot be written
};

// One step of setting the plug-in up. A parameter change (--set keeps the
// text for the parameter's own conversion; --quality carries the normalised
// value itself), preset text for the current program (--preset, in `text`),
// a saved host state read from a file (--state, the file name in `text`),
// a part of the choice behind the quality switch, which no parameter
// carries: the oversampling factor (--oversampling, in `factor`) or
// linear-phase filters (--linear-phase), or level matching on
// (--match-level), which no parameter carries either.
struct setting
{
    enum kind_t
    {
        parameter,
        preset,
        state,
        oversampling,
        linearphase,
        matchlevel
    };

    juce::String id;
    juce::String text;
    std::optional<float> normalised;
    kind_t kind = parameter;
    int factor = 0; // --oversampling's: one of zorvath::factors
};

// Remarks that are not errors, e.g. how a loose value text was read.
struct reporter
{
    std::function<void (const juce::String&)> note;
};

struct outcome
{
    int code = exit_ok;
    juce::String error; // names the offending file or parameter
    juce::int64 frames = 0; // frames written
    int latency = 0; // samples the output was shifted by
    // Integer output: samples beyond full scale, clipped, and the largest
    // magnitude that came out of the plug-in.
    juce::int64 clipped = 0;
    float peak = 0.0f;
    // Level matching, when it was on: the compensation in dB it ended at.
    std::optional<float> matched;
};

inline outcome failure (int code, const juce::String& message)
{
    outcome result;
    result.code = code;
    result.error = message;
    return result;
}

inline juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// A path from the command line, relative to the working folder.
inline juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace zorvath::render
