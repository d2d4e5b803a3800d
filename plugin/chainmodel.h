#pragma once

// The setting and its one owner. The model holds the records (both working
// presets, the twenty programs, which program is current) and the engine
// that plays the live preset; every change of the setting is one call here,
// which writes the records and tells the engine in the same pass, and tells
// the host what moved (chainhost). The host's parameters are a view of it.
//
// Two ways in:
// * hostchanged(): the host moved one of its parameters (automation, its
//   generic editor, a wrapper applying a value). Any thread, the audio
//   thread included: never blocks, locks or allocates. Nothing is told
//   back, but for the values a host's A/B switch loads.
// * Everything else: the model's owner changing the setting (the chain-edit
//   layer's edits, the processor's rules). The host is told of every
//   parameter the call sets. Single controls may be set from any thread;
//   whole settings (programs, preset text, states, undo) come from one
//   thread at a time, usually the message thread.
//
// Records. The engine writes the live preset's values, second values, gain
// and wet as they glide, so that record holds smoothed values; where they
// head is the engine's heading (value() ... wet()). Everything else in the
// records is written here. The current program follows every change of the
// live preset, as where it heads. The other working preset and the other
// programs change only as whole settings (A/B, copies, loads, undo).
//
// Names. A record's name is its one field that is not an atomic, and hosts
// rename programs from any thread. Names are read and written here only,
// under one lock, never on the audio path; every other copy of a record
// takes its setting alone (copysetting), so no copy races a rename.

#include "dsp/engine.h"
#include "plugin/chainhost.h"
#include "state/chainstate.h"

#include <atomic>
#include <mutex>

namespace zorvath
{
// How a whole setting takes the place of the live one.
enum class settle
{
    // As edits would make each change one by one (undo and redo): the
    // controls glide to it, the slots whose type changes are set up and
    // cross-fade, the module count moves last.
    glide,
    // As a saved session comes back (a host's state): the records are
    // replaced whole, and every control is where they say at the next block.
    snap
};

class chainmodel
{
public:
    explicit chainmodel (chainhost& host);

    // What plays the setting: the owner builds it and hands it the host's
    // blocks; tests look inside.
    engine& dsp() noexcept { return player; }
    const engine& dsp() const noexcept { return player; }
    // The records as they are. For reading, and for tests and tools that set
    // a record up directly (a program before it is loaded, say).
    presetstore& records() noexcept { return store; }
    const presetstore& records() const noexcept { return store; }

    //==========================================================================
    // Where the live controls head (what the host's parameters hold).
    int selected() const noexcept { return player.selected(); }
    int currentprogram() const noexcept { return store.currentprogram.load(); }
    bool oversampling() const noexcept { return player.oversampling(); }
    qualitychoice quality() const noexcept { return player.quality(); }
    float value (int slot) const noexcept { return player.value (slot); }
    float secondvalue (int slot) const noexcept { return player.secondvalue (slot); }
    float gain() const noexcept { return player.gain(); }
    float wet() const noexcept { return player.wet(); }
    int type (int slot) const noexcept;
    int modulecount() const noexcept;
    // A knob's value by its parameter index: a slot value, the gain or the wet.
    float knobvalue (int index) const noexcept;
    // A program's setting (without its name).
    pluginpreset programsetting (int index) const noexcept;

    // Builds the engine for a rate, longest block and channel count, and
    // tells the host the latency; false (nothing built) while a count is 0.
    bool prepare (int samplerate, int blocksize, int channels);

    //==========================================================================
    // Host parameter `index` (zorvath::param) moved by the host, `value` in
    // the parameter's own range (types and counts as whole numbers), as the
    // parameter tree reports it: only when it changed.
    void hostchanged (int index, float value) noexcept;

    // One control. A knob (a slot value, the gain or the wet) takes `value`
    // within 0 ... 1; the host hears `value` as given, as a parameter set to
    // it would tell it.
    void setknob (int index, float value) noexcept;
    // A Peak slot's second value (no host parameter carries it).
    void setsecondvalue (int slot, float second) noexcept;
    void settype (int slot, int type) noexcept;
    void setmodulecount (int count) noexcept;
    void setoversampling (bool on) noexcept;
    // The factor and filter behind the switch (no host parameter carries
    // them; the host hears the latency). An invalid choice changes nothing.
    // Not the audio thread: new filters are built on the calling thread.
    void setquality (const qualitychoice& choice);
    // The host renders offline (or stopped): picks the render factor.
    void setoffline (bool offline);
    // Level matching (no host parameter carries it either).
    void setmatching (bool on);
    bool matching() const noexcept { return player.matching(); }
    // The other working preset becomes live, where its record says; the one
    // left keeps where its controls were heading.
    void switchab (int which) noexcept;
    // Working preset `from`, as it heads and with its name, onto the other.
    void copypreset (int from);

    //==========================================================================
    // Whole settings.
    //
    // Program `index` becomes current and is loaded into the live preset.
    void loadprogram (int index);
    // `setting` becomes program `index` (its first `slotcount` slots, and
    // gain, wet and count); if that is the current program, the live preset
    // takes it as edits would.
    void loadsetting (int index, const pluginpreset& setting, int slotcount);
    // The setting as it heads: the live preset with the engine's headings
    // rather than its smoothed values. What a host state saves and what an
    // undo step holds.
    chainstate capture() const;
    // The records as they are (the live preset as smoothed).
    chainstate stored() const;
    // Puts `state` in place (see settle). With snap, only the first
    // `slotcount` slots of the live preset are loaded (older states carry
    // four), and the current program takes the live preset's setting.
    void apply (const chainstate& state, settle how, int slotcount = numslots);

    //==========================================================================
    // Program names; any thread but the audio thread.
    juce::String programname (int index) const;
    void renameprogram (int index, const juce::String& name);

    // Counts the times the live preset was replaced whole (a program change,
    // the A/B switch), so that a window showing it can tell, by the count it
    // saw last, when to cross-fade. Only the model moves it.
    unsigned int presetswitches() const noexcept { return switches.load(); }

private:
    pluginpreset& live() noexcept { return player.livepreset(); }
    pluginpreset& current() noexcept { return store.programs[(size_t) store.currentprogram.load()]; }

    // One control, where it belongs: the engine and the current program
    // (the live record's values are the engine's to write). No host is told.
    void writevalue (int slot, float v) noexcept;
    void writesecond (int slot, float w) noexcept;
    void writegain (float v) noexcept;
    void writewet (float v) noexcept;
    void writetype (int slot, int type) noexcept;
    void writecount (int count) noexcept;
    void writeoversampling (bool on) noexcept;
    void writequality (const qualitychoice& choice);
    void telllatency() noexcept;
    // A knob's heading, written only when it moves.
    void setheading (int index, float v) noexcept;
    void switchto (int which) noexcept;
    void presetswitched() noexcept { switches.fetch_add (1); }
    void tell (int index, float normalised) noexcept { host.parametermoved (index, normalised); }

    // What ran before a whole setting came: each slot's type and the count.
    struct running
    {
        int types[numslots];
        int count;
    };
    running runningnow() noexcept;
    // The live preset's controls take `setting`: slot by slot second value,
    // value and type, then gain and wet, the module count last; the host
    // hears each. A slot whose type differs from what ran is set up for its
    // new type, from where the live record stands: a record that still
    // holds the old setting (a program, undo) changes as edits would change
    // it, type by type and then the count; one that holds the new setting
    // already (a state, the other working preset) is simply run as it is.
    // With snap every control jumps to its place at the next block.
    void load (const pluginpreset& setting, const running& ran, int slotcount, settle how) noexcept;
    // The two ways of apply().
    void glideto (const chainstate& state);
    void snapto (const chainstate& state, int slotcount);

    chainhost& host;
    presetstore store;
    engine player { store };
    mutable std::mutex namelock;
    std::atomic<unsigned int> switches { 0 };

    JUCE_DECLARE_NON_COPYABLE (chainmodel)
};
} // namespace zorvath
