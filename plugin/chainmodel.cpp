/*
 * Carries out changes of the setting in one pass: the engine and the records take the change, and
 * the host hears of parameters it did not move itself. The small write functions each handle one
 * control and tell the host nothing but latency; the setters add range checks and a tell around
 * them, while hostchanged() calls them bare. A whole setting loaded into the live preset goes
 * through load(), which compares its types and count with a snapshot of what ran before. The write
 * functions also store into the current program, so the program index has to change before a load.
 */
#include "plugin/chainmodel.h"

#include <cmath>
#include <limits>

namespace zorvath
{
namespace
{
// A value too small for a normal float is 0 here, as the codec reads it: a
// saved state must read back to what was saved, and a subnormal value would
// only slow the audio path down.
float flushed (float v) noexcept { return std::abs (v) < std::numeric_limits<float>::min() ? 0.0f : v; }

// A record can hold any integer, so both helpers limit what they read: a stored type of -3 reads
// as 0, and a stored count of 0 as 1, so the chain is never read as empty.
int storedtype (const relaxed<int32_t>& stored) noexcept { return juce::jlimit (0, maxtype, (int) stored); }
int storedcount (const relaxed<int32_t>& stored) noexcept { return juce::jlimit (1, numslots, (int) stored); }
} // namespace

chainmodel::chainmodel (chainhost& h) :
    host (h)
{
}

int chainmodel::type (int slot) const noexcept
{
    // Types do not glide, so the record itself is the answer and the engine has no separate
    // heading for them.
    return storedtype (store.presets[(size_t) player.selected()].id[slot]);
}

int chainmodel::modulecount() const noexcept
{
    return storedcount (store.presets[(size_t) player.selected()].modulecount);
}

float chainmodel::knobvalue (int index) const noexcept
{
    if (index == param::gain)
        return gain();
    if (index == param::wet)
        return wet();
    return value (param::slotof (index));
}

pluginpreset chainmodel::programsetting (int index) const noexcept
{
    return settingof (store.programs[(size_t) (validprogram (index) ? index : 0)]);
}

bool chainmodel::prepare (int samplerate, int blocksize, int channels)
{
    if (! player.prepare (samplerate, blocksize, channels))
        return false;
    host.latencychanged (player.reportedlatency());
    return true;
}

//==============================================================================
void chainmodel::writevalue (int slot, float v) noexcept
{
    // The live record is left alone here because the engine writes its smoothed values there; the
    // program gets the target at once.
    player.setvalue (slot, v);
    current().val[slot] = v;
}

void chainmodel::writesecond (int slot, float w) noexcept
{
    player.setsecondvalue (slot, w);
    live().val2[slot] = w;
    current().val2[slot] = w;
}

void chainmodel::writegain (float v) noexcept
{
    player.setgain (v);
    current().gain = v;
}

void chainmodel::writewet (float v) noexcept
{
    player.setwet (v);
    current().wet = v;
}

void chainmodel::writetype (int slot, int type) noexcept
{
    // The second value is read after settype(), so the program stores what the engine heads for
    // once it has the new type.
    if (player.settype (slot, type) && hassecondvalue (type))
        current().val2[slot] = player.secondvalue (slot);
    current().id[slot] = type;
}

void chainmodel::writecount (int count) noexcept
{
    // Slots between the old count and the new one leave or join the chain:
    // the crossfade covers any that holds a module, and one that joins is
    // set up for its type.
    auto& l = live();
    const int old = l.modulecount;
    // From 4 to 6 the loop visits slots 4 and 5 and joins both; from 6 to 4 it visits the same two
    // but only restarts the fade if they hold a module. Equal counts visit none. The new count is
    // stored afterwards, so a joining slot is set up before the count takes it in.
    for (int s = juce::jmin (count, old); s < juce::jmax (count, old) && s < numslots; ++s)
    {
        const int type = storedtype (l.id[s]);
        if (type != type_off)
            player.restartfade();
        if (count > old)
            player.join (s, type);
    }
    l.modulecount = count;
    current().modulecount = count;
}

void chainmodel::writeoversampling (bool on) noexcept
{
    player.setoversampling (on);
    telllatency();
}

void chainmodel::writequality (const qualitychoice& choice)
{
    player.setquality (choice);
    telllatency();
}

void chainmodel::telllatency() noexcept
{
    // Until the engine is built there is no latency to report; prepare() tells it then.
    if (player.isprepared())
        host.latencychanged (player.reportedlatency());
}

void chainmodel::switchto (int which) noexcept
{
    if (which == player.selected())
        return;

    // The preset left keeps where its controls were heading, not where
    // their smoothing had got to.
    float values[numslots], seconds[numslots];
    for (int s = 0; s < numslots; ++s)
    {
        values[s] = player.value (s);
        seconds[s] = player.secondvalue (s);
    }
    const float heading[2] = { player.gain(), player.wet() };
    // Like the headings, this has to be taken before select(), after which live() is the other
    // record.
    const auto ran = runningnow();

    presetswitched();
    player.select (which);
    // The new live record already holds its own types, so the earlier snapshot is what shows which
    // slots differ from what was playing. The load also carries the values into the current
    // program.
    load (settingof (live()), ran, numslots, settle::glide);

    // Written after the select, when this record is no longer the live one that the engine fills
    // with smoothed values.
    auto& left = store.presets[(size_t) (1 - which)];
    for (int s = 0; s < numslots; ++s)
    {
        left.val[s] = values[s];
        left.val2[s] = seconds[s];
    }
    left.gain = heading[0];
    left.wet = heading[1];
    host.settingreplaced();
}

//==============================================================================
void chainmodel::hostchanged (int index, float v) noexcept
{
    // A host may set a parameter to anything; JUCE's parameter classes clamp
    // values outside the range but pass a NaN on. It changes nothing.
    if (! std::isfinite (v))
        return;
    v = flushed (v);

    // Types and counts arrive as floats and are cut to whole numbers before they are limited; a
    // switch is on above 0.5.
    if (index == param::modulecount)
        writecount (juce::jlimit (1, numslots, (int) v));
    else if (index == param::ab)
        switchto (v > 0.5f ? 1 : 0);
    else if (index == param::oversampling)
        writeoversampling (v > 0.5f);
    else if (index == param::wet)
        writewet (v);
    else if (index == param::gain)
        writegain (v);
    else if (param::isslotvalue (index))
        writevalue (param::slotof (index), v);
    else if (param::isslottype (index))
        writetype (param::slotof (index), juce::jlimit (0, maxtype, (int) v));
}

void chainmodel::setknob (int index, float v) noexcept
{
    if (index != param::gain && index != param::wet && ! param::isslotvalue (index))
        return;
    // An infinity is clamped to 0 or 1, while a NaN comes out of jlimit() unchanged and is stopped
    // by the check. A value of 1.3 sets the engine to 1 but is told to the host as 1.3.
    if (const float kept = juce::jlimit (0.0f, 1.0f, v); std::isfinite (kept))
        setheading (index, kept);
    tell (index, v);
}

void chainmodel::setheading (int index, float v) noexcept
{
    // A control set to where it already heads changes nothing, not even the
    // current program (which may hold something else after an older state
    // that set only four slots).
    if (v == knobvalue (index))
        return;
    v = flushed (v);
    if (index == param::gain)
        writegain (v);
    else if (index == param::wet)
        writewet (v);
    else
        writevalue (param::slotof (index), v);
}

void chainmodel::setsecondvalue (int slot, float second) noexcept
{
    if (slot >= 0 && slot < numslots && std::isfinite (second))
        writesecond (slot, flushed (juce::jlimit (0.0f, 1.0f, second)));
}

void chainmodel::settype (int slot, int type) noexcept
{
    if (slot < 0 || slot >= numslots)
        return;
    type = juce::jlimit (0, maxtype, type);
    // Setting the type a slot already has leaves the engine alone, but the host is still told.
    if (type != live().id[slot])
        writetype (slot, type);
    tell (param::type (slot), param::normalisedtype (type));
}

void chainmodel::setmodulecount (int count) noexcept
{
    count = juce::jlimit (1, numslots, count);
    if (count != live().modulecount)
        writecount (count);
    tell (param::modulecount, param::normalisedcount (count));
}

void chainmodel::setoversampling (bool on) noexcept
{
    if (on != player.oversampling())
        writeoversampling (on);
    tell (param::oversampling, on ? 1.0f : 0.0f);
}

void chainmodel::setquality (const qualitychoice& choice)
{
    if (choice.valid() && choice != quality())
        writequality (choice);
}

void chainmodel::setmatching (bool on) { player.setmatching (on); }

void chainmodel::setoffline (bool offline)
{
    if (offline == player.offline())
        return;
    const int before = player.reportedlatency();
    player.setoffline (offline);
    if (player.reportedlatency() != before)
        telllatency();
}

void chainmodel::switchab (int which) noexcept
{
    which = which != 0 ? 1 : 0;
    switchto (which);
    tell (param::ab, (float) which);
}

void chainmodel::copypreset (int from)
{
    from = from != 0 ? 1 : 0;
    auto& to = store.presets[(size_t) (1 - from)];
    // If `from` is the live preset, capture() supplies its headings, so the copy does not freeze a
    // half-finished glide. The name is not part of a setting and follows separately, under its
    // lock.
    copysetting (to, capture().presets[(size_t) from]);
    const std::lock_guard<std::mutex> lock (namelock);
    to.name = store.presets[(size_t) from].name;
}

//==============================================================================
chainmodel::running chainmodel::runningnow() noexcept
{
    running ran;
    for (int s = 0; s < numslots; ++s)
        ran.types[s] = live().id[s];
    ran.count = live().modulecount;
    return ran;
}

void chainmodel::load (const pluginpreset& setting, const running& ran, int slotcount, settle how) noexcept
{
    const bool snap = how == settle::snap;
    for (int s = 0; s < slotcount; ++s)
    {
        const float second = setting.val2[s];
        // The second value goes in before the type, because writetype() may read it back from the
        // engine into the program.
        writesecond (s, second);
        if (snap)
            player.snapsecondvalue (s, second);
        const float value = setting.val[s];
        setheading (param::value (s), value);
        tell (param::value (s), value);
        // setheading() does nothing when the control already heads here, yet its smoothing may
        // still be under way, so the jump is asked for regardless.
        if (snap)
            player.snapvalue (s, value);
        const int type = storedtype (setting.id[s]);
        // Compared with what ran, not with the live record, which may hold the new type already.
        // If slot 2 ran type 3 and the setting has 5, the slot is set up for 5 in either case.
        if (type != ran.types[s])
            writetype (s, type);
        tell (param::type (s), param::normalisedtype (type));
    }
    setheading (param::gain, setting.gain);
    tell (param::gain, setting.gain);
    setheading (param::wet, setting.wet);
    tell (param::wet, setting.wet);
    if (snap)
    {
        player.snapgain (setting.gain);
        player.snapwet (setting.wet);
    }
    const int count = storedcount (setting.modulecount);
    // When the live record already has the new count, as after an A/B switch, writecount() finds
    // no slots between old and new and just carries the count into the current program.
    if (count != ran.count)
        writecount (count);
    tell (param::modulecount, param::normalisedcount (count));
}

void chainmodel::loadprogram (int index)
{
    if (! validprogram (index) || index == currentprogram())
        return;
    presetswitched();
    // Must come before load(): the write functions store into the current program, so loading
    // first would overwrite the program being left.
    store.currentprogram = index;
    load (settingof (store.programs[(size_t) index]), runningnow(), numslots, settle::glide);
    host.settingreplaced();
}

void chainmodel::loadsetting (int index, const pluginpreset& setting, int slotcount)
{
    if (! validprogram (index))
        return;
    copysetting (store.programs[(size_t) index], setting);
    // Any other program is only a record: nothing that plays changes, so neither the engine nor
    // the host is told.
    if (index != currentprogram())
        return;
    load (setting, runningnow(), slotcount, settle::glide);
    host.settingreplaced();
}

chainstate chainmodel::stored() const
{
    chainstate s;
    s.ab = player.selected();
    s.currentprogram = store.currentprogram.load();
    s.oversampling = player.oversampling();
    s.quality = player.quality();
    s.matching = player.matching();
    // copysetting() leaves names out, so no lock is needed here.
    for (size_t i = 0; i < s.presets.size(); ++i)
        copysetting (s.presets[i], store.presets[i]);
    for (size_t p = 0; p < s.programs.size(); ++p)
        copysetting (s.programs[p], store.programs[p]);
    return s;
}

chainstate chainmodel::capture() const
{
    auto s = stored();
    // If a knob glides from 0.2 to 0.8, the live record may stand at 0.5: stored() gives 0.5, and
    // here 0.8 replaces it. The other preset does not glide, so its record is used as it is.
    auto& heading = s.presets[(size_t) s.ab];
    for (int slot = 0; slot < numslots; ++slot)
    {
        heading.val[slot] = player.value (slot);
        heading.val2[slot] = player.secondvalue (slot);
    }
    heading.gain = player.gain();
    heading.wet = player.wet();
    return s;
}

void chainmodel::apply (const chainstate& state, settle how, int slotcount)
{
    if (how == settle::glide)
        glideto (state);
    else
        snapto (state, juce::jlimit (0, numslots, slotcount));
    host.settingreplaced();
}

void chainmodel::glideto (const chainstate& s)
{
    // A/B first, as the switch makes it; then the preset left and the live
    // one as edits would make them.
    const int ab = s.ab != 0 ? 1 : 0;
    const bool programchanged = s.currentprogram != currentprogram();
    switchto (ab);
    tell (param::ab, (float) ab);
    // This follows switchto(), which ends by writing the headings of the preset left into the same
    // record; copied earlier, the state's values would be lost.
    copysetting (store.presets[(size_t) (1 - ab)], s.presets[(size_t) (1 - ab)]);
    if (validprogram (s.currentprogram))
        store.currentprogram = s.currentprogram;
    const auto& target = s.presets[(size_t) ab];
    load (target, runningnow(), numslots, settle::glide);
    if (s.quality != quality())
        writequality (s.quality);
    player.setmatching (s.matching);
    if (s.oversampling != oversampling())
        writeoversampling (s.oversampling);
    tell (param::oversampling, s.oversampling ? 1.0f : 0.0f);

    // The live record's values start where the state has them: a slot that
    // joins the chain is set up from its record at the next block, before
    // the engine has written a smoothed value there.
    auto& l = live();
    for (int slot = 0; slot < numslots; ++slot)
        l.val[slot] = target.val[slot];
    // The programs come last because switchto() and load() write into the current one on their
    // way; this puts the state's version over that.
    for (size_t p = 0; p < s.programs.size(); ++p)
        copysetting (store.programs[p], s.programs[p]);
    if (programchanged)
    {
        presetswitched();
        host.programchanged();
    }
}

void chainmodel::snapto (const chainstate& s, int slotcount)
{
    const int ab = s.ab != 0 ? 1 : 0;
    if (ab != player.selected())
    {
        switchto (ab);
        tell (param::ab, (float) ab);
    }
    // Taken before the copies below replace the live record; afterwards each slot would seem to
    // run its new type already, and load() would set none of them up.
    const auto ran = runningnow();
    for (size_t i = 0; i < s.presets.size(); ++i)
        copysetting (store.presets[i], s.presets[i]);
    for (size_t p = 0; p < s.programs.size(); ++p)
        copysetting (store.programs[p], s.programs[p]);
    if (validprogram (s.currentprogram))
        store.currentprogram = s.currentprogram;
    if (s.quality != quality())
        writequality (s.quality);
    player.setmatching (s.matching);
    if (s.oversampling != oversampling())
        writeoversampling (s.oversampling);
    tell (param::oversampling, s.oversampling ? 1.0f : 0.0f);

    load (settingof (live()), ran, slotcount, settle::snap);
    // The current program describes what is live; its own block in a state
    // is not read.
    copysetting (current(), live());
}

//==============================================================================
juce::String chainmodel::programname (int index) const
{
    if (! validprogram (index))
        return {};
    // The string is copied out while the lock is held, so a rename on another thread cannot change
    // it midway.
    const std::lock_guard<std::mutex> lock (namelock);
    return store.programs[(size_t) index].name;
}

void chainmodel::renameprogram (int index, const juce::String& name)
{
    if (! validprogram (index))
        return;
    const std::lock_guard<std::mutex> lock (namelock);
    store.programs[(size_t) index].name = name;
}
} // namespace zorvath
