// Programs, the preset text and the host state blob: the processor's side.
// The formats themselves are the codec's (state/presetcodec.h); here a read
// text is pushed into the parameters, and a failed read is logged and put
// right.

#include "plugin/processor.h"
#include "state/presetcodec.h"

#include <stdexcept>
#include <string>

using namespace zorvath;
using command = zorvath::engine::command;

namespace
{
bool validprogram (int index)
{
    return index >= 0 && index < numprograms;
}
} // namespace

//==============================================================================
void TesselAudioProcessor::loadintoparameters (const pluginpreset& preset, const loadoptions& options)
{
    for (int s = 0; s < options.slotcount; ++s)
    {
        const float value = preset.val[s];
        setparameter (param::value (s), value);
        if (options.snapsmoothers)
        {
            engine.targets.value[(size_t) s] = value;
            engine.post ({ command::snapvalue, s, 0, value });
        }

        if (options.everysecondvalue || hassecondvalue (preset.id[s]))
        {
            const float second = preset.val2[s];
            peakgain[(size_t) s].store (second);
            if (options.secondvaluetoprogram)
                currentpreset().val2[s] = second;
            if (options.snapsmoothers)
            {
                engine.targets.value2[(size_t) s] = second;
                engine.post ({ command::snapvalue2, s, 0, second });
            }
        }

        setparameter (param::type (s), param::normalisedtype (juce::jlimit (0, maxtype, (int) preset.id[s])));
    }

    setparameter (param::gain, preset.gain);
    setparameter (param::wet, preset.wet);
    if (options.snapsmoothers)
    {
        engine.targets.gain = preset.gain;
        engine.targets.wet = preset.wet;
        engine.post ({ command::snapgain, 0, 0, preset.gain });
        engine.post ({ command::snapwet, 0, 0, preset.wet });
    }
    setparameter (param::modulecount, param::normalisedcount (juce::jlimit (1, numslots, (int) preset.modulecount)));
}

//==============================================================================
const juce::String TesselAudioProcessor::getProgramName (int index)
{
    return validprogram (index) ? programs[(size_t) index].name : juce::String();
}

void TesselAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    if (validprogram (index))
        programs[(size_t) index].name = newName;
}

void TesselAudioProcessor::setCurrentProgram (int index)
{
    if (! validprogram (index) || index == currentprogram.load())
        return;

    undomanager.beginNewTransaction ("Changed preset to " + programs[(size_t) index].name);
    presetchanged = true;
    currentprogram = index;

    const pluginpreset program = programs[(size_t) index];
    loadoptions options;
    options.everysecondvalue = true;
    loadintoparameters (program, options);
    requestannounce();
}

//==============================================================================
juce::String TesselAudioProcessor::get_preset (int index, char separator)
{
    if (! validprogram (index))
        return {};
    return juce::String (codec::writepreset (programs[(size_t) index], version, separator));
}

void TesselAudioProcessor::set_preset (const juce::String& text, int index, char separator, bool log)
{
    readpreset (text, index, separator, log, false);
}

void TesselAudioProcessor::readpreset (const juce::String& text, int index, char separator, bool log, bool restoring)
{
    if (! validprogram (index))
        return;

    const auto backup = get_preset (index, ',');
    auto& program = programs[(size_t) index];
    int slotcount = numslots;

    try
    {
        slotcount = codec::readpreset (text.trim(), separator, program);
    }
    catch (...)
    {
        const auto message = codec::errormessage (std::current_exception());
        if (log)
            debug (message, true);
        // Put the record back as it was. The backup is our own text, so it
        // reads; should it ever not, this second call gives up quietly
        // instead of trying again.
        if (! restoring)
            readpreset (backup, index, ',', false, true);
        return;
    }

    if (index == currentprogram.load())
    {
        loadoptions options;
        options.slotcount = slotcount;
        loadintoparameters (program, options);
        requestannounce();
    }
}

//==============================================================================
void TesselAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The live record holds smoothed values; the state keeps where they are
    // heading.
    codec::liveheading live;
    for (int s = 0; s < numslots; ++s)
        live.values[(size_t) s] = engine.targets.value[(size_t) s].load();
    live.gain = engine.targets.gain.load();
    live.wet = engine.targets.wet.load();

    const auto text = codec::writestate (version, pluginparams.ab.load(), currentprogram.load(), presets, live, pluginparams.oversampling.load(), programs);
    juce::MemoryOutputStream stream (destData, false);
    stream.writeString (juce::String (text));
}

void TesselAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    started = true;

    const auto text = codec::statetext (data, sizeInBytes);

    // Reading pushes each part where it belongs as soon as it is read: the
    // A/B switch and the quality run the routing at once, a current program
    // outside the twenty fails the read, and the current program's own block
    // is read past without being stored.
    struct reader final : codec::statesink
    {
        explicit reader (TesselAudioProcessor& p) :
            processor (p) {}
        void version (int v) override { versioninuse = v; }
        void ab (int v) override { processor.setparameter (param::ab, v >= 1 ? 1.0f : 0.0f); }
        void currentprogram (int index) override
        {
            if (! validprogram (index))
                throw std::out_of_range ("current program " + std::to_string (index));
            processor.currentprogram = index;
        }
        pluginpreset& preset (int which) override { return processor.presets[(size_t) which]; }
        void oversampling (float on) override { processor.setparameter (param::oversampling, on >= 0.5f ? 1.0f : 0.0f); }
        pluginpreset* program (int p) override
        {
            return p == processor.currentprogram.load() ? nullptr : &processor.programs[(size_t) p];
        }

        TesselAudioProcessor& processor;
        int versioninuse = 2;
    } read (*this);
    read.versioninuse = version;

    try
    {
        codec::readstate (text, read);
    }
    catch (...)
    {
        debug (codec::errormessage (std::current_exception()), true);
    }
    const int versioninuse = read.versioninuse;

    loadoptions options;
    options.slotcount = versioninuse >= 2 ? numslots : 4;
    options.secondvaluetoprogram = true;
    options.snapsmoothers = true;
    loadintoparameters (livepreset(), options);

    // The parameters only tell the routing about values that changed, so
    // the current program is brought in line with the live preset here.
    auto& program = currentpreset();
    const auto name = program.name;
    program = livepreset();
    program.name = name;

    // The wrappers drop what a state restore sets (VST3 reads the values
    // back itself, LV2 does not), and a VST3 wrapper may still hold a value
    // the plug-in set before the restore to send with the next block.
    requestannounce();
}
