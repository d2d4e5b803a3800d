#pragma once

// Whether the display can give the editor the OpenGL it draws with: a 3.2
// core profile context (GLSL 1.50).
//
// Asked before a GL context is attached, because JUCE 7.0.5 copes badly on
// Linux when it cannot make one:
// * it asks GLX for the version required, and when the driver cannot give
//   it (an old driver; a remote display with indirect GLX) GLX raises an X
//   error (GLXBadFBConfig) in the host's process. GTK 2 hosts end on any X
//   error nobody trapped: Ardour 7 quits on the spot;
// * it then silently takes a legacy context instead, on which the editor's
//   shaders do not compile;
// * with no GLX at all, or no fitting visual, its render thread reads a
//   visual it never found.
// The check makes the same request on a display connection of its own with
// X errors trapped, once per process, and says what it found.

#include <juce_core/juce_core.h>

struct opengl_check
{
    // True when a 3.2 core context can be made (or there is no X display to
    // ask, where JUCE makes no window anyway).
    bool ok = true;
    // What the display offers when it is not enough: "OpenGL 3.0", or "no
    // OpenGL" (no GLX, or no visual to draw into).
    juce::String found;

    // The answer for this process's display, asked the first time.
    static const opengl_check& display();
    // Asks now.
    static opengl_check ask();
    // "OpenGL 3.0" from a GL_VERSION string ("3.0 Mesa 22.3.6"), and
    // whether that version is 3.2 or later.
    static juce::String versionname (const juce::String& glversion);
    static bool atleast32 (const juce::String& glversion);
};
