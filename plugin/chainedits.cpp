#include "plugin/chainedits.h"

#include "plugin/processor.h"
#include "state/presetcodec.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace zorvath
{
namespace
{
// The fields an edit can change (the name is the host's).
bool samesetting (const pluginpreset& a, const pluginpreset& b) noexcept
{
    for (int s = 0; s < numslots; ++s)
        if (a.id[s] != b.id[s] || a.val[s] != b.val[s] || a.val2[s] != b.val2[s])
            return false;
    return a.gain == b.gain && a.wet == b.wet && a.modulecount == b.modulecount;
}

void copysetting (pluginpreset& to, const pluginpreset& from) noexcept
{
    for (int s = 0; s < numslots; ++s)
    {
        to.id[s] = from.id[s];
        to.val[s] = from.val[s];
        to.val2[s] = from.val2[s];
    }
    to.gain = from.gain;
    to.wet = from.wet;
    to.modulecount = from.modulecount;
}

// One step of the history: the setting before and after an edit. The edit
// itself has already happened when the step is recorded, so its first
// perform() does nothing.
struct step final : juce::UndoableAction
{
    step (chainedits& e, chainstate b, chainstate a, bool done) :
        edits (e), before (std::move (b)), after (std::move (a)), performed (done) {}

    bool perform() override
    {
        if (! performed)
            edits.restore (after);
        performed = false;
        return true;
    }

    bool undo() override
    {
        edits.restore (before);
        return true;
    }

    // Only value steps that asked to merge reach here (every other step
    // opens a transaction of its own): the two become one.
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        if (auto* later = dynamic_cast<step*> (next))
            return new step (edits, before, later->after, false);
        return nullptr;
    }

    chainedits& edits;
    chainstate before, after;
    bool performed;
};

// A value too small for a normal float is 0 here, as the codec reads it:
// a saved state must read back to what was saved, and a subnormal value
// would only slow the audio path down.
float flushed (float v) noexcept { return std::abs (v) < std::numeric_limits<float>::min() ? 0.0f : v; }

// Steps this close together on one knob are one turn of the wheel.
constexpr juce::uint32 mergemilliseconds = 1000;
} // namespace

bool chainstate::operator== (const chainstate& other) const noexcept
{
    if (currentprogram != other.currentprogram || ab != other.ab || oversampling != other.oversampling)
        return false;
    for (size_t i = 0; i < presets.size(); ++i)
        if (! samesetting (presets[i], other.presets[i]))
            return false;
    for (size_t i = 0; i < programs.size(); ++i)
        if (! samesetting (programs[i], other.programs[i]))
            return false;
    return true;
}

//==============================================================================
chainedits::chainedits (TesselAudioProcessor& p) :
    processor (p), dsp (p.engine), records (p.records), history (p.undomanager)
{
}

bool chainedits::onmessagethread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

void chainedits::setparameter (int index, float normalised) { processor.setparameter (index, normalised); }

float chainedits::knobvalue (int knob) const
{
    if (knob == param::gain)
        return dsp.gain();
    if (knob == param::wet)
        return dsp.wet();
    return dsp.value (param::slotof (knob));
}

juce::String chainedits::stepname (int knob, bool increased) const
{
    if (knob == param::gain)
        return (increased ? "Increased gain for band " : "Decreased gain for band ") + juce::String (0);
    if (knob == param::wet)
        return increased ? "Increased Wet" : "Decreased Wet";
    const int type = juce::jlimit (0, maxtype, (int) records.presets[(size_t) dsp.selected()].id[param::slotof (knob)]);
    return (increased ? "Increased " : "Decreased ") + juce::String (typeinfo (type).displayname);
}

//==============================================================================
chainstate chainedits::capture() const
{
    chainstate s;
    s.ab = dsp.selected();
    s.currentprogram = records.currentprogram.load();
    s.oversampling = dsp.oversampling();
    s.presets = records.presets;
    s.programs = records.programs;
    // The live record holds smoothed values; the setting is where they head.
    auto& live = s.presets[(size_t) s.ab];
    for (int slot = 0; slot < numslots; ++slot)
    {
        live.val[slot] = dsp.value (slot);
        live.val2[slot] = dsp.secondvalue (slot);
    }
    live.gain = dsp.gain();
    live.wet = dsp.wet();
    return s;
}

void chainedits::restore (const chainstate& s)
{
    const bool programchanged = s.currentprogram != records.currentprogram.load();

    // A/B first: switching runs its routing, which loads the other record
    // and hands the one it leaves the live headings. Both are then
    // overwritten below with what the step holds.
    setparameter (param::ab, s.ab != 0 ? 1.0f : 0.0f);

    copysetting (records.presets[(size_t) (1 - s.ab)], s.presets[(size_t) (1 - s.ab)]);
    if (validprogram (s.currentprogram))
        records.currentprogram = s.currentprogram;

    // The live preset through the parameters: the host hears every value
    // that moves and the audio glides and cross-fades as for any edit.
    const auto& live = s.presets[(size_t) s.ab];
    pushpreset (live, numslots, false);
    setparameter (param::oversampling, s.oversampling ? 1.0f : 0.0f);

    // Then exactly: the parameter tree does not pass on a change below its
    // resolution, and the routing wrote the current program as it went.
    auto& record = records.presets[(size_t) s.ab];
    for (int slot = 0; slot < numslots; ++slot)
    {
        dsp.setvalue (slot, live.val[slot]);
        record.val[slot] = live.val[slot];
    }
    dsp.setgain (live.gain);
    dsp.setwet (live.wet);
    for (size_t p = 0; p < s.programs.size(); ++p)
        copysetting (records.programs[p], s.programs[p]);

    if (programchanged)
    {
        processor.presetchanged = true;
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
    }
    processor.requestannounce();
}

//==============================================================================
bool chainedits::record (const juce::String& name, const chainstate& before, bool merge)
{
    if (! onmessagethread())
        return false;
    auto after = capture();
    if (after == before)
        return false;

    // A merge appends to the transaction still open from the step before,
    // where the two steps coalesce into one.
    if (! merge)
        history.beginNewTransaction (name);
    history.perform (new step (*this, before, std::move (after), true));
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
    dragbefore = capture();
    if (auto* parameter = processor.parameterobjects[(size_t) knob])
        parameter->beginChangeGesture();
}

void chainedits::drag (float value)
{
    if (dragknob >= 0)
        setparameter (dragknob, value);
}

void chainedits::dragsecond (float second)
{
    if (param::isslotvalue (dragknob) && std::isfinite (second))
        putsecond (param::slotof (dragknob), flushed (second));
}

void chainedits::enddrag (bool increased)
{
    if (dragknob < 0)
        return;
    const int knob = dragknob;
    dragknob = -1;
    if (auto* parameter = processor.parameterobjects[(size_t) knob])
        parameter->endChangeGesture();
    record (stepname (knob, increased), dragbefore);
}

void chainedits::setvalue (int knob, float value)
{
    const auto before = capture();
    const float was = knobvalue (knob);
    setparameter (knob, value);

    const auto now = juce::Time::getMillisecondCounter();
    const bool merge = knob == lastvalueknob && now - lastvaluetime < mergemilliseconds && lastvaluestep == stepcount;
    if (! merge)
        mergefrom = was;
    if (record (stepname (knob, knobvalue (knob) >= mergefrom), before, merge))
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
    const auto before = capture();
    const float was = dsp.secondvalue (slot);
    putsecond (slot, flushed (juce::jlimit (0.0f, 1.0f, second)));
    record (stepname (param::value (slot), dsp.secondvalue (slot) >= was), before);
}

void chainedits::resetvalue (int knob)
{
    // A double-click's second press opened a drag on the knob; the reset
    // takes its place, so that the release records nothing more.
    if (dragging())
    {
        if (auto* parameter = processor.parameterobjects[(size_t) dragknob])
            parameter->endChangeGesture();
        dragknob = -1;
    }
    const auto before = capture();
    juce::String name;
    if (knob == param::gain || knob == param::wet)
    {
        name = knob == param::gain ? "Reset gain for band " + juce::String (0) : juce::String ("Reset Wet");
        setparameter (knob, processor.parameterobjects[(size_t) knob]->getDefaultValue());
    }
    else
    {
        const int slot = param::slotof (knob);
        const auto& type = typeinfo (juce::jlimit (0, maxtype, (int) dsp.livepreset().id[slot]));
        name = "Reset " + juce::String (type.displayname);
        setparameter (knob, type.defaultvalue);
        if (type.secondvalue)
            putsecond (slot, defaultsecondvalue);
    }
    record (name, before);
}

void chainedits::settype (int slot, int type)
{
    if (slot < 0 || slot >= numslots)
        return;
    const auto before = capture();
    const int old = juce::jlimit (0, maxtype, (int) dsp.livepreset().id[slot]);
    type = juce::jlimit (0, maxtype, type);
    // The same type keeps the slot's value; a new one starts at its default.
    if (type != old)
    {
        setparameter (param::value (slot), typeinfo (type).defaultvalue);
        if (typeinfo (type).secondvalue)
            putsecond (slot, defaultsecondvalue);
    }
    setparameter (param::type (slot), param::normalisedtype (type));
    record ("Changed module " + juce::String (slot + 1) + " to " + typeinfo (type).displayname, before);
}

void chainedits::swap (int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= numslots || b >= numslots)
        return;
    const auto before = capture();
    const auto& live = dsp.livepreset();
    const int ta = live.id[a], tb = live.id[b];
    const float va = dsp.value (a), vb = dsp.value (b);
    const float wa = dsp.secondvalue (a), wb = dsp.secondvalue (b);

    // Each slot takes the other's second value, value and type, in that
    // order: a Peak slot's type change reads the second value it is given.
    putsecond (b, wa);
    setparameter (param::value (b), va);
    setparameter (param::type (b), param::normalisedtype (ta));
    putsecond (a, wb);
    setparameter (param::value (a), vb);
    setparameter (param::type (a), param::normalisedtype (tb));
    record ("Swapped modules " + juce::String (a + 1) + " and " + juce::String (b + 1), before);
}

void chainedits::setmodulecount (int count)
{
    const auto before = capture();
    count = juce::jlimit (1, numslots, count);
    setparameter (param::modulecount, param::normalisedcount (count));
    record ("Changed module count to " + juce::String (count), before);
}

void chainedits::setoversampling (bool on)
{
    const auto before = capture();
    setparameter (param::oversampling, on ? 1.0f : 0.0f);
    record (on ? "Turned oversampling on" : "Turned oversampling off", before);
}

void chainedits::switchab (int which)
{
    const auto before = capture();
    setparameter (param::ab, which != 0 ? 1.0f : 0.0f);
    record (which != 0 ? "Moved to preset B" : "Moved to preset A", before);
}

void chainedits::copypreset (bool from)
{
    const auto before = capture();
    // Where the live preset is heading, not where its smoothing has got to.
    const int live = from ? 1 : 0;
    copysetting (records.presets[(size_t) (1 - live)], before.presets[(size_t) live]);
    records.presets[(size_t) (1 - live)].name = before.presets[(size_t) live].name;
    record (from ? "Copied preset B to A" : "Copied preset A to B", before);
}

void chainedits::loadprogram (int index)
{
    if (! validprogram (index) || index == records.currentprogram.load())
        return;

    // Hosts may switch programs from their audio thread; only a switch on
    // the message thread goes into the history (and costs a copy).
    const bool recording = onmessagethread();
    chainstate before;
    if (recording)
        before = capture();
    processor.presetchanged = true;
    records.currentprogram = index;
    const pluginpreset program = records.programs[(size_t) index];
    pushpreset (program, numslots, false);
    processor.requestannounce();
    if (recording)
        record ("Changed preset to " + program.name, before);
}

bool chainedits::loadpresettext (const juce::String& text, int index, char separator, bool log, const juce::String& name)
{
    if (! validprogram (index))
        return false;

    // Read into a copy, so that a text that fails half-way changes nothing.
    pluginpreset read = records.programs[(size_t) index];
    int slotcount = numslots;
    try
    {
        slotcount = codec::readpreset (text.trim(), separator, read);
    }
    catch (...)
    {
        if (log)
            processor.debug (codec::errormessage (std::current_exception()), true);
        return false;
    }

    const auto before = capture();
    copysetting (records.programs[(size_t) index], read);
    if (index == records.currentprogram.load())
    {
        pushpreset (read, slotcount, false);
        processor.requestannounce();
    }
    record ("Loaded preset " + name, before);
    return true;
}

bool chainedits::loadpreset (const presetlibrary::entry& preset)
{
    juce::String problem;
    const auto text = presetlibrary::currenttext (preset, problem);
    if (text.isEmpty())
    {
        processor.debug ("Error loading saved data: " + problem, true);
        return false;
    }
    return loadpresettext (text, records.currentprogram.load(), ',', true, preset.name);
}

void chainedits::loadstate (const void* data, int size)
{
    const auto before = capture();
    processor.started = true;

    const auto text = codec::statetext (data, size);

    // Reading pushes each part where it belongs as soon as it is read: the
    // A/B switch and the quality run the routing at once, a current program
    // outside the twenty fails the read, and the current program's own block
    // is read past without being stored.
    struct reader final : codec::statesink
    {
        reader (chainedits& e, presetstore& r) :
            edits (e), records (r) {}
        void version (int v) override { versioninuse = v; }
        void ab (int v) override { edits.setparameter (param::ab, v >= 1 ? 1.0f : 0.0f); }
        void currentprogram (int index) override
        {
            if (! validprogram (index))
                throw std::out_of_range ("current program " + std::to_string (index));
            records.currentprogram = index;
        }
        pluginpreset& preset (int which) override { return records.presets[(size_t) which]; }
        void oversampling (float on) override { edits.setparameter (param::oversampling, on >= 0.5f ? 1.0f : 0.0f); }
        pluginpreset* program (int p) override
        {
            return p == records.currentprogram.load() ? nullptr : &records.programs[(size_t) p];
        }

        chainedits& edits;
        presetstore& records;
        int versioninuse = codec::formatversion;
    } read (*this, records);
    read.versioninuse = processor.version;

    try
    {
        codec::readstate (text, read);
    }
    catch (...)
    {
        processor.debug (codec::errormessage (std::current_exception()), true);
    }

    // A restored session starts where it was saved: no glides.
    const pluginpreset live = dsp.livepreset();
    pushpreset (live, read.versioninuse >= 2 ? numslots : 4, true);

    // The parameters only tell the routing about values that changed, so
    // the current program is brought in line with the live preset here.
    copysetting (dsp.currentpreset(), dsp.livepreset());

    // The wrappers drop what a state restore sets (VST3 reads the values
    // back itself, LV2 does not), and a VST3 wrapper may still hold a value
    // the plug-in set before the restore to send with the next block.
    processor.requestannounce();
    record ("Loaded state", before);
}

//==============================================================================
void chainedits::putsecond (int slot, float second)
{
    dsp.setsecondvalue (slot, second);
    dsp.livepreset().val2[slot] = second;
    dsp.currentpreset().val2[slot] = second;
}

void chainedits::pushpreset (const pluginpreset& preset, int slotcount, bool snap)
{
    for (int s = 0; s < slotcount; ++s)
    {
        const float value = preset.val[s];
        const float second = preset.val2[s];
        putsecond (s, second);
        if (snap)
            dsp.snapsecondvalue (s, second);
        setparameter (param::value (s), value);
        if (snap)
            dsp.snapvalue (s, value);
        setparameter (param::type (s), param::normalisedtype (juce::jlimit (0, maxtype, (int) preset.id[s])));
    }

    setparameter (param::gain, preset.gain);
    setparameter (param::wet, preset.wet);
    if (snap)
    {
        dsp.snapgain (preset.gain);
        dsp.snapwet (preset.wet);
    }
    setparameter (param::modulecount, param::normalisedcount (juce::jlimit (1, numslots, (int) preset.modulecount)));
}

//==============================================================================
void chainedits::route (int index, float v)
{
    // A host may set a parameter to anything; JUCE's parameter classes clamp
    // values outside the range but pass a NaN on. It changes nothing.
    if (! std::isfinite (v))
        return;
    v = flushed (v);

    if (index == param::modulecount)
    {
        auto& live = dsp.livepreset();
        const int old = live.modulecount;
        const float hi = juce::jmax (v, (float) old);
        for (int s = (int) juce::jmin (v, (float) old); (float) s < hi && s < numslots; ++s)
        {
            const int type = juce::jlimit (0, maxtype, (int) live.id[s]);
            if (type != type_off)
                dsp.restartfade();
            if (v > (float) old)
                dsp.join (s, type);
        }
        const int count = juce::jlimit (1, numslots, (int) v);
        live.modulecount = count;
        dsp.currentpreset().modulecount = count;
        return;
    }

    if (index == param::ab)
    {
        const int nb = v > 0.5f ? 1 : 0;
        if (nb == dsp.selected())
            return;

        const pluginpreset copy = records.presets[(size_t) nb];
        float values[numslots], seconds[numslots];
        for (int s = 0; s < numslots; ++s)
        {
            values[s] = dsp.value (s);
            seconds[s] = dsp.secondvalue (s);
        }
        const float gain = dsp.gain();
        const float wet = dsp.wet();

        processor.presetchanged = true;
        dsp.select (nb);
        pushpreset (copy, numslots, false);

        auto& left = records.presets[(size_t) (1 - nb)];
        for (int s = 0; s < numslots; ++s)
        {
            left.val[s] = values[s];
            left.val2[s] = seconds[s];
        }
        left.gain = gain;
        left.wet = wet;

        processor.requestannounce();
        return;
    }

    if (index == param::oversampling)
    {
        processor.setoversampling (v > 0.5f);
        return;
    }

    if (index == param::wet)
    {
        dsp.setwet (v);
        dsp.currentpreset().wet = v;
        return;
    }

    if (index == param::gain)
    {
        dsp.setgain (v);
        dsp.currentpreset().gain = v;
        return;
    }

    const int s = param::slotof (index);
    if (param::isslotvalue (index))
    {
        dsp.setvalue (s, v);
        dsp.currentpreset().val[s] = v;
    }
    else if (param::isslottype (index))
    {
        auto& live = dsp.livepreset();
        const int type = juce::jlimit (0, maxtype, (int) v);

        // The value stays where it was heading, without a glide: the
        // crossfade covers the change of module.
        const float t = dsp.value (s);
        live.val[s] = t;
        dsp.snapvalue (s, t);

        if (s < live.modulecount)
        {
            if (live.id[s] != type_off)
                dsp.restartfade();

            if (hassecondvalue (type))
            {
                const float w = dsp.secondvalue (s);
                live.val2[s] = w;
                dsp.currentpreset().val2[s] = w;
                dsp.snapsecondvalue (s, w);
            }
            dsp.activate (s, type);
        }

        live.id[s] = type;
        dsp.currentpreset().id[s] = type;
    }
}
} // namespace zorvath
