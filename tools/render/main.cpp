// zorvath-render: renders an audio file through Zorvath from the command
// line. Everything but process set-up lives in render.cpp.

#include "tools/render/render.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    // The processor's parameter tree starts a timer, which needs a message
    // manager; nothing here opens a window, so no display is needed.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return zorvath::render::run (arguments, std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
}
