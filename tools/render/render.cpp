#include "tools/render/render.h"

#include "state/parameters.h"
#include "plugin/presetlibrary.h"
#include "plugin/processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace zorvath::render
{
namespace
{
// What registerBasicFormats() reads here: the Windows build has no FLAC or
// Ogg Vorbis. (A macro, so that it joins the help text's literals.)
#if JUCE_USE_FLAC && JUCE_USE_OGGVORBIS
#    define ZORVATH_INPUT_FORMATS "WAV, AIFF, FLAC or Ogg Vorbis"
#else
#    define ZORVATH_INPUT_FORMATS "WAV or AIFF"
#endif
// Before the file starts, the plug-in runs on silence: a fresh instance fades
// its processed signal in over 64 samples at the processing rate and glides
// each value to its setting over 1 ms. Without this the first moments of
// every render would be the fade and the glides instead of the settings the
// user asked for. 10 ms, and never fewer than 128 samples, covers both with
// room to spare.
constexpr double prerollseconds = 0.01;
constexpr int minpreroll = 128;

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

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

outcome failure (int code, const juce::String& message)
{
    outcome result;
    result.code = code;
    result.error = message;
    return result;
}

juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

//==============================================================================
// Option values may follow as the next argument or after '=' in the same one.
struct argumentcursor
{
    const juce::StringArray& arguments;
    int index = 0;

    bool done() const { return index >= arguments.size(); }
    juce::String next() { return arguments[index++]; }
};

std::optional<int> parseblock (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return {};
    const int value = trimmed.getIntValue();
    if (value < 1 || value > maxblock)
        return {};
    return value;
}
} // namespace

//==============================================================================
parseresult parsearguments (const juce::StringArray& arguments)
{
    parseresult result;
    auto& opts = result.opts;
    juce::StringArray files;

    const auto fail = [&result] (const juce::String& message)
    {
        result.code = exit_usage;
        result.error = message;
        return result;
    };

    // Help wins over everything else on the line, so that "--help" added to
    // any half-finished command answers; --version likewise, after help.
    for (const auto& a : arguments)
    {
        if (a == "--")
            break;
        if (a == "-h" || a == "--help")
        {
            opts.help = true;
            opts.version = false;
            return result;
        }
        if (a == "--version")
            opts.version = true;
    }
    if (opts.version)
        return result;

    argumentcursor cursor { arguments };
    bool optionsended = false;
    while (! cursor.done())
    {
        const auto a = cursor.next();

        if (optionsended || ! a.startsWith ("-") || a == "-")
        {
            files.add (a);
            continue;
        }
        if (a == "--")
        {
            optionsended = true;
            continue;
        }

        const auto name = a.upToFirstOccurrenceOf ("=", false, false);
        if (name != "--set" && name != "--quality" && name != "--block" && name != "--preset" && name != "--state")
            return fail ("unknown option " + quoted (a));

        juce::String value;
        if (a.containsChar ('='))
            value = a.fromFirstOccurrenceOf ("=", false, false);
        else if (! cursor.done())
            value = cursor.next();
        else
            return fail (name + " needs a value");

        if (name == "--set")
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! value.containsChar ('=') || id.isEmpty())
                return fail ("--set needs ID=TEXT, not " + quoted (value));
            opts.settings.push_back ({ id, value.fromFirstOccurrenceOf ("=", false, false), std::nullopt });
        }
        else if (name == "--quality")
        {
            const auto q = value.trim();
            if (q.equalsIgnoreCase ("high"))
                opts.settings.push_back ({ "oversampling", q, 1.0f });
            else if (q.equalsIgnoreCase ("low"))
                opts.settings.push_back ({ "oversampling", q, 0.0f });
            else
                return fail ("--quality is high or low, not " + quoted (value));
        }
        else if (name == "--preset")
        {
            // Checked when it is applied, as --set values are: the plug-in
            // decides what it reads.
            opts.settings.push_back ({ {}, value, std::nullopt, setting::preset });
        }
        else if (name == "--state")
        {
            if (value.isEmpty())
                return fail ("--state needs a file name");
            opts.settings.push_back ({ {}, value, std::nullopt, setting::state });
        }
        else
        {
            const auto block = parseblock (value);
            if (! block)
                return fail ("--block needs a whole number from 1 to " + juce::String (maxblock) + ", not "
                             + quoted (value));
            opts.block = *block;
        }
    }

    if (files.isEmpty())
        return fail ("missing IN and OUT files");
    if (files.size() == 1)
        return fail ("missing OUT file");
    if (files.size() > 2)
        return fail ("one IN and one OUT file only; unexpected " + quoted (files[2]));
    if (files[0].isEmpty() || files[1].isEmpty())
        return fail ("empty file name");

    opts.input = files[0];
    opts.output = files[1];
    return result;
}

juce::String versionline()
{
    return juce::String ("zorvath-render ") + ZORVATH_VERSION;
}

juce::String usage()
{
    // The module type names, wrapped under their heading.
    const juce::String indent ("                       ");
    juce::String types, line;
    for (int t = 0; t < numtypes; ++t)
    {
        const juce::String name = juce::String (typeinfo (t).name) + (t + 1 < numtypes ? "," : "");
        if (line.isNotEmpty() && indent.length() + line.length() + 1 + name.length() > 79)
        {
            types << indent << line << "\n";
            line.clear();
        }
        line << (line.isEmpty() ? "" : " ") << name;
    }
    types << indent << line << "\n";

    return juce::String()
           + "Usage: zorvath-render IN OUT [--state FILE] [--preset PRESET] [--set ID=TEXT]...\n"
             "                      [--quality high|low] [--block N]\n"
             "\n"
             "Renders the audio file IN through Zorvath and writes OUT as a 32-bit float\n"
             "WAV file with IN's sample rate, channel count and length.\n"
             "\n"
             "  IN                  " ZORVATH_INPUT_FORMATS " file\n"
             "  OUT                 output file; always WAV data, whatever its extension\n"
             "  --set ID=TEXT       sets a parameter from text, as a host's text entry does\n"
             "  --quality high|low  oversampling on or off\n"
             "  --preset PRESET     loads a preset into the current program: one-line preset\n"
             "                      text (numbers, each followed by ','), a file holding\n"
             "                      such a line, or a preset's name (factory or your own,\n"
             "                      as the editor's Presets menu lists them)\n"
             "  --state FILE        restores a saved plug-in state, as a host reopening a\n"
             "                      project does: the bytes Zorvath gave the host to keep\n"
             "  --block N           host block size in samples, 1 to "
           + juce::String (maxblock) + " (default "
           + juce::String (defaultblock) + ")\n"
                                           "  --version           prints the version\n"
                                           "  -h, --help          shows this text\n"
                                           "\n"
                                           "--state, --preset, --set and --quality are applied in command-line order, so\n"
                                           "a later one wins: a --state replaces what it holds (every parameter, the\n"
                                           "programs and which one is current), a --preset replaces the settings of the\n"
                                           "current program (the one a --state before it chose), and a --set or --quality\n"
                                           "after them changes one parameter on top; --quality high is the same as\n"
                                           "--set oversampling=High. They are applied after the plug-in is prepared for\n"
                                           "IN's sample rate, so --quality high and a state's quality also stand above\n"
                                           "60 kHz, where a fresh instance otherwise starts without oversampling.\n"
                                           "\n"
                                           "Parameters (values 0 to 1 unless said otherwise):\n"
                                           "  b0m0val ... b0m7val  module values of slots 1 to 8\n"
                                           "  b0m0id ... b0m7id    module types by name:\n"
           + types + "  b0gain, wet          output gain and dry/wet\n"
                     "  oversampling         High or Low\n"
                     "  ab                   A or B\n"
                     "  modulecount          1 to 8, the number of slots in the chain\n"
                     "\n"
                     "Preset text is the version (2), then for each of the 8 slots its value and\n"
                     "type number (a Peak slot, type 17, also its gain), then gain, dry/wet and the\n"
                     "module count. Preset text or a state the plug-in cannot read stops the render\n"
                     "with the plug-in's own \"Error loading saved data\" message.\n"
                     "\n"
                     "Examples:\n"
                     "  zorvath-render in.wav out.wav --set b0m0id=fold --set b0m0val=0.7 --quality low\n"
                     "  zorvath-render in.wav out.wav \\\n"
                     "      --preset 2,0.7,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,\n"
                     "  zorvath-render in.wav out.wav --preset fuzz\n"
                     "  zorvath-render in.wav out.wav --state song.state --set wet=0.5\n"
                     "\n"
                     "Timing: OUT is time-aligned with IN and exactly as long. The plug-in first\n"
                     "runs on 10 ms of silence, so that its start-up fade and parameter glides are\n"
                     "over when IN begins. It then reports its latency (oversampling adds a few\n"
                     "samples); the renderer feeds that many zero samples after IN and drops as\n"
                     "many from the start of the output.\n"
                     "\n"
                     "Exit status: 0 done, 2 bad command line, 3 input or --state file missing or\n"
                     "unreadable (or a channel count the plug-in refuses), 4 unknown parameter ID or\n"
                     "bad value, or preset text or a state the plug-in refuses, 5 output cannot be\n"
                     "written.\n";
}

//==============================================================================
namespace
{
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

// Runs `step` and returns the loading error the processor logged meanwhile,
// without the log's time stamp; empty if it logged none. The log holds its
// last 20 lines, newest last, so a new line changes the text and ends it.
// The renderer stops at the first error, so an earlier identical line can
// never hide a new one.
template <typename Step>
juce::String loggederror (TesselAudioProcessor& processor, Step&& step)
{
    const auto before = processor.get_debug_text();
    step();
    const auto after = processor.get_debug_text();
    if (after == before)
        return {};
    const juce::String marker ("Error loading saved data");
    const auto newest = after.fromLastOccurrenceOf ("\n", false, false);
    return newest.contains (marker) ? newest.fromFirstOccurrenceOf (marker, true, false) : juce::String();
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

    const auto error = loggederror (processor, [&]
                                    { processor.set_preset (text, processor.getCurrentProgram(), ',', true); });
    if (error.isNotEmpty())
        return failure (exit_parameter, what + error);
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
    // setStateInformation takes the size as an int; a state is a few
    // kilobytes, so anything near that limit is not one.
    if (file.getSize() > std::numeric_limits<int>::max())
        return failure (exit_parameter, "--state " + what + ": too large to be a saved state");

    juce::MemoryBlock blob;
    if (! file.loadFileAsData (blob))
        return failure (exit_input, "cannot read state " + what);

    const auto error = loggederror (processor, [&]
                                    { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
    if (error.isNotEmpty())
        return failure (exit_parameter, "--state " + what + ": " + error);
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
        if (s.kind != setting::parameter)
        {
            result = s.kind == setting::preset ? applypreset (processor, s) : applystate (processor, s);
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
// Reports 10, 20 ... 100 percent of the frames written.
struct progressmeter
{
    progressmeter (const reporter& report, juce::int64 total, bool wanted) :
        report (report), total (total), active (wanted && report.progress && total > 0)
    {
    }

    void update (juce::int64 done)
    {
        if (! active)
            return;
        const int percent = (int) (done * 10 / total) * 10;
        if (percent >= next)
        {
            report.progress (percent);
            next = percent + 10;
        }
    }

    const reporter& report;
    juce::int64 total;
    bool active;
    int next = 10;
};
} // namespace

outcome renderfile (const options& opts, const reporter& report)
{
    // Input ---------------------------------------------------------------
    const auto infile = resolve (opts.input);
    if (infile.isDirectory())
        return failure (exit_input, "cannot read " + quoted (opts.input) + ": it is a folder");
    if (! infile.existsAsFile())
        return failure (exit_input, "cannot read " + quoted (opts.input) + ": no such file");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (infile));
    if (reader == nullptr)
        return failure (exit_input, "cannot read " + quoted (opts.input) + ": not a " ZORVATH_INPUT_FORMATS " file, or damaged");

    const int channels = (int) reader->numChannels;
    const double rate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;
    if (channels < 1 || rate <= 0.0 || length < 0)
        return failure (exit_input, "cannot read " + quoted (opts.input) + ": no channels, sample rate or length");

    // Processor, set up the way a host does -------------------------------
    auto processor = std::make_unique<TesselAudioProcessor>();
    const auto layout = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (layout.isDisabled() || ! processor->setBusesLayout (buses))
        return failure (exit_input, quoted (opts.input) + " has " + juce::String (channels) + " channels, a layout Zorvath does not accept");

    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (rate, opts.block);
    processor->prepareToPlay (rate, opts.block);

    // After preparing, so that an explicit choice is not undone by the
    // preparation's own defaults (no oversampling above 60 kHz).
    if (auto applied = applysettings (*processor, opts.settings, report); applied.code != exit_ok)
        return applied;

    // Output: opened before any audio runs, so that a long render never fails
    // at its end. It goes to a temporary file next to the target that
    // replaces it only when complete; a failed render leaves no half file
    // and OUT may even be IN.
    const auto outfile = resolve (opts.output);
    if (outfile.isDirectory())
        return failure (exit_output, "cannot write " + quoted (opts.output) + ": it is a folder");
    if (! outfile.getParentDirectory().isDirectory())
        return failure (exit_output, "cannot write " + quoted (opts.output) + ": folder " + quoted (outfile.getParentDirectory().getFullPathName()) + " does not exist");
    if (! outfile.hasFileExtension ("wav") && report.note)
        report.note ("writing WAV data to " + quoted (opts.output));

    juce::TemporaryFile temporary (outfile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (! stream->openedOk())
        return failure (exit_output, "cannot write " + quoted (opts.output) + ": " + stream->getStatus().getErrorMessage());

    // 32 bits makes JUCE's WAV writer store IEEE float samples, so nothing the
    // plug-in produces is clipped or dithered on the way out.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
    if (writer == nullptr)
        return failure (exit_output, "cannot write " + quoted (opts.output) + ": WAV cannot hold " + juce::String (channels) + " channels at " + juce::String (rate) + " Hz");
    stream.release(); // the writer owns it now

    // Rendering -------------------------------------------------------------
    juce::AudioBuffer<float> buffer (channels, opts.block);
    juce::MidiBuffer midi;

    const auto preroll = (juce::int64) juce::jmax (minpreroll, (int) std::ceil (rate * prerollseconds));
    for (juce::int64 done = 0; done < preroll;)
    {
        const int n = (int) juce::jmin ((juce::int64) opts.block, preroll - done);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        processor->processBlock (buffer, midi);
        done += n;
    }
    // The processor learns its channel count from the first block and only
    // then builds its oversampler, so the latency after prepareToPlay can
    // still be 0; the one that counts is the one after the pre-roll.
    const int latency = processor->getLatencySamples();

    // IN followed by `latency` zeros goes in; the first `latency` frames that
    // come out are the plug-in's delay and are dropped.
    const juce::int64 total = length + latency;
    juce::int64 skip = latency;
    juce::int64 written = 0;
    progressmeter meter (report, length, (double) length > progressseconds * rate);

    for (juce::int64 position = 0; position < total;)
    {
        const int n = (int) juce::jmin ((juce::int64) opts.block, total - position);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();

        const int fromfile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, length - position);
        if (fromfile > 0 && ! reader->read (&buffer, 0, fromfile, position, true, true))
            return failure (exit_input, "cannot read " + quoted (opts.input) + " at sample " + juce::String (position));

        processor->processBlock (buffer, midi);
        position += n;

        const int drop = (int) juce::jmin ((juce::int64) n, skip);
        skip -= drop;
        if (n > drop)
        {
            if (! writer->writeFromAudioSampleBuffer (buffer, drop, n - drop))
                return failure (exit_output, "cannot write " + quoted (opts.output) + ": writing failed" + " (disk full?)");
            written += n - drop;
            meter.update (written);
        }
    }

    processor->releaseResources();

    // Deleting the writer completes the WAV header.
    writer.reset();
    if (! temporary.overwriteTargetFileWithTemporary())
        return failure (exit_output, "cannot write " + quoted (opts.output) + ": could not replace it");

    outcome result;
    result.frames = written;
    result.latency = latency;
    return result;
}

//==============================================================================
int run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool interactive)
{
    const auto parsed = parsearguments (arguments);
    if (parsed.code != exit_ok)
    {
        err << "zorvath-render: " << parsed.error << "\n"
            << "Try 'zorvath-render --help'.\n";
        return parsed.code;
    }
    if (parsed.opts.help)
    {
        out << usage();
        return exit_ok;
    }
    if (parsed.opts.version)
    {
        out << versionline() << "\n";
        return exit_ok;
    }

    reporter report;
    report.note = [&err] (const juce::String& text)
    { err << "zorvath-render: " << text << "\n"; };
    const auto name = parsed.opts.input;
    bool lineopen = false; // a progress line waiting for its end
    report.progress = [&err, &lineopen, interactive, name] (int percent)
    {
        if (interactive)
        {
            lineopen = percent < 100;
            err << "\rzorvath-render: " << name << " " << percent << "%" << (lineopen ? "" : "\n");
        }
        else
        {
            err << "zorvath-render: " << name << " " << percent << "%\n";
        }
        err.flush();
    };

    const auto result = renderfile (parsed.opts, report);
    if (lineopen)
        err << "\n";
    if (result.code != exit_ok)
        err << "zorvath-render: " << result.error << "\n";
    return result.code;
}
} // namespace zorvath::render
