// Building the engine, switching oversampling, putting a slot's state in
// order for its type, and the hand-off of parameter changes. The signal path
// itself is engine_process.cpp.

#include "dsp/engine.h"

#include "dsp/filters.h"

namespace zorvath
{
namespace
{
// Smoother ramps last 1 ms; the length is a float on purpose, so that the
// step count is floor(rate * 0.001f) exactly as the ramps were tuned.
constexpr float rampseconds = 0.001f;
} // namespace

engine::engine (presetstore& r) :
    records (r)
{
    // At rest on the headings' defaults until the owner says otherwise.
    gainsmoother.setCurrentAndTargetValue (targets.gain.load());
    wetsmoother.setCurrentAndTargetValue (targets.wet.load());
    // The latency table is built on first use; here, so that no later
    // caller (the audio thread asking what to report) builds it.
    maxresamplerlatency();
}

engine::~engine()
{
    delete incoming.exchange (nullptr);
    collect();
}

// The host's figures are stored even when the rebuild is refused, so the getters report them
// either way; false means reset() built nothing.
bool engine::prepare (int samplerate, int blocksize, int numchannels)
{
    hostrate = samplerate;
    maxblock = blocksize;
    channels = numchannels;
    return reset();
}

bool engine::reset()
{
    const int ch = channels.load();
    const int bs = maxblock.load();
    if (ch < 1 || bs < 1)
        return false;
    builtchannels = ch;

    // The resampler first: the rates below follow its factor. A resampler
    // still waiting was built for what this build now builds anew.
    delete incoming.exchange (nullptr);
    built = makeset (ch);
    dspoffline = offlinemode.load();
    active = built->pick (dspoffline);
    dspswitch = oversamplingon.load();
    dspfactor = dspswitch ? active->factor() : 1;
    const double rate = processingrate();

    pulltargets();
    for (int s = 0; s < numslots; ++s)
    {
        values[s].reset (rate, rampseconds);
        values2[s].reset (rate, rampseconds);
    }

    divcounters.fill (0.0f);
    ringphases.fill (0.0f);

    holdvalues.assign ((size_t) (ch * numslots), 0.0f);
    peakfilters.resize ((size_t) (ch * numslots));
    // Every Peak filter starts out second order, so that later coefficient
    // changes never have to grow its state on the audio thread.
    for (auto& f : peakfilters)
    {
        *f.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, 1000.0f, 1.5f, 1.0f);
        f.reset();
    }
    peakstates.assign ((size_t) (ch * numslots), {});

    dcfilter.init ((int) rate, ch);
    lastwet.assign ((size_t) ch, 0.0f);
    framebuffer.assign ((size_t) ch, 0.0f);
    // Room for the longest block at the highest rate, so that no factor
    // chosen later has to grow a buffer on the audio thread.
    const size_t longest = (size_t) bs * maxfactor;
    valuebuffer.assign (longest, 0.0f);
    weightbuffer.assign (longest, 0.0f);
    flagbuffer.assign (longest, 0);
    carrierbuffer.assign (longest, 0.0);
    svfstates.assign ((size_t) (ch * numslots), {});
    dcfilter.clear();

    crossfade = 0.0f;

    // Every slot's filter gets its per-channel state now, so that a slot
    // turning into a filter later never grows it on the audio thread.
    for (auto& f : filters)
        f.prepare ({ processingrate(), (juce::uint32) bs, (juce::uint32) ch });

    for (int s = 0; s < numslots; ++s)
        activateslot (s, livepreset().id[s], true);

    prepared = true;

    drybuffer.setSize (ch, (int) longest, false, true, false);
    wetbuffer.setSize (ch, (int) longest, false, true, false);

    // The host's bypass fades over 10 ms at the host rate and can delay by
    // the longest latency any factor and filter has, the most this plug-in
    // ever reports.
    bypass.prepare (ch, maxresamplerlatency(), juce::jmax (1, juce::roundToInt (hostrate.load() * 0.01)));
    bypassdry.setSize (ch, bs, false, true, false);
    matcher.prepare (hostrate.load(), ch, bs);

    applyoversampling (oversamplingon.load());
    return true;
}

// Copies the headings into the smoothers. Repeating it every block is harmless: setting a target a
// smoother already has leaves a running ramp alone. The second values are left out, as they are
// not taken here.
void engine::pulltargets() noexcept
{
    for (int s = 0; s < numslots; ++s)
        values[s].setTargetValue (targets.value[(size_t) s].load (std::memory_order_relaxed));
    gainsmoother.setTargetValue (targets.gain.load (std::memory_order_relaxed));
    wetsmoother.setTargetValue (targets.wet.load (std::memory_order_relaxed));
}

void engine::applyoversampling (bool on)
{
    if (! prepared.load())
        return;

    const int ch = channels.load();
    const int factor = on && active != nullptr ? active->factor() : 1;
    if (factor > 1)
    {
        if (ch < 1 || active->numchannels() != ch)
            return;
        active->reset();
    }
    dspswitch = on;
    dspfactor = factor;

    const double rate = processingrate();
    pulltargets();
    for (int s = 0; s < numslots; ++s)
    {
        values[s].reset (rate, rampseconds);
        values2[s].reset (rate, rampseconds);
    }
    gainsmoother.reset (rate, rampseconds);
    wetsmoother.reset (rate, rampseconds);

    for (int s = 0; s < numslots; ++s)
    {
        const int type = livepreset().id[s];
        if (type == type_lowpass || type == type_highpass || type == type_peak)
            activateslot (s, type, true);
    }

    dcfilter.init ((int) rate, ch);
}

double engine::processingrate() const noexcept
{
    return hostrate.load (std::memory_order_relaxed) * (double) dspfactor;
}

// The coefficients are worked out once and copied by value into every channel's filter, so
// channels stay matched. The bound check skips channels the vector was not built for.
void engine::setpeakcoefficients (int slot, float frequencyvalue, float gainvalue)
{
    const auto coefficients = filters::peakcoefficients (processingrate(), frequencyvalue, gainvalue);
    const int ch = channels.load (std::memory_order_relaxed);
    for (int c = 0; c < ch; ++c)
        if ((size_t) (c * numslots + slot) < peakfilters.size())
            *peakfilters[(size_t) (c * numslots + slot)].coefficients = coefficients;
}

// Puts a slot's DSP state in order for its type. `fromjoin` marks a slot that
// joins the chain or a rebuild: a Peak slot then takes its coefficients from
// the live record, otherwise from its freshly snapped smoothers.
void engine::activateslot (int slot, int type, bool fromjoin)
{
    const int ch = channels.load (std::memory_order_relaxed);
    const int bs = maxblock.load (std::memory_order_relaxed);

    switch (type)
    {
        case type_sampledivide:
            divcounters[(size_t) slot] = 0.0f;
            for (int c = 0; c < ch; ++c)
                if ((size_t) (c * numslots + slot) < holdvalues.size())
                    holdvalues[(size_t) (c * numslots + slot)] = 0.0f;
            break;

        case type_lowpass:
        case type_highpass:
            // Without a channel count and block size there is nothing to prepare the filter for,
            // so the slot is left alone until a rebuild.
            if (ch > 0 && bs > 0)
            {
                auto& f = filters[(size_t) slot];
                f.prepare ({ processingrate(), (juce::uint32) bs, (juce::uint32) ch });
                f.setType (type == type_lowpass ? juce::dsp::StateVariableTPTFilterType::lowpass
                                                : juce::dsp::StateVariableTPTFilterType::highpass);
                f.setResonance (type == type_lowpass ? 1.2f : 1.1f);
                f.reset();
                // The integrators the engine runs on are kept apart from the JUCE object, so its
                // reset() does not reach them and they are cleared here.
                for (int c = 0; c < ch; ++c)
                    if ((size_t) (slot * ch + c) < svfstates.size())
                        svfstates[(size_t) (slot * ch + c)] = {};
            }
            break;

        case type_peak:
        {
            // When a slot changes type inside the chain, settype() has queued the value snaps
            // ahead of the activation, so the smoothers already hold the new values. A joining
            // slot has had no such snaps and relies on the record.
            const float f = fromjoin ? livepreset().val[slot].load() : values[slot].getCurrentValue();
            const float w = fromjoin ? livepreset().val2[slot].load() : values2[slot].getCurrentValue();
            for (int c = 0; c < ch; ++c)
                if ((size_t) (c * numslots + slot) < peakstates.size())
                    peakstates[(size_t) (c * numslots + slot)] = {};
            setpeakcoefficients (slot, f, w);
            break;
        }

        case type_ringmod:
            ringphases[(size_t) slot] = 0.0f;
            break;

        default:
            break;
    }
}

//==============================================================================
void engine::setvalue (int slot, float v) noexcept { targets.value[(size_t) slot].store (v); }
void engine::setsecondvalue (int slot, float w) noexcept { targets.value2[(size_t) slot].store (w); }
void engine::setgain (float v) noexcept { targets.gain.store (v); }
void engine::setwet (float v) noexcept { targets.wet.store (v); }
float engine::value (int slot) const noexcept { return targets.value[(size_t) slot].load(); }
float engine::secondvalue (int slot) const noexcept { return targets.value2[(size_t) slot].load(); }
float engine::gain() const noexcept { return targets.gain.load(); }
float engine::wet() const noexcept { return targets.wet.load(); }

// The heading is stored as well as the jump posted. With the old heading 0.2 and a snap to 0.8,
// the command puts the smoother on 0.8, and pulltargets() would send it gliding back to 0.2 if the
// heading had not moved too.
void engine::snapvalue (int slot, float v) noexcept
{
    setvalue (slot, v);
    post ({ command::snapvalue, slot, 0, v });
}

void engine::snapsecondvalue (int slot, float w) noexcept
{
    setsecondvalue (slot, w);
    post ({ command::snapvalue2, slot, 0, w });
}

void engine::snapgain (float v) noexcept
{
    setgain (v);
    post ({ command::snapgain, 0, 0, v });
}

void engine::snapwet (float v) noexcept
{
    setwet (v);
    post ({ command::snapwet, 0, 0, v });
}

// Posts the setup in the order the audio thread needs it: value, crossfade restart, second value,
// then activation, because activating a Peak slot reads both smoothers. The type is stored last,
// since the old one decides whether a crossfade is due. Outside the chain only the value and the
// type are written.
bool engine::settype (int slot, int type) noexcept
{
    auto& live = livepreset();
    const float t = value (slot);
    live.val[slot] = t;
    snapvalue (slot, t);

    const bool inchain = slot < live.modulecount;
    if (inchain)
    {
        if (live.id[slot] != type_off)
            restartfade();
        if (hassecondvalue (type))
        {
            const float w = secondvalue (slot);
            live.val2[slot] = w;
            snapsecondvalue (slot, w);
        }
        activate (slot, type);
    }
    live.id[slot] = type;
    return inchain;
}

void engine::activate (int slot, int type) noexcept { post ({ command::activate, slot, type, 0.0f }); }
void engine::join (int slot, int type) noexcept { post ({ command::join, slot, type, 0.0f }); }
void engine::restartfade() noexcept { post ({ command::restartfade, 0, 0, 0.0f }); }

// Storing first lets a rebuild pick up the switch; before the first build no command is needed, as
// reset() reads it directly.
void engine::setoversampling (bool on) noexcept
{
    oversamplingon = on;
    if (prepared.load())
        post ({ command::oversample, 0, 0, on ? 1.0f : 0.0f });
}

int engine::oversamplinglatency() const noexcept
{
    const auto choice = quality();
    return resamplerlatency (choice.inuse (true, offline()), choice.filter);
}

void engine::setquality (const qualitychoice& choice)
{
    if (! choice.valid())
        return;
    if (qualitybits.exchange (choice.pack()) != choice.pack())
        handoff();
}

std::unique_ptr<engine::resamplerset> engine::makeset (int ch) const
{
    const auto choice = quality();
    const int bs = maxblock.load();
    auto set = std::make_unique<resamplerset>();
    set->playback = makeresampler (choice.factor, choice.filter, ch, bs);
    if (choice.renderfactor > 0 && choice.renderfactor != choice.factor)
        set->render = makeresampler (choice.renderfactor, choice.filter, ch, bs);
    return set;
}

void engine::handoff()
{
    collect();
    // Before the first build there is nothing to replace: the build makes
    // what the choice then says.
    if (! prepared.load())
        return;
    auto set = makeset (channels.load());
    // A set the audio thread has not taken yet is out of date: ours again.
    delete incoming.exchange (set.release(), std::memory_order_acq_rel);
}

void engine::takeresampler() noexcept
{
    // A plain load first: nearly every block finds nothing handed over,
    // and the exchange is a locked instruction.
    auto* taken = incoming.load (std::memory_order_relaxed) != nullptr ? incoming.exchange (nullptr, std::memory_order_acq_rel) : nullptr;
    const bool off = offlinemode.load (std::memory_order_relaxed);
    if (taken == nullptr && off == dspoffline)
        return;
    if (taken != nullptr)
    {
        auto* old = built.release();
        built.reset (taken);
        // Built for a channel count the audio thread has since rebuilt for
        // (a hand-off racing that rebuild): build again here, as the
        // rebuild did.
        if (taken->playback->numchannels() != builtchannels)
            built = makeset (builtchannels);
        // Freed off the audio thread; should the queue ever be full, kept
        // rather than freed here.
        if (old != nullptr && ! retired.push (old))
            jassertfalse;
    }
    dspoffline = off;
    active = built->pick (off);
    applyoversampling (dspswitch);
}

void engine::collect() noexcept
{
    resamplerset* r = nullptr;
    while (retired.pop (r))
        delete r;
}

// A full queue loses this command, so a flag asks for a complete resynchronisation. The release
// store pairs with the acquire exchange in applycommands().
void engine::post (const command& c) noexcept
{
    if (! commands.push (c))
        resyncrequested.store (true, std::memory_order_release);
}

void engine::applycommands() noexcept
{
    command c;
    while (commands.pop (c))
    {
        switch (c.kind)
        {
            case command::activate: activateslot (c.slot, c.type, false); break;
            case command::join: activateslot (c.slot, c.type, true); break;
            case command::snapvalue: values[c.slot].setCurrentAndTargetValue (c.a); break;
            case command::snapvalue2: values2[c.slot].setCurrentAndTargetValue (c.a); break;
            case command::restartfade:
                if (crossfade >= 0.999f)
                    crossfade = 0.0f;
                break;
            case command::oversample: applyoversampling (c.a != 0.0f); break;
            case command::snapgain: gainsmoother.setCurrentAndTargetValue (c.a); break;
            case command::snapwet: wetsmoother.setCurrentAndTargetValue (c.a); break;
        }
    }

    if (resyncrequested.load (std::memory_order_relaxed) && resyncrequested.exchange (false, std::memory_order_acquire))
        resynchronise();
}

// Fallback after the command queue overflowed: bring the DSP in line with
// the records as if every slot had just joined the chain.
void engine::resynchronise()
{
    auto& live = livepreset();
    for (int s = 0; s < numslots; ++s)
    {
        // Smoothers are placed before applyoversampling(), whose resets keep them on these
        // targets. Second values come from the live record, the same source the joining slots use
        // below.
        values[s].setCurrentAndTargetValue (targets.value[(size_t) s].load());
        values2[s].setCurrentAndTargetValue (live.val2[s].load());
    }
    applyoversampling (oversamplingon.load());
    for (int s = 0; s < live.modulecount; ++s)
        activateslot (s, live.id[s], true);
    if (crossfade >= 0.999f)
        crossfade = 0.0f;
}

//==============================================================================
void engine::applypending() noexcept
{
    // Commands go first so that the newest heading wins: after a snap to 0.8 followed by a plain
    // set to 0.5, the smoother jumps to 0.8 and then glides to 0.5. The other way round it would
    // rest on 0.8 for this block.
    applycommands();
    pulltargets();
}

// Both stages start as a block does: the hand-off applied, the chain's
// input (dry) and the signal it works on (wet) in the engine's buffers.
void engine::loadstage (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet)
{
    applypending();
    const int ch = channels.load();
    const int n = wet.getNumSamples();
    // The last argument makes setSize() reuse the existing memory, which holds up to twice the
    // prepared block length.
    drybuffer.setSize (ch, n, false, false, true);
    wetbuffer.setSize (ch, n, false, false, true);
    for (int c = 0; c < ch; ++c)
    {
        drybuffer.copyFrom (c, 0, dry, c, 0, n);
        wetbuffer.copyFrom (c, 0, wet, c, 0, n);
    }
}

void engine::runslots (juce::AudioBuffer<float>& signal, const std::vector<int>& types)
{
    loadstage (signal, signal);
    const int n = signal.getNumSamples();
    // Types beyond the last slot are ignored.
    for (int s = 0; s < (int) types.size() && s < numslots; ++s)
        runslot (s, types[(size_t) s], n);
    for (int c = 0; c < channels.load(); ++c)
        signal.copyFrom (c, 0, wetbuffer, c, 0, n);
}

void engine::runoutput (juce::AudioBuffer<float>& processed, juce::AudioBuffer<float>& dry, bool dcflag)
{
    loadstage (dry, processed);
    const int n = processed.getNumSamples();
    outputstage (n, dcflag);
    // The output stage mixes into drybuffer, so that is what goes back to the caller; `processed`
    // itself is not changed.
    for (int c = 0; c < channels.load(); ++c)
        dry.copyFrom (c, 0, drybuffer, c, 0, n);
}

engine::inspection engine::inspect() const
{
    inspection i {};
    i.crossfade = crossfade;
    i.dcactive = dcactive;
    i.dclastin = dcfilter.lastin.empty() ? 0.0 : dcfilter.lastin[0];
    i.dclastout = dcfilter.lastout.empty() ? 0.0 : dcfilter.lastout[0];
    i.lastwet = lastwet.empty() ? 0.0f : lastwet[0];
    i.ringphase = ringphases;
    i.divcounter = divcounters;
    for (int s = 0; s < numslots; ++s)
    {
        i.filtertype[(size_t) s] = filters[(size_t) s].getType();
        i.resonance[(size_t) s] = filters[(size_t) s].getResonance();
        if ((size_t) s < peakfilters.size())
        {
            const auto* k = peakfilters[(size_t) s].coefficients->getRawCoefficients();
            for (int j = 0; j < 5; ++j)
                i.peakcoefficients[(size_t) s][(size_t) j] = k[j];
        }
        i.valuegliding[(size_t) s] = values[s].isSmoothing();
        i.valuenow[(size_t) s] = values[s].getCurrentValue();
    }
    i.peakfiltercount = (int) peakfilters.size();
    i.holdcount = (int) holdvalues.size();
    i.lastwetcount = (int) lastwet.size();
    i.dcchannels = (int) dcfilter.lastin.size();
    i.oversamplerchannels = active != nullptr && active->factor() > 1 ? active->numchannels() : 0;
    i.factor = dspfactor;
    i.filter = active != nullptr ? active->filter() : filterkind::lowlatency;
    i.builtchannels = builtchannels;
    return i;
}

// Counts on copies of the smoothers, so the live ones keep their ramps. The copy runs from 0 to 1
// at its own step count, and the 1 << 20 limit ends the loop in any case.
engine::ramps engine::rampsteps() const
{
    const auto steps = [] (smoother copy)
    {
        copy.setCurrentAndTargetValue (0.0f);
        copy.setTargetValue (1.0f);
        int n = 0;
        while (copy.isSmoothing() && n < 1 << 20)
        {
            copy.getNextValue();
            ++n;
        }
        return n;
    };
    return { steps (values[0]), steps (values2[0]), steps (gainsmoother), steps (wetsmoother) };
}
} // namespace zorvath
