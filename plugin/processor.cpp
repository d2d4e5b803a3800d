#include "plugin/processor.h"

#if JUCE_USE_SSE_INTRINSICS
#    include <xmmintrin.h>
#endif

using namespace zorvath;

namespace
{
// JUCE 7's integer parameter does not call itself discrete, so hosts would
// show it as a continuous control and an automation lane would sweep through
// every type in between. This one has steps (VST3 stepCount, LV2 scale
// points); range, default, normalisation and texts are AudioParameterInt's.
struct steppedint final : juce::AudioParameterInt
{
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

// Set while this thread tells the host's parameters of a move the model
// made: the parameter tree then reports it back to parameterChanged, which
// must not hand it to the model again. (JUCE's VST3 wrapper guards its own
// echo the same way.)
thread_local bool announcing = false;

// Denormals flushed for the block, as juce::ScopedNoDenormals flushes them,
// but the control register is left alone when the host's audio thread
// flushes them already, as most hosts' do: writing it on the way in and
// out costs as much as a 16-sample block's gain stage.
class flushdenormals
{
public:
#if JUCE_USE_SSE_INTRINSICS
    flushdenormals() noexcept
    {
        if ((before & flush) != flush)
            _mm_setcsr (before | flush);
    }

    ~flushdenormals()
    {
        if ((before & flush) != flush)
            _mm_setcsr (before);
    }

private:
    static constexpr unsigned int flush = 0x8040; // MXCSR's flush-to-zero and denormals-are-zero
    const unsigned int before = _mm_getcsr();
#else
private:
    juce::ScopedNoDenormals other;
#endif
};
} // namespace

//==============================================================================
TesselAudioProcessor::TesselAudioProcessor() :
    framewright_dsp (BusesProperties()
                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                     &parameters),
    // The tree keeps no undo history of its own: the chain-edit layer
    // records each edit whole, which the tree's per-parameter changes,
    // flushed on a timer, could not.
    parameters (*this, nullptr, "Parameters", create_parameters())
{
    load_settings();
    for (int i = 0; i < (int) parameterobjects.size() && i < getParameters().size(); ++i)
        parameterobjects[(size_t) i] = getParameters()[i];

    // The parameter tree calls its listeners on a parameter's first
    // notification even when the value did not change. Used up here, while
    // nobody listens yet, so that re-announcing an unchanged value to a host
    // later (announceparameters) can never reach the model.
    for (auto* parameter : parameterobjects)
        if (parameter != nullptr)
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    for (int p = 0; p < getNumPrograms(); ++p)
        model.renameprogram (p, "Program " + juce::String (p + 1));

    // The parameters and the model start from the same defaults
    // (state/parameters.h), so there is nothing to copy over.
    for (const auto* id : param::ids)
        register_parameter (id);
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
                                                                 unit,
                                                                 0.0f,
                                                                 floatattributes));
        layout.add (std::make_unique<steppedint> (juce::ParameterID (slottypeid (s), 1),
                                                  "Module " + number + " Type",
                                                  0,
                                                  maxtype,
                                                  0,
                                                  juce::AudioParameterIntAttributes()
                                                      .withStringFromValueFunction (toid)
                                                      .withValueFromStringFunction (fromid)));
    }

    const auto id = [] (int index)
    { return juce::ParameterID (param::ids[(size_t) index], 1); };
    layout.add (std::make_unique<juce::AudioParameterFloat> (id (param::gain), "Gain", unit, defaultgain, floatattributes));
    layout.add (std::make_unique<juce::AudioParameterFloat> (id (param::wet), "Wet", unit, defaultwet, floatattributes));
    layout.add (std::make_unique<juce::AudioParameterBool> (id (param::oversampling), "Quality", defaultoversampling, juce::String(), toquality, fromquality));
    layout.add (std::make_unique<juce::AudioParameterBool> (id (param::ab), "A/B", false, juce::String(), toab, fromab));
    layout.add (std::make_unique<steppedint> (id (param::modulecount), "Module Count", 1, maxmodulecount, defaultmodulecount, juce::AudioParameterIntAttributes()));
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
int TesselAudioProcessor::getCurrentProgram() { return model.currentprogram(); }
void TesselAudioProcessor::releaseResources() {}

bool TesselAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet() && ! in.isDisabled();
}

juce::AudioProcessorEditor* TesselAudioProcessor::createEditor()
{
    const auto make = editorview::makewindow.load();
    return make != nullptr ? make (*this, view) : nullptr;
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
        model.setoversampling (false);
        // A VST3 host is told with the first block; if it restores a state
        // before that block, it must hear the restored value, not this one.
        requestannounce();
    }

    // The bus layout already tells the channel count, so everything is built
    // here: the host learns the latency before audio starts, and the first
    // block does not have to build (and allocate) on the audio thread. A
    // block with another channel count still rebuilds for it.
    const int inputs = getTotalNumInputChannels();
    reseteverything ((int) sampleRate, samplesPerBlock, inputs > 0 ? inputs : model.dsp().channelcount());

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
// So after such a load the next blocks re-announce every current value.
// They run on the audio thread inside the wrapper's process call, after the
// host's own changes were applied and before the wrapper reports to the
// host: the snapshot is replaced by the current values (host edits
// included) and the dropped values go out. Two blocks, not one: a host may
// run the plug-in once with a scratch output buffer to measure its latency
// (Ardour does, after instantiating and after restoring a state), and what
// that run reports is lost. The parameter tree does not call its listeners
// for unchanged values, so nothing but the host hears it. Like JUCE's own
// automation on that thread, it takes each parameter's listener lock
// briefly; only the blocks after such a load do this.
void TesselAudioProcessor::requestannounce() noexcept
{
    if (wrapperType == wrapperType_LV2 || wrapperType == wrapperType_VST3)
        announcepending.store (2, std::memory_order_release);
}

void TesselAudioProcessor::announceparameters()
{
    for (auto* parameter : parameterobjects)
        if (parameter != nullptr)
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void TesselAudioProcessor::setNonRealtime (bool offline) noexcept
{
    juce::AudioProcessor::setNonRealtime (offline);
    model.setoffline (offline);
}

bool TesselAudioProcessor::reseteverything (int samplerate, int blocksize, int channels)
{
    return model.prepare (samplerate, blocksize, channels);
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

//==============================================================================
void TesselAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (! announcing)
        model.hostchanged (param::indexof (parameterID), newValue);
}

void TesselAudioProcessor::parametermoved (int index, float normalised)
{
    if (index < 0 || index >= (int) parameterobjects.size() || parameterobjects[(size_t) index] == nullptr)
        return;
    auto& parameter = *parameterobjects[(size_t) index];
    const juce::ScopedValueSetter<bool> guard (announcing, true);
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

void TesselAudioProcessor::gesturebegan (int index)
{
    if (index >= 0 && index < (int) parameterobjects.size() && parameterobjects[(size_t) index] != nullptr)
        parameterobjects[(size_t) index]->beginChangeGesture();
}

void TesselAudioProcessor::gestureended (int index)
{
    if (index >= 0 && index < (int) parameterobjects.size() && parameterobjects[(size_t) index] != nullptr)
        parameterobjects[(size_t) index]->endChangeGesture();
}

void TesselAudioProcessor::programchanged()
{
    updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void TesselAudioProcessor::settingreplaced() { requestannounce(); }
void TesselAudioProcessor::latencychanged (int samples) { reportlatency (samples); }
void TesselAudioProcessor::log (const juce::String& line) { debug (line, true); }

//==============================================================================
void TesselAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void TesselAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void TesselAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    flushdenormals flushed;

    const int numchannels = buffer.getNumChannels();
    const int numsamples = buffer.getNumSamples();
    if (numchannels == 0 || numsamples == 0)
        return;

    auto& engine = model.dsp();
    if (numchannels != engine.channelcount())
        reseteverything (engine.samplerate(), engine.blocksize(), numchannels);

    started.store (true, std::memory_order_relaxed);

    for (int c = getTotalNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
        buffer.clear (c, 0, numsamples);

    for (int left = announcepending.load (std::memory_order_acquire); left > 0;)
        if (announcepending.compare_exchange_weak (left, left - 1, std::memory_order_acq_rel))
        {
            announceparameters();
            break;
        }

    engine.process (buffer, bypassed);
}
