#pragma once

// The work a command line asks for: which files go where (the single-file
// form, or files and folders mirrored into a folder), reading their headers
// and setting the plug-in up for each kind of file before anything is
// written, then rendering them, several at once, each with its own
// plug-in instance, into temporary files that replace their targets only
// when complete.

#include "tools/render/render.h"

#include <memory>
#include <vector>

namespace zorvath::render
{
// One input and where it goes.
struct job
{
    enum class state
    {
        pending,
        skipped, // its output exists and --force was not given
        failed, // unreadable, refused or failed while rendering: `result` says why
        rendered
    };

    juce::String inputname; // as the user knows it: the argument, or a folder's argument and the path inside it
    juce::File input; // standard input is kept in `spool`, and read from there
    bool fromstdin = false;
    std::shared_ptr<juce::TemporaryFile> spool;
    juce::String outputname;
    juce::File output; // none for standard output
    bool tostdout = false;

    // From the input's header.
    double rate = 0.0;
    int channels = 0;
    juce::int64 length = 0;
    double seconds() const { return rate > 0.0 ? (double) length / rate : 0.0; }

    state status = state::pending;
    outcome result;
};

// The single-file form's one job.
job singlejob (const options& opts);

// The jobs of a batch, in command-line order and, inside each folder, in
// the order of their paths: every file given, and in the folders given
// every file whose name says it is audio (hidden files and folders, and
// anything inside DIR, are left out), its output in DIR under the folder's
// own name, mirroring its tree, with the output format's extension.
// Outputs that two inputs would write, or that are one of the inputs, are
// refused (failed); existing ones are skipped without --force. Files in the
// folders whose names say they are not audio are listed in `ignored`.
struct batchplan
{
    std::vector<job> jobs;
    juce::StringArray ignored;
    juce::StringArray emptyfolders; // folders given that hold no audio files
};
batchplan planbatch (const options& opts);

// The whole program after parsing: plans, reads the headers, sets the
// plug-in up, reports (-v, --dry-run), renders and summarises. Returns the
// exit status.
int execute (const options& opts, const console& where);
} // namespace zorvath::render
