// Programs, the preset text and the host state blob.
//
// Both formats are sequences of numbers, each followed by one separator
// (',' in preset text, '\n' in the state). Numbers are read with the
// standard conversions; anything they refuse ends the read, and what was
// read before stays. Values are kept in their ranges as they are stored:
// types 0 ... 21, module counts 1 ... 8, values 0 ... 1. A number that is
// not finite counts as unreadable. So no text, however malformed, can put a
// value into a record that the audio path would choke on.

#include "plugin/processor.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace zorvath;

namespace
{
// Fields one after another, as std::getline with the separator cuts them; a
// read past the end gives an empty field (which no conversion accepts).
struct fieldreader
{
    fieldreader (const juce::String& text, char separator) : in (text.toStdString()), separator (separator) {}

    const std::string& next()
    {
        field.clear();
        std::getline (in, field, separator);
        return field;
    }

    // As std::stoi reads: leading white space, an optional sign, decimal
    // digits up to the first other character ("1.7e1" is 1); no digits, or a
    // number outside int's range, fail with stoi's exceptions. Written out
    // so that no C locale a host sets can change what it accepts.
    int nextint()
    {
        const auto& text = next();
        const char* p = text.data();
        const char* last = p + text.size();
        while (p < last && isspace (*p))
            ++p;
        const bool negative = p < last && *p == '-';
        if (p < last && (*p == '-' || *p == '+'))
            ++p;
        if (p == last || *p < '0' || *p > '9')
            throw std::invalid_argument ("stoi");
        long long magnitude = 0;
        for (; p < last && *p >= '0' && *p <= '9'; ++p)
        {
            magnitude = magnitude * 10 + (*p - '0');
            if (magnitude > (long long) std::numeric_limits<int>::max() + 1)
                throw std::out_of_range ("stoi");
        }
        const long long value = negative ? -magnitude : magnitude;
        if (value > std::numeric_limits<int>::max())
            throw std::out_of_range ("stoi");
        return (int) value;
    }

    // As std::stof reads (leading white space, a sign, trailing text
    // ignored, the same exceptions), but always with '.' as the decimal
    // point: hosts may set a C locale in which stof would stop at it.
    //
    // One difference, on purpose: a number too small for a normal float
    // ("9.99995e-41", which this plug-in writes itself after a host set a
    // value of 1e-40, or "1e-50") reads as 0. stof refuses such numbers
    // as out of range, which would fail a whole restore over a value that
    // is inaudibly different from 0, and a subnormal value would only slow
    // the audio path down.
    float nextfloat()
    {
        const auto& text = next();
        const char* first = text.data();
        const char* last = first + text.size();
        while (first < last && isspace (*first))
            ++first;
        if (first < last && *first == '+' && first + 1 < last && *(first + 1) != '-')
            ++first;
        float value = 0.0f;
        const auto [end, error] = std::from_chars (first, last, value);
        if (error == std::errc::invalid_argument || end == first)
            throw std::invalid_argument ("stof");
        if (error == std::errc::result_out_of_range)
        {
            // Underflow or overflow: the same text as a double tells which.
            double wide = 0.0;
            std::from_chars (first, last, wide);
            if (std::abs (wide) < (double) std::numeric_limits<float>::min())
                return 0.0f;
            throw std::out_of_range ("stof");
        }
        if (! std::isfinite (value))
            throw std::invalid_argument ("not a finite number");
        if (std::abs (value) < std::numeric_limits<float>::min())
            return 0.0f;
        return value;
    }

    // White space as the C locale has it, whatever locale the host set.
    static bool isspace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    float nextunit() { return juce::jlimit (0.0f, 1.0f, nextfloat()); }

    // A whole number written as a float ("3.9" is 3), truncated toward zero.
    // Held to a wide range first, so the conversion to int is defined.
    int nexttruncated() { return (int) juce::jlimit (-1.0e6f, 1.0e6f, nextfloat()); }

    std::istringstream in;
    char separator;
    std::string field;
};

// Writes the numbers of one record (without the version), each followed by
// the separator. `values`, `gain` and `wet` may come from elsewhere than the
// record (the live targets).
void writeblock (std::ostringstream& out, const pluginpreset& p, const float* values, float gain, float wet,
                 char separator)
{
    for (int s = 0; s < numslots; ++s)
    {
        // Read once: the type decides whether a second value follows, and
        // the two must agree even if the type changes meanwhile.
        const int id = p.id[s];
        out << values[s] << separator << id << separator;
        if (id == type_peak)
            out << p.val2[s].load() << separator;
    }
    out << gain << separator << wet << separator << (int) p.modulecount << separator;
}

void writeblock (std::ostringstream& out, const pluginpreset& p, char separator)
{
    float values[numslots];
    for (int s = 0; s < numslots; ++s)
        values[s] = p.val[s];
    writeblock (out, p, values, p.gain, p.wet, separator);
}

// How a record's type lines read: the preset text takes any number and
// truncates it ("3.9" is type 3); the host state holds integers only.
enum class typelines
{
    truncated,
    integers
};

// Reads one record's fields in the order writeblock writes them, storing
// each as soon as it is read (into `target`, or nowhere when it is null).
void readblock (fieldreader& in, pluginpreset* target, int slotcount, bool withcount, typelines types)
{
    for (int s = 0; s < slotcount; ++s)
    {
        const float value = in.nextunit();
        if (target != nullptr)
            target->val[s] = value;

        // The number as read decides whether a second value follows; the
        // stored type is kept in the table's range.
        const int type = types == typelines::integers ? in.nextint() : in.nexttruncated();
        if (target != nullptr)
            target->id[s] = juce::jlimit (0, maxtype, type);

        if (type == type_peak)
        {
            const float second = in.nextunit();
            if (target != nullptr)
                target->val2[s] = second;
        }
    }

    const float gain = in.nextunit();
    if (target != nullptr)
        target->gain = gain;
    const float wet = in.nextunit();
    if (target != nullptr)
        target->wet = wet;
    if (withcount)
    {
        const int count = in.nexttruncated();
        if (target != nullptr)
            target->modulecount = juce::jlimit (1, numslots, count);
    }
}

juce::String errormessage (std::exception_ptr error)
{
    const juce::String prefix ("Error loading saved data");
    try
    {
        std::rethrow_exception (error);
    }
    catch (const char* text)
    {
        return prefix + ": " + text;
    }
    catch (const juce::String& text)
    {
        return prefix + ": " + text;
    }
    catch (const std::exception& e)
    {
        return prefix + ": " + e.what();
    }
    catch (...)
    {
    }
    return prefix;
}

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
        setparameter (2 * s, value);
        if (options.snapsmoothers)
        {
            targets.value[(size_t) s] = value;
            postcommand ({ dspcommand::snapvalue, s, 0, value });
        }

        if (options.everysecondvalue || preset.id[s] == type_peak)
        {
            const float second = preset.val2[s];
            peakgain[(size_t) s].store (second);
            if (options.secondvaluetoprogram)
                currentpreset().val2[s] = second;
            if (options.snapsmoothers)
            {
                targets.value2[(size_t) s] = second;
                postcommand ({ dspcommand::snapvalue2, s, 0, second });
            }
        }

        setparameter (2 * s + 1, (float) juce::jlimit (0, maxtype, (int) preset.id[s]) / (float) maxtype);
    }

    setparameter (index_gain, preset.gain);
    setparameter (index_wet, preset.wet);
    if (options.snapsmoothers)
    {
        targets.gain = preset.gain;
        targets.wet = preset.wet;
        postcommand ({ dspcommand::snapgain, 0, 0, preset.gain });
        postcommand ({ dspcommand::snapwet, 0, 0, preset.wet });
    }
    setparameter (index_modulecount, (float) (juce::jlimit (1, numslots, (int) preset.modulecount) - 1) / 7.0f);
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

    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << version << separator;
    writeblock (out, programs[(size_t) index], separator);
    return juce::String (out.str());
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
        fieldreader in (text.trim(), separator);
        const int textversion = in.nextint();
        slotcount = textversion < 2 ? 4 : numslots;
        readblock (in, &program, slotcount, textversion > 1, typelines::truncated);
    }
    catch (...)
    {
        const auto message = errormessage (std::current_exception());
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
    const char nl = '\n';
    std::ostringstream out;
    out.imbue (std::locale::classic());
    const int live = pluginparams.ab.load();
    out << version << nl << live << nl << currentprogram.load() << nl;

    for (int which = 0; which < 2; ++which)
    {
        const auto& preset = presets[(size_t) which];
        if (which == live)
        {
            // The live record holds smoothed values; the state keeps where
            // they are heading.
            float values[numslots];
            for (int s = 0; s < numslots; ++s)
                values[s] = targets.value[(size_t) s].load();
            writeblock (out, preset, values, targets.gain.load(), targets.wet.load(), nl);
        }
        else
        {
            writeblock (out, preset, nl);
        }
    }

    out << (pluginparams.oversampling.load() ? 1 : 0) << nl;
    for (const auto& program : programs)
        writeblock (out, program, nl);

    juce::MemoryOutputStream stream (destData, false);
    stream.writeString (juce::String (out.str()));
}

void TesselAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    started = true;

    // JUCE's decoder can look one character past the data (a blob that is
    // nothing but a byte-order mark), so it reads from a zero-padded copy.
    const int size = data != nullptr ? juce::jmax (0, sizeInBytes) : 0;
    juce::HeapBlock<char> padded ((size_t) size + 4, true);
    if (size > 0)
        std::memcpy (padded.get(), data, (size_t) size);
    const auto text = juce::String::createStringFromData (padded.get(), size);
    int versioninuse = version;

    try
    {
        fieldreader in (text, '\n');
        versioninuse = in.nextint();

        setparameter (index_ab, in.nextint() >= 1 ? 1.0f : 0.0f);

        const int program = in.nextint();
        if (! validprogram (program))
            throw std::out_of_range ("current program " + std::to_string (program));
        currentprogram = program;

        const int slotcount = versioninuse >= 2 ? numslots : 4;
        const bool withcount = versioninuse >= 2;
        readblock (in, &presets[0], slotcount, withcount, typelines::integers);
        readblock (in, &presets[1], slotcount, withcount, typelines::integers);

        setparameter (index_oversampling, in.nextfloat() >= 0.5f ? 1.0f : 0.0f);

        const int programcount = versioninuse > 0 ? numprograms : 8;
        for (int p = 0; p < programcount; ++p)
            readblock (in, p == currentprogram.load() ? nullptr : &programs[(size_t) p], slotcount, withcount,
                       typelines::integers);
    }
    catch (...)
    {
        debug (errormessage (std::current_exception()), true);
    }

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
}
