// The host-state reader exactly as the release before the oversampling
// choice existed shipped it (state/presetcodec.cpp then): what an older
// Zorvath does with a state this one saves. Kept frozen on purpose; only
// its namespace differs.

#include "released_reader.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace zorvath::released
{
using codec::errormessage;
using codec::statereading;

namespace
{
// Fields one after another, as std::getline with the separator cuts them; a
// read past the end gives an empty field (which no conversion accepts).
struct fieldreader
{
    fieldreader (const juce::String& text, char separator) :
        in (text.toStdString()), separator (separator) {}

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

        if (hassecondvalue (type))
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

} // namespace

namespace
{
int abfrom (int line) { return line >= 1 ? 1 : 0; }
} // namespace

statereading readstate (const juce::String& text, chainstate& into)
{
    statereading result;
    try
    {
        fieldreader in (text, '\n');
        const int version = in.nextint();
        result.slotcount = version >= 2 ? numslots : 4;
        into.ab = abfrom (in.nextint());

        const int current = in.nextint();
        if (! validprogram (current))
            throw std::out_of_range ("current program " + std::to_string (current));
        into.currentprogram = current;

        const bool withcount = version >= 2;
        readblock (in, &into.presets[0], result.slotcount, withcount, typelines::integers);
        readblock (in, &into.presets[1], result.slotcount, withcount, typelines::integers);

        into.oversampling = in.nextfloat() >= 0.5f;

        const int programcount = version > 0 ? numprograms : 8;
        for (int p = 0; p < programcount; ++p)
            readblock (in, p == current ? nullptr : &into.programs[(size_t) p], result.slotcount, withcount, typelines::integers);
    }
    catch (...)
    {
        result.error = errormessage (std::current_exception());
    }
    return result;
}

} // namespace zorvath::released
