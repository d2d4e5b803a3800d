#pragma once

// The window's one view of the plug-in. The editor (editor/, a library above
// this one) includes this header and nothing else of the plug-in: all it
// reads and all it asks for goes through the editorview the processor owns
// and hands it (createEditor). A concrete class rather than an interface:
// there is one plug-in behind it, and its members are the chain model, the
// chain-edit layer and the processor's framework base, which the window
// cannot see (only their names are declared here).
//
// Reading. What the window draws comes as one plain value, a state: the
// live setting, the switches and counters, fixed-size and made of ints and
// floats only, so that the window copies it whole and compares it whole,
// byte for byte. The window reads it on its tick and after every edit it
// asks for, and shows what differs from the value it read before; nothing
// here calls the window back, and the window writes nothing of the plug-in
// but through the edits below. A whole new preset coming live (a program
// change, the A/B switch, undo across a program change) counts up
// presetswitches: a window that finds the count moved since its last read
// cross-fades to the new preset. The words the right-click menu shows (the
// undo and redo names, the presets by name) are strings; they are read when
// the menu opens, as one menuwords value.
//
// Asking. Each edit the window makes is one call here, and each is one
// named step of the undo history, as the chain-edit layer (chainedits.h)
// records it.
//
// Threads: the message thread, for all of it. read() takes only atomics and
// would be safe anywhere.

#include "state/parameters.h"
#include "state/quality.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstring>
#include <type_traits>
#include <vector>

class framewright_dsp;
namespace juce
{
class AudioProcessorEditor;
}

namespace zorvath
{
class chainmodel;
class chainedits;
namespace presetlibrary
{
struct entry;
}

// Two plain values compared whole, byte for byte: every field takes part,
// so no change goes unseen. A float of -0 and one of +0 differ, which at
// worst takes one frame more than needed.
template <typename T>
bool samebytes (const T& a, const T& b) noexcept
{
    static_assert (std::is_trivially_copyable_v<T>, "only plain values compare byte for byte");
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

class editorview
{
public:
    editorview (framewright_dsp& processor, chainmodel& model, chainedits& edits);
    ~editorview();

    //==========================================================================
    // Reading.

    // Levels at one side of the plug-in (its input or its output), for the
    // meters the window draws, in dBFS within metershown: the peak held for
    // a second and then falling, the RMS over about 300 ms, per channel.
    // Each is a whole number of meterstep, so that a steady level, and the
    // floor at rest, read the same value tick after tick and draw nothing.
    struct meter
    {
        // The channels the engine meters (dsp/levels.h; checked there).
        static constexpr int maxchannels = 2;
        int channels = 0; // how many of the entries below are in use
        float peak[maxchannels] = {};
        float rms[maxchannels] = {};
        // The output's only: its highest sample since the clip light was
        // reset, in whole tenths of a dBFS (the help text's one decimal),
        // noheight for none; and 1 once that reached full scale (an int:
        // see state).
        float highest = 0.0f;
        int clipped = 0;
    };
    static constexpr float meterfloor = -60.0f, meterceiling = 6.0f, meterstep = 0.5f;
    static constexpr float noheight = -100.0f;

    // What the window draws and the menu ticks. Ints and floats only (flags
    // are ints), so that the value has no padding and samebytes() compares
    // exactly its fields.
    struct state
    {
        // The live preset where its controls head: what the host's
        // parameters hold.
        int types[numslots] = {};
        float values[numslots] = {};
        float seconds[numslots] = {}; // second values (a Peak slot's gain axis)
        float gain = defaultgain;
        float wet = defaultwet;
        int modulecount = defaultmodulecount;
        int oversampling = defaultoversampling; // the quality switch: 1 while on
        int ab = 0; // the working preset that is live: 0 for A, 1 for B
        // What the quality switch turns on, and the host's rate, which the
        // menu's latencies are told in.
        qualitychoice quality;
        int samplerate = 0;
        // Level matching: 1 while on, and the compensation (dB) it is at.
        int matching = 0;
        float compensation = 0.0f;
        // Counts whole presets coming live (see the top of this file).
        unsigned int presetswitches = 0;
        // Counts the lines of the plug-in's log that the window's overlay
        // shows, so that a new line is seen without copying the text.
        unsigned int loglines = 0;
        meter input, output;
    };
    state read() const;

    // The words of the right-click menu.
    struct menuwords
    {
        // What undo and redo would take back or do again, by name; empty
        // when there is nothing.
        juce::String undo, redo;
        // The presets by name, the factory presets first, then the user's.
        std::vector<juce::String> presets;
        size_t factorypresets = 0; // how many of them are factory presets
    };
    // Lists the presets afresh (the user's folder is read again), for
    // loadpreset() to take by their place in this listing.
    menuwords menu();

    // What a factor and filter delay the sound by, in samples at the host's
    // rate.
    int latency (int factor, filterkind kind) const;
    // Whether `text` is preset text that loads whole (what Paste offers).
    bool ispreset (const juce::String& text) const;
    // What Copy preset puts on the clipboard and Save preset writes: the
    // current program as preset text.
    juce::String presettext() const;
    // The folder of the user's presets (not created here).
    juce::File presetsfolder() const;
    // Why `name` cannot name a preset of the user's, or empty when it can.
    juce::String presetnameproblem (const juce::String& name) const;
    bool presetexists (const juce::String& name) const;
    // The UI scale the user chose last, -1 when none was ever saved.
    double uiscale() const;

    // The meters. A window says when it opens and closes: only while one is
    // open does the audio thread hand the view its levels. poll() takes
    // what came since the last call and moves the meters on (the window's
    // tick calls it before read()); with no block in 100 ms (a host that
    // stopped processing) they fall as if silence came.
    void windowopen (bool open);
    void poll();

    //==========================================================================
    // Asking. `knob` is a parameter index (zorvath::param) of a slot value,
    // the gain or the wet.

    // A knob drag, press to release, is one step, named at the release by
    // the direction the window measured; a Peak slot's drag moves its
    // second value too.
    void begindrag (int knob);
    void drag (float value);
    void dragsecond (float second);
    void enddrag (bool increased);
    // A turn of the wheel (steps close together merge) and a reset to the
    // default.
    void setvalue (int knob, float value);
    void resetvalue (int knob);
    void settype (int slot, int type);
    void swap (int a, int b);
    void setmodulecount (int count);
    void setoversampling (bool on);
    void setquality (const qualitychoice& choice);
    void setmatching (bool on);
    void switchab (int which);
    void copypreset (int from); // working preset `from` (0 = A) onto the other
    // The preset at `index` of the last menu() listing into the current
    // program. A user's file that went bad since it was listed is refused,
    // with its message in the log.
    void loadpreset (size_t index);
    // Preset text (the clipboard's) into the current program; text that does
    // not read changes nothing.
    void pastepreset (const juce::String& text);
    // Writes the live preset as the user's preset `name`, replacing one of
    // that name only when asked to. Empty, or what went wrong.
    juce::String savepreset (const juce::String& name, bool replace);
    bool undo();
    bool redo();
    void setuiscale (double scale);
    // Puts the clip light out (not an edit). The audio thread clears the
    // highest level at its next block, so the light reads out from then.
    void resetclip();

    //==========================================================================
    // The window lives in a library above this one and says here how it is
    // made (editor/editor.h, registereditor()), so that the plug-in never
    // includes it. Until then the processor makes none.
    using maker = juce::AudioProcessorEditor* (*) (framewright_dsp& processor, editorview& view);
    static std::atomic<maker> makewindow;

private:
    framewright_dsp& processor;
    chainmodel& model;
    chainedits& edits;
    std::vector<presetlibrary::entry> listed;

    // One meter channel's ballistics, in linear terms: the peak held and
    // how long it still holds, and the mean square.
    struct ballistics
    {
        float peak = 0.0f, hold = 0.0f, meansquare = 0.0f;
        void step (float blockpeak, float blockmeansquare, float seconds) noexcept;
    };
    struct side
    {
        ballistics channel[meter::maxchannels];
        int channels = 0;
    };
    void showside (const side& from, meter& to) const;
    side levelsin, levelsout;
    double lastblock = 0.0, lastpoll = 0.0; // seconds, message thread's clock

    JUCE_DECLARE_NON_COPYABLE (editorview)
};

inline bool operator== (const editorview::state& a, const editorview::state& b) noexcept { return samebytes (a, b); }
inline bool operator!= (const editorview::state& a, const editorview::state& b) noexcept { return ! (a == b); }
} // namespace zorvath
