#include "tools/render/effect.h"

#include "plugin/presetlibrary.h"
#include "plugin/processor.h"
#include "state/parameters.h"
#include "state/quality.h"
#include "tools/render/statefiles.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace zorvath::render
{
namespace
{
// A whole number or decimal, nothing else around it (no "0.7x", no "inf").
std::optional<double> parsenumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return {};
    char* end = nullptr;
    const double value = std::strtod (trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        return {};
    return value;
}

// Parameters whose texts are numbers take only numbers in their range: a
// typo in a value should stop the render, not quietly become 0 or 1 (which
// is what the host-facing conversions make of it). The module types, the
// quality and A/B are names; for those the parameter's own loose matching
// decides, as it does for a host's text entry.
bool isnumeric (juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (&parameter) != nullptr)
        return true;
    if (dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr)
        return parsenumber (parameter.getText (0.0f, 64)).has_value();
    return false;
}

juce::String checkvalue (juce::RangedAudioParameter& parameter, const setting& s)
{
    const auto id = parameter.getParameterID();
    const auto text = s.text.trim();
    if (text.isEmpty())
        return id + ": empty value";
    if (! isnumeric (parameter))
        return {};

    const auto number = parsenumber (text);
    if (! number)
        return id + ": " + quoted (s.text) + " is not a number";

    const bool whole = dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr;
    if (whole && *number != std::floor (*number))
        return id + ": " + quoted (s.text) + " is not a whole number";

    const auto& range = parameter.getNormalisableRange();
    if (*number < range.start || *number > range.end)
        return id + ": " + quoted (s.text) + " is outside " + juce::String (range.start) + " to "
               + juce::String (range.end);
    return {};
}

// Why is_valid_preset_string refuses `text`, in the words of its rules.
juce::String presetproblem (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return "empty preset text";
    for (auto c : t)
        if (! juce::CharacterFunctions::isDigit (c) && c != '-' && c != '.' && c != ',')
            return "not preset text (" + quoted (juce::String::charToString (c))
                   + " found; only numbers, each followed by ',', are allowed)";
    if (t[0] == ',')
        return "not preset text: it starts with ',' instead of a number";
    if (t.getLastCharacter() != ',')
        return "not preset text: the ',' after the last number is missing";
    return "not preset text";
}

// What a --preset argument stands for: preset text as it is, a file that
// holds it, or a preset's name. Text (or a file's text) with a fault comes
// back as it is, for the checks below to name the fault; a name nobody
// knows sets `problem`.
juce::String presettext (const juce::String& argument, juce::String& problem)
{
    const auto text = argument.trim();
    if (zorvath::presetlibrary::isvalid (text))
        return text;

    const auto file = resolve (argument);
    if (text.isNotEmpty() && file.existsAsFile())
        return file.loadFileAsString().trim();

    if (auto preset = zorvath::presetlibrary::find (text))
        return preset->text;

    const bool numbers = text.isEmpty() || text.containsChar (',') || juce::CharacterFunctions::isDigit (text[0])
                         || text[0] == '-' || text[0] == '.';
    if (! numbers)
        problem = "no preset of that name; the presets are: " + zorvath::presetlibrary::names().joinIntoString (", ");
    return text;
}

outcome applypreset (TesselAudioProcessor& processor, const setting& s)
{
    // The text must pass the plug-in's own check first: its reader takes the
    // number at the start of each field and ignores the rest, so a typo such
    // as "0.5x" would quietly load as 0.5.
    const auto what = "--preset " + quoted (s.text) + ": ";
    juce::String problem;
    const auto text = presettext (s.text, problem);
    if (problem.isNotEmpty())
        return failure (exit_parameter, what + problem);
    if (! processor.is_valid_preset_string (text, ','))
        return failure (exit_parameter, what + presetproblem (text));

    const auto program = processor.getCurrentProgram();
    if (const auto loaded = processor.edits.loadpresettext (text, program, ',', true, processor.getProgramName (program)); ! loaded)
        return failure (exit_parameter, what + loaded.error);
    return {};
}

outcome applystate (TesselAudioProcessor& processor, const setting& s)
{
    const auto file = resolve (s.text);
    const auto what = quoted (s.text);
    if (file.isDirectory())
        return failure (exit_input, "cannot read state " + what + ": it is a folder");
    if (! file.existsAsFile())
        return failure (exit_input, "cannot read state " + what + ": no such file");
    // A state is a few kilobytes, and the files hosts keep one in not much
    // more; anything this large is not one, and is not worth reading whole
    // (and decoding as text) to say so.
    constexpr juce::int64 largeststate = 64 << 20;
    if (file.getSize() > largeststate)
        return failure (exit_parameter, "--state " + what + ": too large to be a saved state");

    juce::MemoryBlock blob;
    if (! file.loadFileAsData (blob))
        return failure (exit_input, "cannot read state " + what);

    const auto found = findstate (blob);
    if (found.problem.isNotEmpty())
        return failure (exit_parameter, "--state " + what + " " + found.problem);
    const auto& state = found.bytes;
    if (const auto restored = processor.restorestate (state.getData(), (int) state.getSize()); ! restored)
    {
        // The reader's own word for a missing field is its conversion's
        // ("stof"), which tells a user nothing.
        if (endsearly (state))
            return failure (exit_parameter, "--state " + what + ": the Zorvath state in it stops before its last field (cut short?)");
        // Likewise for a field that is not a number: where it is says more.
        if (const auto field = badfield (state); field.isNotEmpty())
            return failure (exit_parameter, "--state " + what + ": the Zorvath state in it is damaged: " + field);
        return failure (exit_parameter, "--state " + what + ": " + restored.error);
    }
    return {};
}

// --oversampling and --linear-phase each change one part of the choice
// behind the quality switch, so that they combine in either order and keep
// the rest of what came before (a state's filter, say).
outcome applyquality (TesselAudioProcessor& processor, const setting& s)
{
    auto choice = processor.model.quality();
    if (s.kind == setting::linearphase)
    {
        choice.filter = filterkind::linearphase;
        processor.model.setquality (choice);
        return {};
    }
    // A playback factor clears any render factor (a state may bring one,
    // and it would win in this offline render); a factor playback does not
    // offer is a render factor only, which the render then runs at.
    if (playbackfactor (s.factor))
    {
        choice.factor = s.factor;
        choice.renderfactor = 0;
    }
    else
        choice.renderfactor = s.factor;
    processor.model.setquality (choice);
    processor.setparameter ("oversampling", 1.0f);
    return {};
}

juce::String knownids (TesselAudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        if (auto* withid = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withid->getParameterID());
    return ids.joinIntoString (", ");
}
} // namespace

outcome applysettings (TesselAudioProcessor& processor, const std::vector<setting>& settings, const reporter& report)
{
    outcome result;
    for (const auto& s : settings)
    {
        if (s.kind == setting::matchlevel)
        {
            processor.model.setmatching (true);
            continue;
        }
        if (s.kind != setting::parameter)
        {
            if (s.kind == setting::preset)
                result = applypreset (processor, s);
            else if (s.kind == setting::state)
                result = applystate (processor, s);
            else
                result = applyquality (processor, s);
            if (result.code != exit_ok)
                return result;
            continue;
        }

        auto* parameter = processor.parameters.getParameter (s.id);
        if (parameter == nullptr)
        {
            result.code = exit_parameter;
            result.error = "unknown parameter ID " + quoted (s.id) + "; known IDs: " + knownids (processor);
            return result;
        }

        float normalised = 0.0f;
        if (s.normalised)
        {
            normalised = *s.normalised;
        }
        else
        {
            if (const auto problem = checkvalue (*parameter, s); problem.isNotEmpty())
            {
                result.code = exit_parameter;
                result.error = problem;
                return result;
            }
            const auto text = s.text.trim();
            normalised = parameter->getValueForText (text);

            // Say what a loosely matched name became ("fld" is Fold), so that
            // a typo does not go unnoticed. Numbers are exact; no remark.
            const auto shown = parameter->getText (normalised, 64);
            if (! isnumeric (*parameter) && ! shown.equalsIgnoreCase (text) && report.note)
                report.note (s.id + ": " + quoted (text) + " taken as " + quoted (shown));
        }
        processor.setparameter (s.id, normalised);
    }
    return result;
}

//==============================================================================
namespace
{
// Before the file starts, the plug-in runs on silence: a fresh instance fades
// its processed signal in over 64 samples at the processing rate and glides
// each value to its setting over 1 ms. Without this the first moments of
// every render would be the fade and the glides instead of the settings the
// user asked for. 10 ms, and never fewer than 128 samples, covers both with
// room to spare.
constexpr double prerollseconds = 0.01;
constexpr int minpreroll = 128;

// What the signal path runs at, with the switch and this offline render
// taken into account: "8x, linear phase", or "1x, no oversampling" (no
// filter runs then, whichever is chosen).
juce::String factorinuse (TesselAudioProcessor& p)
{
    const int factor = p.model.dsp().factorinuse();
    if (factor == 1)
        return "1x, no oversampling";
    const bool linear = p.model.quality().filter == filterkind::linearphase;
    return juce::String (factor) + "x, " + (linear ? "linear phase" : "low latency");
}
} // namespace

effect::effect() = default;

effect::~effect()
{
    if (processor != nullptr)
        processor->releaseResources();
}

std::unique_ptr<effect> effect::make (int channels, double rate, int block, const std::vector<setting>& settings, const reporter& report, outcome& problem, refusal& why)
{
    why = refusal::none;
    // Set up the way a host does.
    std::unique_ptr<effect> made (new effect());
    made->processor = std::make_unique<TesselAudioProcessor>();
    auto& p = *made->processor;

    const auto layout = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (layout.isDisabled() || ! p.setBusesLayout (buses))
    {
        problem = failure (exit_input, "has " + juce::String (channels) + " channels, a layout Zorvath does not accept");
        why = refusal::channels;
        return nullptr;
    }

    // Always offline, as a host's bounce is, whatever the settings: a state
    // with a render factor of its own then renders at that factor, as the
    // host's export of it would, and a render factor
    // only, is heard. A choice without a render factor runs at its playback
    // factor offline too, so nothing else changes.
    p.setNonRealtime (true);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);

    // After preparing, so that an explicit choice is not undone by the
    // preparation's own defaults (no oversampling above 60 kHz).
    if (auto applied = applysettings (p, settings, report); applied.code != exit_ok)
    {
        problem = applied;
        why = refusal::settings;
        return nullptr;
    }

    juce::AudioBuffer<float> silence (channels, block);
    const auto preroll = (juce::int64) juce::jmax (minpreroll, (int) std::ceil (rate * prerollseconds));
    for (juce::int64 done = 0; done < preroll;)
    {
        const int n = (int) juce::jmin ((juce::int64) block, preroll - done);
        silence.setSize (channels, n, false, false, true);
        silence.clear();
        made->process (silence);
        done += n;
    }
    return made;
}

// The processor learns its channel count from the first block and only then
// builds its oversampler, so the latency after prepareToPlay can still be 0;
// the one that counts is the one after the pre-roll in make().
int effect::latency() const
{
    return processor->getLatencySamples();
}

void effect::process (juce::AudioBuffer<float>& buffer)
{
    processor->processBlock (buffer, midi);
}

juce::StringArray effect::describe() const
{
    auto& p = *processor;
    // The preset the engine plays, as the engine left it: after the pre-roll
    // its glides are over, so these are the values it runs at.
    const auto& live = p.model.dsp().livepreset();
    const int count = live.modulecount.load();

    juce::StringArray lines;
    lines.add ("program " + juce::String (p.getCurrentProgram() + 1) + ", preset " + toab (p.model.selected() != 0, 8)
               + " playing");
    for (int s = 0; s < numslots; ++s)
    {
        const int type = live.id[s].load();
        auto line = "slot " + juce::String (s + 1) + ": " + toid (type, 64) + " " + tonormalized (live.val[s].load(), 8);
        if (hassecondvalue (type))
            line << ", " << (type == type_peak ? "boost " : "second value ") << tonormalized (live.val2[s].load(), 8);
        if (s >= count)
            line << " (not in the chain)";
        lines.add (line);
    }
    lines.add ("gain " + tonormalized (live.gain.load(), 8));
    lines.add ("dry/wet " + tonormalized (live.wet.load(), 8));
    lines.add ("module count " + juce::String (count));
    lines.add (juce::String ("level matching ") + (p.model.matching() ? "on" : "off"));
    lines.add ("quality " + toquality (p.model.oversampling(), 8) + ": " + factorinuse (p));
    lines.add ("latency " + juce::String (latency()) + (latency() == 1 ? " sample" : " samples"));
    return lines;
}

std::optional<float> effect::compensation() const
{
    if (! processor->model.matching())
        return {};
    return processor->model.dsp().compensation();
}
} // namespace zorvath::render
