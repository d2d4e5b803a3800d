/*
 * Stands between a window and the plug-in: the window reads one plain snapshot and sends its
 * changes back through here to the chain-edit layer, the processor or the preset library. Levels
 * take a longer path: windowopen() asks the engine for metering, poll() drains the queued blocks
 * into the peak and RMS ballistics, and read() rounds those for display, so meters move only when
 * poll() is called. menu() has to run before loadpreset(), which picks from the list it built.
 */
#include "plugin/editorview.h"

#include "dsp/levels.h"
#include "dsp/resampler.h"
#include "framework/framewright_dsp.h"
#include "plugin/chainedits.h"
#include "plugin/chainmodel.h"
#include "plugin/presetlibrary.h"

#include <cmath>

namespace zorvath
{
std::atomic<editorview::maker> editorview::makewindow { nullptr };

editorview::editorview (framewright_dsp& p, chainmodel& m, chainedits& e) :
    processor (p), model (m), edits (e)
{
}

editorview::~editorview() = default;

editorview::state editorview::read() const
{
    state s;
    for (int k = 0; k < numslots; ++k)
    {
        s.types[k] = model.type (k);
        s.values[k] = model.value (k);
        s.seconds[k] = model.secondvalue (k);
    }
    s.gain = model.gain();
    s.wet = model.wet();
    s.modulecount = model.modulecount();
    s.oversampling = model.oversampling() ? 1 : 0;
    s.ab = model.selected();
    s.quality = model.quality();
    s.matching = model.matching() ? 1 : 0;
    // Whole tenths of a dB: the menu shows one decimal, and the value read
    // changes only when that does.
    s.compensation = s.matching != 0 ? std::round (model.dsp().compensation() * 10.0f) / 10.0f : 0.0f;
    s.samplerate = model.dsp().samplerate();
    s.loglines = processor.debugversion.load (std::memory_order_relaxed);
    showside (levelsin, s.input);
    showside (levelsout, s.output);
    const auto highest = model.dsp().levelmeters().highest();
    // A level of 0.5 gives 200 * log10(0.5) = -60.2, rounded to -60 and so -6.0 dB. Zero has no
    // logarithm and reads as noheight.
    s.output.highest = highest > 0.0f ? juce::jmax (noheight, std::round (200.0f * std::log10 (highest)) / 10.0f) : noheight;
    // Judged by the level itself, not the rounded figure: 0.9999 rounds to 0 dB but has not
    // clipped.
    s.output.clipped = highest >= 1.0f ? 1 : 0;
    // Last: a switch that lands from another thread while the values above
    // are read is then seen together with its values at the next read, and
    // cross-faded from what the window showed before it.
    s.presetswitches = model.presetswitches();
    return s;
}

//==============================================================================
namespace
{
constexpr float holdseconds = 1.0f, falldbpersecond = 20.0f, rmsseconds = 0.3f;
static_assert (meterchannels == editorview::meter::maxchannels, "the view has room for every channel the engine meters");

// dBFS of a level (10 for power, 20 for amplitude) within the meters' range,
// in whole steps.
float shown (float level, float tenfold)
{
    // An amplitude of 0.5 with 20 and its power of 0.25 with 10 both give about -6 dB, so peak and
    // RMS share one scale. Silence takes the floor without a logarithm.
    const float db = level > 0.0f ? tenfold * std::log10 (level) : editorview::meterfloor;
    const float within = juce::jlimit (editorview::meterfloor, editorview::meterceiling, db);
    return std::round (within / editorview::meterstep) * editorview::meterstep;
}
} // namespace

void editorview::ballistics::step (float blockpeak, float blockmeansquare, float seconds) noexcept
{
    // An equal peak also renews the hold, so a steady level does not start to fall.
    if (blockpeak >= peak)
    {
        peak = blockpeak;
        hold = holdseconds;
    }
    else
    {
        // The part of the step past the hold falls.
        const float falling = juce::jmax (0.0f, seconds - hold);
        // The falling time is worked out before the hold is reduced. With 0.2 s of hold left and a
        // step of 0.5 s, 0.3 s falls: 6 dB, about half the peak.
        hold = juce::jmax (0.0f, hold - seconds);
        peak = juce::jmax (blockpeak, peak * std::pow (10.0f, -falldbpersecond * falling / 20.0f));
    }
    // The share depends on elapsed time, so block size does not matter for a steady level: 0.3 s
    // covers 63 % of the distance, in one step or in two of 0.15 s.
    meansquare += (1.0f - std::exp (-seconds / rmsseconds)) * (blockmeansquare - meansquare);
}

void editorview::showside (const side& from, meter& to) const
{
    to.channels = from.channels;
    for (int c = 0; c < meter::maxchannels; ++c)
    {
        to.peak[c] = shown (from.channel[c].peak, 20.0f);
        to.rms[c] = shown (from.channel[c].meansquare, 10.0f);
    }
}

void editorview::windowopen (bool open)
{
    auto& meters = model.dsp().levelmeters();
    meters.want (open);
    // What a window before this one left queued is old.
    meters.drain ([] (const meterblock&) {});
    // Meters restart from silence, and the clock restarts so that poll() does not count the time
    // without a window as a gap.
    levelsin = levelsout = {};
    lastblock = lastpoll = juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void editorview::poll()
{
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const auto rate = (float) juce::jmax (1, model.dsp().samplerate());
    bool any = false;
    model.dsp().levelmeters().drain ([&] (const meterblock& b)
                                     {
        any = true;
        // Each block is timed by its length, not by the clock, since several may be drained at
        // once: 480 frames at 48000 Hz are 0.01 s.
        const float seconds = (float) b.frames / rate, frames = (float) juce::jmax (1, b.frames);
        levelsin.channels = levelsout.channels = b.channels;
        for (int c = 0; c < b.channels; ++c)
        {
            levelsin.channel[c].step (b.inpeak[(size_t) c], b.insquares[(size_t) c] / frames, seconds);
            levelsout.channel[c].step (b.outpeak[(size_t) c], b.outsquares[(size_t) c] / frames, seconds);
        } });
    // A poll may just fall between two blocks (1024 frames at 48000 Hz last 21 ms), so finding
    // none is not yet silence. After 0.1 s without a block, silence is fed in for the time since
    // the last poll, so the meters fall instead of sticking.
    if (any)
        lastblock = now;
    else if (now - lastblock > 0.1)
        for (auto* s : { &levelsin, &levelsout })
            for (auto& c : s->channel)
                c.step (0.0f, 0.0f, (float) (now - lastpoll));
    lastpoll = now;
}

void editorview::resetclip() { model.dsp().levelmeters().reset(); }

editorview::menuwords editorview::menu()
{
    // Factory presets come first and the words keep the same order, so a menu index is also an
    // index into this list; with 10 factory presets, index 10 is the user's first.
    listed = presetlibrary::factory();
    const auto factorycount = listed.size();
    for (auto& e : presetlibrary::user())
        listed.push_back (std::move (e));

    menuwords words;
    words.undo = edits.undoname();
    words.redo = edits.redoname();
    for (const auto& e : listed)
        words.presets.push_back (e.name);
    words.factorypresets = factorycount;
    return words;
}

int editorview::latency (int factor, filterkind kind) const { return resamplerlatency (factor, kind); }
bool editorview::ispreset (const juce::String& text) const { return presetlibrary::isvalid (text); }
// The same program and separator as in pastepreset(); savepreset() stores this text too.
juce::String editorview::presettext() const { return processor.get_preset (model.currentprogram(), ','); }
juce::File editorview::presetsfolder() const { return presetlibrary::userfolder(); }
juce::String editorview::presetnameproblem (const juce::String& name) const { return presetlibrary::nameproblem (name); }
bool editorview::presetexists (const juce::String& name) const { return presetlibrary::userfile (name).exists(); }
double editorview::uiscale() const { return processor.uiscale.load(); }

//==============================================================================
void editorview::begindrag (int knob) { edits.begindrag (knob); }
void editorview::drag (float value) { edits.drag (value); }
void editorview::dragsecond (float second) { edits.dragsecond (second); }
void editorview::enddrag (bool increased) { edits.enddrag (increased); }
void editorview::setvalue (int knob, float value) { edits.setvalue (knob, value); }
void editorview::resetvalue (int knob) { edits.resetvalue (knob); }
void editorview::settype (int slot, int type) { edits.settype (slot, type); }
void editorview::swap (int a, int b) { edits.swap (a, b); }
void editorview::setmodulecount (int count) { edits.setmodulecount (count); }
void editorview::setoversampling (bool on) { edits.setoversampling (on); }
void editorview::setquality (const qualitychoice& choice) { edits.setquality (choice); }
void editorview::setmatching (bool on) { edits.setmatching (on); }
void editorview::switchab (int which) { edits.switchab (which); }
void editorview::copypreset (int from) { edits.copypreset (from != 0); }

void editorview::loadpreset (size_t index)
{
    // The index belongs to the latest menu() call; before the first one the list is empty and
    // nothing loads.
    if (index < listed.size())
        edits.loadpreset (listed[index]);
}

void editorview::pastepreset (const juce::String& text)
{
    processor.set_preset (text, model.currentprogram(), ',', false);
}

juce::String editorview::savepreset (const juce::String& name, bool replace)
{
    return presetlibrary::save (name, presettext(), replace);
}

bool editorview::undo() { return edits.undo(); }
bool editorview::redo() { return edits.redo(); }
void editorview::setuiscale (double scale) { processor.set_ui_scale (scale); }
} // namespace zorvath
