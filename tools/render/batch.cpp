// The renderer's work from a parsed command line to the files written:
// planning the jobs (which file goes where, what is refused or skipped),
// preparing, rendering and completing each, and running several at once.
// One file, past 600 lines, because every stage works on the same job and
// its private helpers (names in messages, file identities, the effect, the
// WAV header of standard input), which nothing outside needs.

#include "tools/render/batch.h"

#include "tools/render/interruption.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#if ! JUCE_WINDOWS
#    include <sys/stat.h>
#endif

namespace zorvath::render
{
namespace
{
// How messages name a job's input and output.
juce::String inputtext (const job& j)
{
    return j.fromstdin ? juce::String ("standard input") : quoted (j.inputname);
}

juce::String outputtext (const job& j)
{
    return j.tostdout ? juce::String ("standard output") : quoted (j.outputname);
}

// "Kit/sub/kick.wav" from a folder's argument "Kit/" and "sub/kick.wav".
juce::String joinpath (const juce::String& folder, const juce::String& relative)
{
    const auto sep = juce::File::getSeparatorString();
    auto base = folder;
    while (base.length() > 1 && (base.endsWith ("/") || base.endsWith (sep)))
        base = base.dropLastCharacters (1);
    return base + (base.endsWith (sep) ? "" : sep) + relative;
}

// Which file a path is, whatever the path: the same file reached through a
// link or another spelling has the same identity.
struct identity
{
    juce::uint64 device = 0, node = 0;
    bool operator<(const identity& other) const
    {
        return device != other.device ? device < other.device : node < other.node;
    }
};

std::optional<identity> identify (const juce::File& file)
{
#if JUCE_WINDOWS
    if (const auto id = file.getFileIdentifier(); id != 0)
        return identity { 0, id };
#else
    struct stat info;
    if (stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return identity { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
#endif
    return {};
}

// Output paths compared as the file system does.
juce::String pathkey (const juce::File& file)
{
    const auto path = file.getFullPathName();
    return juce::File::areFileNamesCaseSensitive() ? path : path.toLowerCase();
}

void fail (job& j, const outcome& result)
{
    j.status = job::state::failed;
    j.result = result;
}

bool hasformatextension (const juce::File& file, container kind)
{
    switch (kind)
    {
        case container::aiff:
            return file.hasFileExtension ("aiff;aif;aifc");
        case container::flac:
            return file.hasFileExtension ("flac");
        case container::wav:
            break;
    }
    return file.hasFileExtension ("wav;wave;bwf");
}

//==============================================================================
// Reading a job's header; standard input is first copied into a file.
outcome readheader (job& j, std::istream& in)
{
    if (j.fromstdin)
    {
        j.spool = std::make_shared<juce::TemporaryFile> (".wav");
        j.input = j.spool->getFile();
        if (const auto problem = spool (in, j.input); problem.isNotEmpty())
            return failure (exit_input, "cannot read standard input: " + problem);
        fitstreamsizes (j.input);
    }
    else
    {
        if (j.input.isDirectory())
            return failure (exit_input, "cannot read " + inputtext (j) + ": it is a folder");
        if (! j.input.existsAsFile())
            return failure (exit_input, "cannot read " + inputtext (j) + ": no such file");
    }

    const auto reader = openreader (j.input);
    if (reader == nullptr)
        return failure (exit_input, "cannot read " + inputtext (j) + ": not a " ZORVATH_INPUT_FORMATS " file, or damaged");

    j.channels = (int) reader->numChannels;
    j.rate = reader->sampleRate;
    j.length = reader->lengthInSamples;
    if (j.channels < 1 || j.rate <= 0.0 || j.length < 0)
        return failure (exit_input, "cannot read " + inputtext (j) + ": no channels, sample rate or length");
    // The reader would make up the rest as silence.
    if (const auto held = heldframes (j.input, *reader); held && *held < j.length)
        return failure (exit_input, "cannot read " + inputtext (j) + ": cut short or damaged: it holds " + juce::String (*held) + " of the " + juce::String (j.length) + " frames its header claims");
    return {};
}

// The plug-in set up for a job's rate and channel count, or why not.
std::unique_ptr<effect> makeeffect (const job& j, const options& opts, const reporter& report, outcome& problem, effect::refusal& why)
{
    auto made = effect::make (j.channels, j.rate, opts.block, opts.settings, report, problem, why);
    if (why == effect::refusal::channels)
        problem.error = quoted (j.inputname) + " " + problem.error;
    return made;
}

// What can be said about the output before writing it: a folder in its
// way, or (the single-file form) a folder that is not there.
outcome checkoutput (const job& j, const options& opts, const reporter& report)
{
    if (j.tostdout)
        return {};
    if (j.output.isDirectory())
        return failure (exit_output, "cannot write " + outputtext (j) + ": it is a folder");
    const auto folder = j.output.getParentDirectory();
    if (! opts.batch() && ! folder.isDirectory())
        return failure (exit_output, "cannot write " + outputtext (j) + ": folder " + quoted (folder.getFullPathName()) + " does not exist");
    if (! opts.batch() && ! hasformatextension (j.output, opts.format.kind) && report.note)
        report.note ("writing " + containertitle (opts.format.kind) + " data to " + outputtext (j));
    return {};
}

//==============================================================================
// A job ready to render: its input open, its plug-in set up and its output
// open in a temporary file that replaces the target only when complete, so
// that a failed or interrupted render leaves no half file (and OUT may even
// be IN in the single-file form).
struct prepared
{
    job* work = nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<effect> fx;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<samplewriter> writer;
    int block = defaultblock;

    ~prepared()
    {
        // Closed before the temporary file goes.
        writer.reset();
    }
};

// On the message thread: opens everything a render needs, before any audio
// runs, so that a long render never fails at its end for want of a file.
outcome prepare (job& j, const options& opts, std::unique_ptr<effect> fx, const reporter& report, prepared& p)
{
    p.work = &j;
    p.block = opts.block;
    p.fx = std::move (fx);
    p.reader = openreader (j.input);
    if (p.reader == nullptr || (int) p.reader->numChannels != j.channels || p.reader->sampleRate != j.rate)
        return failure (exit_input, "cannot read " + inputtext (j) + ": it changed since it was first read");

    if (auto checked = checkoutput (j, opts, report); checked.code != exit_ok)
        return checked;
    if (j.tostdout)
    {
        p.temporary = std::make_unique<juce::TemporaryFile> (juce::String (".") + containername (opts.format.kind));
    }
    else
    {
        const auto folder = j.output.getParentDirectory();
        if (! folder.isDirectory() && ! folder.createDirectory())
            return failure (exit_output, "cannot write " + outputtext (j) + ": could not make the folder " + quoted (folder.getFullPathName()));
        p.temporary = std::make_unique<juce::TemporaryFile> (j.output);
    }

    auto stream = std::make_unique<juce::FileOutputStream> (p.temporary->getFile());
    if (! stream->openedOk())
        return failure (exit_output, "cannot write " + outputtext (j) + ": " + stream->getStatus().getErrorMessage());
    juce::String problem;
    p.writer = samplewriter::make (std::move (stream), opts.format, j.rate, j.channels, opts.block, problem);
    if (p.writer == nullptr)
        return failure (exit_output, "cannot write " + outputtext (j) + ": " + problem);
    return {};
}

int interruptedcode (int signal)
{
    return 128 + signal;
}

// On any one thread: the input, then `latency` zeros, through the plug-in;
// the first `latency` frames that come out are its delay and are dropped.
// `done` follows the input frames rendered. Stops between blocks when a
// signal came.
outcome render (prepared& p, std::atomic<juce::int64>& done)
{
    const auto& j = *p.work;
    const int latency = p.fx->latency();
    const juce::int64 length = j.length;
    const juce::int64 total = length + latency;
    juce::int64 skip = latency;
    juce::int64 written = 0;
    juce::AudioBuffer<float> buffer (j.channels, p.block);

    for (juce::int64 position = 0; position < total;)
    {
        if (const int signal = interruption::received(); signal != 0)
            return failure (interruptedcode (signal), "interrupted");

        const int n = (int) juce::jmin ((juce::int64) p.block, total - position);
        buffer.setSize (j.channels, n, false, false, true);
        buffer.clear();

        const int fromfile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, length - position);
        if (fromfile > 0 && ! p.reader->read (&buffer, 0, fromfile, position, true, true))
            return failure (exit_input, "cannot read " + inputtext (j) + " at sample " + juce::String (position));

        p.fx->process (buffer);
        position += n;

        const int drop = (int) juce::jmin ((juce::int64) n, skip);
        skip -= drop;
        if (n > drop)
        {
            if (! p.writer->write (buffer, drop, n - drop))
                return failure (exit_output, "cannot write " + outputtext (j) + ": writing failed (disk full?)");
            written += n - drop;
        }
        done.store (juce::jmin (position, length), std::memory_order_relaxed);
    }

    outcome result;
    result.frames = written;
    result.latency = latency;
    result.clipped = p.writer->clipped();
    result.peak = p.writer->peak();
    result.matched = p.fx->compensation();
    return result;
}

// On the message thread, after render() succeeded: completes the file and
// puts it in place, or hands it to standard output whole.
outcome complete (prepared& p, std::ostream& out)
{
    const auto& j = *p.work;
    if (! p.writer->finish())
        return failure (exit_output, "cannot write " + outputtext (j) + ": writing failed (disk full?)");
    p.writer.reset();

    if (! j.tostdout)
    {
        if (! p.temporary->overwriteTargetFileWithTemporary())
            return failure (exit_output, "cannot write " + outputtext (j) + ": could not replace it");
        return {};
    }

    // A WAV header holds the length, which a pipe cannot go back to fill
    // in: the file goes out complete.
    juce::FileInputStream in (p.temporary->getFile());
    if (! in.openedOk())
        return failure (exit_output, "cannot write standard output: " + in.getStatus().getErrorMessage());
    std::vector<char> chunk (1 << 16);
    while (! in.isExhausted())
    {
        if (const int signal = interruption::received(); signal != 0)
            return failure (interruptedcode (signal), "interrupted");
        const int got = in.read (chunk.data(), (int) chunk.size());
        if (got <= 0)
            break;
        out.write (chunk.data(), got);
        if (! out)
            return failure (exit_output, "cannot write standard output");
    }
    out.flush();
    if (! out)
        return failure (exit_output, "cannot write standard output");
    return {};
}

juce::String clippingwarning (const job& j, const options& opts)
{
    juce::String text;
    text << "warning: " << outputtext (j) << ": " << j.result.clipped << " sample" << (j.result.clipped == 1 ? "" : "s")
         << " beyond full scale, clipped to " << opts.format.bits << " bits (peak "
         << juce::String (j.result.peak, 2) << ", " << (j.result.peak > 0.0f ? "+" : "")
         << juce::String (juce::Decibels::gainToDecibels (j.result.peak, -200.0f), 1) << " dBFS)";
    return text;
}

// -v, after each file rendered with level matching: where the compensation
// ended. It starts at 0 dB for every file and moves slowly, so this is the
// gain the end of the file got, not all of it.
juce::String matchingline (const job& j)
{
    // Rounded first, so that a compensation just below zero reads 0.00.
    const float db = std::round (*j.result.matched * 100.0f) / 100.0f + 0.0f;
    return outputtext (j) + ": level matching ended at " + (db > 0.0f ? "+" : "") + juce::String (db, 2) + " dB";
}

juce::String signalname (int signal)
{
    if (signal == SIGINT)
        return "SIGINT";
    if (signal == SIGTERM)
        return "SIGTERM";
    return "signal " + juce::String (signal);
}
} // namespace

//==============================================================================
job singlejob (const options& opts)
{
    job j;
    j.inputname = opts.input;
    j.fromstdin = opts.input == "-";
    if (! j.fromstdin)
        j.input = resolve (opts.input);
    j.outputname = opts.output;
    j.tostdout = opts.output == "-";
    if (! j.tostdout)
        j.output = resolve (opts.output);
    return j;
}

namespace
{
// Every input a folder holds (hidden files aside, symbolic links followed
// without cycles), in path order; none of what an earlier run wrote to
// `outputs` when that lies inside it.
std::vector<juce::File> filesin (const juce::File& folder, const juce::File& outputs)
{
    const bool outputsinside = outputs.isAChildOf (folder);
    std::vector<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles, juce::File::FollowSymlinks::noCycles))
        if (! (outputsinside && entry.getFile().isAChildOf (outputs)))
            found.push_back (entry.getFile());
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName() < b.getFullPathName(); });
    return found;
}

// Refusals and skips, in order: the first input to claim an output keeps
// it; an output that would replace an input is refused; one that exists is
// skipped unless forced.
void claimoutputs (batchplan& plan, bool force)
{
    std::map<identity, int> inputs;
    for (size_t i = 0; i < plan.jobs.size(); ++i)
        if (const auto id = identify (plan.jobs[i].input))
            inputs.emplace (*id, (int) i);
    std::map<juce::String, int> outputs;
    for (size_t i = 0; i < plan.jobs.size(); ++i)
    {
        auto& j = plan.jobs[i];
        if (j.status != job::state::pending)
            continue;
        const auto [claimed, isnew] = outputs.emplace (pathkey (j.output), (int) i);
        if (! isnew)
        {
            fail (j, failure (exit_input, "not rendering " + quoted (j.inputname) + ": " + quoted (plan.jobs[(size_t) claimed->second].inputname) + " is written to " + quoted (j.outputname) + " already"));
            continue;
        }
        if (j.output.exists())
        {
            if (const auto id = identify (j.output); id && inputs.count (*id) > 0)
            {
                const auto& other = plan.jobs[(size_t) inputs[*id]];
                fail (j, failure (exit_input, "not rendering " + quoted (j.inputname) + ": its output " + quoted (j.outputname) + " would replace " + (&other == &j ? juce::String ("it") : "the input " + quoted (other.inputname))));
                continue;
            }
            if (! force)
                j.status = job::state::skipped;
        }
    }
}
} // namespace

batchplan planbatch (const options& opts)
{
    batchplan plan;
    const auto dir = resolve (opts.outputdir);
    const auto extension = juce::String (".") + containername (opts.format.kind);
    const auto sep = juce::File::getSeparatorString();

    // `folder`: where under DIR, "" or ending in a separator.
    const auto add = [&] (const juce::String& shown, const juce::File& input, const juce::String& folder)
    {
        job j;
        j.inputname = shown;
        j.input = input;
        const auto relative = folder + input.getFileNameWithoutExtension() + extension;
        j.output = dir.getChildFile (relative);
        j.outputname = joinpath (opts.outputdir, relative);
        plan.jobs.push_back (j);
        return std::prev (plan.jobs.end());
    };

    for (const auto& argument : opts.inputs)
    {
        const auto given = resolve (argument);
        if (! given.isDirectory())
        {
            add (argument, given, {});
            continue;
        }

        // Under DIR, the folder keeps its own name ("cp -r" does the same),
        // so that folders given together do not mix. Where the outputs go,
        // when that is inside the folder (". -o out"): what an earlier run
        // wrote there is not rendered again.
        const auto name = given.getFileName();
        const auto mirrored = [&] (const juce::File& file)
        {
            const auto inside = file.getParentDirectory().getRelativePathFrom (given);
            return (name.isEmpty() ? juce::String() : name + sep) + (inside == "." ? juce::String() : inside + sep);
        };
        bool any = false;
        for (const auto& file : filesin (given, dir.isAChildOf (given) ? dir : dir.getChildFile (name)))
        {
            const auto shown = joinpath (argument, file.getRelativePathFrom (given));
            switch (classify (file))
            {
                case audioname::readable:
                    add (shown, file, mirrored (file));
                    any = true;
                    break;
                case audioname::unreadable:
                    fail (*add (shown, file, mirrored (file)), failure (exit_input, "cannot read " + quoted (shown) + ": " + unreadablereason (file)));
                    any = true;
                    break;
                case audioname::other:
                    plan.ignored.add (shown);
                    break;
            }
        }
        if (! any)
            plan.emptyfolders.add (argument);
    }
    claimoutputs (plan, opts.force);
    return plan;
}

//==============================================================================
outcome renderfile (const options& opts, const reporter& report)
{
    auto j = singlejob (opts);
    if (auto header = readheader (j, std::cin); header.code != exit_ok)
        return header;
    outcome problem;
    effect::refusal why;
    auto fx = makeeffect (j, opts, report, problem, why);
    if (fx == nullptr)
        return problem;
    prepared p;
    if (auto ready = prepare (j, opts, std::move (fx), report, p); ready.code != exit_ok)
        return ready;
    std::atomic<juce::int64> done { 0 };
    auto result = render (p, done);
    if (result.code != exit_ok)
        return result;
    if (auto completed = complete (p, std::cout); completed.code != exit_ok)
        return completed;
    return result;
}

//==============================================================================
namespace
{
// The rendering of several jobs at once: the message thread (the caller)
// prepares each job and completes it, a thread of its own renders it.
class runner
{
public:
    runner (const options& o, const console& w, messages& m, std::map<std::pair<double, int>, std::unique_ptr<effect>>& e) :
        opts (o), where (w), say (m), effects (e)
    {
    }

    void run (std::vector<job*> work)
    {
        progressstate state;
        state.files = (int) work.size();
        for (auto* j : work)
            state.audio += j->seconds();
        double finishedaudio = 0.0;
        const auto start = std::chrono::steady_clock::now();
        const int jobs = juce::jlimit (1, juce::jmax (1, (int) work.size()), opts.jobs > 0 ? opts.jobs : juce::SystemStats::getNumCpus());

        reporter report;
        report.note = [this] (const juce::String& text)
        { say.noteonce (text); };

        auto next = work.begin();
        for (;;)
        {
            while ((int) running.size() < jobs && next != work.end() && interruption::received() == 0)
            {
                auto& j = **next++;
                auto s = std::make_unique<slot>();
                outcome ready;
                if (auto fx = takeeffect (j, ready))
                    ready = prepare (j, opts, std::move (fx), report, s->work);
                if (ready.code != exit_ok)
                {
                    fail (j, ready);
                    say.error (ready.error);
                    ++state.filesdone;
                    finishedaudio += j.seconds();
                    continue;
                }
                s->thread = std::thread ([this, raw = s.get()]
                                         {
                                             interruption::ignoreinthisthread();
                                             auto result = render (raw->work, raw->frames);
                                             const std::lock_guard<std::mutex> lock (mutex);
                                             raw->result = result;
                                             raw->finished = true;
                                             wake.notify_all(); });
                running.push_back (std::move (s));
            }
            if (running.empty())
                break;
            show (state, finishedaudio, start);

            {
                std::unique_lock<std::mutex> lock (mutex);
                wake.wait_for (lock, std::chrono::milliseconds (100), [this]
                               { return std::any_of (running.begin(), running.end(), [] (const auto& s)
                                                     { return s->finished; }); });
            }
            for (auto it = running.begin(); it != running.end();)
            {
                auto& s = **it;
                bool finished = false;
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    finished = s.finished;
                }
                if (! finished)
                {
                    ++it;
                    continue;
                }
                s.thread.join();
                finish (s);
                ++state.filesdone;
                finishedaudio += s.work.work->seconds();
                it = running.erase (it); // the plug-in goes here, on this thread
            }
        }
        say.clearprogress();
    }

private:
    struct slot
    {
        prepared work;
        std::atomic<juce::int64> frames { 0 };
        bool finished = false; // under the runner's mutex
        outcome result;
        std::thread thread;
    };

    // The progress line for the jobs done and running now.
    void show (progressstate& state, double finishedaudio, std::chrono::steady_clock::time_point start)
    {
        state.audiodone = finishedaudio;
        for (const auto& s : running)
            state.audiodone += (double) s->frames.load (std::memory_order_relaxed) / s->work.work->rate;
        state.current = running.front()->work.work->inputname;
        state.alsorunning = (int) running.size() - 1;
        state.elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        say.progress (state);
    }

    std::unique_ptr<effect> takeeffect (const job& j, outcome& problem)
    {
        // The one made while planning, for the first job of its kind; a
        // fresh one, set up the same way, for every other.
        auto found = effects.find ({ j.rate, j.channels });
        if (found != effects.end() && found->second != nullptr)
            return std::move (found->second);
        effect::refusal why;
        return makeeffect (j, opts, {}, problem, why);
    }

    void finish (slot& s)
    {
        auto& j = *s.work.work;
        auto result = s.result;
        if (result.code == exit_ok)
        {
            if (auto completed = complete (s.work, where.out); completed.code != exit_ok)
                result = completed;
        }
        if (result.code != exit_ok)
        {
            fail (j, result);
            // An interruption is reported once, for all, by the caller.
            if (result.code < 128)
                say.error (result.error);
            return;
        }
        j.status = job::state::rendered;
        j.result = result;
        if (j.result.clipped > 0)
            say.note (clippingwarning (j, opts));
        if (opts.verbose && j.result.matched)
            say.note (matchingline (j));
    }

    const options& opts;
    const console& where;
    messages& say;
    std::map<std::pair<double, int>, std::unique_ptr<effect>>& effects;
    std::list<std::unique_ptr<slot>> running;
    std::mutex mutex;
    std::condition_variable wake;
};
} // namespace

//==============================================================================
namespace
{
// The phases of execute(), each on the message thread. A phase that cannot
// go on returns its exit status; exit_ok means go on.
class session
{
public:
    session (const options& o, const console& w) :
        opts (o), where (w), say (w, o.quiet), single (! o.batch()),
        // -v and --dry-run answer on standard output, unless the audio goes
        // there.
        answer (single && o.output == "-" ? w.err : w.out)
    {
        report.note = [this] (const juce::String& text)
        { say.noteonce (text); };
    }

    int run()
    {
        plan();
        if (const int code = readheaders(); code != exit_ok)
            return code;
        if (const int code = setup(); code != exit_ok)
            return code;

        std::vector<job*> work;
        for (auto& j : jobs)
            if (j.status == job::state::pending)
                work.push_back (&j);
        if (opts.dryrun)
        {
            if (const int code = printplan (work); code != exit_ok)
                return code;
        }
        else
        {
            runner (opts, where, say, effects).run (work);
        }
        return conclude();
    }

private:
    // What goes where.
    void plan()
    {
        if (single)
        {
            jobs.push_back (singlejob (opts));
            return;
        }
        auto batch = planbatch (opts);
        jobs = std::move (batch.jobs);
        for (const auto& folder : batch.emptyfolders)
            say.note ("no audio files in " + quoted (folder));
        if (batch.ignored.isEmpty())
            return;
        if (opts.verbose)
            for (const auto& file : batch.ignored)
                say.note ("leaving " + quoted (file) + " alone: not an audio file");
        else
            say.note ("leaving " + juce::String (batch.ignored.size()) + (batch.ignored.size() == 1 ? " file" : " files")
                      + " in the folders alone: not audio files by their names (-v names them)");
    }

    // Every input's header, before anything is written.
    int readheaders()
    {
        for (auto& j : jobs)
        {
            if (const int code = stopped(); code != exit_ok)
                return code;
            if (j.status == job::state::failed)
            {
                say.error (j.result.error);
                continue;
            }
            if (j.status == job::state::skipped)
            {
                say.note ("skipping " + quoted (j.inputname) + ": " + outputtext (j) + " exists (--force replaces it)");
                continue;
            }
            if (auto header = readheader (j, where.in); header.code != exit_ok)
            {
                fail (j, header);
                say.error (header.error);
                if (single)
                    return header.code;
            }
        }
        return exit_ok;
    }

    // The plug-in, set up once for each kind of input (the setting it holds
    // depends on the rate: a fresh instance runs without oversampling above
    // 60 kHz, and the latency follows the rate), so that a bad setting stops
    // everything before a single file is written, and -v can say what each
    // kind of file gets. The first file of each kind renders with it.
    int setup()
    {
        // What -v prints: one list for all the kinds that get the same.
        std::vector<std::pair<juce::StringArray, juce::StringArray>> settings;
        for (auto& j : jobs)
        {
            if (j.status != job::state::pending)
                continue;
            if (const int code = stopped(); code != exit_ok)
                return code;
            const std::pair<double, int> kind { j.rate, j.channels };
            if (effects.count (kind) > 0)
                continue;

            outcome problem;
            effect::refusal why;
            auto fx = makeeffect (j, opts, report, problem, why);
            if (fx == nullptr)
            {
                say.error (problem.error);
                if (single)
                    return problem.code;
                // The settings are the same for every file: they stop the
                // batch as a bad command line would. A channel count stops
                // only the files that have it.
                if (why == effect::refusal::settings)
                    return exit_usage;
                fail (j, problem);
                continue;
            }
            if (opts.verbose || opts.dryrun)
            {
                const auto what = juce::String (j.rate, 0) + " Hz, " + juce::String (j.channels) + (j.channels == 1 ? " channel" : " channels");
                const auto lines = fx->describe();
                auto same = std::find_if (settings.begin(), settings.end(), [&] (const auto& s)
                                          { return s.second == lines; });
                if (same == settings.end())
                    settings.push_back ({ juce::StringArray (what), lines });
                else
                    same->first.add (what);
            }
            effects[kind] = std::move (fx);
        }

        for (const auto& [kinds, lines] : settings)
        {
            answer << "setting for " << kinds.joinIntoString ("; ") << ":\n";
            for (const auto& line : lines)
                answer << "  " << line << "\n";
        }
        answer.flush();
        return exit_ok;
    }

    // --dry-run: what would be written where.
    int printplan (const std::vector<job*>& work)
    {
        for (auto* j : work)
        {
            if (auto checked = checkoutput (*j, opts, report); checked.code != exit_ok)
            {
                fail (*j, checked);
                say.error (checked.error);
                if (single)
                    return checked.code;
                continue;
            }
            answer << (j->fromstdin ? juce::String ("-") : j->inputname) << " -> " << (j->tostdout ? juce::String ("-") : j->outputname) << "\n";
        }
        answer.flush();
        return exit_ok;
    }

    // The summary and the exit status.
    int conclude()
    {
        int rendered = 0, skipped = 0, failed = 0;
        double audio = 0.0;
        for (const auto& j : jobs)
        {
            rendered += j.status == job::state::rendered ? 1 : 0;
            skipped += j.status == job::state::skipped ? 1 : 0;
            failed += j.status == job::state::failed && j.result.code < 128 ? 1 : 0;
            if (j.status == job::state::rendered)
                audio += j.seconds();
        }

        if (! opts.dryrun)
            say.summary (summaryline (rendered, skipped, failed, audio, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count()));
        if (const int code = stopped(); code != exit_ok)
        {
            for (const auto& j : jobs)
                if (j.status == job::state::failed && j.result.code >= 128)
                    say.note ("not finished, so not written: " + outputtext (j));
            return code;
        }
        if (single)
            return failed > 0 ? jobs.front().result.code : exit_ok;
        return failed > 0 ? exit_some_failed : exit_ok;
    }

    // The status a signal asks for (saying so), or exit_ok.
    int stopped()
    {
        const int signal = interruption::received();
        if (signal == 0)
            return exit_ok;
        say.error ("interrupted by " + signalname (signal));
        return interruptedcode (signal);
    }

    const options& opts;
    const console& where;
    messages say;
    const bool single;
    std::ostream& answer;
    reporter report;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<job> jobs;
    std::map<std::pair<double, int>, std::unique_ptr<effect>> effects;
};
} // namespace

int execute (const options& opts, const console& where)
{
    return session (opts, where).run();
}
} // namespace zorvath::render
