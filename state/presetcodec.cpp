#include "state/presetcodec.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace zorvath::codec
{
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

    // Nothing but white space is left: the text ended where an older
    // release stopped writing.
    bool atend()
    {
        in >> std::ws;
        return in.peek() == std::char_traits<char>::eof();
    }

    std::istringstream in;
    char separator;
    std::string field;
};

// Writes the numbers of one record (without the version), each followed by
// the separator.
void writeblock (std::ostringstream& out, const pluginpreset& p, char separator)
{
    for (int s = 0; s < numslots; ++s)
    {
        // Read once: the type decides whether a second value follows, and
        // the two must agree even if the type changes meanwhile.
        const int id = p.id[s];
        out << p.val[s].load() << separator << id << separator;
        if (hassecondvalue (id))
            out << p.val2[s].load() << separator;
    }
    out << p.gain.load() << separator << p.wet.load() << separator << (int) p.modulecount << separator;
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

//==============================================================================
std::string writepreset (const pluginpreset& preset, int version, char separator)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << version << separator;
    writeblock (out, preset, separator);
    return out.str();
}

int readpreset (const juce::String& text, char separator, pluginpreset& target)
{
    fieldreader in (text, separator);
    const int textversion = in.nextint();
    const int slotcount = textversion < 2 ? 4 : numslots;
    readblock (in, &target, slotcount, textversion > 1, typelines::truncated);
    return slotcount;
}

//==============================================================================
std::string writestate (int version, const chainstate& state, bool withchoice)
{
    const char nl = '\n';
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << version << nl << state.ab << nl << state.currentprogram << nl;

    for (const auto& preset : state.presets)
        writeblock (out, preset, nl);

    out << (state.oversampling ? 1 : 0) << nl;
    for (const auto& program : state.programs)
        writeblock (out, program, nl);

    // After the programs, where every reader of version 2 stops: an older
    // release opens this state as 2x low latency with all else intact.
    // Then the level matching, which a state without the choice leaves out
    // too.
    if (withchoice)
        out << state.quality.factor << nl << (int) state.quality.filter << nl << state.quality.renderfactor << nl
            << (state.matching ? 1 : 0) << nl;
    else
        out << 0 << nl << 0 << nl << 0 << nl;
    return out.str();
}

namespace
{
int abfrom (int line) { return line >= 1 ? 1 : 0; }

// The three numbers of the choice into `into`; false for a state that
// keeps the instance's own (a factor of 0).
bool readchoice (fieldreader& in, qualitychoice& into)
{
    qualitychoice q;
    q.factor = in.nextint();
    // 0: a state with no choice of its own (what a factory preset's host
    // file holds); the instance keeps its own.
    if (q.factor == 0)
    {
        for (int i = 0; i < 2; ++i)
            if (in.nextint() != 0)
                throw std::out_of_range ("oversampling choice after factor 0");
        return false;
    }
    if (! playbackfactor (q.factor))
        throw std::out_of_range ("oversampling factor " + std::to_string (q.factor));
    const int filter = in.nextint();
    if (filter != (int) filterkind::lowlatency && filter != (int) filterkind::linearphase)
        throw std::out_of_range ("oversampling filter " + std::to_string (filter));
    q.filter = (filterkind) filter;
    q.renderfactor = in.nextint();
    if (q.renderfactor != 0 && ! validfactor (q.renderfactor))
        throw std::out_of_range ("render factor " + std::to_string (q.renderfactor));
    into = q;
    return true;
}

// The oversampling choice after the programs, then the level matching. A
// state that ends before them was saved before they existed, and plays as
// everything did then; one whose choice is kept (a factor of 0) keeps the
// matching too.
void readquality (fieldreader& in, chainstate& into)
{
    if (in.atend())
    {
        into.quality = {};
        into.matching = false;
        return;
    }
    if (! readchoice (in, into.quality))
        return;
    if (in.atend())
    {
        into.matching = false;
        return;
    }
    const int matching = in.nextint();
    if (matching != 0 && matching != 1)
        throw std::out_of_range ("level matching " + std::to_string (matching));
    into.matching = matching == 1;
}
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

        readquality (in, into);
    }
    catch (...)
    {
        result.error = errormessage (std::current_exception());
    }
    return result;
}

std::optional<int> readab (const juce::String& text)
{
    try
    {
        fieldreader in (text, '\n');
        in.nextint();
        return abfrom (in.nextint());
    }
    catch (...)
    {
        return std::nullopt;
    }
}

juce::String statetext (const void* data, int size)
{
    // JUCE's decoder can look one character past the data (a blob that is
    // nothing but a byte-order mark), so it reads from a zero-padded copy.
    size = data != nullptr ? juce::jmax (0, size) : 0;
    juce::HeapBlock<char> padded ((size_t) size + 4, true);
    if (size > 0)
        std::memcpy (padded.get(), data, (size_t) size);
    return juce::String::createStringFromData (padded.get(), size);
}
} // namespace zorvath::codec
