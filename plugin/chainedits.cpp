#include "plugin/chainedits.h"

#include "state/presetcodec.h"

namespace zorvath
{
namespace
{
// One step of the history: the setting before and after an edit. The edit
// itself has already happened when the step is recorded, so its first
// perform() does nothing.
struct step final : juce::UndoableAction
{
    step (chainmodel& m, chainstate b, chainstate a, bool done) :
        model (m), before (std::move (b)), after (std::move (a)), performed (done) {}

    bool perform() override
    {
        if (! performed)
            model.apply (after, settle::glide);
        performed = false;
        return true;
    }

    bool undo() override
    {
        model.apply (before, settle::glide);
        return true;
    }

    // Only value steps that asked to merge reach here (every other step
    // opens a transaction of its own): the two become one.
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        if (auto* later = dynamic_cast<step*> (next))
            return new step (model, before, later->after, false);
        return nullptr;
    }

    chainmodel& model;
    chainstate before, after;
    bool performed;
};

// Steps this close together on one knob are one turn of the wheel.
constexpr juce::uint32 mergemilliseconds = 1000;
} // namespace

chainedits::chainedits (chainmodel& m, chainhost& h, juce::UndoManager& u) :
    model (m), host (h), history (u)
{
}

bool chainedits::onmessagethread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

juce::String chainedits::stepname (int knob, bool increased) const
{
    if (knob == param::gain)
        return (increased ? "Increased gain for band " : "Decreased gain for band ") + juce::String (0);
    if (knob == param::wet)
        return increased ? "Increased Wet" : "Decreased Wet";
    return (increased ? "Increased " : "Decreased ") + juce::String (typeinfo (model.type (param::slotof (knob))).displayname);
}

//==============================================================================
bool chainedits::record (const juce::String& name, const chainstate& before, bool merge)
{
    if (! onmessagethread())
        return false;
    auto after = model.capture();
    if (after == before)
        return false;

    // A merge appends to the transaction still open from the step before,
    // where the two steps coalesce into one.
    if (! merge)
        history.beginNewTransaction (name);
    history.perform (new step (model, before, std::move (after), true));
    if (merge)
        history.setCurrentTransactionName (name);
    ++stepcount;
    return true;
}

bool chainedits::undo()
{
    if (dragging() || ! history.canUndo())
        return false;
    ++stepcount;
    return history.undo();
}

bool chainedits::redo()
{
    if (dragging() || ! history.canRedo())
        return false;
    ++stepcount;
    return history.redo();
}

juce::String chainedits::undoname() const { return history.canUndo() ? history.getUndoDescription() : juce::String(); }
juce::String chainedits::redoname() const { return history.canRedo() ? history.getRedoDescription() : juce::String(); }

//==============================================================================
void chainedits::begindrag (int knob)
{
    dragknob = knob;
    dragbefore = model.capture();
    host.gesturebegan (knob);
}

void chainedits::drag (float value)
{
    if (dragknob >= 0)
        model.setknob (dragknob, value);
}

void chainedits::dragsecond (float second)
{
    if (param::isslotvalue (dragknob))
        model.setsecondvalue (param::slotof (dragknob), second);
}

void chainedits::enddrag (bool increased)
{
    if (dragknob < 0)
        return;
    const int knob = dragknob;
    dragknob = -1;
    host.gestureended (knob);
    record (stepname (knob, increased), dragbefore);
}

void chainedits::setvalue (int knob, float value)
{
    const auto before = model.capture();
    const float was = model.knobvalue (knob);
    model.setknob (knob, value);

    const auto now = juce::Time::getMillisecondCounter();
    const bool merge = knob == lastvalueknob && now - lastvaluetime < mergemilliseconds && lastvaluestep == stepcount;
    if (! merge)
        mergefrom = was;
    if (record (stepname (knob, model.knobvalue (knob) >= mergefrom), before, merge))
    {
        lastvalueknob = knob;
        lastvaluetime = now;
        lastvaluestep = stepcount;
    }
}

void chainedits::setsecondvalue (int slot, float second)
{
    if (slot < 0 || slot >= numslots || ! std::isfinite (second))
        return;
    const auto before = model.capture();
    const float was = model.secondvalue (slot);
    model.setsecondvalue (slot, second);
    record (stepname (param::value (slot), model.secondvalue (slot) >= was), before);
}

void chainedits::resetvalue (int knob)
{
    // A double-click's second press opened a drag on the knob; the reset
    // takes its place, so that the release records nothing more.
    if (dragging())
    {
        host.gestureended (dragknob);
        dragknob = -1;
    }
    const auto before = model.capture();
    juce::String name;
    if (knob == param::gain || knob == param::wet)
    {
        name = knob == param::gain ? "Reset gain for band " + juce::String (0) : juce::String ("Reset Wet");
        model.setknob (knob, knob == param::gain ? defaultgain : defaultwet);
    }
    else
    {
        const int slot = param::slotof (knob);
        const auto& type = typeinfo (model.type (slot));
        name = "Reset " + juce::String (type.displayname);
        model.setknob (knob, type.defaultvalue);
        if (type.secondvalue)
            model.setsecondvalue (slot, defaultsecondvalue);
    }
    record (name, before);
}

void chainedits::settype (int slot, int type)
{
    if (slot < 0 || slot >= numslots)
        return;
    const auto before = model.capture();
    type = juce::jlimit (0, maxtype, type);
    // The same type keeps the slot's value; a new one starts at its default.
    if (type != model.type (slot))
    {
        model.setknob (param::value (slot), typeinfo (type).defaultvalue);
        if (typeinfo (type).secondvalue)
            model.setsecondvalue (slot, defaultsecondvalue);
    }
    model.settype (slot, type);
    record ("Changed module " + juce::String (slot + 1) + " to " + typeinfo (type).displayname, before);
}

void chainedits::swap (int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= numslots || b >= numslots)
        return;
    const auto before = model.capture();
    const int ta = model.type (a), tb = model.type (b);
    const float va = model.value (a), vb = model.value (b);
    const float wa = model.secondvalue (a), wb = model.secondvalue (b);

    // Each slot takes the other's second value, value and type, in that
    // order: a Peak slot's type change reads the second value it is given.
    model.setsecondvalue (b, wa);
    model.setknob (param::value (b), va);
    model.settype (b, ta);
    model.setsecondvalue (a, wb);
    model.setknob (param::value (a), vb);
    model.settype (a, tb);
    record ("Swapped modules " + juce::String (a + 1) + " and " + juce::String (b + 1), before);
}

void chainedits::setmodulecount (int count)
{
    const auto before = model.capture();
    count = juce::jlimit (1, numslots, count);
    model.setmodulecount (count);
    record ("Changed module count to " + juce::String (count), before);
}

void chainedits::setoversampling (bool on)
{
    const auto before = model.capture();
    model.setoversampling (on);
    record (on ? "Turned oversampling on" : "Turned oversampling off", before);
}

void chainedits::setquality (const qualitychoice& choice)
{
    const auto before = model.capture();
    const auto was = before.quality;
    model.setquality (choice);
    const auto now = model.quality();
    juce::String name;
    if (now.factor != was.factor)
        name = "Set oversampling to " + juce::String (now.factor) + "x";
    else if (now.filter != was.filter)
        name = juce::String ("Set oversampling filter to ") + (now.filter == filterkind::linearphase ? "linear phase" : "low latency");
    else if (now.renderfactor != was.renderfactor)
        name = "Set render oversampling to " + (now.renderfactor == 0 ? juce::String ("same as playback") : juce::String (now.renderfactor) + "x");
    else
        return;
    record (name, before);
}

void chainedits::setmatching (bool on)
{
    const auto before = model.capture();
    model.setmatching (on);
    record (on ? "Turned level matching on" : "Turned level matching off", before);
}

void chainedits::switchab (int which)
{
    const auto before = model.capture();
    model.switchab (which);
    record (which != 0 ? "Moved to preset B" : "Moved to preset A", before);
}

void chainedits::copypreset (bool from)
{
    const auto before = model.capture();
    model.copypreset (from ? 1 : 0);
    record (from ? "Copied preset B to A" : "Copied preset A to B", before);
}

void chainedits::loadprogram (int index)
{
    if (! validprogram (index) || index == model.currentprogram())
        return;

    // Hosts may switch programs from their audio thread; only a switch on
    // the message thread goes into the history (and costs a copy).
    const bool recording = onmessagethread();
    chainstate before;
    if (recording)
        before = model.capture();
    model.loadprogram (index);
    if (recording)
        record ("Changed preset to " + model.programname (index), before);
}

loadresult chainedits::loadpresettext (const juce::String& text, int index, char separator, bool log, const juce::String& name)
{
    if (! validprogram (index))
        return { "no program " + juce::String (index) };

    // Read into a copy, so that a text that fails half-way changes nothing.
    auto read = model.programsetting (index);
    int slotcount = numslots;
    try
    {
        slotcount = codec::readpreset (text.trim(), separator, read);
    }
    catch (...)
    {
        const auto message = codec::errormessage (std::current_exception());
        if (log)
            host.log (message);
        return { message };
    }

    const auto before = model.capture();
    model.loadsetting (index, read, slotcount);
    record ("Loaded preset " + name, before);
    return {};
}

loadresult chainedits::loadpreset (const presetlibrary::entry& preset)
{
    juce::String problem;
    const auto text = presetlibrary::currenttext (preset, problem);
    if (text.isEmpty())
    {
        const auto message = "Error loading saved data: " + problem;
        host.log (message);
        return { message };
    }
    return loadpresettext (text, model.currentprogram(), ',', true, preset.name);
}

loadresult chainedits::loadstate (const void* data, int size)
{
    const auto before = model.capture();
    const auto text = codec::statetext (data, size);

    // A state's A/B switch acts as soon as it is read, before anything else
    // of the state is stored, as the host's own switch would: the preset it
    // leaves keeps its headings and the program current until then follows
    // the preset it loads. What the state holds then replaces whatever it
    // reaches.
    if (const auto ab = codec::readab (text))
        model.switchab (*ab);
    auto state = model.stored();
    const auto read = codec::readstate (text, state);
    if (! read.error.isEmpty())
        host.log (read.error);

    // A restored session starts where it was saved: no glides.
    model.apply (state, settle::snap, read.slotcount);
    record ("Loaded state", before);
    return { read.error };
}
} // namespace zorvath
