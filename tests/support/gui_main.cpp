// Entry point of the suites that need JUCE's message manager (the processor
// and its parameter tree) and, with ZORVATH_TEST_EDITOR, of the editor
// suites: these also open the real editor through createEditor() and make
// X errors harmless on the virtual display. JUCE assertions fail the running
// test.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if ZORVATH_TEST_EDITOR
#    include "editor/editor.h"

#    include <X11/Xlib.h>
#endif

namespace
{
// JUCE logs assertion failures (JUCE_LOG_ASSERTIONS) through the current
// logger; any message that is an assertion becomes a failure of the test
// that is running.
struct AssertionLogger : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        else
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
    }
};

#if ZORVATH_TEST_EDITOR
int quietXErrors (Display*, XErrorEvent*)
{
    return 0;
}
#endif
} // namespace

int main (int argc, char** argv)
{
#if ZORVATH_TEST_EDITOR
    // JUCE only installs these inside a JUCEApplication; a bare virtual
    // display would otherwise end the process on a harmless BadAtom.
    XInitThreads();
    XSetErrorHandler (quietXErrors);
    zorvath::registereditor();
#endif

    testing::InitGoogleTest (&argc, argv);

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
