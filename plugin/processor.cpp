#include "plugin/processor.h"

#include "plugin/editor.h"
#include "plugin/engine.h"

using namespace zorvath;

namespace
{
// Smoother ramps last 1 ms; the length is a float on purpose, so that the
// step count is floor(rate * 0.001f) exactly as the ramps were tuned.
constexpr float rampseconds = 0.001f;

// JUCE 7's integer parameter does not call itself discrete, so hosts would
// show it as a continuous control and an automation lane would sweep through
// every type in between. This one has steps (VST3 stepCount, LV2 scale
// points); range, default, normalisation and texts are AudioParameterInt's.
struct steppedint final : juce::AudioParameterInt
{
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};
} // namespace

//==============================================================================
TesselAudioProcessor::TesselAudioProcessor()
    : framewright_dsp (BusesProperties()
                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                       &parameters),
      parameters (*this, &undomanager, "Parameters", create_parameters())
{
    load_settings();
    for (int i = 0; i < (int) parameterobjects.size() && i < getParameters().size(); ++i)
        parameterobjects[(size_t) i] = getParameters()[i];

    // The parameter tree calls its listeners on a parameter's first
    // notification even when the value did not change. Used up here, while
    // nobody listens yet, so that re-announcing an unchanged value to a host
    // later (announceparameters) can never re-run the routing.
    for (auto* parameter : parameterobjects)
        if (parameter != nullptr)
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    for (int p = 0; p < getNumPrograms(); ++p)
        programs[(size_t) p].name = "Program " + juce::String (p + 1);

    dcactive = false;
    crossfade = 1.0f;

    auto& a = presets[0];
    for (int i = 0; i < numslots; ++i)
    {
        const auto valueid = slotvalueid (i);
        const auto value = parameters.getRawParameterValue (valueid)->load();
        a.val[i] = value;
        targets.value[(size_t) i] = value;
        pluginparams.value[i].setCurrentAndTargetValue (value);
        register_parameter (valueid);

        const auto typeid_ = slottypeid (i);
        a.id[i] = juce::jlimit (0, maxtype, (int) parameters.getRawParameterValue (typeid_)->load());
        register_parameter (typeid_);
    }

    const auto gain = parameters.getRawParameterValue ("b0gain")->load();
    a.gain = gain;
    targets.gain = gain;
    pluginparams.gainsmoother.setCurrentAndTargetValue (gain);
    register_parameter ("b0gain");

    pluginparams.bandlevel.setCurrentAndTargetValue (0.0f);
    pluginparams.bypasslevel.setCurrentAndTargetValue (0.0f);

    const auto wet = parameters.getRawParameterValue ("wet")->load();
    a.wet = wet;
    targets.wet = wet;
    pluginparams.wetsmoother.setCurrentAndTargetValue (wet);
    register_parameter ("wet");

    a.modulecount = juce::jlimit (1, numslots, (int) parameters.getRawParameterValue ("modulecount")->load());
    register_parameter ("modulecount");

    pluginparams.oversampling = parameters.getRawParameterValue ("oversampling")->load() > 0.5f;
    register_parameter ("oversampling");

    pluginparams.ab = (uint8_t) (parameters.getRawParameterValue ("ab")->load() > 0.5f ? 1 : 0);
    register_parameter ("ab");

    recalcactivebands();
    pluginparams.bandlevel.setCurrentAndTargetValue (pluginparams.bandlevel.getTargetValue());
    pluginparams.bandlevelnow = pluginparams.bandlevel.getCurrentValue();

    presets[1] = presets[0];
    auto& program = programs[(size_t) currentprogram.load()];
    const auto name = program.name;
    program = presets[0];
    program.name = name;
}

TesselAudioProcessor::~TesselAudioProcessor()
{
    unregister_parameters();
}

juce::AudioProcessorValueTreeState::ParameterLayout TesselAudioProcessor::create_parameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const juce::NormalisableRange<float> unit (0.0f, 1.0f, 0.0f, 1.0f);
    const auto floatattributes = juce::AudioParameterFloatAttributes()
                                     .withLabel ({})
                                     .withCategory (juce::AudioProcessorParameter::genericParameter)
                                     .withStringFromValueFunction (tonormalized)
                                     .withValueFromStringFunction (fromnormalized);

    for (int s = 0; s < numslots; ++s)
    {
        const juce::String number (s + 1);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (slotvalueid (s), 1),
                                                                 "Module " + number + " Value",
                                                                 unit, 0.0f, floatattributes));
        layout.add (std::make_unique<steppedint> (juce::ParameterID (slottypeid (s), 1),
                                                               "Module " + number + " Type", 0, maxtype, 0,
                                                               juce::AudioParameterIntAttributes()
                                                                   .withStringFromValueFunction (toid)
                                                                   .withValueFromStringFunction (fromid)));
    }

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("b0gain", 1), "Gain", unit, 0.5f,
                                                             floatattributes));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("wet", 1), "Wet", unit, 1.0f,
                                                             floatattributes));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("oversampling", 1), "Quality", true,
                                                            juce::String(), toquality, fromquality));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("ab", 1), "A/B", false,
                                                            juce::String(), toab, fromab));
    layout.add (std::make_unique<steppedint> (juce::ParameterID ("modulecount", 1), "Module Count", 1, numslots, 4,
                                              juce::AudioParameterIntAttributes()));
    return layout;
}

//==============================================================================
const juce::String TesselAudioProcessor::getName() const { return "Zorvath"; }
double TesselAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TesselAudioProcessor::acceptsMidi() const { return false; }
bool TesselAudioProcessor::producesMidi() const { return false; }
bool TesselAudioProcessor::isMidiEffect() const { return false; }
bool TesselAudioProcessor::hasEditor() const { return true; }
int TesselAudioProcessor::getNumPrograms() { return numprograms; }
int TesselAudioProcessor::getCurrentProgram() { return currentprogram.load(); }
void TesselAudioProcessor::releaseResources() {}

bool TesselAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet() && ! in.isDisabled();
}

juce::AudioProcessorEditor* TesselAudioProcessor::createEditor()
{
    // The editor needs only the switches of the live state; the smoothers
    // belong to the audio thread and are not copied while it runs.
    ::pluginparams state;
    state.oversampling = pluginparams.oversampling.load();
    state.ab = pluginparams.ab.load();
    return new TesselAudioProcessorEditor (*this, programs[(size_t) currentprogram.load()], state);
}

void TesselAudioProcessor::recalcactivebands()
{
    const auto& p = pluginparams;
    pluginparams.bandlevel.setTargetValue (p.solo ? 1.0f : (p.mute ? 0.0f : 1.0f));
}

void TesselAudioProcessor::copypreset (bool from)
{
    presets[from ? 0u : 1u] = presets[from ? 1u : 0u];
}

void TesselAudioProcessor::setparameter (const juce::String& id, float normalised)
{
    if (auto* parameter = parameters.getParameter (id))
    {
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

void TesselAudioProcessor::setparameter (int index, float normalised)
{
    if (index >= 0 && index < (int) parameterobjects.size() && parameterobjects[(size_t) index] != nullptr)
    {
        parameterobjects[(size_t) index]->setValue (normalised);
        parameterobjects[(size_t) index]->sendValueChangedMessageToListeners (normalised);
    }
}

//==============================================================================
void TesselAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Above 60 kHz a fresh instance starts without oversampling; once audio
    // ran or a state was restored, the stored or chosen setting stands.
    if (sampleRate > 60000.0 && ! started.load())
    {
        pluginparams.oversampling = false;
        setparameter (index_oversampling, 0.0f);
    }

    blocksize = samplesPerBlock;
    samplerate = (int) sampleRate;

    // The bus layout already tells the channel count, so everything is built
    // here: the host learns the latency before audio starts, and the first
    // block does not have to build (and allocate) on the audio thread. A
    // block with another channel count still rebuilds for it.
    if (getTotalNumInputChannels() > 0)
        channels = getTotalNumInputChannels();
    reseteverything();

    // JUCE 7's LV2 wrapper tells the host a parameter's value only after it
    // changes, and LV2 hosts do not take the defaults from the bundle: a
    // fresh instance would show every parameter at 0 (a module count of 0,
    // Quality Low) while it runs at its defaults. The wrapper prepares the
    // instance right after making it, so every value goes out with the
    // first cycle. VST3 hosts ask for the values and need nothing of the kind.
    if (wrapperType == wrapperType_LV2)
        requestannounce();
}

// Hosts learn about parameters the plug-in moves itself (a program change,
// a state, pasted text, the A/B switch) through the wrapper, and JUCE 7's
// wrappers lose some of those changes:
// * LV2 and VST3 both drop every change made while they apply a change the
//   host made itself, so a host that switches A/B is never told about the
//   nineteen values the switch loads;
// * VST3 keeps a change made off JUCE's message thread (a host's program
//   change with no editor open) as a snapshot and sends that snapshot with
//   the next block, after any edits the host made in between, which the
//   host then undoes.
// So after such a load the next block re-announces every current value.
// It runs on the audio thread inside the wrapper's process call, after the
// host's own changes were applied and before the wrapper reports to the
// host: the snapshot is replaced by the current values (host edits
// included) and the dropped values go out. The parameter tree does not
// call the routing for unchanged values, so nothing but the host hears it.
// Like JUCE's own automation on that thread, it takes each parameter's
// listener lock briefly; only the block after such a load does this.
void TesselAudioProcessor::requestannounce() noexcept
{
    if (wrapperType == wrapperType_LV2 || wrapperType == wrapperType_VST3)
        announcepending.store (true, std::memory_order_release);
}

void TesselAudioProcessor::announceparameters()
{
    for (auto* parameter : parameterobjects)
        if (parameter != nullptr)
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void TesselAudioProcessor::pulltargets() noexcept
{
    for (int s = 0; s < numslots; ++s)
        pluginparams.value[s].setTargetValue (targets.value[(size_t) s].load (std::memory_order_relaxed));
    pluginparams.gainsmoother.setTargetValue (targets.gain.load (std::memory_order_relaxed));
    pluginparams.wetsmoother.setTargetValue (targets.wet.load (std::memory_order_relaxed));
}

void TesselAudioProcessor::reseteverything()
{
    const int ch = channels.load();
    const int bs = blocksize.load();
    if (ch < 1 || bs < 1)
        return;
    builtchannels = ch;

    dsposampling = pluginparams.oversampling.load();
    const double rate = samplerate.load() * (dsposampling ? 2.0 : 1.0);

    pulltargets();
    for (int s = 0; s < numslots; ++s)
    {
        pluginparams.value[s].reset (rate, rampseconds);
        pluginparams.value2[s].reset (rate, rampseconds);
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

    dcfilter.init ((int) rate, ch);
    lastwet.assign ((size_t) ch, 0.0f);
    framebuffer.assign ((size_t) ch, 0.0f);
    valuebuffer.assign ((size_t) bs * 2, 0.0f);
    dcfilter.clear();

    crossfade = 0.0f;

    // Every slot's filter gets its per-channel state now, so that a slot
    // turning into a filter later never grows it on the audio thread.
    for (auto& f : filters)
        f.prepare ({ processingrate(), (juce::uint32) bs, (juce::uint32) ch });

    for (int s = 0; s < numslots; ++s)
        activateslot (s, livepreset().id[s], true);

    prepared = true;

    upsampledchannels.resize ((size_t) ch);
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) ch, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing ((size_t) bs);
    oversampler->setUsingIntegerLatency (true);
    oversamplinglatency = (int) oversampler->getLatencyInSamples();

    // Room for the longest block at the doubled rate, so that the per-block
    // copies never reallocate.
    drybuffer.setSize (ch, bs * 2, false, true, false);
    wetbuffer.setSize (ch, bs * 2, false, true, false);

    // The host's bypass fades over 10 ms at the host rate and can delay by
    // the oversampler's latency, the most this plug-in ever reports.
    bypass.prepare (ch, oversamplinglatency.load(), juce::jmax (1, juce::roundToInt (samplerate.load() * 0.01)));
    bypassdry.setSize (ch, bs, false, true, false);

    const bool on = pluginparams.oversampling.load();
    reportlatency (on ? oversamplinglatency.load() : 0);
    dsposampling = on;
    applyoversampling (on);
}

void TesselAudioProcessor::setoversampling (bool on)
{
    if (! prepared.load())
        return;

    if (on)
    {
        if (channels.load() < 1)
            return;
        reportlatency (oversamplinglatency.load());
    }
    else
    {
        reportlatency (0);
    }

    postcommand ({ dspcommand::oversample, 0, 0, on ? 1.0f : 0.0f });
}

void TesselAudioProcessor::reportlatency (int samples)
{
    wantedlatency.store (samples);
    for (;;)
    {
        if (latencyreporting.exchange (true))
            return;

        int reported;
        do
        {
            reported = wantedlatency.load();
            setLatencySamples (reported);
        } while (reported != wantedlatency.load());

        // Sequentially consistent with the exchange above: the check below
        // must not be ordered before this store, or a value left by a
        // thread that found the flag taken could be missed.
        latencyreporting.store (false);
        if (wantedlatency.load() == reported)
            return;
    }
}

void TesselAudioProcessor::applyoversampling (bool on)
{
    if (! prepared.load())
        return;

    const int ch = channels.load();
    if (on)
    {
        if (ch < 1 || oversampler == nullptr)
            return;
        oversampler->reset();
    }
    dsposampling = on;

    const double rate = samplerate.load() * (on ? 2.0 : 1.0);
    pulltargets();
    for (int s = 0; s < numslots; ++s)
    {
        pluginparams.value[s].reset (rate, rampseconds);
        pluginparams.value2[s].reset (rate, rampseconds);
    }
    pluginparams.gainsmoother.reset (rate, rampseconds);
    pluginparams.wetsmoother.reset (rate, rampseconds);

    for (int s = 0; s < numslots; ++s)
    {
        const int type = livepreset().id[s];
        if (type == type_lowpass || type == type_highpass || type == type_peak)
            activateslot (s, type, true);
    }

    dcfilter.init ((int) rate, ch);
}

double TesselAudioProcessor::processingrate() const noexcept
{
    return samplerate.load (std::memory_order_relaxed) * (dsposampling ? 2.0 : 1.0);
}

void TesselAudioProcessor::setpeakcoefficients (int slot, float frequencyvalue, float gainvalue)
{
    const auto coefficients = engine::peakcoefficients (processingrate(), frequencyvalue, gainvalue);
    const int ch = channels.load (std::memory_order_relaxed);
    for (int c = 0; c < ch; ++c)
        if ((size_t) (c * numslots + slot) < peakfilters.size())
            *peakfilters[(size_t) (c * numslots + slot)].coefficients = coefficients;
}

// Puts a slot's DSP state in order for its type. `fromjoin` marks a slot that
// joins the chain or a rebuild: a Peak slot then takes its coefficients from
// the live record, otherwise from its freshly snapped smoothers.
void TesselAudioProcessor::activateslot (int slot, int type, bool fromjoin)
{
    const int ch = channels.load (std::memory_order_relaxed);
    const int bs = blocksize.load (std::memory_order_relaxed);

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
            if (ch > 0 && bs > 0)
            {
                auto& f = filters[(size_t) slot];
                f.prepare ({ processingrate(), (juce::uint32) bs, (juce::uint32) ch });
                f.setType (type == type_lowpass ? juce::dsp::StateVariableTPTFilterType::lowpass
                                                : juce::dsp::StateVariableTPTFilterType::highpass);
                f.setResonance (type == type_lowpass ? 1.2f : 1.1f);
                f.reset();
            }
            break;

        case type_peak:
        {
            const float f = fromjoin ? livepreset().val[slot].load() : pluginparams.value[slot].getCurrentValue();
            const float w = fromjoin ? livepreset().val2[slot].load() : pluginparams.value2[slot].getCurrentValue();
            for (int c = 0; c < ch; ++c)
                if ((size_t) (c * numslots + slot) < peakfilters.size())
                    peakfilters[(size_t) (c * numslots + slot)].reset();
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
void TesselAudioProcessor::postcommand (const dspcommand& command) noexcept
{
    if (! commands.push (command))
        resyncrequested.store (true, std::memory_order_release);
}

void TesselAudioProcessor::applycommands() noexcept
{
    dspcommand c;
    while (commands.pop (c))
    {
        switch (c.kind)
        {
            case dspcommand::activate:    activateslot (c.slot, c.type, false); break;
            case dspcommand::join:        activateslot (c.slot, c.type, true); break;
            case dspcommand::snapvalue:   pluginparams.value[c.slot].setCurrentAndTargetValue (c.a); break;
            case dspcommand::snapvalue2:  pluginparams.value2[c.slot].setCurrentAndTargetValue (c.a); break;
            case dspcommand::restartfade: if (crossfade >= 0.999f) crossfade = 0.0f; break;
            case dspcommand::oversample:  applyoversampling (c.a != 0.0f); break;
            case dspcommand::snapgain:    pluginparams.gainsmoother.setCurrentAndTargetValue (c.a); break;
            case dspcommand::snapwet:     pluginparams.wetsmoother.setCurrentAndTargetValue (c.a); break;
        }
    }

    if (resyncrequested.exchange (false, std::memory_order_acquire))
        resynchronise();
}

// Fallback after the command queue overflowed: bring the DSP in line with
// the records as if every slot had just joined the chain.
void TesselAudioProcessor::resynchronise()
{
    auto& live = livepreset();
    for (int s = 0; s < numslots; ++s)
    {
        pluginparams.value[s].setCurrentAndTargetValue (targets.value[(size_t) s].load());
        pluginparams.value2[s].setCurrentAndTargetValue (live.val2[s].load());
    }
    applyoversampling (pluginparams.oversampling.load());
    for (int s = 0; s < live.modulecount; ++s)
        activateslot (s, live.id[s], true);
    if (crossfade >= 0.999f)
        crossfade = 0.0f;
}

//==============================================================================
void TesselAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const float v = newValue;

    if (parameterID == "modulecount")
    {
        auto& live = livepreset();
        const int old = live.modulecount;
        const float hi = juce::jmax (v, (float) old);
        for (int s = (int) juce::jmin (v, (float) old); (float) s < hi && s < numslots; ++s)
        {
            const int type = juce::jlimit (0, maxtype, (int) live.id[s]);
            if (type != type_off)
                postcommand ({ dspcommand::restartfade, s, 0, 0.0f });
            if (v > (float) old)
                postcommand ({ dspcommand::join, s, type, 0.0f });
        }
        const int count = juce::jlimit (1, numslots, (int) v);
        live.modulecount = count;
        currentpreset().modulecount = count;
        return;
    }

    if (parameterID == "ab")
    {
        const uint8_t nb = v > 0.5f ? 1 : 0;
        if (nb == pluginparams.ab.load())
            return;

        const pluginpreset copy = presets[nb];
        float values[numslots], values2[numslots];
        for (int s = 0; s < numslots; ++s)
        {
            values[s] = targets.value[(size_t) s].load();
            values2[s] = targets.value2[(size_t) s].load();
        }
        const float gain = targets.gain.load();
        const float wet = targets.wet.load();

        presetchanged = true;
        pluginparams.ab = nb;

        loadoptions options;
        options.everysecondvalue = true;
        options.secondvaluetoprogram = true;
        loadintoparameters (copy, options);

        auto& left = presets[nb ? 0u : 1u];
        for (int s = 0; s < numslots; ++s)
        {
            left.val[s] = values[s];
            left.val2[s] = values2[s];
        }
        left.gain = gain;
        left.wet = wet;

        requestannounce();
        return;
    }

    if (parameterID == "oversampling")
    {
        pluginparams.oversampling = v > 0.5f;
        setoversampling (v > 0.5f);
        return;
    }

    if (parameterID == "wet")
    {
        targets.wet = v;
        currentpreset().wet = v;
        return;
    }

    if (parameterID.length() < 4)
        return;

    if (parameterID.endsWith ("gain"))
    {
        targets.gain = v;
        currentpreset().gain = v;
        return;
    }

    const int s = parameterID[3] - '0';
    if (s < 0 || s >= numslots)
        return;

    if (parameterID.endsWith ("val"))
    {
        targets.value[(size_t) s] = v;
        currentpreset().val[s] = v;
    }
    else if (parameterID.endsWith ("id"))
    {
        auto& live = livepreset();
        const int type = juce::jlimit (0, maxtype, (int) v);

        const float t = targets.value[(size_t) s].load();
        live.val[s] = t;
        postcommand ({ dspcommand::snapvalue, s, 0, t });

        if (s < live.modulecount)
        {
            if (live.id[s] != type_off)
                postcommand ({ dspcommand::restartfade, s, 0, 0.0f });

            if (type == type_peak)
            {
                const float w = peakgain[(size_t) s].load();
                live.val2[s] = w;
                currentpreset().val2[s] = w;
                targets.value2[(size_t) s] = w;
                postcommand ({ dspcommand::snapvalue2, s, 0, w });
            }
            postcommand ({ dspcommand::activate, s, type, 0.0f });
        }

        live.id[s] = type;
        currentpreset().id[s] = type;
    }
}

//==============================================================================
//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TesselAudioProcessor();
}
