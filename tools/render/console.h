#pragma once

// How zorvath-render talks while it works: errors, remarks, and on a
// terminal one progress line rewritten in place and a summary at the end.

#include <juce_core/juce_core.h>

#include <functional>
#include <istream>
#include <ostream>

namespace zorvath::render
{
// Where the renderer reads and writes: the process's standard streams, or
// strings in tests.
struct console
{
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // `err` is a terminal: the progress line and the summary go there.
    bool terminal = false;
    // The terminal's width in columns now (it may change while rendering);
    // empty for 80.
    std::function<int()> columns;
};

// What the progress line shows.
struct progressstate
{
    int filesdone = 0, files = 0;
    juce::String current; // the file that has been rendering longest
    int alsorunning = 0; // other files rendering beside it
    double audiodone = 0.0, audio = 0.0; // seconds of input rendered, of all
    double elapsed = 0.0; // wall seconds since rendering began
};

// "[2/5] drums/kick.wav +1  48%  212x real time  0:04 left", at most
// `width` - 1 columns (the file name gives way, from its start); speed and
// time left once there is something to measure them by.
juce::String progressline (const progressstate& state, int width);

// "3 rendered, 1 skipped, 1 failed; 1:02 of audio in 1.2 s (52x real time)".
juce::String summaryline (int rendered, int skipped, int failed, double audioseconds, double wallseconds);

// "12.3 s" under a minute, else "m:ss" or "h:mm:ss".
juce::String duration (double seconds);

// Messages to `err`, each on its own line and prefixed "zorvath-render: ".
// Errors always appear; the rest not with -q. On a terminal a progress line
// stays under the messages: each message clears it, and the next progress()
// draws it again.
class messages
{
public:
    messages (const console& where, bool quiet);

    void error (const juce::String& text);
    void note (const juce::String& text);
    // The same note only the first time.
    void noteonce (const juce::String& text);

    bool showsprogress() const { return terminal && ! quiet; }
    void progress (const progressstate& state);
    void clearprogress();
    // The summary line, on a terminal only.
    void summary (const juce::String& text);

private:
    void line (const juce::String& text);

    std::ostream& err;
    bool terminal, quiet;
    std::function<int()> columns;
    int shown = 0; // columns of the progress line on the screen, 0 for none
    juce::StringArray noted;
};
} // namespace zorvath::render
