// The renderer's batch form and what only the real process shows: a folder
// tree mirrored and rendered as single files would be, parallel jobs bit for
// bit as one, skipping and refusing outputs, the dry run, a bad setting that
// stops everything; the progress line on a terminal, standard input and
// output, and signals.

#include "render_fixture.h"
#include "tools/render/interruption.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
class RenderBatch : public RenderFiles
{
protected:
    // run() with strings for the standard streams.
    struct ran
    {
        int code;
        std::string out, err;
    };
    static ran runwith (const juce::StringArray& line, const std::string& input = {})
    {
        std::istringstream in (input);
        std::ostringstream out, err;
        const int code = run (line, console { in, out, err, false, {} });
        return { code, out.str(), err.str() };
    }

    static juce::MemoryBlock bytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
        return block;
    }

    // Every file under `root`, as paths relative to it, sorted.
    static juce::StringArray filesunder (const juce::File& root)
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
            found.add (entry.getFile().getRelativePathFrom (root));
        found.sort (false);
        return found;
    }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    // A folder of files of several rates, channel counts and formats.
    juce::File library()
    {
        const auto lib = folder.getChildFile ("lib");
        lib.getChildFile ("sub/deeper").createDirectory();
        juce::AiffAudioFormat aiff;
        juce::WavAudioFormat wav;
        write ("lib/a.wav", tones (2, 3000, 48000.0), 48000.0, wav, 24);
        write ("lib/sub/b.aiff", tones (1, 2000, 44100.0), 44100.0, aiff, 24);
#if JUCE_USE_FLAC
        juce::FlacAudioFormat flac;
        write ("lib/sub/deeper/c.flac", tones (2, 2500, 96000.0), 96000.0, flac, 16);
#else
        write ("lib/sub/deeper/c.wav", tones (2, 2500, 96000.0), 96000.0, wav, 16);
#endif
        return lib;
    }
};

//==============================================================================
TEST_F (RenderBatch, ATreeIsMirroredAndEachFileRendersAsItWouldAlone)
{
    const auto lib = library();
    EXPECT_TRUE (lib.getChildFile ("broken.wav").replaceWithText ("these are not samples"));
    EXPECT_TRUE (lib.getChildFile ("readme.txt").replaceWithText ("a note beside the samples"));
    lib.getChildFile (".hidden").createDirectory();
    EXPECT_TRUE (lib.getChildFile ("a.wav").copyFileTo (lib.getChildFile (".hidden/x.wav")));
    const auto extra = writewav ("extra.wav", tones (6, 1500, 48000.0), 48000.0);

    const auto r = runwith (juce::StringArray (lib.getFullPathName(), extra.getFullPathName(), "-o", path ("out"), "-j", "2", "--preset", "fuzz"));
    EXPECT_EQ (r.code, exit_some_failed);
    EXPECT_NE (r.err.find ("zorvath-render: cannot read \"" + lib.getChildFile ("broken.wav").getFullPathName().toStdString() + "\": not a "), std::string::npos) << r.err;
    EXPECT_NE (r.err.find ("zorvath-render: leaving 1 file in the folders alone"), std::string::npos) << r.err;
    EXPECT_EQ (r.out, "");

    const auto out = folder.getChildFile ("out");
    const juce::StringArray expected { "extra.wav", "lib/a.wav", "lib/sub/b.wav", "lib/sub/deeper/c.wav" };
    EXPECT_EQ (filesunder (out), expected);

    // Each output is the file the single-file form makes of its input.
    const std::pair<juce::File, const char*> pairs[] = {
        { extra, "extra.wav" },
        { lib.getChildFile ("a.wav"), "lib/a.wav" },
        { lib.getChildFile ("sub/b.aiff"), "lib/sub/b.wav" },
#if JUCE_USE_FLAC
        { lib.getChildFile ("sub/deeper/c.flac"), "lib/sub/deeper/c.wav" },
#else
        { lib.getChildFile ("sub/deeper/c.wav"), "lib/sub/deeper/c.wav" },
#endif
    };
    for (const auto& [input, output] : pairs)
    {
        SCOPED_TRACE (output);
        const auto alone = runwith (juce::StringArray (input.getFullPathName(), path ("alone.wav"), "--preset", "fuzz"));
        ASSERT_EQ (alone.code, exit_ok) << alone.err;
        EXPECT_TRUE (bytes (out.getChildFile (output)) == bytes (folder.getChildFile ("alone.wav")));
        EXPECT_EQ (read (out.getChildFile (output)).samples.getNumSamples(), read (input).samples.getNumSamples());
    }
}

// Several jobs at once, each with its own plug-in, give what one job gives,
// dither included. (Also run from the ThreadSanitizer build.)
TEST_F (RenderBatch, ParallelJobsEqualOneJobBitForBit)
{
    const auto lib = library();
    juce::WavAudioFormat wav;
    write ("lib/long.wav", tones (2, 48000, 48000.0), 48000.0, wav, 16);
    write ("lib/mono.wav", tones (1, 30000, 22050.0), 22050.0, wav, 32);

    juce::StringArray outputs;
    for (const char* jobs : { "1", "2", "3" })
    {
        const auto into = path ((juce::String ("jobs") + jobs).toRawUTF8());
        const auto r = runwith (juce::StringArray (lib.getFullPathName(), "-o", into, "-j", jobs, "--bits", "16", "--preset", "Ring mod bell", "--block", "100"));
        EXPECT_EQ (r.code, exit_ok) << r.err;
        EXPECT_EQ (r.err, "");
        outputs = filesunder (juce::File (into));
        EXPECT_EQ (outputs.size(), 5);
    }
    for (const auto& file : outputs)
        for (const char* other : { "jobs2", "jobs3" })
            EXPECT_TRUE (bytes (folder.getChildFile ("jobs1").getChildFile (file)) == bytes (folder.getChildFile (other).getChildFile (file))) << other << "/" << file;
}

TEST_F (RenderBatch, ExistingOutputsAreSkippedUnlessForcedAndInputsAreNeverReplaced)
{
    const auto lib = library();
    const auto out = folder.getChildFile ("out");
    const auto a = out.getChildFile ("lib/a.wav");
    const auto line = juce::StringArray (lib.getFullPathName(), "-o", out.getFullPathName());

    auto r = runwith (line);
    ASSERT_EQ (r.code, exit_ok) << r.err;
    const auto rendered = bytes (a);

    // Skipped, with a line saying so, and left as it is; the others too.
    ASSERT_TRUE (a.replaceWithText ("mine"));
    r = runwith (line);
    EXPECT_EQ (r.code, exit_ok);
    EXPECT_NE (r.err.find ("zorvath-render: skipping \"" + lib.getChildFile ("a.wav").getFullPathName().toStdString() + "\": \"" + out.getFullPathName().toStdString() + "/lib/a.wav\" exists (--force replaces it)\n"), std::string::npos) << r.err;
    EXPECT_EQ (a.loadFileAsString(), "mine");
    auto quiet = line;
    quiet.add ("-q");
    EXPECT_EQ (runwith (quiet).err, "");

    auto forced = line;
    forced.add ("--force");
    r = runwith (forced);
    EXPECT_EQ (r.code, exit_ok) << r.err;
    EXPECT_TRUE (bytes (a) == rendered);

    // Into the folder the inputs are in: an output that is an input is
    // refused, --force or not; one in another format is written beside it.
    const auto before = bytes (lib.getChildFile ("a.wav"));
    r = runwith (juce::StringArray (lib.getFullPathName(), "-o", folder.getFullPathName(), "--force"));
    EXPECT_EQ (r.code, exit_some_failed);
    EXPECT_NE (r.err.find ("not rendering \"" + lib.getChildFile ("a.wav").getFullPathName().toStdString() + "\": its output \"" + folder.getFullPathName().toStdString() + "/lib/a.wav\" would replace it"), std::string::npos) << r.err;
    EXPECT_TRUE (bytes (lib.getChildFile ("a.wav")) == before);
    r = runwith (juce::StringArray (lib.getChildFile ("a.wav").getFullPathName(), "-o", lib.getFullPathName(), "--format", "aiff"));
    EXPECT_EQ (r.code, exit_ok) << r.err;
    EXPECT_EQ (read (lib.getChildFile ("a.aiff")).format, "AIFF file");

    // Two inputs for one output: the first keeps it.
    r = runwith (juce::StringArray (lib.getFullPathName(), "-o", path ("two"), "--force"));
    EXPECT_EQ (r.code, exit_some_failed);
    EXPECT_NE (r.err.find ("not rendering \"" + lib.getChildFile ("a.wav").getFullPathName().toStdString() + "\": \"" + lib.getChildFile ("a.aiff").getFullPathName().toStdString() + "\" is written to \"" + path ("two").toStdString() + "/lib/a.wav\" already"), std::string::npos) << r.err;
    EXPECT_EQ (read (folder.getChildFile ("two/lib/a.wav")).samples.getNumSamples(), 3000);
}

TEST_F (RenderBatch, DryRunPrintsTheSettingAndThePlanAndWritesNothing)
{
    const auto lib = library();
    const auto r = runwith (juce::StringArray (lib.getFullPathName(), "-o", path ("out"), "--dry-run", "--preset", "fuzz", "--format", "aiff", "--bits", "16"));
    EXPECT_EQ (r.code, exit_ok) << r.err;
    EXPECT_FALSE (folder.getChildFile ("out").exists());
    // Kinds of input that get the same setting share one list; at 96 kHz a
    // fresh instance runs without oversampling, and so without latency.
    EXPECT_EQ (r.out.rfind ("setting for 48000 Hz, 2 channels; 44100 Hz, 1 channel:\n  program 1, preset A playing\n  slot 1: Asym 0.300\n", 0), 0u) << r.out;
    EXPECT_NE (r.out.find ("  quality High: 2x, low latency\n  latency 4 samples\nsetting for 96000 Hz, 2 channels:\n  program 1, preset A playing\n"), std::string::npos) << r.out;
    EXPECT_NE (r.out.find ("  quality Low: 1x, no oversampling\n  latency 0 samples\n"), std::string::npos) << r.out;
    const auto line = [&] (const char* in, const char* out)
    { return (lib.getChildFile (in).getFullPathName() + " -> " + path ("out") + "/" + out + "\n").toStdString(); };
    EXPECT_NE (r.out.find (line ("a.wav", "lib/a.aiff")), std::string::npos) << r.out;
    EXPECT_NE (r.out.find (line ("sub/b.aiff", "lib/sub/b.aiff")), std::string::npos) << r.out;
}

TEST_F (RenderBatch, ABadSettingStopsTheBatchBeforeAnythingIsWritten)
{
    const auto lib = library();
    struct badcase
    {
        std::vector<const char*> setting;
        const char* message;
    };
    const badcase cases[] = {
        { { "--set", "b0m0idd=fold" }, "unknown parameter ID \"b0m0idd\"" },
        { { "--preset", "no such preset" }, "--preset \"no such preset\": no preset of that name" },
        { { "--preset", "2,0.5,6," }, "Error loading saved data" },
        { { "--state", "missing.state" }, "cannot read state \"missing.state\": no such file" },
    };
    for (const auto& c : cases)
    {
        auto line = juce::StringArray (lib.getFullPathName(), "-o", path ("out"));
        line.addArray (args (c.setting));
        const auto r = runwith (line);
        EXPECT_EQ (r.code, exit_usage) << c.message;
        EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
        EXPECT_FALSE (folder.getChildFile ("out").exists());
    }
}

//==============================================================================
// The built program, with its standard streams where a test wants them.
class RenderProcess : public RenderBatch
{
protected:
    // The program and its arguments, as exec wants them.
    struct commandline
    {
        explicit commandline (const juce::StringArray& arguments)
        {
            strings.push_back (ZORVATH_RENDER_BINARY);
            for (const auto& a : arguments)
                strings.push_back (a.toStdString());
            for (auto& s : strings)
                pointers.push_back (s.data());
            pointers.push_back (nullptr);
        }

        std::vector<std::string> strings;
        std::vector<char*> pointers;
    };

    // Started with standard input from `in` (or nothing), standard output
    // and error into files; its process id.
    static pid_t start (const juce::StringArray& arguments, const juce::File& in, const juce::File& out, const juce::File& err)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, in == juce::File() ? "/dev/null" : in.getFullPathName().toRawUTF8(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, err.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        commandline line (arguments);
        pid_t pid = -1;
        EXPECT_EQ (posix_spawn (&pid, ZORVATH_RENDER_BINARY, &actions, nullptr, line.pointers.data(), environ), 0);
        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

    static int finish (pid_t pid)
    {
        int status = 0;
        EXPECT_EQ (waitpid (pid, &status, 0), pid);
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    int runfiles (const juce::StringArray& arguments, const juce::File& in, std::string& out, std::string& err)
    {
        const auto outfile = folder.getChildFile ("stdout"), errfile = folder.getChildFile ("stderr");
        const int code = finish (start (arguments, in, outfile, errfile));
        const auto raw = [] (const juce::File& file)
        {
            const auto block = bytes (file);
            return std::string (static_cast<const char*> (block.getData()), block.getSize());
        };
        out = raw (outfile);
        err = raw (errfile);
        return code;
    }

    // Run on a pseudo-terminal 100 columns wide: what it showed there.
    static std::string onterminal (const juce::StringArray& arguments, int& code)
    {
        commandline line (arguments);
        int master = -1;
        winsize size {};
        size.ws_col = 100;
        size.ws_row = 24;
        const pid_t pid = forkpty (&master, nullptr, nullptr, &size);
        if (pid == 0)
        {
            execv (ZORVATH_RENDER_BINARY, line.pointers.data());
            _exit (127);
        }
        EXPECT_GT (pid, 0);
        std::string shown;
        char chunk[4096];
        for (;;)
        {
            const auto got = ::read (master, chunk, sizeof (chunk));
            if (got <= 0) // EIO once the program is gone
                break;
            shown.append (chunk, (size_t) got);
        }
        close (master);
        code = finish (pid);
        return shown;
    }
};

TEST_F (RenderProcess, ProgressLineOnATerminalAndNotInAPipe)
{
    const auto lib = library();
    const auto line = juce::StringArray (lib.getFullPathName(), "-o", path ("out"), "-j", "1", "--force");

    int code = -1;
    const auto shown = onterminal (line, code);
    EXPECT_EQ (code, exit_ok) << shown;
    // The line rewritten in place (a carriage return, no line feed), the
    // file count and the current file, then the summary on a line of its own.
    EXPECT_NE (shown.find ("\r[0/3] " + lib.getChildFile ("a.wav").getFullPathName().toStdString()), std::string::npos) << shown;
    EXPECT_NE (shown.find ("%"), std::string::npos) << shown;
    EXPECT_NE (shown.find ("zorvath-render: 3 rendered, 0 skipped, 0 failed; 0.1 s of audio in "), std::string::npos) << shown;

    std::string out, err;
    EXPECT_EQ (runfiles (line, {}, out, err), exit_ok);
    EXPECT_EQ (err, "");
    EXPECT_EQ (out, "");
}

TEST_F (RenderProcess, StandardInputAndOutputCarryWavAsFilesDo)
{
    const auto in = writewav ("in.wav", tones (2, 4000, 48000.0), 48000.0);
    std::string out, err;
    ASSERT_EQ (runfiles (juce::StringArray (in.getFullPathName(), path ("file.wav"), "--preset", "fuzz"), {}, out, err), exit_ok) << err;
    const auto expected = bytes (folder.getChildFile ("file.wav"));

    // A stream whose writer could not go back to put the sizes in: "as long
    // as the stream".
    auto streamed = bytes (in);
    auto* header = static_cast<uint8_t*> (streamed.getData());
    std::fill (header + 4, header + 8, 0xff);
    const char tag[] = "data";
    const auto data = std::search (header, header + streamed.getSize(), tag, tag + 4) - header;
    ASSERT_LT (data, (long) streamed.getSize());
    std::fill (header + data + 4, header + data + 8, 0xff);
    ASSERT_TRUE (folder.getChildFile ("streamed.wav").replaceWithData (streamed.getData(), streamed.getSize()));

    for (const auto* source : { "in.wav", "streamed.wav" })
    {
        SCOPED_TRACE (source);
        // -v answers on standard error when the audio goes to standard output.
        ASSERT_EQ (runfiles (args ({ "-", "-", "--preset", "fuzz", "-v" }), folder.getChildFile (source), out, err), exit_ok) << err;
        EXPECT_TRUE (juce::MemoryBlock (out.data(), out.size()) == expected);
        EXPECT_EQ (err.rfind ("setting for 48000 Hz, 2 channels:\n", 0), 0u) << err;
    }

    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not a WAV stream"));
    ASSERT_EQ (runfiles (args ({ "-", "-" }), folder.getChildFile ("notes.txt"), out, err), exit_input);
    EXPECT_EQ (err, "zorvath-render: cannot read standard input: not a " ZORVATH_INPUT_FORMATS " file, or damaged\n");
    EXPECT_EQ (out, "");
}

// Ctrl+C or SIGTERM in the middle of a long render: the file being written
// is not left behind, finished ones stay, the status says which signal.
TEST_F (RenderProcess, ASignalLeavesNoHalfWrittenFile)
{
    const auto lib = folder.getChildFile ("lib");
    lib.createDirectory();
    writewav ("lib/1-short.wav", tones (2, 480, 48000.0), 48000.0);
    juce::WavAudioFormat wav;
    // Rendered a sample at a time, this takes seconds.
    write ("lib/2-long.wav", tones (2, 48000 * 20, 48000.0), 48000.0, wav, 16);

    struct signalcase
    {
        juce::StringArray line;
        int signal, code;
        juce::StringArray kept; // under the folder, when it ended
    };
    const signalcase cases[] = {
        { juce::StringArray (lib.getFullPathName(), "-o", path ("out"), "-j", "1", "--block", "1"), SIGINT, 130, { "lib/1-short.wav" } },
        { juce::StringArray (lib.getChildFile ("2-long.wav").getFullPathName(), path ("out/single.wav"), "--block", "1"), SIGTERM, 143, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.signal);
        const auto out = folder.getChildFile ("out");
        out.deleteRecursively();
        out.createDirectory();
        const auto pid = start (c.line, {}, folder.getChildFile ("stdout"), folder.getChildFile ("stderr"));

        // Until the long file's temporary output is there and growing.
        bool writing = false;
        for (int wait = 0; wait < 2000 && ! writing; ++wait)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            for (const auto& file : filesunder (out))
                writing = writing || (file.contains ("_temp") && out.getChildFile (file).getSize() > 100000);
        }
        ASSERT_TRUE (writing) << filesunder (out).joinIntoString (", ");
        kill (pid, c.signal);
        EXPECT_EQ (finish (pid), c.code);
        EXPECT_EQ (filesunder (out), c.kept);
        for (const auto& file : c.kept)
            EXPECT_EQ (read (out.getChildFile (file)).samples.getNumSamples(), 480);
        EXPECT_NE (folder.getChildFile ("stderr").loadFileAsString().indexOf ("interrupted by " + juce::String (c.signal == SIGINT ? "SIGINT" : "SIGTERM")), -1);
    }
}
} // namespace
