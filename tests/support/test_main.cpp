// Test entry point shared by every suite: starts JUCE's message manager,
// turns JUCE assertions into test failures and makes X errors harmless when
// a suite opens windows under a virtual display.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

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

int quietXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    // JUCE only installs these inside a JUCEApplication; a bare virtual
    // display would otherwise end the process on a harmless BadAtom.
    XInitThreads();
    XSetErrorHandler (quietXErrors);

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
