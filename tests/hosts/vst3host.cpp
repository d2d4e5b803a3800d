// A small VST3 host of our own: loads the built Zorvath.vst3 bundle the way a
// DAW does (JUCE's VST3 hosting, a separate copy of JUCE inside the plug-in
// binary, its own message thread) and checks what a host sees: the name, the
// parameters, the programs, and that a saved state restores into a fresh
// instance exactly.
//
// Usage: vst3host <path to Zorvath.vst3> [<preset states folder>] [GoogleTest options]
//
// This executable does not link the plug-in's code; everything it knows
// about Zorvath comes through the VST3 interfaces. The editor tests (Editor*)
// need a display and the folder of saved states that zorvath-presetstates
// writes.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
#    include "hostwindow.h"
#endif

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
juce::File bundle;
juce::File presetstates;

// What a host sees of Zorvath. The VST3 wrapper adds two parameters of its
// own after the plug-in's: Bypass, and Program for program changes.
constexpr int parametercount = 21;
constexpr int programcount = 20;
constexpr int maxtype = 21;
constexpr int foldtype = 6;
constexpr int peaktype = 17;

juce::StringArray expectednames()
{
    juce::StringArray names;
    for (int slot = 1; slot <= 8; ++slot)
    {
        names.add ("Module " + juce::String (slot) + " Value");
        names.add ("Module " + juce::String (slot) + " Type");
    }
    names.addArray ({ "Gain", "Wet", "Quality", "A/B", "Module Count" });
    return names;
}

juce::OwnedArray<juce::PluginDescription> findtypes()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    return types;
}

std::unique_ptr<juce::AudioPluginInstance> load()
{
    const auto types = findtypes();
    if (types.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << bundle.getFullPathName();
        return nullptr;
    }

    // Synchronous creation is allowed here: VST3 does not need the message
    // thread to run while an instance is made, and this is the message thread.
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return *p;
    throw std::runtime_error ("no parameter " + name.toStdString());
}

std::vector<float> values (juce::AudioPluginInstance& plugin)
{
    std::vector<float> result;
    for (auto* p : plugin.getParameters())
        result.push_back (p->getValue());
    return result;
}

juce::MemoryBlock state (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// The plug-in's own state text inside a host blob: JUCE's host keeps what
// the plug-in component wrote, in base64, in an XML element; the wrapper
// puts its private data behind the plug-in's text and a NUL.
juce::String plugintext (const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::String::fromUTF8 ((const char*) component.getData(),
                                   (int) strnlen ((const char*) component.getData(), component.getSize()));
}

// Runs the same few blocks of a two-tone signal through the plug-in.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256, blocks = 16;
    plugin.setPlayConfigDetails (2, 2, rate, block);
    plugin.prepareToPlay (rate, block);

    juce::AudioBuffer<float> out (2, block * blocks), buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < block; ++n)
            {
                const double t = (b * block + n) / rate;
                buffer.setSample (c, n, (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * t)));
            }
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * block, buffer, c, 0, block);
    }
    plugin.releaseResources();
    return out;
}

//==============================================================================
TEST (Vst3Host, FindsZorvathWithItsParametersAndPrograms)
{
    const auto types = findtypes();
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Zorvath");
    EXPECT_EQ (types[0]->manufacturerName, "Framewright Audio");
    EXPECT_EQ (types[0]->pluginFormatName, "VST3");
    EXPECT_FALSE (types[0]->isInstrument);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Zorvath");

    const auto& all = plugin->getParameters();
    ASSERT_EQ (all.size(), parametercount + 2);
    const auto names = expectednames();
    for (int i = 0; i < parametercount; ++i)
        EXPECT_EQ (all[i]->getName (64), names[i]) << i;
    EXPECT_EQ (all[parametercount], plugin->getBypassParameter());
    EXPECT_EQ (all[parametercount + 1]->getName (64), "Program");

    // Defaults, in the plug-in's own words.
    EXPECT_EQ (parameter (*plugin, "Module 1 Type").getCurrentValueAsText(), "Off");
    EXPECT_EQ (parameter (*plugin, "Quality").getCurrentValueAsText(), "High");
    EXPECT_EQ (parameter (*plugin, "Module Count").getCurrentValueAsText(), "4");

    ASSERT_EQ (plugin->getNumPrograms(), programcount);
    for (int i = 0; i < programcount; ++i)
        EXPECT_EQ (plugin->getProgramName (i), "Program " + juce::String (i + 1));
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
}

// The edits the round trip carries, made through the hosted parameters.
void edit (juce::AudioPluginInstance& plugin)
{
    parameter (plugin, "Module 1 Type").setValueNotifyingHost ((float) foldtype / (float) maxtype);
    parameter (plugin, "Module 1 Value").setValueNotifyingHost (0.7f);
    parameter (plugin, "Module 3 Type").setValueNotifyingHost ((float) peaktype / (float) maxtype);
    parameter (plugin, "Module 3 Value").setValueNotifyingHost (0.25f);
    parameter (plugin, "Wet").setValueNotifyingHost (0.4f);
    parameter (plugin, "Quality").setValueNotifyingHost (0.0f);
    parameter (plugin, "Module Count").setValueNotifyingHost (5.0f / 7.0f);
}

TEST (Vst3Host, StateRestoresIntoAFreshInstanceExactly)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const auto untouched = state (*first);

    // A program first (it loads its values into the parameters), then
    // changes on top of it, the way a user works.
    first->setCurrentProgram (7);
    EXPECT_EQ (first->getCurrentProgram(), 7);
    edit (*first);

    const auto saved = state (*first);
    ASSERT_NE (saved, untouched) << "the changes never reached the plug-in";
    EXPECT_EQ (parameter (*first, "Module 1 Type").getCurrentValueAsText(), "Fold");
    EXPECT_EQ (parameter (*first, "Module 3 Type").getCurrentValueAsText(), "Peak");
    EXPECT_EQ (parameter (*first, "Quality").getCurrentValueAsText(), "Low");

    // The plug-in's text in the blob: version 2, preset A live, program 7,
    // then A's slots (value, type and, for Peak, its second value).
    const auto text = plugintext (saved);
    EXPECT_TRUE (text.startsWith ("2\n0\n7\n0.7\n6\n0\n0\n0.25\n17\n")) << text;

    auto second = load();
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (state (*second), untouched) << "a fresh instance should start like the first one did";
    ASSERT_NE (values (*second), values (*first));

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto restored = state (*second);
    EXPECT_EQ (restored.getSize(), saved.getSize());
    EXPECT_TRUE (restored == saved) << "saved:\n"
                                    << plugintext (saved) << "\nrestored:\n"
                                    << plugintext (restored);

    EXPECT_EQ (values (*second), values (*first));
    EXPECT_EQ (second->getCurrentProgram(), 7);
    EXPECT_EQ (parameter (*second, "Module 1 Type").getCurrentValueAsText(), "Fold");
    EXPECT_EQ (parameter (*second, "Module Count").getCurrentValueAsText(), "6");
}

TEST (Vst3Host, RestoredInstanceSoundsLikeTheSettings)
{
    // The restored instance must run what it restored, not only report it.
    // Its sound is compared with an instance given the same edits directly
    // (without the program change, which has no sound of its own; see the
    // end for why). Edits glide to their values over the first millisecond
    // while a restored state starts at them, so the comparison begins once
    // both have settled.
    constexpr int settled = 480; // 10 ms at 48 kHz
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->setCurrentProgram (7);
    edit (*source);
    const auto saved = state (*source);

    auto restored = load();
    auto edited = load();
    auto untouched = load();
    ASSERT_TRUE (restored != nullptr && edited != nullptr && untouched != nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    edit (*edited);

    const auto a = render (*restored);
    const auto b = render (*edited);
    const auto dry = render (*untouched);
    float difference = 0.0f, change = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int n = settled; n < a.getNumSamples(); ++n)
        {
            difference = juce::jmax (difference, std::abs (a.getSample (c, n) - b.getSample (c, n)));
            change = juce::jmax (change, std::abs (a.getSample (c, n) - dry.getSample (c, n)));
        }
    EXPECT_GT (change, 0.05f) << "the settings should be audible";
    EXPECT_EQ (difference, 0.0f);
}

// Processes `blocks` blocks of silence, as a host keeps doing between edits.
void idle (juce::AudioPluginInstance& plugin, int blocks = 4)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}

void prepare (juce::AudioPluginInstance& plugin, int block = 256)
{
    plugin.setPlayConfigDetails (2, 2, 48000.0, block);
    plugin.prepareToPlay (48000.0, block);
}

// A program change from the host's thread (here, as in a DAW with no editor
// open, not JUCE's message thread inside the plug-in) followed by edits: the
// next blocks must not hand the program's values back to the host. JUCE
// 7.0.5's wrapper keeps a snapshot of what the program loaded and reports
// it with the next block; the plug-in replaces that snapshot in time.
TEST (Vst3Host, HostEditsAfterAProgramChangeSurviveTheNextBlocks)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin);
    idle (*plugin);

    plugin->setCurrentProgram (2);
    parameter (*plugin, "Wet").setValueNotifyingHost (0.3f);
    parameter (*plugin, "Module 2 Type").setValueNotifyingHost ((float) foldtype / (float) maxtype);
    idle (*plugin);

    EXPECT_FLOAT_EQ (parameter (*plugin, "Wet").getValue(), 0.3f);
    EXPECT_EQ (parameter (*plugin, "Module 2 Type").getCurrentValueAsText(), "Fold");
    // And the plug-in itself runs the edits (program 2's block is live).
    const auto text = plugintext (state (*plugin));
    EXPECT_TRUE (text.startsWith ("2\n0\n2\n0\n0\n0\n6\n")) << text;
    EXPECT_EQ (plugin->getCurrentProgram(), 2);
}

// The integer parameters are stepped for the host: 22 types, 8 counts.
TEST (Vst3Host, TypesAndModuleCountAreStepped)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (int slot = 1; slot <= 8; ++slot)
    {
        auto& type = parameter (*plugin, "Module " + juce::String (slot) + " Type");
        EXPECT_TRUE (type.isDiscrete());
        EXPECT_EQ (type.getNumSteps(), maxtype + 1);
        auto& value = parameter (*plugin, "Module " + juce::String (slot) + " Value");
        EXPECT_FALSE (value.isDiscrete());
    }
    auto& count = parameter (*plugin, "Module Count");
    EXPECT_TRUE (count.isDiscrete());
    EXPECT_EQ (count.getNumSteps(), 8);
    EXPECT_EQ (count.getText (3.0f / 7.0f, 64), "4");
    EXPECT_EQ (parameter (*plugin, "Module 1 Type").getText (7.0f / 21.0f, 64), "Sine fold");
}

// Runs a mono signal (the same on both channels) through the plug-in in
// blocks of 64, with the host's bypass set per block as `bypassed` says.
std::vector<float> runbypass (juce::AudioPluginInstance& plugin, const std::vector<float>& input, const std::vector<bool>& bypassed)
{
    constexpr int block = 64;
    auto* bypass = plugin.getBypassParameter();
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (size_t start = 0, b = 0; start + block <= input.size(); start += block, ++b)
    {
        bypass->setValueNotifyingHost (bypassed[b] ? 1.0f : 0.0f);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < block; ++n)
                buffer.setSample (c, n, input[start + (size_t) n]);
        plugin.processBlock (buffer, midi);
        for (int n = 0; n < block; ++n)
            out[start + (size_t) n] = buffer.getSample (0, n);
    }
    return out;
}

// The host's Bypass keeps the latency the plug-in reports, so bypassing
// does not shift the track, and switching it does not click.
TEST (Vst3Host, BypassKeepsTheLatencyAndSwitchesWithoutAClick)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter()->getName (64), "Bypass");
    // Heard when not bypassed: the processed signal far quieter than dry.
    parameter (*plugin, "Gain").setValueNotifyingHost (0.1f);
    prepare (*plugin, 64);
    // The plug-in reports its latency from its own thread; the host takes
    // it on its message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    const int latency = plugin->getLatencySamples();
    EXPECT_EQ (latency, 4);

    // Bypassed from the first block: impulses come out delayed, unchanged.
    std::vector<float> impulses (64 * 16, 0.0f);
    for (const int at : { 5, 62, 300 })
        impulses[(size_t) at] = 0.5f;
    auto out = runbypass (*plugin, impulses, std::vector<bool> (16, true));
    for (size_t n = 0; n < impulses.size(); ++n)
        ASSERT_EQ (out[n], n >= (size_t) latency ? impulses[n - (size_t) latency] : 0.0f) << n;
    EXPECT_EQ (plugin->getLatencySamples(), latency);

    // On and off every 16 blocks (21 ms) under a sine: no step larger than
    // the sine's own (0.029 per sample; a hard switch would jump by 0.45).
    std::vector<float> sine (64 * 128);
    for (size_t n = 0; n < sine.size(); ++n)
        sine[n] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) n / 48000.0);
    std::vector<bool> pattern (128);
    for (size_t b = 0; b < pattern.size(); ++b)
        pattern[b] = (b / 16) % 2 == 0;
    out = runbypass (*plugin, sine, pattern);
    float largeststep = 0.0f;
    for (size_t n = 1; n < out.size(); ++n)
        largeststep = juce::jmax (largeststep, std::abs (out[n] - out[n - 1]));
    EXPECT_LT (largeststep, 0.035f);
    EXPECT_EQ (plugin->getLatencySamples(), latency);
    plugin->releaseResources();
}

//==============================================================================
// JUCE logs assertion failures (JUCE_LOG_ASSERTIONS) through the current
// logger; any message that is an assertion becomes a failure of the test
// that is running. This catches the host side only: the plug-in has its own
// copy of JUCE, whose assertions go to stderr, where CTest looks for them.
//
// One host assertion is expected and only reported. With no editor open,
// JUCE's VST3 wrapper on Linux runs the plug-in's JUCE on a message thread
// of its own, and calls IComponentHandler::restartComponent from that
// thread when the latency changes (oversampling, the first block). JUCE's
// hosting code asserts that the call comes on the host's message thread
// (JUCE_ASSERT_MESSAGE_THREAD in VST3HostContext::restartComponent) and
// copes with it otherwise. That is JUCE's wrapper meeting JUCE's host, not
// anything the plug-in's own code does. The line is JUCE 7.0.5's, the one
// version CMakeLists.txt accepts; should it move, the assertion fails the
// test again and this is looked at anew.
constexpr const char* restartfromforeignthread = "juce_VST3PluginFormat.cpp:3635";

struct AssertionLogger : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
        {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
            return;
        }
        if (message.endsWith (restartfromforeignthread) && ! juce::MessageManager::existsAndIsCurrentThread())
        {
            // Not the words CTest looks for.
            std::fprintf (stderr, "note: the plug-in's own message thread called restartComponent (%s)\n", restartfromforeignthread);
            return;
        }
        ADD_FAILURE() << message;
    }
};

// Opens the plug-in's own editor (its OpenGL window) in our host window, as a
// DAW shows it, lets it draw for a while and closes it again.
TEST (Vst3Host, EditorOpensAndClosesUnderADisplay)
{
#if JUCE_LINUX
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";
#endif

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    const auto end = juce::Time::getMillisecondCounter() + 1500;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The plug-in asked for its design size at scale 1 (no saved scale).
    EXPECT_EQ (editor->getWidth(), 152);
    EXPECT_EQ (editor->getHeight(), 534);
    instance->editorBeingDeleted (editor.get());
    editor.reset();
    instance->releaseResources();
}

#if JUCE_LINUX
//==============================================================================
// The editor's window as a host lives with it, read back from the screen.

void runloop (int milliseconds = 10)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

const std::function<void()> pump = []
{ runloop(); };

// Restores a saved state with a factory preset loaded (the bundle gives a
// host no other way to one): the plug-in's state text goes where JUCE's host
// keeps it, the IComponent element of its own state.
void restorepreset (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    const auto text = presetstates.getChildFile (name + ".b64").loadFileAsString();
    ASSERT_TRUE (text.isNotEmpty()) << "no saved state for " << name << " in " << presetstates.getFullPathName();
    const auto blob = state (plugin);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (xml != nullptr && xml->getChildByName ("IComponent") != nullptr);
    auto* component = xml->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (text);
    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*xml, restored);
    plugin.setStateInformation (restored.getData(), (int) restored.getSize());
}

// A window of the host's with the plug-in's editor in it, at x, y.
struct window
{
    window (juce::AudioPluginInstance& p, int x, int y) :
        plugin (p), editor (p.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->addToDesktop (0);
        editor->setTopLeftPosition (x, y);
        editor->setVisible (true);
    }

    ~window()
    {
        if (editor != nullptr)
            plugin.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // What it shows once drawn (invalid when nothing was drawn in time).
    hostwindow::picture frame (const hostwindow::screen& s) const
    {
        const auto area = editor->getScreenBounds();
        return hostwindow::drawn (s, area.getX(), area.getY(), area.getWidth(), area.getHeight(), pump);
    }

    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Audio through the plug-in on a thread of its own, block after block at
// about the pace of a 48 kHz stream, as a host's audio thread runs it.
struct audiothread
{
    explicit audiothread (juce::AudioPluginInstance& p) :
        plugin (p)
    {
        prepare (plugin);
        worker = std::thread ([this]
                              {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            double phase = 0.0;
            while (! stop)
            {
                for (int n = 0; n < 256; ++n, phase += 220.0 / 48000.0)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, n, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * phase)));
                plugin.processBlock (buffer, midi);
                if (! std::isfinite (buffer.getSample (0, 100)))
                    ++bad;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (5300));
            } });
    }

    ~audiothread()
    {
        stop = true;
        worker.join();
        plugin.releaseResources();
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, bad { 0 };
    std::thread worker;
};

bool nodisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! presetstates.isDirectory();
}

// One instance's window closed and opened a hundred times while audio runs
// through it: every time it draws its state exactly as the first time, and
// memory and threads stay where they were after the first ten.
TEST (Vst3Host, EditorReopensAHundredTimesWithAudioRunning)
{
    if (nodisplay())
        GTEST_SKIP() << "needs a display and the preset states";
    hostwindow::screen s;
    ASSERT_TRUE (s.valid());
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    restorepreset (*plugin, "fuzz");
    audiothread audio (*plugin);

    hostwindow::reopenmany ("vst3", [&] (int)
                            {
                                hostwindow::picture frame;
                                {
                                    window w (*plugin, 40, 40);
                                    if (w.editor != nullptr)
                                        frame = w.frame (s);
                                }
                                runloop (20);
                                return frame; });
    EXPECT_GT (audio.blocks.load(), 100) << "the audio thread stalled";
    EXPECT_EQ (audio.bad.load(), 0);
}

// The user's scale from the right-click menu and the host's own (VST3's
// content scale, 1.5 here) multiply: the window is the editor's design size
// times both. The menu offers only scales whose window fits the screen with
// the host's factor, the window follows a choice in both directions and
// answers the mouse at the new size, and a chosen scale is still there when
// the window opens again.
TEST (Vst3Host, EditorScaleIsTheHostsTimesTheUsers)
{
    if (nodisplay())
        GTEST_SKIP() << "needs a display and the preset states";
    hostwindow::screen s;
    ASSERT_TRUE (s.valid());
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto& quality = parameter (*plugin, "Quality");
    constexpr float host = 1.5f;

    // The window's size for a user's scale, and a point of the editor (in
    // its own design pixels) on the screen.
    const auto expect = [&] (const window& w, float user, const char* what)
    {
        const int width = juce::roundToInt ((int) (152 * user) * host), height = juce::roundToInt ((int) std::floor (534 * user) * host);
        EXPECT_TRUE (hostwindow::waitfor ([&]
                                          { return std::abs (w.editor->getWidth() - width) <= 1 && std::abs (w.editor->getHeight() - height) <= 1; },
                                          pump,
                                          10.0))
            << what << ": " << w.editor->getWidth() << " x " << w.editor->getHeight() << ", not " << width << " x " << height;
        EXPECT_TRUE (w.frame (s).valid()) << what << ": nothing drawn";
    };
    const auto at = [&] (const window& w, float user, float x, float y)
    {
        const auto origin = w.editor->getScreenPosition();
        return std::vector<std::string> { std::to_string (origin.x + juce::roundToInt (x * user * host)),
                                          std::to_string (origin.y + juce::roundToInt (y * user * host)) };
    };
    // A click on the quality switch toggles it: the window answers there.
    const auto clickquality = [&] (const window& w, float user)
    {
        const float before = quality.getValue();
        const auto p = at (w, user, 74.0f, 7.0f);
        EXPECT_TRUE (hostwindow::xdotool ({ "mousemove", p[0], p[1], "click", "1", "mousemove", "1900", "1070" }, pump));
        EXPECT_TRUE (hostwindow::waitfor ([&]
                                          { return quality.getValue() != before; },
                                          pump,
                                          5.0))
            << "a click on the quality switch at scale " << user << " did nothing";
    };
    // The menu's largest and smallest scales: right-click on the word mark
    // (no description), "Scale" is the second row from the bottom.
    const auto choosescale = [&] (const window& w, float user, int item)
    {
        const auto p = at (w, user, 12.0f, 300.0f);
        return hostwindow::choose (s, std::stoi (p[0]), std::stoi (p[1]), hostwindow::menurows, 2, item, pump);
    };

    {
        window w (*plugin, 40, 20);
        w.editor->setScaleFactor (host);
        expect (w, 1.0f, "the host's scale alone");
        clickquality (w, 1.0f);
        // 534 x 1.5 x 1.25 fits a 1080-pixel screen, x 1.5 would not.
        ASSERT_TRUE (choosescale (w, 1.0f, -1));
        expect (w, 1.25f, "the largest scale the menu offers");
        clickquality (w, 1.25f);
    }
    window w (*plugin, 40, 20);
    w.editor->setScaleFactor (host);
    expect (w, 1.25f, "opened again");
    ASSERT_TRUE (choosescale (w, 1.25f, 0));
    expect (w, 1.0f, "back to the smallest scale");
    clickquality (w, 1.0f);
}

// Where the display cannot give OpenGL 3.2 (CTest's vst3_editor_nogl runs
// this with Mesa limited to OpenGL 3.0 and GLSL 1.30, as an old driver is),
// the window shows a plain message, and the host's own controls and the
// sound go on.
TEST (Vst3HostWithoutOpenGL32, TheWindowSaysSoAndTheHostsControlsWork)
{
    if (nodisplay() || ! juce::SystemStats::getEnvironmentVariable ("MESA_GL_VERSION_OVERRIDE", {}).isNotEmpty())
        GTEST_SKIP() << "runs with MESA_GL_VERSION_OVERRIDE on a display (vst3_editor_nogl)";
    hostwindow::screen s;
    ASSERT_TRUE (s.valid());
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto dry = render (*plugin);
    {
        window w (*plugin, 40, 20);
        ASSERT_NE (w.editor, nullptr);
        const auto area = w.editor->getScreenBounds();
        hostwindow::picture shown;
        EXPECT_TRUE (hostwindow::waitfor ([&]
                                          { return hostwindow::plainmessage (shown = s.read (area.getX(), area.getY(), area.getWidth(), area.getHeight())); },
                                          pump))
            << "no plain message in the window";

        // The host's own controls, with the window open.
        parameter (*plugin, "Module 1 Type").setValueNotifyingHost ((float) foldtype / (float) maxtype);
        parameter (*plugin, "Module 1 Value").setValueNotifyingHost (0.9f);
        runloop (200);
        EXPECT_EQ (parameter (*plugin, "Module 1 Type").getCurrentValueAsText(), "Fold");
        EXPECT_TRUE (hostwindow::plainmessage (s.read (area.getX(), area.getY(), area.getWidth(), area.getHeight())));
    }
    const auto folded = render (*plugin);
    float change = 0.0f;
    for (int n = 480; n < folded.getNumSamples(); ++n)
        change = juce::jmax (change, std::abs (folded.getSample (0, n) - dry.getSample (0, n)));
    EXPECT_GT (change, 0.05f) << "the fold the host set is not heard";
}

// Four instances with a factory preset each, their windows open at once:
// each draws its own state (what it shows alone), also while the others
// close, in another order than they opened.
TEST (Vst3Host, EditorsOfFourInstancesEachDrawTheirOwnState)
{
    if (nodisplay())
        GTEST_SKIP() << "needs a display and the preset states";
    hostwindow::screen s;
    ASSERT_TRUE (s.valid());
    const char* names[] = { "fuzz", "ring mod bell", "wavefolder", "parallel crush" };
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    std::vector<hostwindow::picture> alone;
    for (int k = 0; k < 4; ++k)
    {
        plugins.push_back (load());
        ASSERT_NE (plugins.back(), nullptr);
        restorepreset (*plugins.back(), names[k]);
        window w (*plugins.back(), 20 + 200 * k, 20);
        alone.push_back (w.frame (s));
        ASSERT_TRUE (alone.back().valid()) << names[k];
        for (int j = 0; j < k; ++j)
            EXPECT_NE (alone[(size_t) j], alone[(size_t) k]) << names[j] << " and " << names[k] << " look alike";
    }

    std::vector<std::unique_ptr<window>> open;
    for (int k = 0; k < 4; ++k)
        open.push_back (std::make_unique<window> (*plugins[(size_t) k], 20 + 200 * k, 20));
    const auto allshowtheirown = [&] (const std::string& when)
    {
        for (size_t k = 0; k < open.size(); ++k)
            if (open[k] != nullptr)
            {
                const auto frame = open[k]->frame (s);
                EXPECT_EQ (frame.differing (alone[k]), 0u) << names[k] << "'s window " << when;
            }
    };
    allshowtheirown ("with all four open");
    for (const int k : { 2, 0, 3, 1 })
    {
        open[(size_t) k].reset();
        runloop (100);
        allshowtheirown (std::string ("after ") + names[k] + "'s closed");
    }
}
#endif

#if JUCE_LINUX
int quietXErrors (Display*, XErrorEvent*)
{
    return 0;
}
#endif
} // namespace

// The component state a .vstpreset file carries: its 'Comp' chunk, found
// through the chunk list as Steinberg's layout has it (header: 'VST3',
// version, 32-character class ID, list offset; list: 'List', count, then
// per chunk its ID, offset and size; little-endian).
juce::MemoryBlock componentchunk (const juce::MemoryBlock& file)
{
    juce::MemoryInputStream in (file, false);
    if (file.getSize() < 48 || file.toString().substring (0, 4) != "VST3")
        return {};
    in.setPosition (40);
    in.setPosition (in.readInt64());
    char id[5] = {};
    in.read (id, 4);
    if (juce::String (id) != "List")
        return {};
    for (int count = in.readInt(); count > 0 && ! in.isExhausted(); --count)
    {
        in.read (id, 4);
        const auto offset = (size_t) in.readInt64(), size = (size_t) in.readInt64();
        if (juce::String (id) == "Comp" && offset + size <= file.getSize())
            return { static_cast<const char*> (file.getData()) + offset, size };
    }
    return {};
}

// A .vstpreset file loaded the way JUCE's hosting offers it, through the
// VST3 SDK's preset reader. False when the reader refuses it.
bool loadvstpreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct visitor : juce::ExtensionsVisitor
    {
        const juce::MemoryBlock& file;
        bool loaded = false;
        explicit visitor (const juce::MemoryBlock& f) :
            file (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
    } v { file };
    plugin.getExtensions (v);
    return v.loaded;
}

// What the plug-in's component gives a host as its state (its IComponent
// part of JUCE's hosting state).
juce::MemoryBlock componentstate (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock component;
    const auto whole = state (plugin);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (whole.getData(), (int) whole.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

// A factory preset file's component state as an instance gives it back
// after loading it: the file carries no oversampling choice (three zeros
// after the programs, and no level matching after them), and the instance
// keeps its own, here a fresh one's: 2x low latency, matching off. Nothing
// in the component state counts the plug-in's bytes, so the two the
// matching adds may go in.
juce::MemoryBlock withfreshchoice (const juce::MemoryBlock& chunk)
{
    const juce::String text = chunk.toString();
    const juce::String none ("\n0\n0\n0\n"), fresh ("\n2\n0\n0\n0\n");
    const int at = text.lastIndexOf (none);
    if (at < 0)
        return {};
    juce::MemoryOutputStream out;
    out.write (chunk.getData(), (size_t) at);
    out.write (fresh.toRawUTF8(), fresh.getNumBytesAsUTF8());
    const size_t after = (size_t) at + (size_t) none.getNumBytesAsUTF8();
    out.write ((const char*) chunk.getData() + after, chunk.getSize() - after);
    return out.getMemoryBlock();
}

// The factory presets as VST3 preset files (the folder named by
// ZORVATH_VST3_PRESETS): each loads through the VST3 SDK's own preset
// reader, which checks the class ID, and the plug-in then gives back the
// file's component state byte for byte but for the oversampling choice,
// which it keeps; a fresh instance's state differs.
TEST (Vst3Host, FactoryPresetFilesLoadExactly)
{
    const juce::String folder = juce::SystemStats::getEnvironmentVariable ("ZORVATH_VST3_PRESETS", {});
    if (folder.isEmpty())
        GTEST_SKIP() << "ZORVATH_VST3_PRESETS names no preset folder";
    const auto files = juce::File::getCurrentWorkingDirectory().getChildFile (folder).findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    ASSERT_FALSE (files.isEmpty()) << "no .vstpreset in " << folder;

    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    const auto freshcomponent = componentstate (*fresh);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        const auto chunk = componentchunk (data);
        ASSERT_GT (chunk.getSize(), 0u) << "no 'Comp' chunk";
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        EXPECT_TRUE (loadvstpreset (*plugin, data));
        const auto component = componentstate (*plugin);
        EXPECT_EQ (component, withfreshchoice (chunk));
        EXPECT_NE (component, freshcomponent);
    }
}

int main (int argc, char** argv)
{
    // As in the other suites: should anything open a display connection, a
    // harmless X error must not end the process.
#if JUCE_LINUX
    XInitThreads();
    XSetErrorHandler (quietXErrors);
#endif

    testing::InitGoogleTest (&argc, argv);
    if (argc != 2 && argc != 3)
    {
        std::fprintf (stderr, "usage: %s <path to Zorvath.vst3> [<preset states folder>] [GoogleTest options]\n", argv[0]);
        return 2;
    }
    bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (argc == 3)
        presetstates = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    if (! bundle.isDirectory())
    {
        std::fprintf (stderr, "no VST3 bundle at %s\n", bundle.getFullPathName().toRawUTF8());
        return 2;
    }
#if JUCE_WINDOWS
    // JUCE 7.0.5's VST3 hosting on Windows loads the path it is given as the
    // module itself; hosts that know bundles find it here in the bundle.
    bundle = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
#endif

    AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
