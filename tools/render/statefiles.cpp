#include "tools/render/statefiles.h"

#include "state/presetcodec.h"
#include "tools/presets/presetfiles.h"

#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace zorvath::render
{
namespace
{
// What hosts know the build's plug-in by (tools/render/CMakeLists.txt takes
// the URI and codes from the project's own settings, as the plug-in's
// targets do), derived as the factory preset files are.
const juce::String lv2statekey = presetfiles::lv2statekey (ZORVATH_LV2URI);
const juce::String vst3classid = presetfiles::vst3classid (ZORVATH_MANUFACTURER_CODE, ZORVATH_PLUGIN_CODE);

const juce::String expected = "expected the bytes Zorvath gives a host, a .vstpreset, an LV2 preset or state .ttl, or base64 text";
const juce::String notastate = "is not a Zorvath state: " + expected;

foundstate refused (const juce::String& problem)
{
    return { {}, problem };
}

juce::String textof (const juce::MemoryBlock& bytes)
{
    return codec::statetext (bytes.getData(), (int) bytes.getSize());
}

// The plug-in's own state is text, one number a line, starting with the
// format version, A/B and the current program. Whether the rest reads is
// the plug-in's to say.
bool iszorvathstate (const juce::MemoryBlock& bytes)
{
    auto text = textof (bytes);
    for (int field = 0; field < 3; ++field)
    {
        const auto number = text.upToFirstOccurrenceOf ("\n", false, false);
        if (number.isEmpty() || number.length() > 9 || ! number.containsOnly ("0123456789") || ! text.containsChar ('\n'))
            return false;
        text = text.fromFirstOccurrenceOf ("\n", false, false);
    }
    return true;
}

// JUCE's VST3 wrapper hands the host our bytes with its own after them:
// eight zero bytes, its private data (a ValueTree), that data's size in
// eight bytes and "JUCEPrivateData" (JuceVST3Component::
// getStateInformation). Without that mark the bytes are all ours, as the
// wrapper reads them too.
juce::MemoryBlock withoutwrapperdata (const juce::MemoryBlock& component)
{
    static constexpr char mark[] = "JUCEPrivateData";
    constexpr size_t marklength = sizeof (mark) - 1;
    const auto size = component.getSize();
    const auto* bytes = static_cast<const char*> (component.getData());
    if (size < marklength + 16 || std::memcmp (bytes + size - marklength, mark, marklength) != 0)
        return component;
    const auto privatesize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + size - marklength - 8);
    if (privatesize > size - marklength - 16)
        return component;
    return juce::MemoryBlock (bytes, size - marklength - 16 - (size_t) privatesize);
}

//==============================================================================
// Steinberg's preset file (vstpresetfile.h): "VST3", a version, the class ID
// in 32 ASCII hexadecimal digits and the offset of the chunk list, which is
// "List", a count and for each chunk its ID, offset and size, little-endian.
// The component state is the "Comp" chunk; hosts may add the controller's
// ("Cont", empty for JUCE's) and metadata ("Info").
foundstate fromvstpreset (const juce::MemoryBlock& file)
{
    const auto size = (juce::uint64) file.getSize();
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto damaged = [size] (const juce::String& what)
    { return refused ("is a .vstpreset cut short or damaged: " + what + ", in a file of " + juce::String (size) + " bytes"); };

    if (size < 48)
        return damaged ("its header takes 48 bytes");
    for (int i = 8; i < 40; ++i)
        if (juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) bytes[i]) < 0)
            return damaged ("its class ID is not 32 hexadecimal digits");
    const juce::String classid (bytes + 8, 32);
    if (! classid.equalsIgnoreCase (vst3classid))
        return refused ("is a .vstpreset of another plug-in: its class ID is " + classid.quoted() + ", Zorvath's is " + vst3classid.quoted());

    const auto list = juce::ByteOrder::littleEndianInt64 (bytes + 40);
    if (list < 48 || list > size - 8 || std::memcmp (bytes + list, "List", 4) != 0)
        return damaged ("no chunk list at byte " + juce::String (list) + ", where its header says it is");
    const auto count = (juce::uint64) juce::ByteOrder::littleEndianInt (bytes + list + 4);
    if (count > (size - list - 8) / 20)
        return damaged ("its chunk list of " + juce::String (count) + " chunks runs past the end");

    for (juce::uint64 i = 0; i < count; ++i)
    {
        const auto* entry = bytes + list + 8 + 20 * i;
        if (std::memcmp (entry, "Comp", 4) != 0)
            continue;
        const auto offset = juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = juce::ByteOrder::littleEndianInt64 (entry + 12);
        if (offset > size || length > size - offset)
            return damaged ("its component state, " + juce::String (length) + " bytes from byte " + juce::String (offset) + ", runs past the end");
        const auto state = withoutwrapperdata (juce::MemoryBlock (bytes + offset, (size_t) length));
        if (! iszorvathstate (state))
            return refused ("is a .vstpreset with Zorvath's class ID whose component state is not a Zorvath state");
        return { state, {} };
    }
    return refused ("is a .vstpreset without a component state (no \"Comp\" chunk)");
}

//==============================================================================
// Turtle, as far as finding a property's string takes: IRIs, prefixed names
// and their declarations, string literals in all four quotings with their
// escapes, and comments; any other term (a number, "a", a blank node, a
// language tag) is a word. Writers lay the same triples out in their own
// ways (full IRIs or prefixes, short or long quotes, one line or several),
// so the file is read as a sequence of terms, never by its lines.
struct turtleterm
{
    enum kind_t
    {
        iri,
        word,
        literal,
        mark // one of . ; , [ ] ( ) ^
    };
    kind_t kind = mark;
    juce::String text; // an IRI without its brackets, a literal's value with its escapes resolved
};

class turtlereader
{
public:
    explicit turtlereader (const juce::String& source)
    {
        for (auto c : source)
            chars.push_back (c);
    }

    // The next term; none at the end, or at a fault, which `fault` names.
    std::optional<turtleterm> next()
    {
        skipspace();
        if (at >= chars.size() || fault.isNotEmpty())
            return {};
        const auto c = chars[at];
        if (c == '<')
            return iriref();
        if (c == '"' || c == '\'')
            return string (c);
        if (juce::String ("[]();,^").containsChar (c) || (c == '.' && ! continues (at + 1)))
        {
            ++at;
            return turtleterm { turtleterm::mark, juce::String::charToString (c) };
        }
        // A '.' inside a word belongs to it (1.5, ex:a.b); at its end it
        // ends the statement.
        juce::String word;
        while (at < chars.size() && ! isspace (chars[at]) && ! juce::String ("<>\"'#[]();,^").containsChar (chars[at])
               && (chars[at] != '.' || continues (at + 1)))
            word += chars[at++];
        if (word.isEmpty())
            return failed (juce::String::charToString (c).quoted() + " out of place");
        return turtleterm { turtleterm::word, word };
    }

    juce::String fault;

private:
    static bool isspace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool continues (size_t i) const
    {
        return i < chars.size() && ! isspace (chars[i]) && ! juce::String ("<>\"'#[]();,^.").containsChar (chars[i]);
    }

    void skipspace()
    {
        while (at < chars.size())
        {
            if (chars[at] == '#')
                while (at < chars.size() && chars[at] != '\n')
                    ++at;
            else if (! isspace (chars[at]))
                return;
            if (at < chars.size() && chars[at++] == '\n')
                ++line;
        }
    }

    bool fails (const juce::String& what)
    {
        fault = what + " on line " + juce::String (line);
        return false;
    }

    std::optional<turtleterm> failed (const juce::String& what)
    {
        fails (what);
        return {};
    }

    std::optional<turtleterm> iriref()
    {
        juce::String iri;
        for (++at; at < chars.size() && chars[at] != '>';)
        {
            if (isspace (chars[at]))
                return failed ("an IRI without its '>'");
            if (chars[at] != '\\')
                iri += chars[at++];
            else if (! escape (iri))
                return {};
        }
        if (at >= chars.size())
            return failed ("an IRI without its '>'");
        ++at;
        return turtleterm { turtleterm::iri, iri };
    }

    bool quotesat (size_t i, juce::juce_wchar quote, int count) const
    {
        for (int n = 0; n < count; ++n)
            if (i + (size_t) n >= chars.size() || chars[i + (size_t) n] != quote)
                return false;
        return true;
    }

    // "...", '...', """...""" or '''...''' (the long forms may span lines
    // and hold single quotes).
    std::optional<turtleterm> string (juce::juce_wchar quote)
    {
        const int from = line;
        const bool long_ = quotesat (at, quote, 3);
        at += long_ ? 3 : 1;
        juce::String value;
        for (;;)
        {
            if (at >= chars.size() || (! long_ && (chars[at] == '\n' || chars[at] == '\r')))
            {
                line = from;
                return failed ("a string that does not end");
            }
            if (quotesat (at, quote, long_ ? 3 : 1))
                break;
            if (chars[at] == '\\')
            {
                if (! escape (value))
                    return {};
                continue;
            }
            if (chars[at] == '\n')
                ++line;
            value += chars[at++];
        }
        at += long_ ? 3 : 1;
        return turtleterm { turtleterm::literal, value };
    }

    // At a backslash: \t \b \n \r \f \" \' \\, and \uXXXX or \UXXXXXXXX
    // for any character.
    bool escape (juce::String& into)
    {
        const auto c = at + 1 < chars.size() ? chars[at + 1] : (juce::juce_wchar) 0;
        const juce::String plain ("tbnrf\"'\\"), meant ("\t\b\n\r\f\"'\\");
        if (const int i = plain.indexOfChar (c); i >= 0 && c != 0)
        {
            into += meant[i];
            at += 2;
            return true;
        }
        const int digits = c == 'u' ? 4 : c == 'U' ? 8
                                                   : 0;
        juce::uint32 code = 0;
        for (int n = 0; n < digits; ++n)
        {
            const auto i = at + 2 + (size_t) n;
            const int value = i < chars.size() ? juce::CharacterFunctions::getHexDigitValue (chars[i]) : -1;
            if (value < 0)
                return fails ("a \\" + juce::String::charToString (c) + " escape without its " + juce::String (digits) + " hexadecimal digits");
            code = code * 16 + (juce::uint32) value;
        }
        if (digits == 0)
            return fails ("an unknown escape \\" + juce::String::charToString (c));
        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return fails ("a \\" + juce::String::charToString (c) + " escape of no character");
        into += (juce::juce_wchar) code;
        at += 2 + (size_t) digits;
        return true;
    }

    std::vector<juce::juce_wchar> chars;
    size_t at = 0;
    int line = 1;
};

// Whether text starts as Turtle does: with a directive, an IRI or a blank
// node, after any comments.
bool isturtle (const juce::String& text)
{
    auto rest = text.trimStart();
    while (rest.startsWithChar ('#'))
        rest = rest.fromFirstOccurrenceOf ("\n", false, false).trimStart();
    const auto first = rest.initialSectionNotContaining (" \t\r\n");
    return rest.startsWithChar ('@') || rest.startsWithChar ('<') || rest.startsWithChar ('[') || rest.startsWith ("_:")
           || first.equalsIgnoreCase ("PREFIX") || first.equalsIgnoreCase ("BASE");
}

//==============================================================================
// juce::MemoryBlock::toBase64Encoding's text: the size in bytes, a '.', and
// a character of JUCE's own alphabet for every six bits. JUCE's reader
// skips characters outside the alphabet and leaves missing ones zero, so
// the count is checked here: a text cut short would load as zeros.
std::optional<foundstate> fromjucebase64 (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto size = trimmed.upToFirstOccurrenceOf (".", false, false);
    const auto digits = trimmed.fromFirstOccurrenceOf (".", false, false);
    if (! trimmed.containsChar ('.') || size.isEmpty() || size.length() > 9 || ! size.containsOnly ("0123456789")
        || ! digits.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
        return {};
    const auto needed = (size.getLargeIntValue() * 8 + 5) / 6;
    if (digits.length() != needed)
        return refused ("is JUCE's base64 text of " + size + " bytes cut short or damaged: it has "
                        + juce::String (digits.length()) + " of the " + juce::String (needed) + " characters they take");
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (trimmed);
    return foundstate { bytes, {} };
}

// Standard base64 (RFC 4648), as hosts that keep binary state in XML or
// JSON write it, in lines or in one. Plain words can look the same, so
// this is only ever a guess.
std::optional<juce::MemoryBlock> frombase64 (const juce::String& text)
{
    const auto compact = text.trim().removeCharacters ("\r\n");
    const auto body = compact.trimCharactersAtEnd ("=");
    if (compact.length() < 4 || compact.length() % 4 != 0 || compact.length() - body.length() > 2
        || ! body.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"))
        return {};
    juce::MemoryOutputStream bytes;
    if (! juce::Base64::convertFromBase64 (bytes, compact))
        return {};
    return bytes.getMemoryBlock();
}

//==============================================================================
// An LV2 state or preset: JUCE's LV2 wrapper stores our bytes as JUCE's
// base64 text in a string under the plug-in's URI and ":StateString"
// (juce_LV2_Client.cpp), and reads them back only from there.
foundstate fromturtle (const juce::String& text)
{
    turtlereader reader (text);
    std::map<juce::String, juce::String> prefixes;
    juce::StringArray ours, others;
    std::optional<turtleterm> previous;
    while (auto term = reader.next())
    {
        if (term->kind == turtleterm::word && (term->text == "@prefix" || term->text.equalsIgnoreCase ("PREFIX")))
        {
            const auto name = reader.next();
            const auto iri = reader.next();
            if (! name || ! iri || name->kind != turtleterm::word || ! name->text.endsWithChar (':') || iri->kind != turtleterm::iri)
                return refused ("is a Turtle file that does not read: a prefix declaration without its name and IRI");
            prefixes[name->text.dropLastCharacters (1)] = iri->text;
            previous.reset();
            continue;
        }
        // A string right after an IRI is that predicate's object: a
        // subject is followed by a predicate, never by a string.
        if (term->kind == turtleterm::literal && previous && (previous->kind == turtleterm::iri || previous->kind == turtleterm::word))
        {
            auto key = previous->text;
            if (previous->kind == turtleterm::word)
                if (const auto found = prefixes.find (key.upToFirstOccurrenceOf (":", false, false)); found != prefixes.end() && key.containsChar (':'))
                    key = found->second + key.fromFirstOccurrenceOf (":", false, false);
            if (key == lv2statekey)
                ours.addIfNotAlreadyThere (term->text);
            else if (key.endsWith (":StateString"))
                others.addIfNotAlreadyThere (key);
        }
        previous = term;
    }

    if (reader.fault.isNotEmpty())
        return refused ("is a Turtle file that does not read: " + reader.fault);
    if (ours.size() > 1)
        return refused ("holds " + juce::String (ours.size()) + " different Zorvath states: expected a file with one, as an LV2 preset's own .ttl or a host's state.ttl is");
    if (ours.isEmpty() && ! others.isEmpty())
        return refused ("is an LV2 state of another plug-in: it holds <" + others[0] + ">, not Zorvath's <" + lv2statekey + ">");
    if (ours.isEmpty())
        return refused ("is a Turtle file without Zorvath's state (no <" + lv2statekey + "> string): expected an LV2 preset's own .ttl, as in a bundle's presets folder, or a host's state.ttl");

    const auto decoded = fromjucebase64 (ours[0]);
    if (! decoded)
        return refused ("is an LV2 state whose StateString is not JUCE's base64 text");
    if (decoded->problem.isNotEmpty())
        return refused ("is an LV2 state whose StateString " + decoded->problem);
    if (! iszorvathstate (decoded->bytes))
        return refused ("is an LV2 state whose StateString, decoded, is not a Zorvath state");
    return *decoded;
}

foundstate unwrap (const juce::MemoryBlock& content, int depth)
{
    if (content.isEmpty())
        return refused ("is empty: " + expected);
    if (content.getSize() >= 4 && std::memcmp (content.getData(), "VST3", 4) == 0)
        return fromvstpreset (content);
    // A host may keep the component state JUCE's VST3 wrapper gave it.
    if (const auto state = withoutwrapperdata (content); iszorvathstate (state))
        return { state, {} };

    const auto text = textof (content);
    if (isturtle (text))
        return fromturtle (text);
    // Base64 of base64 is no host's; two layers cover base64 of a file
    // that is itself base64 text (JUCE's, say, which our tools write).
    if (depth >= 2)
        return refused (notastate);
    if (const auto decoded = fromjucebase64 (text))
    {
        if (decoded->problem.isNotEmpty())
            return *decoded;
        auto inner = unwrap (decoded->bytes, depth + 1);
        if (inner.problem.isNotEmpty())
            inner.problem = "is JUCE's base64 text; decoded, it " + inner.problem;
        return inner;
    }
    if (const auto decoded = frombase64 (text))
    {
        // Text that only looked like base64 is said to be what it is.
        auto inner = unwrap (*decoded, depth + 1);
        if (inner.problem.isNotEmpty() && inner.problem != notastate)
            inner.problem = "is base64 text; decoded, it " + inner.problem;
        return inner;
    }
    return refused (notastate);
}
} // namespace

foundstate findstate (const juce::MemoryBlock& content)
{
    return unwrap (content, 0);
}

bool endsearly (const juce::MemoryBlock& state)
{
    // No state has more fields than this many: 3, then 22 blocks of at most
    // 8 slots of 3 numbers and 3 more, the quality switch and the three of
    // the oversampling choice. Padded with ones, which every field takes
    // (1x, linear phase and a render factor of 1 included).
    constexpr int enough = 3 + 22 * (8 * 3 + 3) + 1 + 3;
    auto text = textof (state);
    if (! text.endsWithChar ('\n'))
        text << '\n';
    text << juce::String::repeatedString ("1\n", enough);
    chainstate scratch;
    return codec::readstate (text, scratch).error.isEmpty();
}

juce::String badfield (const juce::MemoryBlock& state)
{
    const auto lines = juce::StringArray::fromLines (textof (state));
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto field = lines[i].trim();
        if (field.isEmpty() && i == lines.size() - 1)
            break; // the newline after the last field
        const auto utf8 = field.toStdString();
        char* end = nullptr;
        std::strtod (utf8.c_str(), &end);
        if (field.isEmpty() || end != utf8.c_str() + utf8.size())
            return "line " + juce::String (i + 1) + " holds " + field.quoted() + ", where a number belongs";
    }
    return {};
}
} // namespace zorvath::render
