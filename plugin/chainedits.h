#pragma once

// The undo history of the window's edits and the host's whole-setting
// loads. The chain model (plugin/chainmodel.h) makes every change; this
// layer measures nothing and changes nothing itself: it names each edit,
// keeps the setting before and after it as one step of the history, merges
// a turn of the wheel into one step, and undoes and redoes by putting a
// whole setting back (the model's apply). Message thread: only there does an
// edit go into the history (a host may load a program or a state from
// another thread, which then changes the setting without a step).

#include "plugin/chainmodel.h"
#include "plugin/presetlibrary.h"

#include <juce_data_structures/juce_data_structures.h>

namespace zorvath
{
// What a load of preset text or a state gave: empty when everything read,
// else the message ("Error loading saved data: ..."), which also went to the
// host's log. A state that fails part-way is still loaded as far as it read.
struct loadresult
{
    juce::String error;

    bool ok() const noexcept { return error.isEmpty(); }
    explicit operator bool() const noexcept { return ok(); }
};

class chainedits
{
public:
    chainedits (chainmodel& model, chainhost& host, juce::UndoManager& history);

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
    void resetvalue (int knob); // "Reset ..." to the type's default (gain and wet to theirs)
    void settype (int slot, int type); // a new type starts at its default value and second value
    void swap (int a, int b); // type, value and second value change places
    void setmodulecount (int count);
    void setoversampling (bool on);
    // The factor, filter or render factor behind the switch: "Set
    // oversampling to 8x", "Set oversampling filter to linear phase", "Set
    // render oversampling to 32x" (or "... to same as playback").
    void setquality (const qualitychoice& choice);
    // "Turned level matching on" / "... off".
    void setmatching (bool on);
    void switchab (int which);
    void copypreset (bool from); // the live preset (false = A) onto the other
    void loadprogram (int index);
    // Preset text into program `index` and, if it is the current one, the
    // live preset. A text that does not read changes nothing; its message
    // goes to the log only when `log` is set.
    loadresult loadpresettext (const juce::String& text, int index, char separator, bool log, const juce::String& name);
    // A host's state: what reads is loaded, the rest stays.
    loadresult loadstate (const void* data, int size);
    // A preset of the library (factory or the user's) into the current
    // program, as "Loaded preset " + its name. A user's file that went bad
    // since it was listed is refused with its message.
    loadresult loadpreset (const presetlibrary::entry& preset);

    //==========================================================================
    // The history. Undo and redo refuse while a drag is open.
    bool undo();
    bool redo();
    juce::String undoname() const; // empty when there is nothing to undo
    juce::String redoname() const;

private:
    // How a knob's step is named.
    juce::String stepname (int knob, bool increased) const;
    // Records a step from `before` to what is there now, if anything
    // changed; `merge` lets it join the step just before it.
    bool record (const juce::String& name, const chainstate& before, bool merge = false);
    // Message thread (or no message machinery at all, as in a renderer):
    // only there does an edit go into the history.
    static bool onmessagethread();

    chainmodel& model;
    chainhost& host;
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
