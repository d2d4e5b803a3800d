// The command-line renderer: argument parsing, parameter settings, rendering
// real files (length, rate, channels, alignment, sample values), the error
// paths with their exit codes and messages, and progress.

#include "dsp/resampler.h"
#include "plugin/processor.h"
#include "render_fixture.h"

#include <sstream>

namespace
{
//==============================================================================
TEST (RenderArguments, GoodCommandLines)
{
    // The last two members have defaults, so a row for a plain --set or --quality gives three
    // values. Rows for the other options name their kind, and those for --oversampling also give
    // the factor parsed from the text.
    struct expectedsetting
    {
        const char* id;
        const char* text;
        float normalised; // -1: given as text
        setting::kind_t kind = setting::parameter;
        int factor = 0;
    };
    // What one command line must parse to. The settings are compared index by index, so a parser
    // that grouped options by name instead of keeping their order would fail.
    struct goodcase
    {
        std::vector<const char*> line;
        const char *in, *out;
        int block;
        std::vector<expectedsetting> settings;
    };
    // Options may stand before, between or after the two file names, with the value as the next
    // argument or after '='. 512 is the block size when none is given, and 1 and 65536 are the
    // ends of the accepted range. --quality turns into a setting of the "oversampling" parameter
    // with its value already decided, 0 for low and 1 for high, while the typed text is kept as it
    // was: "HIGH" stays "HIGH".
    const goodcase cases[] = {
        { { "a.wav", "b.wav" }, "a.wav", "b.wav", 512, {} },
        { { "a.wav", "b.wav", "--block", "64" }, "a.wav", "b.wav", 64, {} },
        { { "--block=1", "a.wav", "b.wav" }, "a.wav", "b.wav", 1, {} },
        { { "a.wav", "--block", "65536", "b.wav" }, "a.wav", "b.wav", 65536, {} },
        { { "a.wav", "b.wav", "--set", "b0m0id=fold", "--set", "b0m0val=0.7", "--set", "oversampling=Low" },
          "a.wav",
          "b.wav",
          512,
          { { "b0m0id", "fold", -1 }, { "b0m0val", "0.7", -1 }, { "oversampling", "Low", -1 } } },
        // Order is kept across --quality and --set.
        { { "a.wav", "b.wav", "--quality", "low", "--set=wet=0.25", "--quality=HIGH" }, "a.wav", "b.wav", 512, { { "oversampling", "low", 0.0f }, { "wet", "0.25", -1 }, { "oversampling", "HIGH", 1.0f } } },
        // The text is everything after the first '=' and may be empty (the
        // parameter then refuses it, not the parser).
        { { "a.wav", "b.wav", "--set", "b0m3id=Dry/wet = mix", "--set", "b0gain=" }, "a.wav", "b.wav", 512, { { "b0m3id", "Dry/wet = mix", -1 }, { "b0gain", "", -1 } } },
        // "--" ends the options: file names may start with '-'.
        { { "--block", "32", "--", "-in.wav", "--out.wav" }, "-in.wav", "--out.wav", 32, {} },
        { { "-", "b.wav" }, "-", "b.wav", 512, {} },
        // Preset text and states are steps like the others, kept in order
        // among them.
        { { "a.wav", "b.wav", "--state", "saved.bin", "--preset", "2,0.5,6,", "--set", "wet=0.25", "--quality=low", "--state=other.bin" },
          "a.wav",
          "b.wav",
          512,
          { { "", "saved.bin", -1, setting::state },
            { "", "2,0.5,6,", -1, setting::preset },
            { "wet", "0.25", -1 },
            { "oversampling", "low", 0.0f },
            { "", "other.bin", -1, setting::state } } },
        // So are the parts of the choice behind the quality switch; the
        // factor's letter case does not matter.
        { { "a.wav", "b.wav", "--oversampling", "16X", "--linear-phase", "--quality=low", "--oversampling= 1x" },
          "a.wav",
          "b.wav",
          512,
          { { "", "16X", -1, setting::oversampling, 16 },
            { "", "--linear-phase", -1, setting::linearphase },
            { "oversampling", "low", 0.0f },
            { "", " 1x", -1, setting::oversampling, 1 } } },
        // And level matching, which a --state after it replaces.
        { { "a.wav", "b.wav", "--set", "wet=0.5", "--match-level", "--state", "s.bin" },
          "a.wav",
          "b.wav",
          512,
          { { "wet", "0.5", -1 }, { "", "--match-level", -1, setting::matchlevel }, { "", "s.bin", -1, setting::state } } },
        // The value is the next argument even if it starts with '-', and
        // may be empty (the plug-in then refuses it, not the parser).
        { { "a.wav", "b.wav", "--preset", "-1,", "--preset=", "--preset=2,=," }, "a.wav", "b.wav", 512, { { "", "-1,", -1, setting::preset }, { "", "", -1, setting::preset }, { "", "2,=,", -1, setting::preset } } },
    };

    for (const auto& c : cases)
    {
        const auto line = args (c.line);
        SCOPED_TRACE (line.joinIntoString (" ").toStdString());
        const auto r = parsearguments (line);
        // Stops this test on a parse error, as the options checked below mean nothing then.
        ASSERT_EQ (r.code, exit_ok) << r.error;
        EXPECT_TRUE (r.error.isEmpty());
        EXPECT_FALSE (r.opts.help);
        EXPECT_EQ (r.opts.input, c.in);
        EXPECT_EQ (r.opts.output, c.out);
        EXPECT_EQ (r.opts.block, c.block);
        // Has to stop on a mismatch, because the loop uses one index for both vectors and would
        // read past the end of the shorter one.
        ASSERT_EQ (r.opts.settings.size(), c.settings.size());
        for (size_t i = 0; i < c.settings.size(); ++i)
        {
            const auto& got = r.opts.settings[i];
            EXPECT_EQ (got.id, c.settings[i].id) << i;
            EXPECT_EQ (got.text, c.settings[i].text) << i;
            EXPECT_EQ (got.kind, c.settings[i].kind) << i;
            EXPECT_EQ (got.factor, c.settings[i].factor) << i;
            // A negative number in the table stands for "no value": the text is still to be
            // converted by the parameter. Otherwise value_or (-1.0f) makes a missing value fail
            // the comparison, since no expected value on that branch is negative.
            if (c.settings[i].normalised < 0.0f)
            {
                EXPECT_FALSE (got.normalised.has_value()) << i;
            }
            else
                EXPECT_EQ (got.normalised.value_or (-1.0f), c.settings[i].normalised) << i;
        }
    }
}

TEST (RenderArguments, BatchOutputAndReportingOptions)
{
    // One command line with the output options it must give. An empty inputs list marks the IN OUT
    // form, where input and output hold the names instead.
    struct optioncase
    {
        std::vector<const char*> line;
        std::vector<const char*> inputs; // the batch form's; empty for IN OUT
        const char* outputdir;
        int jobs;
        container kind;
        int bits;
        bool force, quiet, verbose, dryrun;
    };
    // Giving -o selects the batch form. Zero jobs means that no number was asked for, and the
    // later of two wins: "-j=64 --jobs 5" gives 5. Without --bits, WAV is written with 32 bits,
    // AIFF and FLAC with 24. An explicit depth stands even when the format comes after it, so
    // "--bits 16 --format flac" is 16 and not FLAC's 24. -q and -v may be given together and are
    // both reported.
    const optioncase cases[] = {
        // IN OUT keeps its meaning and its defaults: 32-bit float WAV.
        { { "a.wav", "b.wav" }, {}, "", 0, container::wav, 32, false, false, false, false },
        { { "a.wav", "b.wav", "--format", "aiff" }, {}, "", 0, container::aiff, 24, false, false, false, false },
        { { "a.wav", "b.wav", "--format=WAV", "--bits", "16", "-v", "-q" }, {}, "", 0, container::wav, 16, false, true, true, false },
        { { "a.wav", "-o", "out" }, { "a.wav" }, "out", 0, container::wav, 32, false, false, false, false },
        { { "-o", "out", "a.wav", "Kit/", "b.aif", "-j", "3", "--force", "--dry-run" }, { "a.wav", "Kit/", "b.aif" }, "out", 3, container::wav, 32, true, false, false, true },
        { { "Kit", "-oout", "-j2", "--bits=24", "--quiet", "--verbose" }, { "Kit" }, "out", 2, container::wav, 24, false, true, true, false },
        { { "Kit", "--output-dir=out", "-j=64", "--jobs", "5" }, { "Kit" }, "out", 5, container::wav, 32, false, false, false, false },
        // After "--" a name starting with '-' is an input.
        { { "-o", "out", "--", "-j", "--force" }, { "-j", "--force" }, "out", 0, container::wav, 32, false, false, false, false },
#if JUCE_USE_FLAC
        { { "Kit", "-o", "out", "--format", "flac" }, { "Kit" }, "out", 0, container::flac, 24, false, false, false, false },
        { { "Kit", "-o", "out", "--bits", "16", "--format", "flac" }, { "Kit" }, "out", 0, container::flac, 16, false, false, false, false },
#endif
    };
    for (const auto& c : cases)
    {
        const auto line = args (c.line);
        SCOPED_TRACE (line.joinIntoString (" ").toStdString());
        const auto r = parsearguments (line);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        // batch() must agree with the form the row describes, because that decides whether inputs
        // and outputdir or input and output are to be used.
        EXPECT_EQ (r.opts.batch(), ! c.inputs.empty());
        EXPECT_EQ (r.opts.inputs, args (c.inputs));
        EXPECT_EQ (r.opts.outputdir, c.outputdir);
        EXPECT_EQ (r.opts.jobs, c.jobs);
        EXPECT_EQ (r.opts.format.kind, c.kind);
        EXPECT_EQ (r.opts.format.bits, c.bits);
        EXPECT_EQ (r.opts.force, c.force);
        EXPECT_EQ (r.opts.quiet, c.quiet);
        EXPECT_EQ (r.opts.verbose, c.verbose);
        EXPECT_EQ (r.opts.dryrun, c.dryrun);
    }
#if ! JUCE_USE_FLAC
    // A build without FLAC still knows the name and gives the reason, instead of treating it like
    // a misspelt format.
    EXPECT_EQ (parsearguments (args ({ "a.wav", "b.wav", "--format", "flac" })).error, "this build does not write FLAC; --format is wav or aiff");
#endif
}

TEST (RenderArguments, HelpWinsOverEverythingElse)
{
    // A bad value or an unknown option on the same line does not matter, even when it stands
    // first: "--block 0 --help" gives exit_ok and help. The parser therefore cannot return at the
    // first error without looking for help.
    for (const auto& line : { args ({ "--help" }), args ({ "-h" }), args ({ "a.wav", "--block", "0", "--help" }), args ({ "--bogus", "-h" }) })
    {
        const auto r = parsearguments (line);
        EXPECT_EQ (r.code, exit_ok) << line.joinIntoString (" ");
        EXPECT_TRUE (r.opts.help) << line.joinIntoString (" ");
    }
    // After "--" it is a file name.
    const auto r = parsearguments (args ({ "--", "--help", "b.wav" }));
    // This shows that the search for help has to stop at "--" as well; otherwise a file with that
    // name could not be rendered.
    EXPECT_FALSE (r.opts.help);
    EXPECT_EQ (r.opts.input, "--help");
}

TEST (RenderArguments, VersionWinsOverEverythingButHelp)
{
    // As with help, errors before or after the option are passed over, so both "--block 0
    // --version" and "--version --bogus" succeed.
    for (const auto& line : { args ({ "--version" }), args ({ "a.wav", "--block", "0", "--version" }), args ({ "--version", "--bogus" }) })
    {
        const auto r = parsearguments (line);
        EXPECT_EQ (r.code, exit_ok) << line.joinIntoString (" ");
        EXPECT_TRUE (r.opts.version) << line.joinIntoString (" ");
        EXPECT_FALSE (r.opts.help) << line.joinIntoString (" ");
    }
    // With both present the order does not matter: help is set and version stays false, so a
    // caller may test the two flags in either order.
    for (const auto& line : { args ({ "--version", "--help" }), args ({ "-h", "--version" }) })
    {
        const auto r = parsearguments (line);
        EXPECT_TRUE (r.opts.help) << line.joinIntoString (" ");
        EXPECT_FALSE (r.opts.version) << line.joinIntoString (" ");
    }
    // After "--" the text becomes the OUT name, and the line is a normal render with IN given
    // before it.
    const auto r = parsearguments (args ({ "a.wav", "--", "--version" }));
    EXPECT_EQ (r.code, exit_ok);
    EXPECT_FALSE (r.opts.version);
    EXPECT_EQ (r.opts.output, "--version");
}

TEST (RenderArguments, BadCommandLinesAreUsageErrors)
{
    // The message is a part of the error and not the whole, so a row can name just the piece that
    // tells its case apart, such as the refused value in quotes.
    struct badcase
    {
        std::vector<const char*> line;
        const char* message; // part of the error
    };
    // Numbers must be whole, in range and free of other characters. 99999999999 does not fit in 32
    // bits and has to be refused, not wrapped into the range. A factor needs its trailing x, so
    // "8" and "x8" fail. Option names are matched in full: "--presets" is not "--preset", and
    // "-qv" is not -q with -v. The depth is checked against the format after both are known, so
    // AIFF with 32f fails in either order.
    const badcase cases[] = {
        { {}, "missing IN and OUT" },
        { { "a.wav" }, "missing OUT" },
        { { "a.wav", "b.wav", "c.wav" }, "one IN and one OUT file only (-o DIR renders several); unexpected \"c.wav\"" },
        { {
              "a.wav",
              "",
          },
          "empty file name" },
        { { "a.wav", "b.wav", "--bogus" }, "unknown option \"--bogus\"" },
        { { "a.wav", "b.wav", "-x" }, "unknown option \"-x\"" },
        { { "a.wav", "b.wav", "--block" }, "--block needs a value" },
        { { "a.wav", "b.wav", "--block", "0" }, "--block needs a whole number from 1 to 65536, not \"0\"" },
        { { "a.wav", "b.wav", "--block", "65537" }, "not \"65537\"" },
        { { "a.wav", "b.wav", "--block", "-5" }, "not \"-5\"" },
        { { "a.wav", "b.wav", "--block", "12.5" }, "not \"12.5\"" },
        { { "a.wav", "b.wav", "--block", "abc" }, "not \"abc\"" },
        { { "a.wav", "b.wav", "--block", "99999999999" }, "not \"99999999999\"" },
        { { "a.wav", "b.wav", "--block=" }, "not \"\"" },
        { { "a.wav", "b.wav", "--quality", "best" }, "--quality is high or low, not \"best\"" },
        { { "a.wav", "b.wav", "--quality" }, "--quality needs a value" },
        { { "a.wav", "b.wav", "--oversampling", "3x" }, "--oversampling is 1x, 2x, 4x, 8x, 16x or 32x, not \"3x\"" },
        { { "a.wav", "b.wav", "--oversampling=64x" }, "--oversampling is 1x, 2x, 4x, 8x, 16x or 32x, not \"64x\"" },
        { { "a.wav", "b.wav", "--oversampling", "8" }, "not \"8\"" },
        { { "a.wav", "b.wav", "--oversampling", "0x" }, "not \"0x\"" },
        { { "a.wav", "b.wav", "--oversampling", "x8" }, "not \"x8\"" },
        { { "a.wav", "b.wav", "--oversampling" }, "--oversampling needs a value" },
        { { "a.wav", "b.wav", "--linear-phase=yes" }, "--linear-phase takes no value" },
        { { "a.wav", "b.wav", "--match-level=on" }, "--match-level takes no value" },
        { { "a.wav", "b.wav", "--set" }, "--set needs a value" },
        { { "a.wav", "b.wav", "--set", "b0m0val" }, "--set needs ID=TEXT, not \"b0m0val\"" },
        { { "a.wav", "b.wav", "--set", "=0.5" }, "--set needs ID=TEXT, not \"=0.5\"" },
        { { "a.wav", "b.wav", "--preset" }, "--preset needs a value" },
        { { "a.wav", "b.wav", "--state" }, "--state needs a value" },
        { { "a.wav", "b.wav", "--state=" }, "--state needs a file name" },
        { { "a.wav", "b.wav", "--presets", "2,0," }, "unknown option \"--presets\"" },
        // The batch form and the output.
        { { "a.wav", "-o", "out", "-j", "0" }, "-j needs a whole number from 1 to 64, not \"0\"" },
        { { "a.wav", "-o", "out", "--jobs=65" }, "--jobs needs a whole number from 1 to 64, not \"65\"" },
        { { "a.wav", "-o", "out", "-jx" }, "not \"x\"" },
        { { "a.wav", "-o" }, "-o needs a value" },
        { { "a.wav", "-o=" }, "-o needs a folder" },
        { { "a.wav", "-o", "-" }, "-o needs a folder, not \"-\"" },
        { { "-o", "out" }, "missing IN files or folders" },
        { { "a.wav", "-", "-o", "out" }, "- (standard input) is for the form IN OUT" },
        { { "a.wav", "b.wav", "--format", "mp3" }, "--format is wav, aiff" },
        { { "a.wav", "b.wav", "--bits", "32" }, "--bits is 16, 24 or 32f (32-bit float), not \"32\"" },
        { { "a.wav", "b.wav", "--bits", "8" }, "not \"8\"" },
        { { "a.wav", "b.wav", "--format", "aiff", "--bits", "32f" }, "AIFF holds 16 or 24 bits, not 32f" },
        { { "a.wav", "b.wav", "--bits=32f", "--format=AIFF" }, "AIFF holds 16 or 24 bits, not 32f" },
        { { "a.wav", "b.wav", "--force=yes" }, "--force takes no value" },
        { { "a.wav", "b.wav", "-qv" }, "unknown option \"-qv\"" },
    };

    for (const auto& c : cases)
    {
        const auto line = args (c.line);
        const auto r = parsearguments (line);
        // The code tells scripts that the command line was wrong, as opposed to a file that could
        // not be read or a parameter that refused its value.
        EXPECT_EQ (r.code, exit_usage) << line.joinIntoString (" ");
        EXPECT_TRUE (r.error.contains (c.message)) << line.joinIntoString (" ") << " -> " << r.error;
    }
}

//==============================================================================
TEST (RenderSettings, AppliedInOrderThroughEachParametersText)
{
    TesselAudioProcessor p;
    juce::StringArray notes;
    // Collects the remarks applysettings makes while it succeeds. Errors come back in the result
    // instead, so an empty list here means that each name was taken as an exact one.
    reporter report;
    report.note = [&notes] (const juce::String& s)
    { notes.add (s); };

    // With std::nullopt the parameter converts the text itself, so names such as "fold" work in
    // lower case. The row with 0.0f has its value already, and the contradicting text "High" shows
    // which of the two is used: the switch must end up off.
    const auto r = applysettings (p,
                                  { { "b0m0id", "fold", std::nullopt },
                                    { "b0m1id", "Peak", std::nullopt },
                                    { "b0m0val", "0.7", std::nullopt },
                                    { "modulecount", "6", std::nullopt },
                                    { "oversampling", "High", 0.0f }, // the value, not the text, counts
                                    { "ab", "A", std::nullopt } },
                                  report);
    ASSERT_EQ (r.code, exit_ok) << r.error;
    EXPECT_EQ (p.model.dsp().livepreset().id[0].load(), zorvath::type_fold);
    EXPECT_EQ (p.model.dsp().livepreset().id[1].load(), zorvath::type_peak);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("b0m0val")->load(), 0.7f);
    EXPECT_EQ (p.model.dsp().livepreset().modulecount.load(), 6);
    EXPECT_FALSE (p.model.dsp().oversampling());
    EXPECT_TRUE (notes.isEmpty()) << notes.joinIntoString ("; ");

    // The last of several settings of one parameter wins, whichever option
    // made them.
    for (bool last : { false, true })
    {
        // In the first round the value 1 is followed by the text "Low", and the switch ends off;
        // in the second the value 0 is followed by "High", and it ends on. Each round puts the
        // opposite setting first, so a setting that was ignored would show.
        TesselAudioProcessor q;
        std::vector<setting> s { { "oversampling", "", last ? 0.0f : 1.0f },
                                 { "oversampling", last ? "High" : "Low", std::nullopt } };
        ASSERT_EQ (applysettings (q, s).code, exit_ok);
        EXPECT_EQ (q.model.dsp().oversampling(), last);
    }
}

TEST (RenderSettings, LooseNamesAreTakenAndReported)
{
    // The note is what the user should be told when the text was not the exact name of the choice
    // it selected.
    struct loosecase
    {
        const char *id, *text;
        int type;
        const char* note; // nullptr: an exact name, no remark
    };
    // Letter case and surrounding spaces do not make a name loose, so " Sine FOLD " gives no
    // remark. A number is accepted as a type but is reported, because "6" does not say on its own
    // that it selects Fold.
    const loosecase cases[] = {
        { "b0m2id", "fold", zorvath::type_fold, nullptr },
        { "b0m2id", " Sine FOLD ", zorvath::type_sinefold, nullptr },
        { "b0m2id", "fld", zorvath::type_fold, "b0m2id: \"fld\" taken as \"Fold\"" },
        // The typo the remark exists for: the loose matching finds "lo".
        { "b0m2id", "flod", zorvath::type_lowpass, "b0m2id: \"flod\" taken as \"Lowpass\"" },
        { "b0m2id", "6", zorvath::type_fold, "b0m2id: \"6\" taken as \"Fold\"" },
    };
    for (const auto& c : cases)
    {
        TesselAudioProcessor p;
        juce::StringArray notes;
        reporter report;
        report.note = [&notes] (const juce::String& s)
        { notes.add (s); };

        ASSERT_EQ (applysettings (p, { { c.id, c.text, std::nullopt } }, report).code, exit_ok) << c.text;
        EXPECT_EQ (p.model.dsp().livepreset().id[2].load(), c.type) << c.text;
        if (c.note == nullptr)
        {
            EXPECT_TRUE (notes.isEmpty()) << notes.joinIntoString ("; ");
        }
        else
        {
            // Stops here unless there is exactly one note, since the next line reads the first
            // element.
            ASSERT_EQ (notes.size(), 1) << c.text;
            EXPECT_EQ (notes[0], c.note);
        }
    }

    // Quality and A/B are names too.
    TesselAudioProcessor p;
    juce::StringArray notes;
    reporter report;
    report.note = [&notes] (const juce::String& s)
    { notes.add (s); };
    // "b" is the exact name of its choice apart from letter case, so it gives no remark. "off" is
    // another word for Low and gives one, which makes it the only text expected below.
    ASSERT_EQ (applysettings (p, { { "oversampling", "off", std::nullopt }, { "ab", "b", std::nullopt } }, report).code,
               exit_ok);
    EXPECT_FALSE (p.model.dsp().oversampling());
    EXPECT_EQ (p.model.dsp().selected(), 1);
    EXPECT_EQ (notes.joinIntoString ("; "), "oversampling: \"off\" taken as \"Low\"");
}

TEST (RenderSettings, UnknownIdsAndBadValuesStopWithTheirId)
{
    struct badcase
    {
        const char *id, *text, *message;
    };
    // IDs are compared with letter case, so "B0M0VAL" is unknown. A number must use up the whole
    // text: "0.7x" is refused, not read as 0.7. "nan" is refused as well, which matters because a
    // range check written with comparisons could let it through. Text of spaces counts as empty.
    // The module count is checked in its own units, 1 to 8, not as a value from 0 to 1.
    const badcase cases[] = {
        { "b0m8val", "0.5", "unknown parameter ID \"b0m8val\"" },
        { "B0M0VAL", "0.5", "unknown parameter ID \"B0M0VAL\"" },
        { "gain", "0.5", "unknown parameter ID \"gain\"" },
        { "b0m0val", "abc", "b0m0val: \"abc\" is not a number" },
        { "b0m0val", "0.7x", "b0m0val: \"0.7x\" is not a number" },
        { "b0m0val", "nan", "b0m0val: \"nan\" is not a number" },
        { "b0m0val", "1.5", "b0m0val: \"1.5\" is outside 0 to 1" },
        { "wet", "-0.1", "wet: \"-0.1\" is outside 0 to 1" },
        { "b0gain", "", "b0gain: empty value" },
        { "b0m0id", "  ", "b0m0id: empty value" },
        { "modulecount", "9", "modulecount: \"9\" is outside 1 to 8" },
        { "modulecount", "0", "modulecount: \"0\" is outside 1 to 8" },
        { "modulecount", "2.5", "modulecount: \"2.5\" is not a whole number" },
        { "modulecount", "four", "modulecount: \"four\" is not a number" },
    };
    for (const auto& c : cases)
    {
        TesselAudioProcessor p;
        // A good setting before the bad one is applied; the bad one and
        // everything after it are not.
        const auto r = applysettings (p, { { "wet", "0.5", std::nullopt }, { c.id, c.text, std::nullopt }, { "b0gain", "0.9", std::nullopt } });
        EXPECT_EQ (r.code, exit_parameter) << c.id << "=" << c.text;
        EXPECT_TRUE (r.error.contains (c.message)) << r.error;
        // wet starts at 1, so 0.5 proves that the first setting was applied. b0gain starts at 0.5,
        // so it would read 0.9 if the loop had gone on after the error, and b0m0val still has its
        // starting value of 0.
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("wet")->load(), 0.5f);
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("b0gain")->load(), 0.5f);
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("b0m0val")->load(), 0.0f);
    }

    // The list of known IDs helps to find the right one.
    const auto r = applysettings (*std::make_unique<TesselAudioProcessor>(), { { "x", "1", std::nullopt } });
    // One ID of each kind, including slots from both ends of the range, is enough to see that the
    // list in the message covers the slots and the global parameters.
    for (const char* id : { "b0m0val", "b0m7id", "b0gain", "wet", "oversampling", "ab", "modulecount" })
        EXPECT_TRUE (r.error.contains (id)) << id;
}

//==============================================================================
// Preset text with one slot set, the rest as a fresh instance has them.
juce::String presettext (int type, const char* value)
{
    // The layout is the version, then value and type for each slot, then gain, dry/wet and module
    // count. The value comes before the type: presettext (6, "0.7") starts "2,0.7,6,", goes on
    // with seven pairs of "0,0," and ends "0.5,1,4,". The value is passed as text so that it can
    // be compared with what the plug-in writes back, without a conversion in between.
    juce::String text ("2,");
    text << value << "," << type << ",";
    for (int s = 1; s < zorvath::numslots; ++s)
        text << "0,0,";
    return text + "0.5,1,4,";
}

setting presetstep (const juce::String& text)
{
    // The ID is empty because the step concerns no single parameter. The kind decides how the text
    // is read: as preset text, the name of a preset, or a preset file.
    return { {}, text, std::nullopt, setting::preset };
}

setting statestep (const juce::String& file)
{
    // Here the text is a path. A relative one is looked up from the current working folder.
    return { {}, file, std::nullopt, setting::state };
}

juce::MemoryBlock savedstate (TesselAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// What a refused state file is told it should have been.
const juce::String expectedstate = "expected the bytes Zorvath gives a host, a .vstpreset, an LV2 preset or state .ttl, or base64 text";

// A temporary folder for state files.
struct scratchfolder
{
    // Picks a name that does not exist yet, so files left by an earlier run cannot be mistaken for
    // this test's own.
    scratchfolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("zorvath-render-state", "");
        EXPECT_TRUE (folder.createDirectory());
    }
    // Removes the folder with what is in it. Paths returned by write() are good only while this
    // object lives, so it has to stay in scope until the settings that use them have been applied.
    ~scratchfolder() { folder.deleteRecursively(); }

    // Stores the block under the given name and returns the full path, ready to be the text of a
    // state or preset step. An expectation that fails in here is recorded and the function still
    // returns.
    juce::String write (const char* name, const juce::MemoryBlock& data) const
    {
        const auto file = folder.getChildFile (name);
        // replaceWithData deletes the file for no data; an empty file is
        // what is wanted then.
        if (data.isEmpty())
        {
            EXPECT_TRUE (file.create().wasOk());
        }
        else
            EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        return file.getFullPathName();
    }

    juce::File folder;
};

TEST (RenderSettings, PresetTextGoesIntoTheCurrentProgramInOrder)
{
    // Sets slot 1 to Fold at 0.7, while lowvalue sets the same value to 0.2. Both write b0m0val,
    // so the value left at the end shows which step ran last.
    const auto fold = presettext (zorvath::type_fold, "0.7");
    const setting lowvalue { "b0m0val", "0.2", std::nullopt };

    // Whichever comes later wins.
    {
        TesselAudioProcessor p;
        ASSERT_EQ (applysettings (p, { presetstep (fold), lowvalue }).code, exit_ok);
        EXPECT_EQ (p.model.dsp().livepreset().id[0].load(), zorvath::type_fold);
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("b0m0val")->load(), 0.2f);
    }
    {
        TesselAudioProcessor p;
        // The spaces before the text and the newline after it must be ignored, as text read from a
        // file or pasted into a shell often has them.
        const auto r = applysettings (p, { lowvalue, presetstep ("  " + fold + "\n") });
        ASSERT_EQ (r.code, exit_ok) << r.error;
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("b0m0val")->load(), 0.7f);
        // The plug-in writes the text back exactly as it went in, without the added white space,
        // so this compares the slots, the gain, dry/wet and the module count at once.
        EXPECT_EQ (p.get_preset (0, ','), fold);
        EXPECT_EQ (p.get_debug_text().trim(), "") << "a good text logs nothing";
    }

    // The current program is the one a state before it chose.
    TesselAudioProcessor saved;
    // Program 5 is chosen in the saved state alone. The second processor starts at program 0, so
    // text that lands in program 5 got there because the state was applied first.
    saved.setCurrentProgram (5);
    scratchfolder scratch;
    const auto file = scratch.write ("five.state", savedstate (saved));

    TesselAudioProcessor p;
    // Kept to show that program 0, current before the state was loaded, is not written by the
    // preset text.
    const auto untouched = p.get_preset (0, ',');
    ASSERT_EQ (applysettings (p, { statestep (file), presetstep (fold) }).code, exit_ok);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (p.get_preset (5, ','), fold);
    EXPECT_EQ (p.get_preset (0, ','), untouched);
    // Reading the live preset shows that the text also reached what is played, not just the stored
    // program.
    EXPECT_EQ (p.model.dsp().livepreset().id[0].load(), zorvath::type_fold);
}

TEST (RenderSettings, StateReplacesWhatCameBeforeAndNotWhatFollows)
{
    TesselAudioProcessor saved;
    // Parameters take values from 0 to 1, so the type number is divided by the largest type. The
    // same state has dry/wet at 0.3 and the switch off, both different from a fresh instance.
    saved.setparameter ("b0m0id", (float) zorvath::type_fold / (float) zorvath::maxtype);
    saved.setparameter ("wet", 0.3f);
    saved.setparameter ("oversampling", 0.0f);
    scratchfolder scratch;
    const auto file = scratch.write ("fold.state", savedstate (saved));

    const setting wet { "wet", "0.9", std::nullopt };
    const setting high { "oversampling", "high", 1.0f };
    struct ordercase
    {
        std::vector<setting> steps;
        float wet;
        bool oversampling;
    };
    // With the state last, its own 0.3 and "off" win. With the state first, the two settings after
    // it win. With the state in between, dry/wet is taken from the state and the switch from the
    // setting that follows. The Fold slot comes from the state in all three rows.
    for (const auto& c : { ordercase { { wet, high, statestep (file) }, 0.3f, false },
                           ordercase { { statestep (file), wet, high }, 0.9f, true },
                           ordercase { { wet, statestep (file), high }, 0.3f, true } })
    {
        TesselAudioProcessor p;
        const auto r = applysettings (p, c.steps);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        EXPECT_EQ (p.model.dsp().livepreset().id[0].load(), zorvath::type_fold);
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("wet")->load(), c.wet);
        EXPECT_EQ (p.model.dsp().oversampling(), c.oversampling);
    }

    // The whole state arrives: restoring it gives back the same bytes.
    TesselAudioProcessor p;
    ASSERT_EQ (applysettings (p, { wet, statestep (file) }).code, exit_ok);
    // Dry/wet was set to 0.9 before the state, so equal bytes also mean that nothing of the
    // earlier step is left. This covers the stored programs and other fields that the checks above
    // do not look at.
    EXPECT_TRUE (savedstate (p) == savedstate (saved));
}

// Turns a choice into words so that a failed comparison prints something readable. {8,
// linearphase, 0} becomes "8x linear, render 0x", where 0x stands for the same factor as playback.
juce::String describe (const zorvath::qualitychoice& q)
{
    return juce::String (q.factor) + "x " + (q.filter == zorvath::filterkind::linearphase ? "linear" : "low") + ", render "
           + juce::String (q.renderfactor) + "x";
}

// --oversampling and --linear-phase each change their part of the choice
// behind the switch, in command-line order; a state carries the whole
// choice and the switch, and replaces them.
TEST (RenderSettings, OversamplingStepsChangeTheirPartOfTheChoiceInOrder)
{
    using zorvath::filterkind;
    // Each part of this state differs from the default: 16x, linear phase, a render factor of 32
    // and the switch off. A part that the loading missed would show.
    TesselAudioProcessor saved;
    saved.model.setquality ({ 16, filterkind::linearphase, 32 });
    saved.setparameter ("oversampling", 0.0f);
    scratchfolder scratch;
    const auto file = scratch.write ("16x.state", savedstate (saved));

    // Builds the step that --oversampling leads to. The text is left empty because the factor is
    // what counts when the step is applied.
    const auto factor = [] (int f)
    { return setting { {}, {}, std::nullopt, setting::oversampling, f }; };
    const setting linear { {}, {}, std::nullopt, setting::linearphase };
    const setting low { "oversampling", "low", 0.0f };
    const setting high { "oversampling", "high", 1.0f };
    // choice is the factor, filter and render factor kept behind the switch, and on is the switch
    // itself. They are checked apart because the switch can be off while a factor is remembered.
    struct ordercase
    {
        std::vector<setting> steps;
        zorvath::qualitychoice choice;
        bool on;
    };
    // A factor step also turns the switch on, so "low" followed by a factor is heard at that
    // factor, and this holds for 1x too. The filter step leaves the factor alone and the factor
    // step leaves the filter alone, which is why both orders of 8x and linear phase give the same
    // choice.
    const ordercase cases[] = {
        { { low, factor (8) }, { 8, filterkind::lowlatency, 0 }, true },
        { { factor (8), linear }, { 8, filterkind::linearphase, 0 }, true },
        { { linear, factor (8) }, { 8, filterkind::linearphase, 0 }, true },
        { { low, factor (1) }, { 1, filterkind::lowlatency, 0 }, true },
        // The switch keeps the factor behind it.
        { { factor (8), low }, { 8, filterkind::lowlatency, 0 }, false },
        { { factor (8), low, high }, { 8, filterkind::lowlatency, 0 }, true },
        // The last factor given is what renders.
        { { factor (4), factor (32) }, { 32, filterkind::lowlatency, 0 }, true },
        { { factor (32), factor (4) }, { 4, filterkind::lowlatency, 0 }, true },
        { { factor (8), linear, statestep (file) }, { 16, filterkind::linearphase, 32 }, false },
        // A factor after a state clears the state's render factor, which
        // would otherwise win offline; its filter stays.
        { { statestep (file), factor (4) }, { 4, filterkind::linearphase, 0 }, true },
        { { statestep (file), high }, { 16, filterkind::linearphase, 32 }, true },
    };
    for (const auto& c : cases)
    {
        TesselAudioProcessor p;
        const auto r = applysettings (p, c.steps);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        // &c - cases is the index of the row, printed to find the failing one among several with
        // similar steps.
        EXPECT_EQ (describe (p.model.quality()), describe (c.choice)) << &c - cases;
        EXPECT_EQ (p.model.oversampling(), c.on) << &c - cases;
    }
}

// --match-level turns level matching on where it stands among the steps; a
// state carries level matching on or off and replaces it.
TEST (RenderSettings, LevelMatchingIsAStepThatAStateReplaces)
{
    // Two states that differ in level matching alone, so one can turn it on and the other can turn
    // it off when loaded.
    TesselAudioProcessor matching, plain;
    matching.model.setmatching (true);
    scratchfolder scratch;
    const auto on = scratch.write ("on.state", savedstate (matching));
    const auto off = scratch.write ("off.state", savedstate (plain));

    const setting match { {}, {}, std::nullopt, setting::matchlevel };
    struct ordercase
    {
        std::vector<setting> steps;
        bool on;
    };
    // The empty row fixes the default, which is off. After it, the state that says "off" undoes an
    // earlier match step, and a match step after that same state turns it on again.
    const ordercase cases[] = {
        { {}, false },
        { { match }, true },
        { { match, statestep (off) }, false },
        { { statestep (off), match }, true },
        { { statestep (on) }, true },
    };
    for (const auto& c : cases)
    {
        TesselAudioProcessor p;
        const auto r = applysettings (p, c.steps);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        EXPECT_EQ (p.model.matching(), c.on) << &c - cases;
    }
}

TEST (RenderSettings, PresetsByNameOrFileLoadTheirText)
{
    scratchfolder scratch;
    // The expected text is read from the preset file itself, so the test keeps working when a
    // preset is changed. It is trimmed because a text file may end in a newline that get_preset
    // does not write.
    const auto fuzz = juce::File (ZORVATH_PRESETS_DIR).getChildFile ("fuzz.txt").loadFileAsString().trim();
    const auto bell = juce::File (ZORVATH_PRESETS_DIR).getChildFile ("ring-mod-bell.txt").loadFileAsString().trim();
    // A copy of a factory preset under another name, with the size counted without a terminating
    // zero. It can be found by its path but not by its name.
    const auto file = scratch.write ("mine.txt", juce::MemoryBlock (bell.toRawUTF8(), bell.getNumBytesAsUTF8()));

    struct namecase
    {
        juce::String argument, text;
    };
    // Letter case does not matter, and hyphens and spaces count as the same, so the name of the
    // file and the name in the menu lead to the same preset.
    const namecase cases[] = {
        { "fuzz", fuzz }, // a factory preset by its file's name
        { "Ring mod bell", bell }, // as the menu shows it
        { "RING-MOD-BELL", bell },
        { file, bell }, // a preset file
    };
    for (const auto& c : cases)
    {
        TesselAudioProcessor p;
        const auto r = applysettings (p, { presetstep (c.argument) });
        ASSERT_EQ (r.code, exit_ok) << c.argument << ": " << r.error;
        EXPECT_EQ (p.get_preset (0, ','), c.text) << c.argument;
    }

    // An unknown name lists the ones there are.
    TesselAudioProcessor p;
    // This is neither preset text, a known name nor an existing file. The error then gives the
    // names as the menu shows them, not as the files are called.
    const auto r = applysettings (p, { presetstep ("no such preset") });
    EXPECT_EQ (r.code, exit_parameter);
    EXPECT_TRUE (r.error.startsWith ("--preset \"no such preset\": no preset of that name; the presets are: ")) << r.error;
    EXPECT_TRUE (r.error.contains ("Fuzz, ")) << r.error;
    EXPECT_TRUE (r.error.contains ("Ring mod bell")) << r.error;
}

TEST (RenderSettings, RefusedPresetTextAndStatesStopWithThePluginsMessage)
{
    scratchfolder scratch;
    TesselAudioProcessor elsewhere;
    elsewhere.setCurrentProgram (2);
    const auto state = savedstate (elsewhere);
    const auto text = state.toString();
    // The damaged states below depend on this layout: the first three lines are six characters
    // long, and a different start would make the cut at 6 fall in the wrong place. That is why it
    // is an assertion.
    ASSERT_TRUE (text.startsWith ("2\n0\n2\n")) << "version, A/B, current program";

    // A current program the plug-in does not have.
    const auto badprogram = "2\n0\n99\n" + text.substring (6);
    // The three lines were replaced by ones with program 99, one far beyond the 20 there are. The
    // size includes the terminating zero, one more than the length of the text.
    const auto outofrange = scratch.write ("program99.state", juce::MemoryBlock (badprogram.toRawUTF8(), badprogram.getNumBytesAsUTF8() + 1));
    // Cut inside the programs.
    const auto cut = scratch.write ("cut.state", juce::MemoryBlock (state.getData(), state.getSize() / 2));
    // A field that is not a number: the sixth line, a slot's value.
    auto lines = juce::StringArray::fromLines (text);
    lines.set (5, "x.y");
    const auto damagedtext = lines.joinIntoString ("\n");
    const auto damaged = scratch.write ("damaged.state", juce::MemoryBlock (damagedtext.toRawUTF8(), damagedtext.getNumBytesAsUTF8()));
    const auto empty = scratch.write ("empty.state", {});
    // The size is given because the bytes contain zeros: four letters, four zeros and four letters
    // make 12. Treated as a string, it would end after "RIFF".
    const auto garbage = scratch.write ("garbage.state", juce::MemoryBlock ("RIFF\0\0\0\0WAVE", 12));
    const auto missing = scratch.folder.getChildFile ("missing.state").getFullPathName();
    const auto folder = scratch.folder.getFullPathName();
    const auto q = [] (const juce::String& s)
    { return "\"" + s + "\""; };

    // Holds the whole error, which is compared for equality. The step's own text or path must be
    // in it, so the user can see which of several steps was refused.
    struct badcase
    {
        setting step;
        int code;
        juce::String message; // the whole error
    };
    // Two stages can refuse preset text. The first looks at the form alone: numbers, each followed
    // by a comma. "2,0.5,6," passes it but ends after one slot, so the reader fails and its
    // message is used. "2,-,6," passes too, since '-' may be part of a number. For states the exit
    // code tells a file that cannot be read, exit_input, from one that was read but refused,
    // exit_parameter.
    const badcase cases[] = {
        // Refused by the plug-in's check of preset text.
        { presetstep (""), exit_parameter, "--preset \"\": empty preset text" },
        { presetstep ("2,0.5,6x,"), exit_parameter, "--preset \"2,0.5,6x,\": not preset text (\"x\" found; only numbers, each followed by ',', are allowed)" },
        { presetstep ("2;0.5;6;"), exit_parameter, "--preset \"2;0.5;6;\": not preset text (\";\" found; only numbers, each followed by ',', are allowed)" },
        { presetstep ("2,0.5,6"), exit_parameter, "--preset \"2,0.5,6\": not preset text: the ',' after the last number is missing" },
        { presetstep (",2,0.5,"), exit_parameter, "--preset \",2,0.5,\": not preset text: it starts with ',' instead of a number" },
        // Passed that check, refused by the reader: its logged message,
        // without the time stamp.
        { presetstep ("2,0.5,6,"), exit_parameter, "--preset \"2,0.5,6,\": Error loading saved data: stof" },
        { presetstep ("2,-,6,"), exit_parameter, "--preset \"2,-,6,\": Error loading saved data: stof" },
        { presetstep ("-,"), exit_parameter, "--preset \"-,\": Error loading saved data: stoi" },
        // States: what is not one says so, and what it should be; a state
        // cut short or with a field that is not a number says that rather
        // than the reader's "stof".
        { statestep (empty), exit_parameter, "--state " + q (empty) + " is empty: " + expectedstate },
        { statestep (garbage), exit_parameter, "--state " + q (garbage) + " is not a Zorvath state: " + expectedstate },
        { statestep (cut), exit_parameter, "--state " + q (cut) + ": the Zorvath state in it stops before its last field (cut short?)" },
        { statestep (damaged), exit_parameter, "--state " + q (damaged) + ": the Zorvath state in it is damaged: line 6 holds \"x.y\", where a number belongs" },
        { statestep (outofrange), exit_parameter, "--state " + q (outofrange) + ": Error loading saved data: current program 99" },
        { statestep (missing), exit_input, "cannot read state " + q (missing) + ": no such file" },
        { statestep (folder), exit_input, "cannot read state " + q (folder) + ": it is a folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message.toStdString());
        TesselAudioProcessor p;
        const auto before = p.get_preset (0, ',');
        // What comes after the refused step is not applied.
        const auto r = applysettings (p, { c.step, { "wet", "0.5", std::nullopt } });
        EXPECT_EQ (r.code, c.code);
        EXPECT_EQ (r.error, c.message);
        // dry/wet is 1 in a fresh instance, so 0.5 here would mean that the steps had gone on
        // after the refusal.
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("wet")->load(), 1.0f);
        if (c.step.kind == setting::preset)
        {
            EXPECT_EQ (p.get_preset (0, ','), before) << "the program keeps what it had";
        }
    }

    // A file name relative to the working folder is found there.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The working folder belongs to the whole process. It is set back straight after the call and
    // before the checks, so later tests are not affected and scratch can delete its folder when it
    // goes out of scope.
    ASSERT_TRUE (scratch.folder.setAsCurrentWorkingDirectory());
    TesselAudioProcessor p;
    const auto r = applysettings (p, { statestep ("empty.state") });
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (r.error, "--state \"empty.state\" is empty: " + expectedstate);
}

TEST_F (RenderFiles, DefaultChainGivesTheInputBackAsFloatWav)
{
    constexpr double rate = 48000.0;
    constexpr int length = 12345; // not a multiple of any block size below
    const auto input = tones (2, length, rate);
    const auto in = writewav ("in.wav", input, rate);

    // A tolerance of 0 asks for bit-exact samples. The block sizes run from 1 sample to 4096, and
    // 12345 divides by neither 512, 100, 4096 nor 37, so in those rows the last block is a short
    // one.
    struct rendercase
    {
        bool oversampling;
        int block;
        float tolerance; // 0: bit-exact
    };
    // Without oversampling the default chain is exact. With it, the up- and
    // down-sampling filters are transparent only in the audio band, and the
    // output is right only if the latency was compensated: a shift by one
    // sample would differ by up to 0.5 * 2 pi * 550 / 48000 = 0.036 here.
    for (const auto& c : { rendercase { false, 512, 0.0f }, rendercase { false, 100, 0.0f }, rendercase { false, 1, 0.0f }, rendercase { false, 4096, 0.0f }, rendercase { true, 512, 0.001f }, rendercase { true, 37, 0.001f } })
    {
        SCOPED_TRACE (juce::String ("oversampling ") + (c.oversampling ? "on" : "off") + ", block "
                      + juce::String (c.block));
        auto o = renderoptions (in, "out.wav", {}, c.block);
        // The setting low turns the oversampling switch off. Without it a fresh instance at 48 kHz
        // runs with oversampling on.
        if (! c.oversampling)
            o.settings.push_back (low);

        const auto r = renderfile (o);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        // The number of frames must be the input's in both modes. With oversampling, the delayed
        // samples at the start have to be dropped and the same number gained at the end, or the
        // output would be shorter or shifted.
        EXPECT_EQ (r.frames, length);
        if (c.oversampling)
        {
            EXPECT_GT (r.latency, 0);
        }
        else
            EXPECT_EQ (r.latency, 0);

        const auto out = read (o.output);
        // No format was given in the options, so this also fixes the default, a WAV file with
        // 32-bit float samples. A bit-exact comparison needs float output, because integer output
        // adds dither.
        EXPECT_EQ (out.format, "WAV file");
        EXPECT_EQ (out.bits, 32u);
        EXPECT_TRUE (out.floatingpoint);
        EXPECT_EQ (out.rate, rate);
        ASSERT_EQ (out.samples.getNumChannels(), 2);
        ASSERT_EQ (out.samples.getNumSamples(), length);

        if (c.tolerance == 0.0f)
        {
            // ASSERT_EQ stops at the first sample that differs, which avoids thousands of messages
            // and prints its channel and position.
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < length; ++n)
                    ASSERT_EQ (out.samples.getSample (ch, n), input.getSample (ch, n)) << ch << ":" << n;
        }
        else
        {
            EXPECT_LT (maxdifference (out.samples, input), c.tolerance);
        }
    }
}

TEST_F (RenderFiles, ReadsEveryBasicFormatAndAnyChannelCount)
{
    // make is a function instead of an object, because the table is const and each row needs a
    // writer of its own that can be modified.
    struct formatcase
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioFormat>()> make;
        int bits, channels;
        double rate;
    };
    // The rows vary depth, channel count and rate together. Six channels show that the processor
    // is laid out to fit the file and not fixed to stereo, and 96000 Hz shows that the rate is
    // passed on unchanged.
    const formatcase cases[] = {
        { "in16.wav", []
          { return std::make_unique<juce::WavAudioFormat>(); },
          16,
          2,
          44100.0 },
        { "mono.wav", []
          { return std::make_unique<juce::WavAudioFormat>(); },
          24,
          1,
          22050.0 },
        { "in.aiff", []
          { return std::make_unique<juce::AiffAudioFormat>(); },
          24,
          2,
          48000.0 },
        { "in.flac", []
          { return std::make_unique<juce::FlacAudioFormat>(); },
          16,
          2,
          96000.0 },
        { "six.wav", []
          { return std::make_unique<juce::WavAudioFormat>(); },
          32,
          6,
          48000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto format = c.make();
        const auto in = write (c.name, tones (c.channels, 3000, c.rate), c.rate, *format, c.bits);
        // What the renderer must give back: the file as JUCE reads it.
        const auto expected = read (in);

        // With oversampling off the default chain changes nothing, so the difference can be
        // required to be exactly 0. Comparing with the file as read back, instead of with the
        // tones, takes out the rounding done when the 16-bit and 24-bit inputs were written.
        const auto o = renderoptions (in, "out.wav", { low });
        const auto r = renderfile (o);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        const auto out = read (o.output);
        EXPECT_EQ (out.rate, c.rate);
        ASSERT_EQ (out.samples.getNumChannels(), c.channels);
        ASSERT_EQ (out.samples.getNumSamples(), 3000);
        EXPECT_EQ (maxdifference (out.samples, expected.samples), 0.0f);
    }
}

TEST_F (RenderFiles, EmptyInputGivesAnEmptyOutput)
{
    // A valid header with zero frames. That is not an error: the output must be a readable file
    // that still has two channels.
    const auto in = writewav ("empty.wav", juce::AudioBuffer<float> (2, 0), 48000.0);
    const auto o = renderoptions (in, "out.wav");
    const auto r = renderfile (o);
    ASSERT_EQ (r.code, exit_ok) << r.error;
    const auto out = read (o.output);
    EXPECT_EQ (out.samples.getNumChannels(), 2);
    EXPECT_EQ (out.samples.getNumSamples(), 0);
}

TEST_F (RenderFiles, AModuleChangesTheSignalFromTheFirstSample)
{
    constexpr double rate = 48000.0;
    // Full level at once, so that a fade or glide at the start would show.
    const auto input = tones (2, 4800, rate, false);
    const auto in = writewav ("in.wav", input, rate);

    // Both modes have to change the signal, but the comparison sample by sample further down runs
    // without oversampling only, where no filter adds a delay or a memory of earlier samples.
    for (bool oversampling : { false, true })
    {
        SCOPED_TRACE (oversampling ? "oversampling" : "no oversampling");
        std::vector<setting> s { { "b0m0id", "fold", std::nullopt }, { "b0m0val", "0.7", std::nullopt } };
        if (! oversampling)
            s.push_back (low);
        const auto o = renderoptions (in, "folded.wav", s);
        const auto r = renderfile (o);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        const auto out = read (o.output);
        ASSERT_EQ (out.samples.getNumSamples(), input.getNumSamples());
        // Shows that the module was in the chain at all. If the setting had been lost, the default
        // chain would give the input back almost unchanged.
        EXPECT_GT (maxdifference (out.samples, input), 0.05f);

        // The same settings on a processor that settled on silence first, one
        // sample at a time: the render ran the settings as given from its
        // first sample, not a fade or a glide towards them. Without
        // oversampling the module is memoryless, so every sample must match
        // (to rounding: the engine may take another path for other block
        // sizes; a glide or fade would be off by far more).
        if (! oversampling)
        {
            TesselAudioProcessor p;
            // Prepared for blocks of one sample, so that the reference does not depend on how the
            // renderer divides the file.
            p.prepareToPlay (rate, 1);
            ASSERT_EQ (applysettings (p, s).code, exit_ok);
            juce::AudioBuffer<float> one (2, 1);
            juce::MidiBuffer midi;
            // 2000 samples at 48 kHz are about 42 ms, enough for the smoothed values to arrive at
            // their settings before the first tone sample is compared.
            for (int n = 0; n < 2000; ++n) // settle, on silence
            {
                // Needed in each round, because processBlock writes its output into the same
                // buffer that it reads.
                one.clear();
                p.processBlock (one, midi);
            }
            for (int n = 0; n < input.getNumSamples(); ++n)
            {
                for (int c = 0; c < 2; ++c)
                    one.setSample (c, 0, input.getSample (c, n));
                p.processBlock (one, midi);
                for (int c = 0; c < 2; ++c)
                    ASSERT_NEAR (out.samples.getSample (c, n), one.getSample (c, 0), 1e-6f) << c << ":" << n;
            }
        }
    }
}

TEST_F (RenderFiles, PresetTextAndStatesRenderLikeTheSameSettings)
{
    constexpr double rate = 48000.0;
    const auto input = tones (2, 4800, rate, false);
    const auto in = writewav ("in.wav", input, rate);
    const std::vector<setting> fold { { "b0m0id", "fold", std::nullopt }, { "b0m0val", "0.7", std::nullopt } };

    for (bool oversampling : { false, true })
    {
        SCOPED_TRACE (oversampling ? "oversampling" : "no oversampling");
        // A fresh copy for each round, as the switch is added in one of them and must not stay for
        // the other.
        auto reference = fold;
        if (! oversampling)
            reference.push_back (low);
        const auto expected = renderoptions (in, "set.wav", reference);
        ASSERT_EQ (renderfile (expected).code, exit_ok);
        const auto wanted = read (expected.output);
        ASSERT_GT (maxdifference (wanted.samples, input), 0.05f) << "Fold at 0.7 should be audible";

        // Preset text with the same slot.
        std::vector<setting> steps { { {}, "2,0.7," + juce::String (zorvath::type_fold) + "," + juce::String::repeatedString ("0,", 14) + "0.5,1,4,", std::nullopt, setting::preset } };
        // Preset text holds slots, gain, dry/wet and module count but no oversampling, so the
        // switch needs a step of its own here. The state further down carries it and gets no such
        // step.
        if (! oversampling)
            steps.push_back (low);
        auto o = renderoptions (in, "preset.wav", steps);
        auto r = renderfile (o);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        // Setting the slot by text or by parameters must give the same samples bit for bit. A
        // value that was still gliding at the start in one of the two renders would show.
        EXPECT_EQ (maxdifference (read (o.output).samples, wanted.samples), 0.0f);

        // A state saved from a processor with the same slot, in another
        // program, with its quality in the state.
        TesselAudioProcessor saved;
        // Saved with program 4 current, so a renderer that took its sound from program 1 whatever
        // the state said would give the unchanged input.
        saved.setCurrentProgram (3);
        ASSERT_EQ (applysettings (saved, fold).code, exit_ok);
        saved.setparameter ("oversampling", oversampling ? 1.0f : 0.0f);
        juce::MemoryBlock blob;
        saved.getStateInformation (blob);
        const auto statefile = folder.getChildFile ("fold.state");
        ASSERT_TRUE (statefile.replaceWithData (blob.getData(), blob.getSize()));

        o = renderoptions (in, "state.wav", { { {}, statefile.getFullPathName(), std::nullopt, setting::state } });
        r = renderfile (o);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        // The options have no quality step, so a latency that matches the loop's mode proves that
        // the switch was taken from the state.
        EXPECT_EQ (r.latency > 0, oversampling);
        EXPECT_EQ (maxdifference (read (o.output).samples, wanted.samples), 0.0f);
    }
}

TEST_F (RenderFiles, QualityHighStandsAtHighRates)
{
    // A fresh instance prepared above 60 kHz starts without oversampling; an
    // explicit --quality high must still switch it on.
    constexpr double rate = 96000.0;
    // At this rate a fresh processor turns oversampling off when it is prepared. The settings must
    // therefore still hold after that, however the renderer orders applying and preparing.
    const auto in = writewav ("in96.wav", tones (2, 2000, rate), rate);
    struct qualitycase
    {
        std::vector<setting> settings;
        bool latency;
    };
    // A factor without an ID. It turns the switch on as well, so it counts as an explicit request
    // like --quality high.
    const setting twice { {}, "2x", std::nullopt, setting::oversampling, 2 };
    // The empty row is the control: nothing was asked for, and the latency is 0. The others ask by
    // value, by text and by factor, and a latency above 0 shows that oversampling is on.
    for (const auto& c : { qualitycase { {}, false }, qualitycase { { { "oversampling", "high", 1.0f } }, true }, qualitycase { { { "oversampling", "High", std::nullopt } }, true }, qualitycase { { twice }, true } })
    {
        const auto r = renderfile (renderoptions (in, "out.wav", c.settings));
        ASSERT_EQ (r.code, exit_ok) << r.error;
        EXPECT_EQ (r.latency > 0, c.latency) << c.settings.size();
    }
}

// 2x low latency is what every instance ran at before there was a choice,
// and 1x with the switch on is the path the switch off runs; the two
// orders of a factor and the filter are one choice. Fold at 0.7 makes
// harmonics up to the top, so a factor or filter other than the one asked
// for would show.
TEST_F (RenderFiles, OversamplingFactorsRenderAsTheQualitySwitchDoes)
{
    constexpr double rate = 48000.0;
    const auto in = writewav ("in.wav", tones (2, 6000, rate), rate);
    // Goes through run() with real arguments, so parsing is part of what is compared. Each call
    // overwrites the same out.wav, which works because the samples are read into memory before the
    // next call.
    const auto render = [&] (const std::vector<const char*>& options)
    {
        const auto out = folder.getChildFile ("out.wav");
        auto line = juce::StringArray (in.getFullPathName(), out.getFullPathName(), "--set", "b0m0id=fold", "--set", "b0m0val=0.7");
        line.addArray (args (options));
        std::ostringstream sink, err;
        EXPECT_EQ (run (line, sink, err), exit_ok) << err.str();
        return read (out).samples;
    };
    struct paircase
    {
        std::vector<const char*> a, b;
        bool same;
    };
    // The third row shows that a factor after "--quality low" turns the switch back on and ends at
    // the default, which is what an empty list gives. The rows marked false guard the others:
    // without them, options that were ignored altogether would also make equal files.
    const paircase cases[] = {
        { { "--oversampling", "2x" }, { "--quality", "high" }, true },
        { { "--oversampling", "1X" }, { "--quality", "low" }, true },
        { { "--quality", "low", "--oversampling", "2x" }, {}, true },
        { { "--linear-phase", "--oversampling", "8x" }, { "--oversampling", "8x", "--linear-phase" }, true },
        { { "--oversampling", "2x" }, { "--oversampling", "1x" }, false },
        { { "--oversampling", "8x", "--linear-phase" }, { "--oversampling", "2x" }, false },
        { { "--oversampling", "8x" }, { "--oversampling", "8x", "--linear-phase" }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (args (c.a).joinIntoString (" ") + " against " + args (c.b).joinIntoString (" "));
        const auto a = render (c.a);
        const auto b = render (c.b);
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        if (c.same)
        {
            // Equal choices must run the same path, so no tolerance is given. Different ones have
            // to differ by more than 0.001, far above float rounding.
            EXPECT_EQ (maxdifference (a, b), 0.0f);
        }
        else
            EXPECT_GT (maxdifference (a, b), 1.0e-3f);
    }
}

// -v names the factor and filter in use with the latency, which is the
// oversampler's for that pair, and the renderer takes exactly that off the
// output: a linear-phase filter's response is symmetric, so an impulse
// comes back where it was. A state whose render factor differs from its
// playback factor shows that the renderer renders offline.
TEST_F (RenderFiles, OversamplingReportsAndCompensatesItsLatency)
{
    using zorvath::filterkind;
    constexpr double rate = 48000.0;
    // Far enough from both ends of the 5000 samples for the filter's response to fit in on either
    // side.
    constexpr int at = 2000;
    juce::AudioBuffer<float> impulse (1, 5000);
    impulse.clear();
    impulse.setSample (0, at, 0.5f);
    const auto in = writewav ("impulse.wav", impulse, rate);
    TesselAudioProcessor saved;
    // Playback at 2x and rendering at 16x. Which of the two -v reports shows whether the processor
    // was told that it runs offline.
    saved.model.setquality ({ 2, filterkind::lowlatency, 16 });
    const auto statefile = folder.getChildFile ("render16.state");
    ASSERT_TRUE (statefile.replaceWithData (savedstate (saved).getData(), savedstate (saved).getSize()));
    // Kept in a variable because the table below stores a plain pointer from c_str(), which is
    // good only as long as this string exists.
    const auto statepath = statefile.getFullPathName().toStdString();

    struct latencycase
    {
        std::vector<const char*> options;
        int factor;
        filterkind filter;
        const char* quality;
    };
    // factor and filter are what the latency is worked out from, and quality is the line -v must
    // print. With "--quality low" the 4x behind the switch is not used, so that row expects 1x,
    // "no oversampling", and the latency of factor 1. The last row expects the state's 16 and not
    // its 2.
    const latencycase cases[] = {
        { { "--oversampling", "8x", "--linear-phase" }, 8, filterkind::linearphase, "quality High: 8x, linear phase" },
        { { "--oversampling", "2x", "--linear-phase" }, 2, filterkind::linearphase, "quality High: 2x, linear phase" },
        { { "--linear-phase", "--oversampling", "32x" }, 32, filterkind::linearphase, "quality High: 32x, linear phase" },
        { { "--oversampling", "32x" }, 32, filterkind::lowlatency, "quality High: 32x, low latency" },
        { { "--oversampling", "16x" }, 16, filterkind::lowlatency, "quality High: 16x, low latency" },
        { {}, 2, filterkind::lowlatency, "quality High: 2x, low latency" },
        { { "--oversampling", "4x", "--linear-phase", "--quality", "low" }, 1, filterkind::linearphase, "quality Low: 1x, no oversampling" },
        { { "--oversampling", "1x" }, 1, filterkind::lowlatency, "quality High: 1x, no oversampling" },
        { { "--state", statepath.c_str() }, 16, filterkind::lowlatency, "quality High: 16x, low latency" },
    };
    for (const auto& c : cases)
    {
        const auto out = folder.getChildFile ("out.wav");
        auto line = juce::StringArray (in.getFullPathName(), out.getFullPathName(), "-v");
        line.addArray (args (c.options));
        SCOPED_TRACE (line.joinIntoString (" ").toStdString());
        std::ostringstream printed, err;
        ASSERT_EQ (run (line, printed, err), exit_ok) << err.str();
        juce::StringArray shown;
        shown.addLines (printed.str());
        // The two leading spaces belong to the line, and contains() on a StringArray compares
        // whole lines, so "2x" cannot be found inside "32x".
        EXPECT_TRUE (shown.contains (juce::String ("  ") + c.quality)) << printed.str();
        // Taken from the same function that the processor's latency is checked against, so the
        // test holds no figures that would have to follow a change of filter. The line says
        // "sample" for a latency of 1 and "samples" for others, 0 included.
        const int latency = zorvath::resamplerlatency (c.factor, c.filter);
        EXPECT_TRUE (shown.contains ("  latency " + juce::String (latency) + (latency == 1 ? " sample" : " samples")))
            << latency << " not in\n"
            << printed.str();

        const auto samples = read (out).samples;
        ASSERT_EQ (samples.getNumSamples(), impulse.getNumSamples());
        // The low latency filters do not have a symmetric response, so their largest sample need
        // not be at the impulse. For those rows the length and the printed lines are checked, but
        // not the position.
        if (c.filter == filterkind::linearphase || c.factor == 1)
        {
            // Finds the sample with the largest magnitude; of several equal ones the first is
            // kept. A latency taken off wrongly by one sample would move it to 1999 or 2001.
            int peak = 0;
            for (int n = 0; n < samples.getNumSamples(); ++n)
                if (std::abs (samples.getSample (0, n)) > std::abs (samples.getSample (0, peak)))
                    peak = n;
            EXPECT_EQ (peak, at);
        }
    }
}

// A Gain slot at its top adds 18.2 dB; level matching takes that back
// within seconds (3 s to measure, 3 dB a second), so the last seconds of
// the output are as loud as the input's, and -v says it ended near
// -18.2 dB. Without it the 18 dB stay and nothing is said. A state saved
// with matching on renders as the option does, bit for bit.
TEST_F (RenderFiles, LevelMatchingBringsTheOutputToTheInputsLoudness)
{
    constexpr double rate = 48000.0;
    // 20 s is long enough: 3 s of measuring and 18.2 dB at 3 dB a second come to about 9 s, and
    // the level is measured from 15 s on.
    juce::AudioBuffer<float> noise (2, 20 * (int) rate);
    // A fixed seed gives the same noise in each run. At 0.1 of full scale, 18.2 dB more, a factor
    // of about 8.1, peaks near 0.81, so the raised signal still stays below full scale.
    juce::Random random (1770);
    for (int c = 0; c < noise.getNumChannels(); ++c)
        for (int n = 0; n < noise.getNumSamples(); ++n)
            noise.setSample (c, n, 0.1f * (2.0f * random.nextFloat() - 1.0f));
    const auto in = writewav ("noise.wav", noise, rate);
    // The level of the last 5 s, in dB.
    const auto ending = [rate] (const juce::AudioBuffer<float>& b)
    {
        const int from = b.getNumSamples() - 5 * (int) rate;
        double squares = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int n = from; n < b.getNumSamples(); ++n)
                squares += (double) b.getSample (c, n) * b.getSample (c, n);
        return 10.0 * std::log10 (squares / ((double) b.getNumChannels() * (b.getNumSamples() - from)));
    };

    // What one run gives. out is the path as it was passed, needed again to find the file's own
    // line in the error stream.
    struct rendered
    {
        juce::AudioBuffer<float> samples;
        juce::StringArray shown; // -v's lines
        juce::String err, out;
    };
    // Each name gets its own output file, so the results can be compared later. -v sends the
    // setting to standard output, while the line about where the matching ended goes to the error
    // stream.
    const auto render = [&] (const char* name, const std::vector<const char*>& options)
    {
        rendered r;
        r.out = folder.getChildFile (name).getFullPathName();
        auto line = juce::StringArray (in.getFullPathName(), r.out, "-v");
        line.addArray (args (options));
        std::ostringstream printed, err;
        EXPECT_EQ (run (line, printed, err), exit_ok) << err.str();
        r.shown.addLines (printed.str());
        r.err = err.str();
        r.samples = read (folder.getChildFile (name)).samples;
        return r;
    };
    // Where -v says the matching ended, or NaN for no such line.
    const auto ended = [] (const rendered& r)
    {
        const auto said = "zorvath-render: " + quoted (r.out) + ": level matching ended at ";
        if (! r.err.contains (said))
            return std::nan ("");
        const auto rest = r.err.fromFirstOccurrenceOf (said, false, false).upToFirstOccurrenceOf ("\n", false, false);
        return rest.endsWith (" dB") ? rest.dropLastCharacters (3).getDoubleValue() : std::nan ("");
    };

    // A single module with its value at the top. The module count of 1 keeps the other slots out
    // of the chain, so the whole change of level comes from this one.
    const std::vector<const char*> gain { "--set", "modulecount=1", "--set", "b0m0id=gain", "--set", "b0m0val=1" };
    auto matchedline = gain;
    matchedline.push_back ("--match-level");
    const auto plain = render ("plain.wav", gain);
    const auto matched = render ("matched.wav", matchedline);
    ASSERT_EQ (matched.samples.getNumSamples(), noise.getNumSamples());

    // The control for the check after it: the gain is really there when nothing takes it back. The
    // tolerance of 0.5 dB also covers the noise being measured over a limited time.
    EXPECT_NEAR (ending (plain.samples) - ending (noise), 18.2, 0.5);
    EXPECT_NEAR (ending (matched.samples) - ending (noise), 0.0, 1.0);
    EXPECT_TRUE (plain.shown.contains ("  level matching off")) << plain.shown.joinIntoString ("\n");
    // The message about matching may appear only where matching was on, and this looks for any
    // mention of it, not just for the full line.
    EXPECT_FALSE (plain.err.contains ("level matching")) << plain.err;
    EXPECT_TRUE (matched.shown.contains ("  level matching on")) << matched.shown.joinIntoString ("\n");
    EXPECT_NEAR (ended (matched), -18.2, 0.5) << matched.err;

    TesselAudioProcessor saved;
    // The same three settings as in the command line, given as text to a processor directly.
    // Matching is then set on the model, so the state has to carry it for the next render.
    ASSERT_EQ (applysettings (saved, { { "modulecount", "1", std::nullopt }, { "b0m0id", "gain", std::nullopt }, { "b0m0val", "1", std::nullopt } }).code, exit_ok);
    saved.model.setmatching (true);
    const auto statefile = folder.getChildFile ("matched.state");
    ASSERT_TRUE (statefile.replaceWithData (savedstate (saved).getData(), savedstate (saved).getSize()));
    const auto statepath = statefile.getFullPathName().toStdString();
    const auto fromstate = render ("state.wav", { "--state", statepath.c_str() });
    EXPECT_EQ (maxdifference (fromstate.samples, matched.samples), 0.0f);
    EXPECT_TRUE (fromstate.shown.contains ("  level matching on"));
    // Both numbers are read from printed text, so equal results print alike and the small
    // tolerance is no real allowance.
    EXPECT_NEAR (ended (fromstate), ended (matched), 1e-9) << fromstate.err;
}

TEST_F (RenderFiles, ErrorsNameTheFileOrIdAndLeaveNoOutput)
{
    const auto in = writewav ("in.wav", tones (2, 1000, 48000.0), 48000.0);
    const auto text = folder.getChildFile ("notes.wav");
    // The name ends in .wav, so the refusal has to come from what the file contains and not from
    // its extension. It is used again below as a state that is not one.
    ASSERT_TRUE (text.replaceWithText ("these are not samples"));
    const auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());

    // Here the message is a part of the error, since for some rows the end of the text depends on
    // the system or on the reader.
    struct errorcase
    {
        juce::String input, output;
        std::vector<setting> settings;
        int code;
        juce::String message;
    };
    const auto path = [this] (const char* name)
    { return folder.getChildFile (name).getFullPathName(); };
    // The exit code follows what was at fault: the audio or state file that cannot be read, a
    // parameter, preset or state that was refused, or an output that cannot be written. A state
    // file that exists but holds something else is a matter of content and gives exit_parameter,
    // while a missing one gives exit_input.
    const errorcase cases[] = {
        { path ("missing.wav"), path ("out.wav"), {}, exit_input, "cannot read \"" + path ("missing.wav") + "\": no such file" },
        { text.getFullPathName(), path ("out.wav"), {}, exit_input, "cannot read \"" + text.getFullPathName() + "\"" },
        { sub.getFullPathName(), path ("out.wav"), {}, exit_input, "it is a folder" },
        { in.getFullPathName(), path ("out.wav"), { { "b0m9id", "fold", std::nullopt } }, exit_parameter, "unknown parameter ID \"b0m9id\"" },
        { in.getFullPathName(), path ("out.wav"), { { "wet", "lots", std::nullopt } }, exit_parameter, "wet: \"lots\"" },
        { in.getFullPathName(), path ("out.wav"), { { {}, "2,0.5,", std::nullopt, setting::preset } }, exit_parameter, "--preset \"2,0.5,\": Error loading saved data" },
        { in.getFullPathName(), path ("out.wav"), { { {}, path ("missing.state"), std::nullopt, setting::state } }, exit_input, "cannot read state \"" + path ("missing.state") + "\": no such file" },
        { in.getFullPathName(), path ("out.wav"), { { {}, text.getFullPathName(), std::nullopt, setting::state } }, exit_parameter, "--state \"" + text.getFullPathName() + "\" is not a Zorvath state: expected " },
        { in.getFullPathName(), path ("nowhere/out.wav"), {}, exit_output, "cannot write \"" + path ("nowhere/out.wav") + "\": folder" },
        { in.getFullPathName(), sub.getFullPathName(), {}, exit_output, "it is a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message.toStdString());
        // Makes sure that an output found after the render was made by this row and not by one
        // before it.
        folder.getChildFile ("out.wav").deleteFile();
        options o;
        o.input = c.input;
        o.output = c.output;
        o.settings = c.settings;
        const auto r = renderfile (o);
        EXPECT_EQ (r.code, c.code);
        EXPECT_TRUE (r.error.contains (c.message)) << r.error;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        // The missing folder must not be created on the way to the error either.
        EXPECT_FALSE (folder.getChildFile ("nowhere").exists());
        // No temporary files left behind either.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2); // in.wav, notes.wav
    }
}

// A WAV file as most programs write one: plain PCM's 44-byte header, then
// the samples (silence: only the length matters here).
juce::MemoryBlock plainwav (int channels, int bits, int frames, int rate)
{
    // Bytes for one sample of each channel: 2 channels of 24 bits give 6. The products below are
    // plain int, so the data must stay under 2 GB; one second of this is 288000 bytes.
    const int frame = channels * bits / 8;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The size field does not count itself or the four letters before it, so it is the 44 bytes of
    // header less 8, plus the data. writeInt and writeShort write the low byte first, as WAV
    // needs.
    out.writeInt (36 + frames * frame);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * frame);
    out.writeShort ((short) frame);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (frames * frame);
    out.writeRepeatedByte (0, (size_t) (frames * frame));
    return out.getMemoryBlock();
}

TEST_F (RenderFiles, AFileCutShortIsRefusedNotPaddedWithSilence)
{
    // One second, cut after 1000 bytes: the header still claims it all, and
    // JUCE's readers would read the rest as silence.
    constexpr double rate = 48000.0;
    juce::AiffAudioFormat aiff;
    juce::MemoryBlock aiffbytes;
    // For AIFF the header is left to JUCE, which is why the table needs to know how long that
    // header is.
    ASSERT_TRUE (write ("whole.aiff", tones (1, (int) rate, rate), rate, aiff, 16).loadFileAsData (aiffbytes));
    struct cutcase
    {
        const char* name;
        juce::MemoryBlock whole;
        int held; // whole frames after the header
    };
    // The frames that fit after the header, rounded down: (1000 - 44) / 6 is 159 and a third, so
    // 159, and (1000 - 54) / 2 is 473. A frame cut in the middle does not count as held.
    const cutcase cases[] = {
        { "cut.wav", plainwav (2, 24, (int) rate, (int) rate), (1000 - 44) / 6 },
        { "cut.aiff", aiffbytes, (1000 - 54) / 2 }, // JUCE's header: FORM, COMM and SSND's own 16 bytes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = folder.getChildFile (c.name);
        // Writes just the first 1000 bytes of the whole file, while the header in them still gives
        // the full length.
        ASSERT_TRUE (in.replaceWithData (c.whole.getData(), 1000));

        const auto o = renderoptions (in, "out.wav");
        const auto r = renderfile (o);
        EXPECT_EQ (r.code, exit_input);
        // The message gives both numbers, so a user can see how much of the file is there. Nothing
        // is rendered from the part that could be read.
        EXPECT_EQ (r.error, "cannot read " + in.getFullPathName().quoted() + ": cut short or damaged: it holds " + juce::String (c.held) + " of the 48000 frames its header claims");
        EXPECT_FALSE (juce::File (o.output).exists());
    }

    // In a batch it is named, and the others render.
    const auto good = writewav ("good.wav", tones (2, 500, rate), rate);
    std::ostringstream out, err;
    // A failure of one file has its own exit code, different from the one for a single render,
    // because the other file has been written. The folder "batch" did not exist before, and
    // good.wav inside it shows that it was made.
    EXPECT_EQ (run (juce::StringArray (good.getFullPathName(), folder.getChildFile ("cut.wav").getFullPathName(), "-o", folder.getChildFile ("batch").getFullPathName()), out, err), exit_some_failed);
    EXPECT_NE (err.str().find ("cut.wav\": cut short or damaged: it holds 159 of the 48000 frames"), std::string::npos) << err.str();
    EXPECT_TRUE (folder.getChildFile ("batch/good.wav").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("batch/cut.wav").exists());
}

TEST_F (RenderFiles, OutputReplacesAnExistingFileAndMayBeTheInput)
{
    constexpr double rate = 48000.0;
    const auto input = tones (2, 3000, rate);
    const auto in = writewav ("in.wav", input, rate);

    // An existing, longer file is replaced, not appended to or overlaid.
    const auto old = writewav ("out.wav", tones (1, 50000, rate), rate);
    auto o = renderoptions (in, "out.wav", { low });
    ASSERT_EQ (renderfile (o).code, exit_ok);
    auto out = read (o.output);
    ASSERT_EQ (out.samples.getNumChannels(), 2);
    ASSERT_EQ (out.samples.getNumSamples(), 3000);

    // Input and output are now the same path, so the file must not be emptied before it has been
    // read. With oversampling off the chain is exact, and the content has to be the same as
    // before.
    o.output = o.input;
    ASSERT_EQ (renderfile (o).code, exit_ok);
    out = read (in);
    ASSERT_EQ (out.samples.getNumSamples(), 3000);
    EXPECT_EQ (maxdifference (out.samples, input), 0.0f);
}

// Integer output: what reads back is the plug-in's output to within the
// dither's bound (+-1 step of triangular noise, +-1/2 step of rounding), the
// dither is really there (a level of a quarter step survives on average,
// where rounding alone makes silence), and it is the same noise whatever the
// block size.
TEST_F (RenderFiles, IntegerOutputIsDitheredWithinItsBound)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000;
    // Channel 0: tones; channel 1: a quarter of a step of the depth under
    // test, constant.
    struct depthcase
    {
        container kind;
        int bits;
        const char* formatname;
    };
    std::vector<depthcase> cases { { container::wav, 16, "WAV file" }, { container::wav, 24, "WAV file" }, { container::aiff, 16, "AIFF file" }, { container::aiff, 24, "AIFF file" } };
#if JUCE_USE_FLAC
    cases.push_back ({ container::flac, 16, "FLAC file" });
    cases.push_back ({ container::flac, 24, "FLAC file" });
#endif
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (containername (c.kind)) + " " + juce::String (c.bits));
        // One step of the integer scale where full scale is 1: for 16 bits it is 2^-15, about
        // 0.00003. The errors below are divided by it, so the same limits serve for both depths.
        const double step = std::ldexp (1.0, -(c.bits - 1));
        auto input = tones (2, length, rate);
        // Rounded without noise, a quarter of a step would become 0 in each sample, and the mean
        // of this channel would be 0 instead of 0.25.
        for (int n = 0; n < length; ++n)
            input.setSample (1, n, (float) (0.25 * step));
        const auto in = writewav ("in.wav", input, rate);

        auto o = renderoptions (in, juce::String ("out.") + containername (c.kind), { low });
        o.format = { c.kind, c.bits };
        const auto r = renderfile (o);
        ASSERT_EQ (r.code, exit_ok) << r.error;
        // The dither must not push these samples beyond the range or be counted as clipping.
        EXPECT_EQ (r.clipped, 0);
        const auto out = read (o.output);
        EXPECT_EQ (out.format, c.formatname);
        EXPECT_EQ (out.bits, (unsigned int) c.bits);
        EXPECT_FALSE (out.floatingpoint);
        ASSERT_EQ (out.samples.getNumSamples(), length);

        double worst = 0.0, mean = 0.0;
        for (int n = 0; n < length; ++n)
        {
            worst = juce::jmax (worst, std::abs ((double) out.samples.getSample (0, n) - input.getSample (0, n)) / step);
            mean += out.samples.getSample (1, n) / step;
        }
        mean /= length;
        // 1.5 is the sum of the two bounds, 1 for the noise and 0.5 for the rounding. Rounding by
        // itself cannot be off by more than 0.5, so a larger error is proof of noise.
        EXPECT_LE (worst, 1.5);
        EXPECT_GT (worst, 0.5) << "no noise: rounded, not dithered";
        // Noise and rounding together scatter by about half a step, and over 48000 samples the
        // mean then varies by about 0.002. The tolerance is well above that, and far below the
        // 0.25 that would be missing without dither.
        EXPECT_NEAR (mean, 0.25, 0.02);

        // The same bytes again, in other blocks.
        const auto first = juce::File (o.output);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (first.loadFileAsData (bytes));
        o.output = folder.getChildFile (juce::String ("again.") + containername (c.kind)).getFullPathName();
        // 77 does not divide the length. If the noise were started again with each block, or drawn
        // in an order that depends on the block, the bytes would differ from those of the first
        // render.
        o.block = 77;
        ASSERT_EQ (renderfile (o).code, exit_ok);
        juce::MemoryBlock again;
        ASSERT_TRUE (juce::File (o.output).loadFileAsData (again));
        EXPECT_TRUE (bytes == again);
    }
}

TEST (RenderDither, QuantiseRoundsNoiseAndClipsAtTheIntegerRange)
{
    // The noise is passed in, in steps, instead of being drawn inside, so the rounding can be
    // checked with exact numbers.
    struct quantisecase
    {
        float sample;
        int bits;
        double noise;
        int expected;
    };
    // 0.5 at 16 bits is 0.5 * 32768 = 16384. Adding 0.49 still rounds to 16384 and adding 0.5 goes
    // up to 16385, while -0.51 gives 16383.49 and so 16383. The limit is applied after the noise:
    // -1 is -32768 exactly, and a further -0.9 must stay there instead of wrapping round to a
    // positive number.
    const quantisecase cases[] = {
        { 0.0f, 16, 0.0, 0 },
        { 0.5f, 16, 0.0, 16384 },
        { 0.5f, 16, 0.49, 16384 },
        { 0.5f, 16, 0.5, 16385 },
        { 0.5f, 16, -0.51, 16383 },
        { -0.5f, 24, 0.0, -4194304 },
        // Full scale itself is one step beyond the largest integer.
        { 1.0f, 16, 0.0, 32767 },
        { -1.0f, 16, 0.0, -32768 },
        { -1.0f, 16, -0.9, -32768 },
        { 1.7f, 24, 0.0, 8388607 },
        { -3.0f, 24, 0.0, -8388608 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (samplewriter::quantise (c.sample, c.bits, c.noise), c.expected) << c.sample << " " << c.bits << " " << c.noise;
}

// Beyond full scale: integer output clips and counts, per file, and run()
// says so; float output keeps the samples as they are and says nothing.
TEST_F (RenderFiles, SamplesBeyondFullScaleAreCountedAndReported)
{
    constexpr double rate = 48000.0;
    auto input = tones (2, 4800, rate, false);
    // Three times the level takes the tones well over full scale, which float samples in the input
    // file can hold.
    input.applyGain (3.0f);
    // Counts samples and not frames, so two channels that are too loud at the same time count
    // twice. The comparison is with the input, which works as the chain is exact with oversampling
    // off.
    juce::int64 beyond = 0;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < input.getNumSamples(); ++n)
            beyond += std::abs (input.getSample (c, n)) > 1.0f ? 1 : 0;
    ASSERT_GT (beyond, 100);
    const auto in = writewav ("loud.wav", input, rate);

    auto o = renderoptions (in, "loud16.wav", { low });
    o.format.bits = 16;
    auto r = renderfile (o);
    ASSERT_EQ (r.code, exit_ok) << r.error;
    // The count has to follow the plug-in's output itself. Were it made after the dither was
    // added, samples close to full scale could change it.
    EXPECT_EQ (r.clipped, beyond);
    // The peak is taken before clipping, so it tells the user by how much the level has to come
    // down.
    EXPECT_NEAR (r.peak, input.getMagnitude (0, input.getNumSamples()), 1e-6);
    EXPECT_LE (read (o.output).samples.getMagnitude (0, input.getNumSamples()), 1.0f);

    o.output = folder.getChildFile ("loud32.wav").getFullPathName();
    o.format.bits = 32;
    r = renderfile (o);
    ASSERT_EQ (r.code, exit_ok) << r.error;
    // The same samples are over 1 here, but float holds them, so nothing is lost and nothing may
    // be counted.
    EXPECT_EQ (r.clipped, 0);
    EXPECT_EQ (maxdifference (read (o.output).samples, input), 0.0f);

    // run() warns for the file, naming it and the count.
    const auto x = folder.getChildFile ("x.wav").getFullPathName();
    for (const char* bits : { "16", "32f" })
    {
        std::ostringstream out, err;
        EXPECT_EQ (run (juce::StringArray (in.getFullPathName(), x, "--quality", "low", "--bits", bits), out, err), exit_ok);
        if (juce::String (bits) == "16")
        {
            // rfind with position 0 gives 0 only if the text starts with this string, so the
            // warning must come first on the error stream. The string ends before the figure for
            // the peak, which is not compared.
            EXPECT_EQ (err.str().rfind ("zorvath-render: warning: \"" + x.toStdString() + "\": " + std::to_string (beyond) + " samples beyond full scale, clipped to 16 bits (peak ", 0), 0u) << err.str();
        }
        else
            EXPECT_EQ (err.str(), "");
    }
}

// -v reads the setting back from the processor: what a preset name gave, a
// --set on top, and what the processor decided itself (a fresh instance
// above 60 kHz runs without oversampling, and so without latency).
TEST_F (RenderFiles, VerboseShowsTheSettingThePluginHolds)
{
    // lines lists some of the lines that must be shown, not all of them, and header is the first
    // line, with the rate and the channel count of the file.
    struct verbosecase
    {
        std::vector<const char*> settings;
        double rate;
        int channels;
        std::vector<juce::String> lines; // each must be one of the setting's
        juce::String header;
    };
    // The first row is a preset as it is. The second puts a --set on top, so slot 1 shows 0.250
    // with the preset's other values kept, and at 96000 Hz it runs as Low. The third asks for High
    // at that rate and gets it. Slots beyond the module count are listed with a remark, as their
    // settings are kept but not heard.
    const verbosecase cases[] = {
        { { "--preset", "fuzz" }, 48000.0, 2, { "  program 1, preset A playing", "  slot 1: Asym 0.300", "  slot 2: Gain 0.600", "  slot 3: Hard clip 0.200", "  slot 4: Lowpass 0.300", "  slot 5: Off 0.000 (not in the chain)", "  gain 0.600", "  dry/wet 1.000", "  module count 4", "  level matching off", "  quality High: 2x, low latency" }, "setting for 48000 Hz, 2 channels:" },
        { { "--preset", "Ring mod bell", "--set", "b0m0val=0.25" }, 96000.0, 1, { "  slot 1: Ring mod 0.250", "  slot 2: Peak 0.620, boost 0.300", "  slot 3: Dry/wet 0.300", "  slot 4: Off 0.000 (not in the chain)", "  module count 3", "  quality Low: 1x, no oversampling", "  latency 0 samples" }, "setting for 96000 Hz, 1 channel:" },
        { { "--quality", "high", "--set", "ab=B", "--set", "wet=0.5" }, 96000.0, 1, { "  program 1, preset B playing", "  slot 1: Off 0.000", "  dry/wet 0.500", "  module count 4", "  quality High: 2x, low latency" }, "setting for 96000 Hz, 1 channel:" },
    };
    for (const auto& c : cases)
    {
        const auto in = writewav ("in.wav", tones (c.channels, 1000, c.rate), c.rate);
        auto line = args (c.settings);
        // Each insert goes to the front, so the output is put in first and the input after it,
        // which leaves IN, OUT and then the options.
        line.insert (0, folder.getChildFile ("out.wav").getFullPathName());
        line.insert (0, in.getFullPathName());
        line.add ("-v");
        SCOPED_TRACE (line.joinIntoString (" ").toStdString());
        std::ostringstream out, err;
        ASSERT_EQ (run (line, out, err), exit_ok) << err.str();
        juce::StringArray shown;
        shown.addLines (out.str());
        shown.removeEmptyStrings();
        // Reads the first line after empty ones were dropped. An index past the end of a
        // StringArray gives an empty string, so no output at all fails here without a crash.
        EXPECT_EQ (shown[0], c.header);
        for (const auto& l : c.lines)
            EXPECT_TRUE (shown.contains (l)) << l << " not in\n"
                                             << out.str();
        // 1 header, 1 program line, 8 slots and 6 more lines make 16. A line added to the listing
        // has to be added here as well.
        EXPECT_EQ (shown.size(), 16) << "a header, program, 8 slots, gain, dry/wet, count, level matching, quality, latency";
        // The latency it reports is the one the render used.
        const bool oversampled = shown.contains ("  quality High: 2x, low latency");
        // High at 2x must come with a latency above 0, and the other rows with exactly 0. A report
        // made before the processor was prepared could have the two disagree.
        EXPECT_EQ (! shown.contains ("  latency 0 samples"), oversampled);
        EXPECT_TRUE (folder.getChildFile ("out.wav").existsAsFile());
    }
}

//==============================================================================
TEST (RenderConsole, ProgressLineAndSummary)
{
    // width is the number of columns of the terminal. The state lists the files done, the number
    // of files, the current name, how many others run beside it, the seconds of audio done and in
    // total, and the seconds that have passed.
    struct linecase
    {
        progressstate state;
        int width;
        juce::String expected;
    };
    // In the row for a.wav with 3690 s, 90 s done in 2 s is 45x, and the 3600 s left take 80 s at
    // that speed, shown as 1:20. After 0.4 s no speed is shown yet, even with 30 s done, but after
    // 0.5 s it is. The line stays one column short of the width: 49 characters for 50, and 29 for
    // 30, where the name is gone and the end is cut off.
    const linecase cases[] = {
        // Nothing to measure speed by yet.
        { progressstate { 0, 5, "Kit/kick.wav", 0, 0.0, 100.0, 0.1 }, 80, "[0/5] Kit/kick.wav  0%" },
        { progressstate { 1, 5, "Kit/kick.wav", 1, 30.0, 100.0, 0.4 }, 80, "[1/5] Kit/kick.wav +1  30%" },
        // 30 s of audio in 1.5 s: 20x, 70 s left at that speed.
        { progressstate { 1, 5, "Kit/kick.wav", 1, 30.0, 100.0, 1.5 }, 80, "[1/5] Kit/kick.wav +1  30%  20x real time  3.5 s left" },
        { progressstate { 2, 3, "a.wav", 0, 90.0, 3690.0, 2.0 }, 80, "[2/3] a.wav  2%  45x real time  1:20 left" },
        { progressstate { 0, 1, "a.wav", 0, 1.0, 7201.0, 0.5 }, 80, "[0/1] a.wav  0%  2.0x real time  1:00:00 left" },
        // The name gives way to the figures, from its start.
        { progressstate { 1, 5, "Library/Drums/Acoustic/kick-01.wav", 0, 50.0, 100.0, 1.0 }, 50, "[1/5] ...k-01.wav  50%  50x real time  1.0 s left" },
        { progressstate { 1, 5, "Library/Drums/Acoustic/kick-01.wav", 0, 50.0, 100.0, 1.0 }, 30, "[1/5]   50%  50x real time  1" },
        // Files of no length: the files done count.
        { progressstate { 1, 2, "empty.wav", 0, 0.0, 0.0, 1.0 }, 80, "[1/2] empty.wav  50%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (progressline (c.state, c.width), c.expected) << c.width;

    // 62 s in 1.24 s is 50x. With no audio rendered the speed is left out, as 0x would say
    // nothing.
    EXPECT_EQ (summaryline (3, 1, 1, 62.0, 1.24), "3 rendered, 1 skipped, 1 failed; 1:02 of audio in 1.2 s (50x real time)");
    EXPECT_EQ (summaryline (0, 2, 0, 0.0, 0.01), "0 rendered, 2 skipped, 0 failed; 0.0 s of audio in 0.0 s");
    // Below a minute there is one decimal, above it whole seconds. 59.96 would round to 60.0 s and
    // is therefore shown as 1:00, and 3599.4 must stay at 59:59 and not become an hour. 36061 s is
    // 10 hours, 1 minute and 1 second.
    for (const auto& [seconds, text] : std::vector<std::pair<double, const char*>> { { 0.04, "0.0 s" }, { 59.94, "59.9 s" }, { 59.96, "1:00" }, { 3599.4, "59:59" }, { 3600.0, "1:00:00" }, { 36061.0, "10:01:01" } })
        EXPECT_EQ (duration (seconds), text) << seconds;
}

// The progress line and the summary only on a terminal, never with -q;
// errors always; a message clears the line first.
TEST (RenderConsole, MessagesKnowWhereTheyAre)
{
    // The one state is drawn twice, so the text on the line is the same both times and the
    // expected output can be put together from one string.
    progressstate state;
    state.files = 2;
    state.current = "a.wav";
    for (const bool terminal : { false, true })
        for (const bool quiet : { false, true })
        {
            SCOPED_TRACE (std::string (terminal ? "terminal" : "pipe") + (quiet ? ", quiet" : ""));
            std::istringstream in;
            std::ostringstream out, err;
            // The console takes the streams, the terminal flag and a function for the width, so
            // the test can act as a terminal without having one.
            messages say (console { in, out, err, terminal, []
                                    { return 80; } },
                          quiet);
            // The order matters: the note finds a progress line and must clear it, the messages
            // after it find none, and the second progress line is cleared by the summary.
            say.progress (state);
            say.note ("a note");
            say.noteonce ("once");
            say.noteonce ("once");
            say.error ("an error");
            say.progress (state);
            say.summary ("done");
            juce::String expected;
            const juce::String shown ("[0/2] a.wav  0%");
            // Clearing means going back to the start of the line, writing as many spaces as there
            // were characters, and going back again. Without the spaces, a shorter message would
            // leave the end of the old line showing.
            const auto line = "\r" + shown, clear = "\r" + juce::String::repeatedString (" ", shown.length()) + "\r";
            // Quiet wins over the terminal, which leaves the error alone. On a pipe the notes and
            // errors stay, but neither the progress line nor the summary appears, so a log holds
            // no carriage returns. The note given twice through noteonce is printed once.
            if (terminal && ! quiet)
                expected << line << clear << "zorvath-render: a note\nzorvath-render: once\nzorvath-render: an error\n"
                         << line << clear << "zorvath-render: done\n";
            else if (quiet)
                expected << "zorvath-render: an error\n";
            else
                expected << "zorvath-render: a note\nzorvath-render: once\nzorvath-render: an error\n";
            EXPECT_EQ (err.str(), expected.toStdString());
            // Messages use the error stream, so standard output stays free for what was asked for,
            // such as the help text.
            EXPECT_EQ (out.str(), "");
        }
}

//==============================================================================
TEST_F (RenderFiles, RunPrintsUsageErrorsAndExitCodes)
{
    const auto in = writewav ("in.wav", tones (2, 500, 48000.0), 48000.0);
    const auto inpath = in.getFullPathName();
    const auto outpath = folder.getChildFile ("out.wav").getFullPathName();
    const auto missing = folder.getChildFile ("missing.wav").getFullPathName();

    // nullptr and the empty string mean that the stream must have nothing at all on it, which is
    // stricter than not looking at it.
    struct runcase
    {
        juce::StringArray line;
        int code;
        const char* outtext; // part of stdout, or nullptr for none
        juce::String errtext; // part of stderr, or empty for none
    };
    // A wrong command line is followed by a hint to --help, while a file or a value that was
    // refused gives its message alone, as the help would not add to it. A loose name is a remark
    // and not an error: "fld" is reported and the render still ends with exit_ok. A plain
    // successful render prints nothing on either stream, since the test's console is not a
    // terminal.
    const runcase cases[] = {
        { args ({ "--help" }), exit_ok, "Usage: zorvath-render IN OUT", {} },
        { args ({ "--version" }), exit_ok, "zorvath-render " ZORVATH_VERSION "\n", {} },
        { args ({}), exit_usage, nullptr, "zorvath-render: missing IN and OUT files\nTry 'zorvath-render --help'." },
        { args ({ "a", "b", "--quality", "max" }), exit_usage, nullptr, "not \"max\"" },
        { juce::StringArray (inpath, outpath, "--oversampling", "12x"), exit_usage, nullptr, "zorvath-render: --oversampling is 1x, 2x, 4x, 8x, 16x or 32x, not \"12x\"\nTry 'zorvath-render --help'." },
        { juce::StringArray (missing, outpath), exit_input, nullptr, "zorvath-render: cannot read \"" + missing + "\"" },
        { juce::StringArray (inpath, outpath, "--set", "b0m0idd=fold"), exit_parameter, nullptr, "\"b0m0idd\"" },
        { juce::StringArray (inpath, folder.getChildFile ("x/out.wav").getFullPathName()), exit_output, nullptr, folder.getChildFile ("x/out.wav").getFullPathName() },
        { juce::StringArray (inpath, outpath, "--set", "b0m0id=fld"), exit_ok, nullptr, "\"fld\" taken as \"Fold\"" },
        { juce::StringArray (inpath, outpath, "--preset", "2,0.5,6,"), exit_parameter, nullptr, "zorvath-render: --preset \"2,0.5,6,\": Error loading saved data: stof\n" },
        { juce::StringArray (inpath, outpath, "--preset", "2,0.5,six,"), exit_parameter, nullptr, "zorvath-render: --preset \"2,0.5,six,\": not preset text" },
        { juce::StringArray (inpath, outpath, "--state", missing), exit_input, nullptr, "zorvath-render: cannot read state \"" + missing + "\": no such file\n" },
        { juce::StringArray (inpath, outpath, "--preset", "2,0.5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,"), exit_ok, nullptr, {} },
        { juce::StringArray (inpath, outpath), exit_ok, nullptr, {} },
    };
    for (const auto& c : cases)
    {
        // New streams for each row, so output from an earlier command line cannot satisfy or spoil
        // the checks of this one.
        std::ostringstream out, err;
        EXPECT_EQ (run (c.line, out, err), c.code) << c.line.joinIntoString (" ");
        if (c.outtext == nullptr)
        {
            EXPECT_TRUE (out.str().empty()) << out.str();
        }
        else
            EXPECT_NE (out.str().find (c.outtext), std::string::npos) << out.str();
        if (c.errtext.isEmpty())
        {
            EXPECT_TRUE (err.str().empty()) << err.str();
        }
        else
            EXPECT_NE (err.str().find (c.errtext.toStdString()), std::string::npos) << err.str();
    }
}
} // namespace
