/*
 * Turns a command line into options and hands them to execute. parsearguments first lets
 * helporversion look for an answer, then walks the arguments once: flags go to takeflag, options
 * with a value to takesetting and, if that declines, to takerendering, and the rest are kept as
 * file names. What depends on the whole line, the bit depth and the file names, is checked after
 * the walk by takebits and takefiles. The helpers report a problem as text, empty meaning none,
 * and parsearguments alone turns such text into exit_usage. The outer run prints that error, the
 * help or the version, and starts work only when none of them applies.
 */
#include "tools/render/render.h"

#include "tools/render/batch.h"

#include "state/parameters.h"
#include "state/quality.h"

#include <algorithm>

namespace zorvath::render
{
namespace
{
// Option values may follow as the next argument or after '=' in the same one
// (for -j and -o also right after the letter: -j4).
struct argumentcursor
{
    // A reference, not a copy, so the array must outlive the cursor; parsearguments keeps both
    // within one call.
    const juce::StringArray& arguments;
    int index = 0;

    bool done() const { return index >= arguments.size(); }
    // Moves on without checking the end, so ask done() first. Because an option's value is fetched
    // from the same cursor, the main loop never sees that value as an argument of its own.
    juce::String next() { return arguments[index++]; }
};

// Reads a whole number within lowest to highest, both included, or gives nothing. Spaces around it
// are allowed; a sign, a decimal point or an exponent is not, so "-4", "1.5" and "1e3" are all
// refused rather than read in part.
std::optional<int> parsewhole (const juce::String& text, int lowest, int highest)
{
    const auto trimmed = text.trim();
    // The empty test is needed because containsOnly is true for an empty string. Nine digits reach
    // at most 999999999, which fits an int, so the conversion below cannot overflow. Leading zeros
    // count as digits too: "0000000008" has ten and is refused.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return {};
    const int value = trimmed.getIntValue();
    if (value < lowest || value > highest)
        return {};
    return value;
}

// Matched exactly, case included. A new flag needs an entry here and a line in takeflag; with the
// entry alone it would be accepted and do nothing. --help, --version and "--" are absent because
// they are dealt with before this list is consulted.
const juce::StringArray flags { "--force", "-q", "--quiet", "-v", "--verbose", "--dry-run", "--linear-phase", "--match-level" };
// Each name here must have a branch in takesetting or takerendering. The last branch of
// takerendering has no test of its own, so a name added only here would have its value read as a
// bit depth.
const juce::StringArray valued { "--set", "--quality", "--oversampling", "--block", "--preset", "--state", "--format", "--bits", "-o", "--output-dir", "-j", "--jobs" };

// "8x" (or "8X"): one of the factors the plug-in offers.
std::optional<int> parsefactor (const juce::String& text)
{
    const auto trimmed = text.trim().toLowerCase();
    if (! trimmed.endsWithChar ('x'))
        return {};
    // The range test only bounds the number; validfactor decides whether it is on offer. "8X"
    // becomes "8x", loses its last character and is read as 8, while "3x" passes the range but is
    // refused below unless 3 is one of the factors.
    const auto factor = parsewhole (trimmed.dropLastCharacters (1), 1, maxfactor);
    if (! factor || ! validfactor (*factor))
        return {};
    return factor;
}

// Built from the same factors the plug-in offers, so the error message follows when they change.
juce::String factorlist()
{
    juce::StringArray names;
    for (int f : factors)
        names.add (juce::String (f) + "x");
    // All names but the last are joined with commas and the last is added after "or": factors 1, 2
    // and 4 would give "1x, 2x or 4x". The sentence reads properly only with two or more names.
    return names.joinIntoString (", ", 0, names.size() - 1) + " or " + names[names.size() - 1];
}

// Works as factorlist does, with the word before the final name left to the caller. It asks
// writablecontainers, so a message names just the formats this build can write.
juce::String formatlist (const char* last)
{
    juce::StringArray names;
    for (auto kind : writablecontainers())
        names.add (containername (kind));
    return names.joinIntoString (", ", 0, names.size() - 1) + " " + last + " " + names[names.size() - 1];
}
} // namespace

//==============================================================================
namespace
{
// Help wins over everything else on the line, so that "--help" added to any
// half-finished command answers; --version likewise, after help. True when
// either answers the line.
bool helporversion (const juce::StringArray& arguments, options& opts)
{
    for (const auto& a : arguments)
    {
        // Whatever follows "--" is a file name, so a file called "--help" can still be given
        // there.
        if (a == "--")
            break;
        if (a == "-h" || a == "--help")
        {
            opts.help = true;
            // Clears a --version seen earlier on the line: for "--version -h" only the help is
            // printed.
            opts.version = false;
            return true;
        }
        if (a == "--version")
            opts.version = true;
    }
    // Reached when no help was asked for. --version does not end the loop when found, since a
    // later --help has to win over it.
    return opts.version;
}

// A flag on the line; the steps among them join the settings in order.
void takeflag (const juce::String& a, options& opts)
{
    // Called once for each flag, so every switch is or-ed with its old value; a plain assignment
    // would let the next flag on the line turn this one off again.
    opts.force = opts.force || a == "--force";
    opts.quiet = opts.quiet || a == "-q" || a == "--quiet";
    opts.verbose = opts.verbose || a == "-v" || a == "--verbose";
    opts.dryrun = opts.dryrun || a == "--dry-run";
    // Steps among the settings, not switches of the renderer: a --state
    // after them brings its own filter and level matching.
    if (a == "--linear-phase")
        opts.settings.push_back ({ {}, a, std::nullopt, setting::linearphase });
    // Each occurrence adds a step of its own, at its place among the --set, --preset and --state
    // steps.
    if (a == "--match-level")
        opts.settings.push_back ({ {}, a, std::nullopt, setting::matchlevel });
}

// An option that is a step of the setting, in the order given; false (and
// nothing done) for any other option. `error` says what is wrong with it.
bool takesetting (const juce::String& name, const juce::String& value, options& opts, juce::String& error)
{
    if (name == "--set")
    {
        // Split at the first '=', so the text may contain more of them. The ID is trimmed but the
        // text is kept as typed; "wet = 0.5" gives the ID "wet" and the text " 0.5". Whether the
        // ID exists is not checked here.
        const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
        // The '=' is tested separately because upToFirstOccurrenceOf returns the whole string when
        // there is none, which would make "wet" alone look like a good ID.
        if (! value.containsChar ('=') || id.isEmpty())
            error = "--set needs ID=TEXT, not " + quoted (value);
        else
            opts.settings.push_back ({ id, value.fromFirstOccurrenceOf ("=", false, false), std::nullopt });
    }
    else if (name == "--quality")
    {
        const auto q = value.trim();
        // Becomes a step for the parameter "oversampling" that carries its value, 1 for high and 0
        // for low, beside the text. A --set step leaves that value empty and brings only text.
        if (q.equalsIgnoreCase ("high") || q.equalsIgnoreCase ("low"))
            opts.settings.push_back ({ "oversampling", q, q.equalsIgnoreCase ("high") ? 1.0f : 0.0f });
        else
            error = "--quality is high or low, not " + quoted (value);
    }
    else if (name == "--oversampling")
    {
        // The step keeps both the text as typed and the factor read from it, so the factor is
        // already known to be valid when the step is applied.
        if (const auto factor = parsefactor (value))
            opts.settings.push_back ({ {}, value, std::nullopt, setting::oversampling, *factor });
        else
            error = "--oversampling is " + factorlist() + ", not " + quoted (value);
    }
    else if (name == "--preset")
    {
        // Checked when it is applied, as --set values are: the plug-in
        // decides what it reads.
        opts.settings.push_back ({ {}, value, std::nullopt, setting::preset });
    }
    else if (name == "--state")
    {
        // Only an empty name is refused here. The file is not opened while parsing, so a missing
        // one is no command-line error.
        if (value.isEmpty())
            error = "--state needs a file name";
        else
            opts.settings.push_back ({ {}, value, std::nullopt, setting::state });
    }
    else
    {
        // Tells parsearguments to offer the option to takerendering instead.
        return false;
    }
    // True even when `error` was set. The option has been dealt with, and passing it on to
    // takerendering would replace the message with one about --bits.
    return true;
}

// One of the renderer's own valued options (how it renders and writes);
// the error, or empty.
juce::String takerendering (const juce::String& name, const juce::String& value, options& opts, std::optional<int>& bits)
{
    // These options overwrite single values, so when one is repeated the last counts, unlike the
    // settings, which are collected as a list.
    if (name == "--block")
    {
        const auto block = parsewhole (value, 1, maxblock);
        if (! block)
            return "--block needs a whole number from 1 to " + juce::String (maxblock) + ", not " + quoted (value);
        opts.block = *block;
    }
    else if (name == "-j" || name == "--jobs")
    {
        // The lowest count is 1, so 0 cannot be typed; it stays free to mean that no number was
        // given.
        const auto jobs = parsewhole (value, 1, maxjobs);
        if (! jobs)
            return name + " needs a whole number from 1 to " + juce::String (maxjobs) + ", not " + quoted (value);
        opts.jobs = *jobs;
    }
    else if (name == "-o" || name == "--output-dir")
    {
        // An empty folder must be stopped here: batch() goes by whether outputdir is empty, so
        // "-o" with an empty value would quietly select the IN OUT form. "-" is refused because
        // this form writes several files, not one stream.
        if (value.isEmpty() || value == "-")
            return name + " needs a folder" + (value.isEmpty() ? juce::String() : ", not \"-\"");
        opts.outputdir = value;
    }
    else if (name == "--format")
    {
        const auto wanted = value.trim().toLowerCase();
        // Tells a match from none, because opts.format.kind always holds some container, its
        // default included.
        bool known = false;
        for (auto kind : writablecontainers())
            if (wanted == containername (kind))
            {
                opts.format.kind = kind;
                known = true;
            }
        // FLAC is named apart because whether it can be written depends on the build: the name is
        // a real format, so calling it unknown would mislead. When the build writes it, the loop
        // above has found it already.
        if (! known && wanted == "flac")
            return "this build does not write FLAC; --format is " + formatlist ("or");
        if (! known)
            return "--format is " + formatlist ("or") + ", not " + quoted (value);
    }
    else
    {
        // Only --bits is left at this point. The value goes to `bits` and not to opts.format,
        // since a --format later on the line may still change which depths are possible.
        const auto wanted = value.trim().toLowerCase();
        if (wanted == "16" || wanted == "24")
            bits = wanted.getIntValue();
        else if (wanted == "32f")
            bits = 32;
        else
            return "--bits is 16, 24 or 32f (32-bit float), not " + quoted (value);
    }
    return {};
}

// The depth asked for (or the container's own) if the container holds it;
// the error, or empty.
juce::String takebits (options& opts, std::optional<int> bits)
{
    // Runs after the whole line is read, so "--bits 24 --format wav" and the reverse order mean
    // the same. Without --bits the depth is the default of the container finally chosen, not of
    // the one in force when some earlier option was read.
    opts.format.bits = bits.value_or (defaultbits (opts.format.kind));
    const auto possible = possiblebits (opts.format.kind);
    if (std::find (possible.begin(), possible.end(), opts.format.bits) != possible.end())
        return {};
    // Lists the depths the container does hold, so that the message shows what to type instead.
    juce::StringArray names;
    for (int b : possible)
        names.add (bitsname (b));
    return containertitle (opts.format.kind) + " holds " + names.joinIntoString (", ", 0, names.size() - 1)
           + " or " + names[names.size() - 1] + " bits, not " + bitsname (opts.format.bits);
}

// The file names: IN... with -o DIR, or one IN and one OUT; the error, or
// empty.
juce::String takefiles (options& opts, const juce::StringArray& files)
{
    // -o alone decides the form, wherever it stands on the line; that is why file names are
    // collected first and sorted into inputs or input and output only here.
    if (opts.batch())
    {
        if (files.isEmpty())
            return "missing IN files or folders to render into " + quoted (opts.outputdir);
        for (const auto& f : files)
        {
            // An empty argument does not start with '-', so the loop in parsearguments collects it
            // as a file name. An unset variable in a script's quotes arrives this way.
            if (f.isEmpty())
                return "empty file name";
            if (f == "-")
                return "- (standard input) is for the form IN OUT, not for -o DIR";
        }
        // Kept in the order given and unopened; whether an entry is a file or a folder is not
        // looked at here.
        opts.inputs = files;
        return {};
    }
    if (files.isEmpty())
        return "missing IN and OUT files";
    if (files.size() == 1)
        return "missing OUT file";
    // Names the third file, the first one too many: for "a.wav b.wav c.wav" without -o that is
    // c.wav.
    if (files.size() > 2)
        return "one IN and one OUT file only (-o DIR renders several); unexpected " + quoted (files[2]);
    if (files[0].isEmpty() || files[1].isEmpty())
        return "empty file name";
    opts.input = files[0];
    opts.output = files[1];
    return {};
}
} // namespace

// Never prints and touches no file. On an error the result also holds the options read up to that
// point, so look at the code before using them.
parseresult parsearguments (const juce::StringArray& arguments)
{
    parseresult result;
    auto& opts = result.opts;
    // Fills the shared result and returns a copy of it, so that each failure below can leave in
    // one statement with code and message set together.
    const auto fail = [&result] (const juce::String& message)
    {
        result.code = exit_usage;
        result.error = message;
        return result;
    };
    // Must come before the loop, which would stop at the first mistake: "--bits 99 --help" has to
    // show the help, not complain about 99. The code stays exit_ok.
    if (helporversion (arguments, opts))
        return result;

    juce::StringArray files;
    // Empty until --bits is seen, so that takebits can tell a depth asked for from none.
    std::optional<int> bits;
    argumentcursor cursor { arguments };
    bool optionsended = false;
    while (! cursor.done())
    {
        const auto a = cursor.next();
        // A single "-" counts as a file name, for a standard stream. Options and file names may be
        // mixed in any order; a name that starts with '-' needs "--" somewhere before it.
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
        // Only the exact spelling matches, so letters are not combined: "-qv" is no flag and ends
        // as an unknown option.
        if (flags.contains (a))
        {
            takeflag (a, opts);
            continue;
        }

        // "--name=value", "--name value", "-j4", "-j=4", "-j 4".
        const bool attached = ! a.startsWith ("--") && (a.startsWith ("-j") || a.startsWith ("-o")) && a.length() > 2;
        // For an attached value the name is the first two characters, so "-oa=b" means the folder
        // "a=b" and is not split at '='. Otherwise the name ends at '=', or is the whole argument
        // when there is none.
        const auto name = attached ? a.substring (0, 2) : a.upToFirstOccurrenceOf ("=", false, false);
        // A flag can get here only with something attached, since the plain form was taken above.
        // "--force=1" gives the name "--force", which is in flags, and so the message that it
        // takes no value.
        if (! valued.contains (name))
            return fail (flags.contains (name) ? name + " takes no value" : "unknown option " + quoted (a));

        // Three sources, tried in this order: "-j4" and "-j=4" yield "4" from the same argument,
        // "--block=256" yields what follows the first '=', and anything else takes the next
        // argument whatever it looks like, even if it starts with '-'. A value after '=' may be
        // empty; the option itself decides whether that will do.
        juce::String value;
        if (attached)
            value = a.substring (a[2] == '=' ? 3 : 2);
        else if (a.containsChar ('='))
            value = a.fromFirstOccurrenceOf ("=", false, false);
        else if (! cursor.done())
            value = cursor.next();
        else
            return fail (name + " needs a value");

        // Fresh for each option, because any text in it after the two calls ends the parsing.
        juce::String error;
        if (! takesetting (name, value, opts, error))
            error = takerendering (name, value, opts, bits);
        if (error.isNotEmpty())
            return fail (error);
    }

    // The depth is checked before the file names, so a line wrong in both ways is told about the
    // depth first.
    if (const auto error = takebits (opts, bits); error.isNotEmpty())
        return fail (error);
    if (const auto error = takefiles (opts, files); error.isNotEmpty())
        return fail (error);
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
    // `line` is the row being filled and `types` holds the finished ones, each with its indent and
    // line end.
    juce::String types, line;
    for (int t = 0; t < numtypes; ++t)
    {
        const juce::String name = juce::String (typeinfo (t).name) + (t + 1 < numtypes ? "," : "");
        // The 1 is the space before the name, and the name already includes its comma, so a row is
        // at most 79 columns wide: one that would come to exactly 79 is kept, 80 starts a new row.
        // The test for a non-empty line prevents a blank row before a name too long to fit at all.
        if (line.isNotEmpty() && indent.length() + line.length() + 1 + name.length() > 79)
        {
            types << indent << line << "\n";
            line.clear();
        }
        line << (line.isEmpty() ? "" : " ") << name;
    }
    // The last row never meets the test in the loop, so it is added here.
    types << indent << line << "\n";

    // The block sizes, the module types and the ZORVATH_ names are filled in, and those names must
    // be string literals because they are joined to their neighbours by the compiler. The rest is
    // written by hand, the list of --oversampling factors included, so a change to the factors, an
    // option or an exit status has to be made here as well.
    juce::String text;
    text << "Usage: zorvath-render IN OUT [OPTION]...\n"
         << "       zorvath-render IN... -o DIR [OPTION]...\n"
         << "\n"
         << "Renders audio files through Zorvath offline, as a host bouncing a track does.\n"
         << "The first form renders the file IN into OUT; the second renders every file IN\n"
         << "and every audio file in the folders IN into the folder DIR, several at once,\n"
         << "each with its own instance of the plug-in. An output has its input's sample\n"
         << "rate, channel count and length; it is a 32-bit float WAV file unless --format\n"
         << "or --bits say otherwise.\n"
         << "\n"
         << "Files:\n"
         << "  IN                  an audio file (" ZORVATH_INPUT_FORMATS "); in the\n"
         << "                      second form also a folder, rendered with every folder\n"
         << "                      in it; in the first form - reads a WAV stream from\n"
         << "                      standard input\n"
         << "  OUT                 output file (replaced if it exists), or - for standard\n"
         << "                      output, which then carries nothing but the audio\n"
         << "  -o, --output-dir DIR\n"
         << "                      renders into DIR (made if needed): a file IN as\n"
         << "                      DIR/NAME, a folder IN as DIR/FOLDER with the tree inside\n"
         << "                      it mirrored, each named with the output's extension\n"
         << "  -j, --jobs N        renders N files at once (default: one per core)\n"
         << "  --force             replaces outputs in DIR that exist; without it they are\n"
         << "                      skipped, each with a line saying so\n"
         << "\n"
         << "Output:\n"
         << "  --format " ZORVATH_OUTPUT_FORMATS "\n"
         << "                      the output's container, of those this build writes\n"
         << "                      (default wav)\n"
         << "  --bits 16|24|32f    16 or 24 bits with TPDF dither, or 32-bit float (WAV\n"
         << "                      only); default 32f for WAV, 24 otherwise\n"
         << "\n"
         << "Setting:\n"
         << "  --set ID=TEXT       sets a parameter from text, as a host's text entry does\n"
         << "  --quality high|low  the quality switch: oversampling on, at the factor\n"
         << "                      chosen (2x unless chosen otherwise), or off\n"
         << "  --oversampling 1x|2x|4x|8x|16x|32x\n"
         << "                      switches quality on at that factor (1x: on, without\n"
         << "                      oversampling or latency)\n"
         << "  --linear-phase      linear-phase filters for the oversampling (no phase\n"
         << "                      shift, more latency) instead of low-latency ones\n"
         << "  --match-level       level matching: a slow gain after the chain (at most\n"
         << "                      3 dB a second, within 24 dB) keeps the output's\n"
         << "                      short-term loudness at the input's\n"
         << "  --preset PRESET     loads a preset into the current program: one-line preset\n"
         << "                      text (numbers, each followed by ','), a file holding\n"
         << "                      such a line, or a preset's name (factory or your own,\n"
         << "                      as the editor's Presets menu lists them)\n"
         << "  --state FILE        restores a saved plug-in state, as a host reopening a\n"
         << "                      project does: the bytes Zorvath gave the host to keep,\n"
         << "                      or a file a host keeps them in: a .vstpreset, an LV2\n"
         << "                      preset or state .ttl, or base64 text (JUCE's or\n"
         << "                      standard); told apart by content, not by name\n"
         << "  --block N           host block size in samples, 1 to " << maxblock << " (default " << defaultblock << ")\n"
         << "\n"
         << "Reporting:\n"
         << "  -v, --verbose       before rendering, prints the setting the plug-in holds,\n"
         << "                      read back from it, for each sample rate and channel\n"
         << "                      count among the inputs; with level matching on or off,\n"
         << "                      the quality, the factor and filter it runs at, then its\n"
         << "                      latency; after each file rendered with level matching,\n"
         << "                      the compensation it ended at\n"
         << "  --dry-run           prints that and the files it would write; writes nothing\n"
         << "  -q, --quiet         prints errors only\n"
         << "  --version           prints the version\n"
         << "  -h, --help          shows this text\n"
         << "\n"
         << "--state, --preset, --set, --quality, --oversampling, --linear-phase and\n"
         << "--match-level are applied in command-line order, so a later one wins: a\n"
         << "--state replaces what it holds (every parameter, the programs and which one\n"
         << "is current, the oversampling factor and filter behind the quality switch,\n"
         << "and level matching, off unless the state has it on), a --preset replaces\n"
         << "the settings of the current program (the one a --state before it chose),\n"
         << "and the others after them change one thing on top. --quality high is the\n"
         << "same as --set oversampling=High: on at the factor chosen so far.\n"
         << "--oversampling sets the factor and switches quality on, --linear-phase sets\n"
         << "the filter; each leaves the other's part alone, so the two give the same in\n"
         << "either order, and for a fresh instance --oversampling 2x is --quality high.\n"
         << "They are applied after the plug-in is prepared for IN's sample rate, so\n"
         << "--quality high and a state's quality also stand above 60 kHz, where a fresh\n"
         << "instance otherwise starts without oversampling.\n"
         << "\n"
         << "Parameters (values 0 to 1 unless said otherwise):\n"
         << "  b0m0val ... b0m7val  module values of slots 1 to 8\n"
         << "  b0m0id ... b0m7id    module types by name:\n"
         << types
         << "  b0gain, wet          output gain and dry/wet\n"
         << "  oversampling         High or Low\n"
         << "  ab                   A or B\n"
         << "  modulecount          1 to 8, the number of slots in the chain\n"
         << "\n"
         << "Preset text is the version (2), then for each of the 8 slots its value and\n"
         << "type number (a Peak slot, type 17, also its gain), then gain, dry/wet and the\n"
         << "module count. Preset text or a state the plug-in cannot read stops the render\n"
         << "with the plug-in's own \"Error loading saved data\" message; a --state file\n"
         << "that holds no Zorvath state (another plug-in's, say) is named with what it\n"
         << "is and what was expected.\n"
         << "\n"
         << "Examples:\n"
         << "  zorvath-render in.wav out.wav --set b0m0id=fold --set b0m0val=0.7 --quality low\n"
         << "  zorvath-render in.wav out.wav \\\n"
         << "      --preset 2,0.7,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,\n"
         << "  zorvath-render in.wav out.wav --preset fuzz\n"
         << "  zorvath-render in.wav out.wav --state song.state --set wet=0.5\n"
         << "  zorvath-render in.wav out.wav --preset fuzz --oversampling 8x --linear-phase\n"
         << "  zorvath-render in.wav out.wav --preset fuzz --match-level -v\n"
         << "  zorvath-render Drums/ *.aif -o processed --preset fuzz -j 4\n"
         << "  zorvath-render stems -o stems-16 --bits 16 --dry-run -v\n"
         << "  sox in.flac -t wav - | zorvath-render - - --preset fuzz | sox - out.flac\n"
         << "\n"
         << "Timing: an output is time-aligned with its input and exactly as long. The\n"
         << "plug-in first runs on 10 ms of silence, so that its start-up fade and\n"
         << "parameter glides are over when IN begins. It then reports its latency\n"
         << "(oversampling adds a few samples, linear-phase filters more); the renderer\n"
         << "feeds that many zero samples after IN and drops as many from the start of\n"
         << "the output.\n"
         << "\n"
         << "Writing: each output is written to a temporary file beside it that replaces\n"
         << "it only when complete, so a failed or stopped render leaves none half done;\n"
         << "standard output gets the file once complete. Integer output counts samples\n"
         << "beyond full scale and warns, per file, that they were clipped. On a terminal\n"
         << "a progress line (files done, the current file, percent, speed, time left)\n"
         << "and a summary go to standard error.\n"
         << "\n"
         << "Exit status: 0 done; 1 (second form) some files were not rendered:\n"
         << "unreadable, refused or failed, each named; 2 bad command line, and in the\n"
         << "second form a --set, --preset or --state the plug-in refuses; 130 and 143\n"
         << "stopped by Ctrl+C (SIGINT) or SIGTERM. The first form is more specific:\n"
         << "3 IN or a --state file missing or unreadable, IN holding fewer frames than\n"
         << "its header claims (cut short), or a channel count the plug-in refuses,\n"
         << "4 unknown parameter ID or bad value, or preset text or a state the plug-in\n"
         << "refuses, or a --state file with none, 5 OUT cannot be written.\n";
    return text;
}

//==============================================================================
int run (const juce::StringArray& arguments, const console& where)
{
    // Parsing ends before anything is printed, so a bad line produces no output on where.out,
    // which may be a pipe waiting for audio.
    const auto parsed = parsearguments (arguments);
    if (parsed.code != exit_ok)
    {
        where.err << "zorvath-render: " << parsed.error << "\n"
                  << "Try 'zorvath-render --help'.\n";
        return parsed.code;
    }
    // Help and version are answers, not errors: they go to the normal output and end with exit_ok,
    // whereas the usage error above goes to where.err.
    if (parsed.opts.help)
    {
        where.out << usage();
        return exit_ok;
    }
    if (parsed.opts.version)
    {
        where.out << versionline() << "\n";
        return exit_ok;
    }
    // From here on the options are known to fit together: a depth the container holds, and either
    // inputs with a folder or one input with one output.
    return execute (parsed.opts, where);
}

int run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool interactive)
{
    // Builds the console that main otherwise supplies, with the process's own standard input. The
    // last member stays empty where main passes its terminalcolumns function.
    return run (arguments, console { std::cin, out, err, interactive, {} });
}
} // namespace zorvath::render
