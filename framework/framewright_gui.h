#pragma once

// The maker's OpenGL editor layer: the GL context, a registry of every GL
// object made on it (released together when the context closes), the
// design-size and UI-scale model, and a text overlay with the processor's
// debug log drawn in a monospace bitmap font.
//
// Threads: the context calls newOpenGLContextCreated, renderOpenGL and
// openGLContextClosing on its own thread; construction, the editor's tick
// and the mouse run on the message thread. The UI-scale list, the chosen
// index, the pending-resize flag and the fonts' size fields are read and
// written by both, so they sit behind `scalelock`, which either side holds
// only for a few assignments (never while drawing or resizing).

#include "framework/framewright_dsp.h"

#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class framewright_look_n_feel;

// Monospace bitmap font: 256 glyphs of code page 437 in 8 x 16 cells of a
// 128 x 256 atlas, white on black.
class cool_font
{
public:
    cool_font();

    // One glyph quad, in fractions of the drawing area (y downwards), and
    // its atlas cell.
    struct glyph
    {
        float x, y, w, h;
        float u, v, uw, vh;
    };

    // Lays `text` out the way draw() draws it: a line ends at "\n" and
    // wherever the next glyph would not fit; the block ends at 99 % of the
    // area's height, earlier lines above.
    std::vector<glyph> layout (const juce::String& text) const;
    std::vector<glyph> layout (const juce::String& text, int areawidth, int areaheight) const;

    // Makes the program and uploads the atlas on `context`'s GL thread (the
    // sizes are the owner's to keep, under its lock).
    void draw_init (juce::OpenGLContext* context, float dpi);
    // Draws with the unit quad already bound as the array buffer.
    void draw (const juce::String& text);
    void draw (const juce::String& text, int areawidth, int areaheight);

    juce::OpenGLContext* context = nullptr;
    int width = 100;
    int height = 100;
    float dpi = 0.0f;
    juce::OpenGLTexture texture;
    // The atlas as a PNG in memory, decoded only while it is uploaded.
    const void* png = nullptr;
    size_t pngsize = 0;
    bool smooth = false;
    int atlaswidth = 128;
    int atlasheight = 256;
    std::unique_ptr<juce::OpenGLShaderProgram> shader;
    bool programlive = false; // the program holds a GL handle
    juce::String vertexsource, fragmentsource;
    int lineheight = 16;
    bool monospace = true;
    int cellwidth = 8;
    int cellheight = 16;
    float scale = 1.0f;
};

// The part of a GL context's viewport (GL's bottom-up coordinates) that a
// picture of `own` size takes in a component of `shown` size (both in the
// component's own coordinates, so a host's scale transform counts for
// neither): its top-left corner, the rest left to the caller. The viewport
// itself when the two sizes agree to within a pixel or two of the context's
// rounding.
juce::Rectangle<int> ownviewport (juce::Rectangle<int> viewport, juce::Point<int> own, juce::Point<int> shown);

class framewright_gui : public juce::OpenGLRenderer,
                        public juce::Timer
{
public:
    framewright_gui (framewright_dsp& processor, juce::Component& component, int width, int height, bool uiscaling, float defaultscale, float scalestep);
    ~framewright_gui() override;

    // A program made on the current context from the two sources; a stage
    // that does not compile raises an alert box (and the program is kept).
    std::shared_ptr<juce::OpenGLShaderProgram> add_shader (const juce::String& vertexsource,
                                                           const juce::String& fragmentsource);
    // Decodes and uploads an image; linear filtering, the given wrap modes.
    void add_texture (juce::OpenGLTexture* texture, const char* data, int size, int wraps, int wrapt, int, int);
    // Releases every GL object made on the context (the objects stay).
    void draw_close();

    // First step of every frame: follows the context's rendering scale.
    void scale_bookkeeping();
    // GL thread, around a frame's drawing: a host may size the window larger
    // than asked for (Ardour widens a plug-in window to its toolbar, and
    // JUCE's wrapper passes that size on to the editor). The frame is then
    // drawn at the editor's own size in the top-left corner, where the
    // mouse code measures from, on `sparecolour`; end_own_viewport() puts
    // the context's viewport back. True when the window is not the size
    // asked.
    bool begin_own_viewport();
    void end_own_viewport();
    // Message thread, from the component's resized(): the size the component
    // was given, which the GL thread compares with its own.
    void note_component_size();
    // Set when the window needs a whole new frame although the editor's own
    // state may not have changed: a new context, a new rendering scale, a
    // new size. The editor's tick clears it when it asks for that frame.
    std::atomic<bool> fullframe { true };
    // Message thread, every tick: reads the primary display's user area and
    // rebuilds the list of UI scales when it changed (a display plugged in
    // or rearranged while the editor is open), or when a host's scale of the
    // component changed how much of it fits.
    void follow_display();
    // Rebuilds the list of UI scales for rendering scale `r` and a display
    // user area of `area` logical pixels; picks the entry nearest the saved
    // scale (ties go to the later entry).
    void rebuild_uiscales (float r, juce::Rectangle<int> area);
    // The UI scale in use: the chosen entry, or the saved scale (1 when
    // none is saved) while the window fits no entry of the list.
    float current_scale() const;
    // Sets the component to the design size times `scale`, keeping its
    // position.
    void apply_size (float scale);
    // Resizes if a resize is pending and updates the fonts and the popup
    // look; message thread.
    void handle_resize();
    // The overlay with the processor's debug log, drawn last in a frame.
    void draw_debug_overlay();

    // Uploads the unit quad; called at the start of each frame.
    void upload_quad();

    int width = 0;
    int height = 0;
    bool uiscaling = true;
    cool_font font;
    juce::OpenGLContext context;
    GLuint vbo = 0;
    float quad[8] = { 0, 0, 1, 0, 0, 1, 1, 1 };
    float dpi = -10.0f;
    size_t uiscaleindex = 0;
    float scaleddpi = -10.0f;
    float defaultscale = 1.0f;
    std::vector<float> uiscales;
    float scalestep = 0.25f;
    bool resize_pending = false;
    GLint contextviewport[4] {};
    // What a larger window shows beside the picture; set before the context
    // is attached.
    juce::Colour sparecolour { juce::Colours::black };
    juce::Point<int> componentsize; // under scalelock
    framewright_look_n_feel* lookandfeel = nullptr;
    std::vector<juce::OpenGLTexture*> textures;
    std::vector<std::shared_ptr<juce::OpenGLShaderProgram>> shaders;
    std::vector<cool_font*> fonts;
    framewright_dsp& processor;
    juce::Component* component;

    // Guards uiscales, uiscaleindex, resize_pending and the fonts' sizes.
    mutable std::mutex scalelock;
    // Reads the primary display's user area (message thread only);
    // replaceable so tests can pose as any display.
    std::function<juce::Rectangle<int>()> displayarea;
    // The area as last read on the message thread, for the GL thread's
    // rebuilds; under scalelock.
    juce::Rectangle<int> knownarea;
    // How many GL objects the last draw_close released.
    int released = 0;
    // Programs that still hold a GL handle.
    std::set<juce::OpenGLShaderProgram*> liveprograms;

    // The support address shown when a shader does not compile.
    static juce::String supportaddress();

    // The tick's pace. Every JUCE timer tick wakes two threads, so an idle
    // window ticks at resttick only; anything that moves keeps it at
    // frametick. The window calls pace_tick at the end of each tick (true
    // when that tick had something to show) and wake_tick on any input or
    // edit; neither starts a stopped timer (tools and tests tick by hand).
    static constexpr int frametick = 33, resttick = 100;
    // Quiet ticks before slowing down: longer than a meter's peak hold,
    // so a falling meter never waits for a slow tick to start moving.
    static constexpr int restafter = 45;
    void pace_tick (bool changed);
    void wake_tick();
    int quietticks = 0;

private:
    // Any pointer activity over the window wakes the tick.
    struct pointerwaker : juce::MouseListener
    {
        explicit pointerwaker (framewright_gui& g) :
            gui (g) {}
        void mouseMove (const juce::MouseEvent&) override { gui.wake_tick(); }
        void mouseEnter (const juce::MouseEvent&) override { gui.wake_tick(); }
        void mouseExit (const juce::MouseEvent&) override { gui.wake_tick(); }
        void mouseDown (const juce::MouseEvent&) override { gui.wake_tick(); }
        void mouseDrag (const juce::MouseEvent&) override { gui.wake_tick(); }
        void mouseUp (const juce::MouseEvent&) override { gui.wake_tick(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { gui.wake_tick(); }
        framewright_gui& gui;
    } waker { *this };
};
