#pragma once

// zorvath-render: renders an audio file through the plug-in offline, the way
// a host bouncing a track would. The command line is parsed into `options`,
// `renderfile` does the work and `run` is the whole program minus process
// set-up, so that tests can drive every part without spawning processes.
//
// Everything here expects JUCE to be initialised by the caller
// (juce::ScopedJuceInitialiser_GUI): the processor's parameter tree starts a
// timer, which needs a message manager. No display is needed.

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

class TesselAudioProcessor;

namespace zorvath::render
{
// Distinct exit codes, so that scripts can tell what went wrong.
enum exitcode : int
{
    exit_ok = 0,
    exit_usage = 2, // bad command line, including --block and --quality values
    exit_input = 3, // input or --state file missing or unreadable, or a channel count the plug-in refuses
    exit_parameter = 4, // unknown parameter ID, a value that is not one, or preset text or a state the plug-in refuses
    exit_output = 5 // output cannot be written
};

constexpr int defaultblock = 512;
constexpr int maxblock = 65536;

// One step of setting the plug-in up. A parameter change (--set keeps the
// text for the parameter's own conversion; --quality carries the normalised
// value itself), preset text for the current program (--preset, in `text`),
// or a saved host state read from a file (--state, the file name in `text`).
struct setting
{
    enum kind_t
    {
        parameter,
        preset,
        state
    };

    juce::String id;
    juce::String text;
    std::optional<float> normalised;
    kind_t kind = parameter;
};

struct options
{
    juce::String input, output;
    // In command-line order; applied in this order, so later ones win.
    std::vector<setting> settings;
    int block = defaultblock;
    bool help = false;
    bool version = false;
};

struct parseresult
{
    options opts;
    int code = exit_ok;
    juce::String error; // empty when code is exit_ok
};

// `arguments` without the program name.
parseresult parsearguments (const juce::StringArray& arguments);

juce::String usage();

// "zorvath-render X.Y.Z", the version of the project this was built from
// (the one the plug-in reports and the package carries).
juce::String versionline();

// How the renderer talks while it works; either function may be empty.
struct reporter
{
    // Percent of the input rendered: 10, 20 ... 100, only for inputs longer
    // than progressseconds.
    std::function<void (int percent)> progress;
    // Remarks that are not errors, e.g. how a loose value text was read.
    std::function<void (const juce::String&)> note;
};

constexpr double progressseconds = 10.0;

struct outcome
{
    int code = exit_ok;
    juce::String error; // names the offending file or parameter
    juce::int64 frames = 0; // frames written
    int latency = 0; // samples the output was shifted by
};

// Applies the settings in order: parameters through their own text
// conversion, preset text into the current program, states as a host
// restores them. Stops at the first unknown ID, bad value, or preset text or
// state the plug-in refuses (exit_parameter), or at a state file that cannot
// be read (exit_input).
outcome applysettings (TesselAudioProcessor& processor, const std::vector<setting>& settings, const reporter& report = {});

outcome renderfile (const options& opts, const reporter& report = {});

// Parses, renders and prints: usage to `out`, errors, notes and progress to
// `err`. `interactive` rewrites one progress line in place (a terminal)
// instead of printing one line per step (a log).
int run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool interactive = false);
} // namespace zorvath::render
