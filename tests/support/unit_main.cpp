// Entry point of the unit suites: GoogleTest, and JUCE assertions turned
// into failures of the running test. Nothing of JUCE's GUI or message
// machinery is started, so these run anywhere in a moment.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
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
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
