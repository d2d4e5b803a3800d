/*
 * Turns durations, speeds and counts into short texts, and writes messages and the progress line
 * to the error stream. The formatting functions only build strings; the class does the writing.
 * Every message reaches the stream through line(), which wipes the progress text first so that the
 * two never share a line. `shown` links them: progress() sets it to the length it drew, and
 * clearprogress() blanks that many columns and resets it.
 */
#include "tools/render/console.h"

#include <cmath>

namespace zorvath::render
{
namespace
{
constexpr int defaultcolumns = 80;

// One decimal below ten, whole numbers from there on: 4.25 keeps a decimal, 212.4 becomes "212x
// real time".
juce::String speed (double timesrealtime)
{
    return (timesrealtime < 10.0 ? juce::String (timesrealtime, 1) : juce::String (juce::roundToInt (timesrealtime))) + "x real time";
}
} // namespace

juce::String duration (double seconds)
{
    // From 59.95 on, one decimal would round up to "60.0 s", so the clock form takes over there:
    // 59.97 rounds to 60 whole seconds and reads "1:00".
    if (seconds < 59.95)
        return juce::String (juce::jmax (0.0, seconds), 1) + " s";
    const auto whole = (juce::int64) std::llround (seconds);
    const auto two = [] (juce::int64 v)
    { return juce::String (v).paddedLeft ('0', 2); };
    if (whole < 3600)
        return juce::String (whole / 60) + ":" + two (whole % 60);
    return juce::String (whole / 3600) + ":" + two (whole / 60 % 60) + ":" + two (whole % 60);
}

juce::String progressline (const progressstate& state, int width)
{
    const auto prefix = "[" + juce::String (state.filesdone) + "/" + juce::String (state.files) + "] ";
    // With no audio length to measure by, the share of finished files stands in; with no files
    // either, the work counts as complete.
    const double fraction = state.audio > 0.0 ? state.audiodone / state.audio
                                              : (state.files > 0 ? (double) state.filesdone / state.files : 1.0);
    juce::String tail;
    if (state.alsorunning > 0)
        tail << " +" << state.alsorunning;
    // Rounded down, so that 99.9 percent reads 99 and 100 appears only when all the audio is done.
    tail << "  " << juce::jlimit (0, 100, (int) std::floor (100.0 * fraction)) << "%";
    // Half a second of rendering before the first estimate: before that the
    // figures would jump about.
    if (state.elapsed >= 0.5 && state.audiodone > 0.0)
    {
        const double rate = state.audiodone / state.elapsed;
        tail << "  " << speed (rate) << "  " << duration ((state.audio - state.audiodone) / rate) << " left";
    }

    // The last column stays free: a full line could move the cursor to the next row, and "\r"
    // would then no longer return to the start of this one.
    const int room = juce::jmax (1, width - 1);
    auto name = state.current;
    // This can be negative on a narrow terminal; the name is then dropped and the final substring
    // cuts what is still too long.
    const int fornames = room - prefix.length() - tail.length();
    if (name.length() > fornames)
        name = fornames > 3 ? "..." + name.getLastCharacters (fornames - 3) : juce::String();
    return (prefix + name + tail).substring (0, room);
}

juce::String summaryline (int rendered, int skipped, int failed, double audioseconds, double wallseconds)
{
    juce::String text;
    text << rendered << " rendered, " << skipped << " skipped, " << failed << " failed; " << duration (audioseconds)
         << " of audio in " << duration (wallseconds);
    if (audioseconds > 0.0 && wallseconds > 0.0)
        text << " (" << speed (audioseconds / wallseconds) << ")";
    return text;
}

//==============================================================================
messages::messages (const console& where, bool q) :
    err (where.err), terminal (where.terminal), quiet (q), columns (where.columns)
{
}

void messages::line (const juce::String& text)
{
    clearprogress();
    err << "zorvath-render: " << text << "\n";
    err.flush();
}

void messages::error (const juce::String& text)
{
    line (text);
}

void messages::note (const juce::String& text)
{
    if (! quiet)
        line (text);
}

void messages::noteonce (const juce::String& text)
{
    if (noted.contains (text))
        return;
    // Remembered even when -q keeps note() from printing it.
    noted.add (text);
    note (text);
}

void messages::progress (const progressstate& state)
{
    if (! showsprogress())
        return;
    const auto text = progressline (state, columns ? columns() : defaultcolumns);
    err << "\r" << text;
    // Spaces over what is left of a longer line before.
    if (text.length() < shown)
        err << juce::String::repeatedString (" ", shown - text.length());
    // The blanks written over an older, longer line are not counted, since nothing visible is left
    // there.
    shown = text.length();
    err.flush();
}

void messages::clearprogress()
{
    // With no progress line drawn, no "\r" or blanks are written, so redirected error output stays
    // plain text.
    if (shown == 0)
        return;
    err << "\r" << juce::String::repeatedString (" ", shown) << "\r";
    shown = 0;
    err.flush();
}

void messages::summary (const juce::String& text)
{
    if (showsprogress())
        line (text);
}
} // namespace zorvath::render
