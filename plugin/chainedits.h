#pragma once

// Every edit of the chain, in one place. The window, the host's program
// and state calls and the parameter routing all come here; nothing else
// writes the preset records or tells the engine about a setting.
//
// Two kinds of call:
// * route(): a host parameter moved (automation, a host's generic editor,
//   or one of the edits below setting a parameter). Runs on whatever thread
//   moved it, never blocks, records nothing for undo: the host keeps its
//   own history of what it automates.
// * The edits (setvalue ... loadstate): message thread. Each one is a
//   single named step of the processor's undo history. A step keeps the
//   whole setting before and after (chainstate), so undoing it puts back
//   exactly what was there, whatever the edit touched: both working
//   presets, the programs, the switches. Undo and redo set the host
//   parameters like any edit, so the host hears every value that moves and
//   the audio glides and cross-fades as it does for a user's change.

#include "dsp/engine.h"
#include "plugin/presetlibrary.h"

#include <juce_data_structures/juce_data_structures.h>

class TesselAudioProcessor;

namespace zorvath
{
// Everything an edit can change, as the host state holds it: both working
// presets (the live one with the values, second values, gain and wet it is
// heading to), the programs, which program is current and which preset is
// live, and the oversampling switch. Program names are the host's, not an
// edit's, and are left out of comparisons and restores.
struct chainstate
{
    std::array<pluginpreset, 2> presets;
    std::array<pluginpreset, numprograms> programs;
    int currentprogram = 0;
    int ab = 0;
    bool oversampling = true;

    bool operator== (const chainstate& other) const noexcept;
    bool operator!= (const chainstate& other) const noexcept { return ! (*this == other); }
};

class chainedits
{
public:
    explicit chainedits (TesselAudioProcessor& processor);

    //==========================================================================
    // Routing: host parameter `index` (zorvath::param) took `value`, in the
    // parameter's own range (types and counts as whole numbers).
    void route (int index, float value);

    //==========================================================================
    // Knob gestures. A drag is one step from its press to its release: the
    // host sees a change gesture on the knob's parameter, and the step is
    // named at the release by the direction the editor measured ("Increased
    // Soft Clip", "Decreased gain for band 0", ...). `knob` is the parameter
    // index of a slot value, the gain or the wet.
    void begindrag (int knob);
    void drag (float value);
    void dragsecond (float second); // a Peak slot's second axis
    void enddrag (bool increased);
    bool dragging() const noexcept { return dragknob >= 0; }

    // Single edits, each its own step.
    void setvalue (int knob, float value); // the wheel; steps close together on one knob merge
    void setsecondvalue (int slot, float second);
    void resetvalue (int knob); // "Reset ..." to the type's default (gain 0.5, wet 1)
    void settype (int slot, int type); // a new type starts at its default value and second value
    void swap (int a, int b); // type, value and second value change places
    void setmodulecount (int count);
    void setoversampling (bool on);
    void switchab (int which);
    void copypreset (bool from); // the live preset (false = A) onto the other
    void loadprogram (int index);
    // Preset text into program `index` and, if it is the current one, the
    // live preset. A text that does not read changes nothing; the reason
    // goes to the debug log when `log` is set. True if it was read.
    bool loadpresettext (const juce::String& text, int index, char separator, bool log, const juce::String& name);
    void loadstate (const void* data, int size);
    // A preset of the library (factory or the user's) into the current
    // program, as "Loaded preset " + its name. A user's file that went bad
    // since it was listed is refused with a line in the debug log.
    bool loadpreset (const presetlibrary::entry& preset);

    //==========================================================================
    // The history. Undo and redo refuse while a drag is open.
    bool undo();
    bool redo();
    juce::String undoname() const; // empty when there is nothing to undo
    juce::String redoname() const;

    // The whole setting now, and putting one back through the parameters.
    chainstate capture() const;
    void restore (const chainstate& state);

private:
    // How a knob's step is named.
    juce::String stepname (int knob, bool increased) const;
    // Records a step from `before` to what is there now, if anything
    // changed; `merge` lets it join the step just before it.
    bool record (const juce::String& name, const chainstate& before, bool merge = false);
    // Message thread (or no message machinery at all, as in a renderer):
    // only there does an edit go into the history.
    static bool onmessagethread();

    // The whole of a preset into the parameters, slot by slot: second value,
    // value, type; then gain, wet and module count. `snap` makes every
    // control jump instead of glide (a restored session).
    void pushpreset (const pluginpreset& preset, int slotcount, bool snap);
    // A second value: where the engine heads, the live record and the
    // current program.
    void putsecond (int slot, float second);
    float knobvalue (int knob) const;
    void setparameter (int index, float normalised);

    TesselAudioProcessor& processor;
    engine& dsp;
    presetstore& records;
    juce::UndoManager& history;

    int dragknob = -1;
    chainstate dragbefore;
    // The knob and time of the last single value step, to merge a turn of
    // the wheel into one step; only while no other step came since.
    int lastvalueknob = -1;
    juce::uint32 lastvaluetime = 0;
    float mergefrom = 0.0f; // the knob's value before the turn began
    // Counts the steps recorded, undone and redone: a value step only
    // merges into the step just before it.
    int stepcount = 0;
    int lastvaluestep = -1;

    JUCE_DECLARE_NON_COPYABLE (chainedits)
};
} // namespace zorvath
