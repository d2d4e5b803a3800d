#pragma once

// zorvath-render: renders audio files through the plug-in offline, the way
// a host bouncing a track would: one file (IN OUT), or many files and
// folders into a folder (IN... -o DIR), several at once. The command line is
// parsed into `options`, `renderfile` renders the single-file form and `run`
// is the whole program minus process set-up, so that tests can drive every
// part without spawning processes.
//
// The parts: effect.h is the one unit that talks to the plug-in's
// processor; audiofiles.h reads and writes the files; batch.h plans and runs
// the work; console.h reports on it.
//
// Everything here expects JUCE to be initialised by the caller
// (juce::ScopedJuceInitialiser_GUI) on the thread that calls it, which then
// is the message thread: the processor's parameter tree starts a timer,
// which needs a message manager. No display is needed.

#include "tools/render/audiofiles.h"
#include "tools/render/basics.h"
#include "tools/render/console.h"
#include "tools/render/effect.h"

#include <iostream>
#include <ostream>
#include <vector>

namespace zorvath::render
{
constexpr int defaultblock = 512;
constexpr int maxblock = 65536;
constexpr int maxjobs = 64;

struct options
{
    // The single-file form: IN OUT, either of them "-" for a standard stream.
    juce::String input, output;
    // The batch form: files and folders rendered into `outputdir`.
    juce::StringArray inputs;
    juce::String outputdir;
    bool batch() const { return outputdir.isNotEmpty(); }

    // In command-line order; applied in this order, so later ones win.
    std::vector<setting> settings;
    int block = defaultblock;
    int jobs = 0; // 0: one per core
    outputformat format;
    bool force = false; // a batch replaces existing outputs
    bool quiet = false;
    bool verbose = false; // print the setting the plug-in holds
    bool dryrun = false; // print the setting and the plan, write nothing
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

// The single-file form without the console: renders opts.input into
// opts.output (both files) on the calling thread.
outcome renderfile (const options& opts, const reporter& report = {});

// Parses, renders and prints: usage, -v and --dry-run to `out` (to `err`
// when OUT is "-", whose WAV data goes to `out`), errors, notes and progress
// to `err`. Returns the exit status.
int run (const juce::StringArray& arguments, const console& where);
// The same with standard input as `in` and `interactive` telling whether
// `err` is a terminal.
int run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool interactive = false);
} // namespace zorvath::render
