// zorvath-render: renders audio files through Zorvath from the command
// line. Everything but process set-up lives in the library beside it.

#include "tools/render/interruption.h"
#include "tools/render/render.h"

#include <juce_events/juce_events.h>

#include <iostream>

#if JUCE_WINDOWS
#    include <fcntl.h>
#    include <io.h>
#else
#    include <sys/ioctl.h>
#    include <unistd.h>
#endif

namespace
{
bool stderrisaterminal()
{
#if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
#else
    return isatty (STDERR_FILENO) != 0;
#endif
}

int terminalcolumns()
{
#if ! JUCE_WINDOWS
    winsize size {};
    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}
} // namespace

int main (int argc, char** argv)
{
#if JUCE_WINDOWS
    // Audio through - and -: no text-mode line-end translation.
    _setmode (_fileno (stdin), _O_BINARY);
    _setmode (_fileno (stdout), _O_BINARY);
#endif
    zorvath::render::interruption::catchsignals();

    // The processor's parameter tree starts a timer, which needs a message
    // manager; nothing here opens a window, so no display is needed. This
    // thread is the message thread: it makes and destroys every instance of
    // the plug-in.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const zorvath::render::console where { std::cin, std::cout, std::cerr, stderrisaterminal(), terminalcolumns };
    return zorvath::render::run (arguments, where);
}
