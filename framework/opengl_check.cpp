#if defined(__linux__)
// JUCE's X11 symbols: JUCE loads libX11 itself rather than linking it.
#    define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "framework/opengl_check.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#    include <GL/glx.h>

#    include <atomic>
#endif

juce::String opengl_check::versionname (const juce::String& glversion)
{
    // "major.minor[.release] vendor text", or "OpenGL ES ..." for GL ES.
    const auto number = glversion.trimStart().upToFirstOccurrenceOf (" ", false, false);
    const auto parts = juce::StringArray::fromTokens (number, ".", {});
    if (glversion.trimStart().startsWith ("OpenGL ES") || parts.size() < 2 || ! parts[0].containsOnly ("0123456789")
        || ! parts[1].containsOnly ("0123456789") || parts[0].isEmpty() || parts[1].isEmpty())
        return "no OpenGL";
    return "OpenGL " + parts[0] + "." + parts[1];
}

bool opengl_check::atleast32 (const juce::String& glversion)
{
    const auto name = versionname (glversion);
    if (! name.startsWith ("OpenGL "))
        return false;
    const auto number = name.fromFirstOccurrenceOf ("OpenGL ", false, false);
    const int major = number.upToFirstOccurrenceOf (".", false, false).getIntValue();
    const int minor = number.fromFirstOccurrenceOf (".", false, false).getIntValue();
    return major > 3 || (major == 3 && minor >= 2);
}

#if JUCE_LINUX
namespace
{
std::atomic<int> xerrors { 0 };

int counterror (Display*, XErrorEvent*)
{
    ++xerrors;
    return 0;
}

using createcontextattribs = GLXContext (*) (Display*, GLXFBConfig, GLXContext, Bool, const int*);

// The version a legacy context offers, as GL_VERSION reads ("" when none
// can be made current).
juce::String legacyversion (Display* x, GLXFBConfig config)
{
    auto* xlib = juce::X11Symbols::getInstance();
    juce::String version;
    auto* visual = glXGetVisualFromFBConfig (x, config);
    if (visual == nullptr)
        return version;
    const auto root = xlib->xRootWindow (x, visual->screen);
    // (The colour map goes with the connection.)
    XSetWindowAttributes attributes {};
    attributes.colormap = xlib->xCreateColormap (x, root, visual->visual, AllocNone);
    const auto window = xlib->xCreateWindow (x, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual, CWColormap, &attributes);
    if (auto context = glXCreateNewContext (x, config, GLX_RGBA_TYPE, nullptr, True))
    {
        if (glXMakeCurrent (x, window, context))
        {
            if (const auto* text = glGetString (GL_VERSION))
                version = juce::String ((const char*) text);
            glXMakeCurrent (x, None, nullptr);
        }
        glXDestroyContext (x, context);
    }
    xlib->xDestroyWindow (x, window);
    xlib->xFree (visual);
    return version;
}
} // namespace
#endif

opengl_check opengl_check::ask()
{
    opengl_check result;
#if JUCE_LINUX
    // Loads JUCE's X11 symbols, if nothing has yet.
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        return result;
    auto* xlib = juce::X11Symbols::getInstance();
    auto* x = xlib->xOpenDisplay (nullptr);
    if (x == nullptr)
        return result;

    // X's error handler belongs to the whole process; it is ours only for
    // these few requests, each followed by a round trip so that its errors
    // arrive while it is.
    xlib->xSync (x, False);
    xerrors = 0;
    const auto previous = xlib->xSetErrorHandler (counterror);

    result.ok = false;
    result.found = "no OpenGL";
    int errorbase = 0, eventbase = 0;
    if (glXQueryExtension (x, &errorbase, &eventbase))
    {
        // What JUCE asks for (its default pixel format).
        const int wanted[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 16, None };
        int count = 0;
        if (auto* configs = glXChooseFBConfig (x, xlib->xDefaultScreen (x), wanted, &count))
        {
            if (count > 0)
            {
                const auto create = (createcontextattribs) glXGetProcAddress ((const GLubyte*) "glXCreateContextAttribsARB");
                const int attributes[] = { GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 2, GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None };
                GLXContext context = create != nullptr ? create (x, configs[0], nullptr, True, attributes) : nullptr;
                xlib->xSync (x, False);
                if (context != nullptr && xerrors == 0)
                {
                    result = {};
                }
                else
                {
                    const auto version = legacyversion (x, configs[0]);
                    xlib->xSync (x, False);
                    if (version.isNotEmpty())
                        result.found = versionname (version);
                    // Without the call that asks for a version (an old GLX),
                    // JUCE takes this legacy context, which serves when it
                    // is 3.2 or later; with the call, JUCE's request would
                    // fail as ours did.
                    if (create == nullptr && atleast32 (version))
                        result = {};
                }
                if (context != nullptr)
                    glXDestroyContext (x, context);
            }
            xlib->xFree (configs);
        }
    }

    xlib->xSync (x, False);
    xlib->xSetErrorHandler (previous);
    xlib->xCloseDisplay (x);
#endif
    return result;
}

const opengl_check& opengl_check::display()
{
    static const opengl_check answer = ask();
    return answer;
}
