// Resident memory of one instance and of its editor, as a host sees it:
// our built VST3 and LV2 and Calf Saturator (Debian's calf-plugins), each
// loaded through JUCE's hosting the way bench_sidebyside loads Calf.
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/zorvath_bench_memory
//   build-bench/bench/zorvath_bench_memory [--vst3=BUNDLE] [--lv2=BUNDLE] [--seconds=2]
//   build-bench/bench/zorvath_bench_memory vst3|lv2|calf|gl   (one of them, in this process)
//   heaptrack build-bench/bench/zorvath_bench_memory vst3 --exit=open|closed
//   build-bench/bench/zorvath_bench_memory vst3 --maps   (what the editor grew, by mapping)
//
// Without a format the tool runs itself once per format, each in a fresh
// process, and prints one table: whatever one format leaves behind (a
// library loaded, a heap grown, the GL driver set up) would otherwise be
// counted to the next. The bundles default to this build's own; pass the
// product build's (build-tests, without the LV2 hosting the benchmarks
// switch on) to measure exactly what ships.
//
// Each process reads its resident set (/proc/self/status) before loading,
// after loading, prepareToPlay (48 kHz, 512) and a few blocks, after the
// host's hasEditor(), with the editor on the desktop after a second or two
// of the message loop, and again after closing it; the last three as
// increases over the instance. Calf's only editor is a GTK one, which JUCE does
// not host, so its editor columns stay empty. "gl" is no plug-in: a bare
// OpenGL 3.2 context on a window of the editor's size that only clears,
// what the driver costs a window before anything of ours is drawn.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <X11/Xlib.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blocksize = 512;
constexpr const char* calfuri = "http://calf.sourceforge.net/plugins/Saturator";

// What the process holds now, in MB: resident in all, of it anonymous
// (heaps, stacks), file pages (code and data of the libraries) and shared
// memory (X's shared images), and malloc's bytes in use.
struct usage
{
    double rss = 0, anon = 0, file = 0, shmem = 0, heap = 0;

    static usage now()
    {
        usage u;
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        const auto kb = [&] (const char* key)
        {
            const auto line = status.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf ("\n", false, false);
            return line.trim().getDoubleValue() / 1024.0;
        };
        u.rss = kb ("VmRSS:");
        u.anon = kb ("RssAnon:");
        u.file = kb ("RssFile:");
        u.shmem = kb ("RssShmem:");
        const auto heap = mallinfo2();
        u.heap = (double) (heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
        return u;
    }

    usage operator- (const usage& o) const { return { rss - o.rss, anon - o.anon, file - o.file, shmem - o.shmem, heap - o.heap }; }
    juce::String text() const { return juce::String::formatted ("%.2f %.2f %.2f %.2f %.2f", rss, anon, file, shmem, heap); }
    static usage parse (const juce::String& s)
    {
        const auto t = juce::StringArray::fromTokens (s, " ", "");
        const auto at = [&] (int i)
        { return t[i].getDoubleValue(); };
        return { at (0), at (1), at (2), at (3), at (4) };
    }
};

// JUCE only installs these inside a JUCEApplication: X errors that a bare
// virtual display produces (BadAtom and friends) must not end the process.
int quietxerrors (Display*, XErrorEvent*)
{
    return 0;
}

// Resident MB per mapping (a library's file, or [heap], [stack] and
// "anonymous" for the rest), from /proc/self/smaps.
std::map<juce::String, double> residentbymapping()
{
    std::map<juce::String, double> resident;
    juce::String name;
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/smaps").loadFileAsString()))
    {
        const auto first = line.upToFirstOccurrenceOf (" ", false, false);
        if (first.containsChar ('-') && ! first.endsWithChar (':'))
        {
            // "start-end perms offset dev inode [path]": the path from column 6.
            auto fields = juce::StringArray::fromTokens (line, " ", "");
            fields.removeEmptyStrings();
            name = fields.size() > 5 ? fields[5] : juce::String ("anonymous");
            if (name.startsWith ("/"))
                name = juce::File (name).getFileName();
        }
        else if (first == "Rss:")
        {
            resident[name] += line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
        }
    }
    return resident;
}

// The mappings that grew most from one picture to the next, largest first.
void printgrowth (const std::map<juce::String, double>& from, const std::map<juce::String, double>& to, const char* what)
{
    std::vector<std::pair<double, juce::String>> growth;
    for (const auto& [name, mb] : to)
        growth.push_back ({ mb - (from.count (name) != 0 ? from.at (name) : 0.0), name });
    std::sort (growth.begin(), growth.end(), [] (const auto& a, const auto& b)
               { return a.first > b.first; });
    std::printf ("%s, resident MB by mapping:\n", what);
    for (size_t i = 0; i < growth.size() && i < 12 && growth[i].first >= 0.05; ++i)
        std::printf ("  %7.2f  %s\n", growth[i].first, growth[i].second.toRawUTF8());
}

void runloop (double seconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::roundToInt (1000.0 * seconds));
}

struct hostoptions
{
    juce::String vst3, lv2;
    double seconds = 2.0;
    // Ends the process at once at this reading ("open" or "closed"), so
    // that what a heap profiler (heaptrack) reports as never freed is what
    // the process held there.
    juce::String exitat;
    // Prints which mappings the editor grew (for a look at one format).
    bool maps = false;
};

// One process's readings, printed as lines the parent process reads back.
struct readings
{
    std::map<juce::String, usage> at;
    juce::String note;
    juce::Point<int> editorsize;

    void mark (const juce::String& name) { at[name] = usage::now(); }

    void print() const
    {
        for (const auto& [name, u] : at)
            std::printf ("reading %s %s\n", name.toRawUTF8(), u.text().toRawUTF8());
        if (editorsize.x > 0)
            std::printf ("editorsize %d %d\n", editorsize.x, editorsize.y);
        if (note.isNotEmpty())
            std::printf ("note %s\n", note.toRawUTF8());
    }

    void exitif (const juce::String& name, const hostoptions& options) const
    {
        if (options.exitat != name)
            return;
        print();
        std::fflush (stdout);
        std::_Exit (0);
    }
};

// The format's own set-up (for LV2 the world of every installed bundle)
// comes before the first reading: a host has it whatever it loads.
std::unique_ptr<juce::AudioPluginFormat> makeformat (const juce::String& which, const hostoptions& options)
{
    if (which == "vst3")
        return std::make_unique<juce::VST3PluginFormat>();
    auto lv2 = std::make_unique<juce::LV2PluginFormat>();
    if (which == "lv2")
        lv2->searchPathsForPlugins (juce::FileSearchPath (juce::File (options.lv2).getParentDirectory().getFullPathName()), false, false);
    return lv2;
}

// Our bundle's URI, from the manifest of the bundle given.
juce::String lv2uri (const juce::String& bundle)
{
    const auto manifest = juce::File (bundle).getChildFile ("manifest.ttl").loadFileAsString();
    const auto line = manifest.fromFirstOccurrenceOf ("\n<", false, false);
    return line.upToFirstOccurrenceOf (">", false, false);
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        error = "not found: " + identifier;
        return {};
    }
    auto instance = format.createInstanceFromDescription (*found[0], rate, blocksize, error);
    if (instance == nullptr)
        return {};
    instance->enableAllBuses();
    instance->setPlayConfigDetails (2, 2, rate, blocksize);
    instance->prepareToPlay (rate, blocksize);
    juce::AudioBuffer<float> buffer (2, blocksize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 16; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < blocksize; ++n)
                buffer.setSample (c, n, 0.8f * (float) std::sin (0.031 * (b * blocksize + n) + c));
        juce::ScopedNoDenormals flushed;
        instance->processBlock (buffer, midi);
    }
    return instance;
}

// The editor on the desktop for `seconds` of the message loop, then closed.
void openandclose (juce::AudioPluginInstance& instance, readings& out, const hostoptions& options)
{
    const auto mapped = residentbymapping();
    // JUCE's VST3 hosting answers this by making the plug-in's view, and
    // with it the editor, and dropping it again.
    const bool haseditor = instance.hasEditor();
    runloop (0.2);
    out.mark ("asked");
    if (! haseditor)
    {
        out.note = "no editor JUCE can host";
        return;
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
    {
        out.note = "the editor did not open";
        return;
    }
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    runloop (options.seconds);
    out.editorsize = { editor->getWidth(), editor->getHeight() };
    out.mark ("open");
    if (options.maps)
        printgrowth (mapped, residentbymapping(), "Editor open");
    out.exitif ("open", options);
    editor.reset();
    runloop (1.0);
    out.mark ("closed");
    out.exitif ("closed", options);
    // How much of that is only malloc keeping freed memory for later.
    malloc_trim (0);
    out.mark ("trimmed");
}

int measureplugin (const juce::String& which, const hostoptions& options)
{
    readings out;
    auto format = makeformat (which, options);
    runloop (0.2);
    out.mark ("before");
    const auto identifier = which == "vst3" ? options.vst3 : (which == "lv2" ? lv2uri (options.lv2) : juce::String (calfuri));
    juce::String error;
    auto instance = load (*format, identifier, error);
    if (instance == nullptr)
    {
        std::printf ("note %s did not load: %s\n", which.toRawUTF8(), error.toRawUTF8());
        return 1;
    }
    runloop (0.2);
    out.mark ("instance");
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        openandclose (*instance, out, options);
    else
        out.note = "no display";
    out.print();
    instance->releaseResources();
    return 0;
}

// A bare OpenGL 3.2 window that clears each frame: what a GL window costs
// in the driver before any program, texture or buffer of ours exists.
struct bareglwindow : juce::Component, juce::OpenGLRenderer
{
    explicit bareglwindow (juce::Point<int> size)
    {
        setSize (size.x, size.y);
        setOpaque (true);
        context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        context.setComponentPaintingEnabled (false);
        context.setRenderer (this);
        context.attachTo (*this);
    }
    ~bareglwindow() override { context.detach(); }
    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}
    void renderOpenGL() override
    {
        juce::gl::glClearColor (0.2f, 0.2f, 0.2f, 1.0f);
        juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
        ++frames;
    }
    juce::OpenGLContext context;
    std::atomic<int> frames { 0 };
};

int measurebaregl (juce::Point<int> size, double seconds)
{
    readings out;
    runloop (0.2);
    out.mark ("before");
    out.mark ("instance");
    {
        bareglwindow window (size);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            window.context.triggerRepaint();
            runloop (0.03);
        }
        out.editorsize = size;
        out.mark ("open");
        if (window.frames.load() == 0)
            out.note = "no frames: is there a display with OpenGL 3.2?";
    }
    runloop (1.0);
    out.mark ("closed");
    malloc_trim (0);
    out.mark ("trimmed");
    out.print();
    return 0;
}

// One child process's readings, parsed.
struct result
{
    std::map<juce::String, usage> at;
    juce::String note;
    juce::Point<int> editorsize;
};

result runchild (const juce::StringArray& arguments)
{
    result r;
    juce::ChildProcess child;
    if (! child.start (arguments, juce::ChildProcess::wantStdOut))
    {
        r.note = "could not start " + arguments.joinIntoString (" ");
        return r;
    }
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto word = line.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = line.fromFirstOccurrenceOf (" ", false, false);
        if (word == "reading")
            r.at[rest.upToFirstOccurrenceOf (" ", false, false)] = usage::parse (rest.fromFirstOccurrenceOf (" ", false, false));
        else if (word == "editorsize")
            r.editorsize = { rest.getIntValue(), rest.fromFirstOccurrenceOf (" ", false, false).getIntValue() };
        else if (word == "note")
            r.note = rest;
    }
    return r;
}

void printrow (const char* name, const result& r)
{
    const auto has = [&] (const char* key)
    { return r.at.count (key) != 0; };
    if (! has ("before") || ! has ("instance"))
    {
        std::printf ("%-14s %s\n", name, r.note.toRawUTF8());
        return;
    }
    const auto& before = r.at.at ("before");
    const auto& instance = r.at.at ("instance");
    std::printf ("%-14s %9.1f %9.1f", name, before.rss, (instance - before).rss);
    for (const auto* key : { "asked", "open", "closed" })
    {
        if (has (key))
            std::printf (" %12.1f", (r.at.at (key) - instance).rss);
        else
            std::printf (" %12s", "-");
    }
    std::printf ("   %s\n", r.note.toRawUTF8());
}

// Where the memory went: anonymous, library pages, shared images, and
// malloc's bytes in use; after closing, also what is left once malloc has
// given its free memory back (malloc_trim), which a host never asks for.
void printbreakdown (const char* name, const result& r)
{
    const auto has = [&] (const char* key)
    { return r.at.count (key) != 0; };
    if (! has ("open") || ! has ("instance") || ! has ("closed") || ! has ("trimmed"))
        return;
    const auto& instance = r.at.at ("instance");
    const auto i = instance - r.at.at ("before");
    const auto d = r.at.at ("open") - instance;
    const auto c = r.at.at ("closed") - instance;
    std::printf ("%-14s instance: anon %5.1f file %5.1f heap %5.1f | open: anon %5.1f file %5.1f shmem %4.1f heap %5.1f"
                 " | closed: heap %4.1f, trimmed %5.1f\n",
                 name,
                 i.anon,
                 i.file,
                 i.heap,
                 d.anon,
                 d.file,
                 d.shmem,
                 d.heap,
                 c.heap,
                 (r.at.at ("trimmed") - instance).rss);
}

int runall (const juce::String& self, const hostoptions& options)
{
    const auto seconds = "--seconds=" + juce::String (options.seconds);
    const std::pair<const char*, juce::StringArray> plugins[] = {
        { "Zorvath VST3", { self, "vst3", "--vst3=" + options.vst3, seconds } },
        { "Zorvath LV2", { self, "lv2", "--lv2=" + options.lv2, seconds } },
        { "Calf Saturator", { self, "calf", seconds } },
    };
    std::map<const char*, result> results;
    juce::Point<int> size;
    for (const auto& [name, arguments] : plugins)
    {
        results[name] = runchild (arguments);
        if (size.x == 0)
            size = results[name].editorsize;
    }
    if (size.x == 0)
        size = { 152, 534 };
    const auto bare = runchild ({ self, "gl", "--size=" + juce::String (size.x) + "x" + juce::String (size.y), seconds });

    std::printf ("Resident memory in MB, each in a fresh process (48 kHz, 512-sample blocks, editor %dx%d):\n", size.x, size.y);
    std::printf ("%-14s %9s %9s %12s %12s %12s\n", "", "before", "instance", "hasEditor()", "editor open", "after close");
    for (const auto& [name, arguments] : plugins)
        printrow (name, results[name]);
    printrow ("bare GL window", bare);
    std::printf ("\nOf each increase (MB):\n");
    for (const auto& [name, arguments] : plugins)
        printbreakdown (name, results[name]);
    printbreakdown ("bare GL window", bare);
    return 0;
}

std::optional<juce::String> option (const juce::StringArray& arguments, const juce::String& prefix)
{
    for (const auto& a : arguments)
        if (a.startsWith (prefix))
            return a.fromFirstOccurrenceOf (prefix, false, false);
    return std::nullopt;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);
    hostoptions options;
    const auto bundle = [&] (const char* prefix, const char* fallback)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (option (arguments, prefix).value_or (fallback)).getFullPathName(); };
    options.vst3 = bundle ("--vst3=", ZORVATH_VST3_BUNDLE);
    options.lv2 = bundle ("--lv2=", ZORVATH_LV2_BUNDLE);
    options.exitat = option (arguments, "--exit=").value_or ("");
    options.maps = arguments.contains ("--maps");
    options.seconds = juce::jmax (0.1, option (arguments, "--seconds=").value_or ("2").getDoubleValue());
    const auto which = arguments.isEmpty() || arguments[0].startsWith ("--") ? juce::String() : arguments[0];

    XInitThreads();
    XSetErrorHandler (quietxerrors);
    juce::ScopedJuceInitialiser_GUI juce;
    if (which.isEmpty())
        return runall (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), options);
    if (which == "gl")
    {
        const auto size = option (arguments, "--size=").value_or ("152x534");
        return measurebaregl ({ size.getIntValue(), size.fromFirstOccurrenceOf ("x", false, false).getIntValue() }, options.seconds);
    }
    if (which == "vst3" || which == "lv2" || which == "calf")
        return measureplugin (which, options);
    std::fprintf (stderr, "unknown format %s: vst3, lv2, calf or gl\n", which.toRawUTF8());
    return 2;
}
