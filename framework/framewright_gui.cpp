/*
 * Draws monospaced text from a glyph atlas, compiles and registers OpenGL programs and textures
 * for an editor window, and keeps the window's zoom in step with the display. Each frame
 * scale_bookkeeping() compares the rendering scale with the last one; a change there, or a new
 * display area in follow_display(), rebuilds the list of zoom factors and raises resize_pending.
 * handle_resize() later takes that flag and sizes the component, the fonts and the look and feel.
 * The zoom list, its index and the sizes shared between threads are guarded by scalelock.
 * draw_close() releases what was registered, using per-object state to skip what holds no GL
 * handle.
 */
#include "framework/framewright_gui.h"

#include "framework/framewright_look_n_feel.h"

#include <cmath>

using namespace juce::gl;

namespace
{
// Gives -1 for a name the linked program doesn't use; the glUniform calls ignore that location, so
// a missing uniform needs no check.
GLint uniform (juce::OpenGLShaderProgram& program, const char* name)
{
    return glGetUniformLocation (program.getProgramID(), name);
}

// The unit quad as the program's `aPos` attribute, from the bound buffer.
void bindquad (juce::OpenGLShaderProgram& program)
{
    const auto location = glGetAttribLocation (program.getProgramID(), "aPos");
    // Without an active aPos the location is -1, which the cast below would turn into a huge,
    // invalid attribute index.
    if (location < 0)
        return;
    glEnableVertexAttribArray ((GLuint) location);
    // The null pointer means offset 0 in the buffer bound to GL_ARRAY_BUFFER, so the quad's buffer
    // must still be bound here. Stride 0 means tightly packed pairs of floats.
    glVertexAttribPointer ((GLuint) location, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
}

// Both texts are captured by value, because the lambda runs after this call has returned.
void reportshadererror (const juce::String& title, const juce::String& log)
{
    const auto message = log + "\n\nPlease mail me this info along with your graphics card and os details at "
                         + framewright_gui::supportaddress() + ". THANKS!";
    // The alert belongs to the message thread; shaders compile on the GL one.
    juce::MessageManager::callAsync ([title, message]
                                     { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message, "OK!"); });
}
} // namespace

//==============================================================================
cool_font::cool_font() = default;

std::vector<cool_font::glyph> cool_font::layout (const juce::String& text) const
{
    return layout (text, width, height);
}

// Places one cell per UTF-8 byte, not per character, in fractions of the given area. The first
// pass counts the rows and the second emits the glyphs, so both must wrap by the same rule or the
// block lands at the wrong height.
std::vector<cool_font::glyph> cool_font::layout (const juce::String& text, int width, int height) const
{
    std::vector<glyph> glyphs;
    // The sizes are divisors below, so an area without extent gives no glyphs.
    if (text.isEmpty() || width <= 0 || height <= 0)
        return glyphs;

    const float cw = (float) cellwidth * scale / (float) width;
    const float ch = (float) cellheight * scale / (float) height;
    const float lh = (float) lineheight * scale / (float) height;
    const auto* bytes = text.toRawUTF8();
    const auto count = text.getNumBytesAsUTF8();

    // First pass: how many lines there are, so that the block can end at 99 %.
    int lines = 0, column = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (bytes[i] == '\n')
        {
            ++lines;
            column = 0;
            continue;
        }
        // Wraps when the cell after this one would cross the right edge. With cw = 0.3, columns 0
        // and 1 give 0.6 and 0.9 and stay; column 2 gives 1.2, so a row holds three cells.
        if ((float) (column + 2) * cw > 1.0f)
        {
            ++lines;
            column = 0;
        }
        else
        {
            ++column;
        }
    }
    const int total = lines + 1;

    int line = 0;
    column = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // The unsigned type keeps bytes above 127 positive; a negative value would index outside
        // the atlas grid.
        const auto c = (unsigned char) bytes[i];
        if (c == '\n')
        {
            ++line;
            column = 0;
            continue;
        }
        // Rows are stacked upwards from 0.99. With three rows and lh = 0.1 they start at 0.69,
        // 0.79 and 0.89; a block too tall for the area starts at a negative top, so its oldest
        // rows are cut off.
        const float top = 0.99f - (float) (total - line) * lh;
        // The atlas is a grid of 16 by 16 cells indexed by byte value: 'A' is 65, so column 1 and
        // row 4, at u = 0.0625 and v = 0.25. The tiny offset puts the start just inside the cell
        // instead of on its border.
        glyphs.push_back ({ (float) column * cw + 0.01f, top, cw, ch, (float) (c % 16) / 16.0f + 0.00001f, (float) (c / 16) / 16.0f + 0.00001f, 1.0f / 16.0f, 1.0f / 16.0f });
        if ((float) (column + 2) * cw > 1.0f)
        {
            ++line;
            column = 0;
        }
        else
        {
            ++column;
        }
    }
    return glyphs;
}

// Needs the GL context active. It may run again for a new context: the previous program is
// released before its object is replaced, and programlive then tells draw_close() that there is a
// handle to free.
void cool_font::draw_init (juce::OpenGLContext* ctx, float d)
{
    context = ctx;
    dpi = d;

    if (shader != nullptr)
        shader->release();
    shader = std::make_unique<juce::OpenGLShaderProgram> (*context);
    if (! shader->addShader (vertexsource, GL_VERTEX_SHADER))
        reportshadererror ("Vertex shader error", shader->getLastError());
    if (! shader->addShader (fragmentsource, GL_FRAGMENT_SHADER))
        reportshadererror ("Fragment shader error", shader->getLastError());
    shader->link();
    programlive = true;

    // Decoded for the upload only: the texture is the atlas from then on.
    texture.loadImage (juce::ImageFileFormat::loadFrom (png, pngsize));
    texture.bind();
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void cool_font::draw (const juce::String& text)
{
    draw (text, width, height);
}

// Relies on the quad's buffer being bound by the caller, and draws nothing until draw_init() has
// made the program.
void cool_font::draw (const juce::String& text, int areawidth, int areaheight)
{
    if (shader == nullptr || text.isEmpty())
        return;

    shader->use();
    glActiveTexture (GL_TEXTURE0);
    texture.bind();

    // A whole-number scale maps texels evenly to pixels, so nearest filtering stays sharp; 1.25
    // leaves 0.25 and switches to linear. The upper bound lets a value just under a whole number
    // count as whole. The overlay passes 0, which also means nearest unless smooth is set.
    const float fraction = std::fmod (dpi, 1.0f);
    const bool linear = (fraction > 0.00001f && fraction < 0.99999f) || smooth;
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);

    glUniform1i (uniform (*shader, "tex"), 0);
    glUniform1i (uniform (*shader, "channel"), 0);
    glUniform4f (uniform (*shader, "fg"), 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform4f (uniform (*shader, "bg"), 0.0f, 0.0f, 0.0f, 0.5f);
    glUniform2f (uniform (*shader, "res"), (float) atlaswidth, (float) atlasheight);
    glUniform1f (uniform (*shader, "smoot"), smooth ? 1.0f : 0.0f);
    glUniform1f (uniform (*shader, "dpi"), linear ? dpi * scale : 0.0f);
    bindquad (*shader);

    const auto pos = uniform (*shader, "pos");
    const auto texpos = uniform (*shader, "texpos");
    // One draw call per glyph: only the two rectangles change, while the quad and the other
    // uniforms stay set.
    for (const auto& g : layout (text, areawidth, areaheight))
    {
        glUniform4f (pos, g.x, g.y, g.w, g.h);
        glUniform4f (texpos, g.u, g.v, g.uw, g.vh);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }
}

//==============================================================================
framewright_gui::framewright_gui (framewright_dsp& p, juce::Component& c, int w, int h, bool scaling, float defaultscale_, float scalestep_) :
    width (w), height (h), uiscaling (scaling), defaultscale (defaultscale_), scalestep (scalestep_),
    processor (p), component (&c)
{
    // The display is asked on the message thread only (here and at every
    // tick); the GL thread works from the copy in knownarea.
    displayarea = []
    {
        const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return primary != nullptr ? primary->userArea : juce::Rectangle<int> (0, 0, 1920, 1080);
    };
    // Filled before any frame is drawn, so that the first scale_bookkeeping() already has an area
    // to measure against.
    knownarea = displayarea();
    // The true flag also delivers mouse events from nested child components.
    component->addMouseListener (&waker, true);
}

framewright_gui::~framewright_gui()
{
    // The component holds a plain pointer to the listener, so it must outlive this object and
    // forget waker before waker is destroyed.
    component->removeMouseListener (&waker);
}

// Slows the timer to resttick after restafter ticks in a row without a change; one change returns
// it to frametick. The count stops at restafter, so it can't overflow in a long idle spell.
void framewright_gui::pace_tick (bool changed)
{
    quietticks = changed ? 0 : juce::jmin (quietticks + 1, restafter);
    const int period = quietticks >= restafter ? resttick : frametick;
    // Restarting a JUCE timer resets its countdown, so it is restarted only for a different
    // period. A stopped timer stays stopped.
    if (isTimerRunning() && getTimerInterval() != period)
        startTimer (period);
}

void framewright_gui::wake_tick()
{
    quietticks = 0;
    if (isTimerRunning() && getTimerInterval() != frametick)
        startTimer (frametick);
}

juce::String framewright_gui::supportaddress()
{
#ifdef ZORVATH_SUPPORT_EMAIL
    return ZORVATH_SUPPORT_EMAIL;
#else
    return "the maker";
#endif
}

// Must run with the GL context active. The caller gets a program object even if a stage fails; the
// failure is only reported.
std::shared_ptr<juce::OpenGLShaderProgram> framewright_gui::add_shader (const juce::String& vertexsource,
                                                                        const juce::String& fragmentsource)
{
    auto program = std::make_shared<juce::OpenGLShaderProgram> (context);
    if (! program->addShader (vertexsource, GL_VERTEX_SHADER))
        reportshadererror ("Vertex shader error", program->getLastError());
    if (! program->addShader (fragmentsource, GL_FRAGMENT_SHADER))
        reportshadererror ("Fragment shader error", program->getLastError());
    program->link();
    shaders.push_back (program);
    // Keyed by address, which stays unique because the shaders list keeps a reference to the
    // program.
    liveprograms.insert (program.get());
    return program;
}

// Only the pointer is registered, so the caller's texture object must stay alive until
// draw_close() has run. The last two arguments are ignored.
void framewright_gui::add_texture (juce::OpenGLTexture* texture, const char* data, int size, int wraps, int wrapt, int, int)
{
    // Decoded here rather than through juce::ImageCache: the cache is a
    // timer that JUCE deletes at shutdown, and a host that unloads the
    // plug-in from a thread of its own (jalv does) would delete it there
    // while it runs, which JUCE flags as a threading fault.
    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    texture->loadImage (image);
    texture->bind();
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wraps);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapt);
    textures.push_back (texture);
}

// Needs the GL context active. The lists keep their entries, but each handle is tested first, so a
// second call in a row frees nothing and leaves released at 0.
void framewright_gui::draw_close()
{
    released = 0;
    for (auto* texture : textures)
        if (texture->getTextureID() != 0)
        {
            texture->release();
            ++released;
        }

    // getProgramID() would make a new program for a released one, so the
    // registry remembers which programs still hold a GL handle.
    for (auto& program : shaders)
        if (liveprograms.erase (program.get()) != 0)
        {
            program->release();
            ++released;
        }

    for (auto* f : fonts)
    {
        if (f->shader != nullptr && f->programlive)
        {
            f->shader->release();
            // draw_debug_overlay() tests this flag on its font, and a cleared one makes it call
            // draw_init() again before drawing text.
            f->programlive = false;
            ++released;
        }
        if (f->texture.getTextureID() != 0)
        {
            f->texture.release();
            ++released;
        }
    }

    if (vbo != 0)
    {
        glDeleteBuffers (1, &vbo);
        vbo = 0;
        ++released;
    }
}

// The buffer must already have been generated. It is left bound, which bindquad() depends on.
void framewright_gui::upload_quad()
{
    glBindBuffer (GL_ARRAY_BUFFER, vbo);
    glBufferData (GL_ARRAY_BUFFER, sizeof (quad), quad, GL_DYNAMIC_DRAW);
}

//==============================================================================
void framewright_gui::rebuild_uiscales (float r, juce::Rectangle<int> area)
{
    uiscales.clear();
    const float w = (float) width, h = (float) height;
    const float uw = (float) area.getWidth(), uh = (float) area.getHeight();
    // If even the unscaled window doesn't fit, the list stays empty and current_scale() falls back
    // to the saved value. The negated test also catches r = 0, where the quotients are infinite.
    if (! (w / r < uw && h / r < uh))
        return;

    const double saved = processor.uiscale;
    float s = 1.0f;
    double best = 100.0;
    for (size_t i = 0;; ++i)
    {
        // Entries are in component units, so dividing by the rendering scale makes the first entry
        // one design unit per physical pixel: at r = 2 it is 0.5.
        uiscales.push_back (s / r);
        const double d = std::abs (saved - (double) (s / r));
        // Selects the entry nearest the saved scale, the larger one on a tie. The initial -1 is
        // closest to the first entry, so that one is chosen.
        if (d <= best)
        {
            uiscaleindex = i;
            best = d;
        }
        if (i == 16)
            break;
        // Steps widen as the zoom grows. With scalestep = 0.25 and r = 1 the entries run 1, 1.25,
        // 1.5, 1.75, 2, then 2.5 to 4 by 0.5, then by 0.75, up to 17 entries or until the next
        // would no longer fit.
        s += i <= 3 ? scalestep : (i <= 7 ? 2.0f * scalestep : 3.0f * scalestep);
        if (w * s / r >= uw || h * s / r >= uh)
            break;
    }
}

// Takes no lock itself; callers hold scalelock, since the list may be rebuilt on another thread.
float framewright_gui::current_scale() const
{
    if (uiscales.empty())
        return processor.uiscale > 0.0 ? (float) processor.uiscale : 1.0f;
    return uiscales[juce::jmin (uiscaleindex, uiscales.size() - 1)];
}

void framewright_gui::scale_bookkeeping()
{
    const auto r = (float) context.getRenderingScale();
    const std::lock_guard<std::mutex> lock (scalelock);
    if (r != dpi)
    {
        dpi = r;
        if (uiscaling)
            rebuild_uiscales (r, knownarea);
        resize_pending = true;
    }
    // Physical pixels per design unit: a rendering scale of 2 with a list entry of 0.75 gives 1.5.
    scaleddpi = uiscaling ? r * current_scale() : r;
}

// Works out which part of the viewport the editor's own size takes when the viewport covers the
// shown size. For an 800 by 600 viewport shown at 800 by 600 and an own size of 400 by 300, the
// result is 400 by 300 at y = 300.
juce::Rectangle<int> ownviewport (juce::Rectangle<int> viewport, juce::Point<int> own, juce::Point<int> shown)
{
    if (own.x <= 0 || own.y <= 0 || shown.x <= 0 || shown.y <= 0)
        return viewport;
    const int w = juce::roundToInt ((double) viewport.getWidth() * own.x / shown.x);
    const int h = juce::roundToInt ((double) viewport.getHeight() * own.y / shown.y);
    // Differences of up to two pixels count as rounding, and the unchanged viewport tells
    // begin_own_viewport() to do nothing.
    if (std::abs (w - viewport.getWidth()) <= 2 && std::abs (h - viewport.getHeight()) <= 2)
        return viewport;
    // GL counts y from the bottom, so this keeps the area at the top left.
    return { viewport.getX(), viewport.getBottom() - h, w, h };
}

// Returns true only if it changed the viewport; the caller then restores it with
// end_own_viewport() after drawing.
bool framewright_gui::begin_own_viewport()
{
    glGetIntegerv (GL_VIEWPORT, contextviewport);
    const juce::Rectangle<int> full (contextviewport[0], contextviewport[1], contextviewport[2], contextviewport[3]);
    juce::Point<int> own, shown;
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        // The component's size as apply_size() sets it.
        const float s = current_scale();
        own = { (int) ((float) width * s), (int) std::floor ((float) height * s) };
        shown = componentsize;
    }
    const auto area = ownviewport (full, own, shown);
    if (area == full)
        return false;

    glClearColor (sparecolour.getFloatRed(), sparecolour.getFloatGreen(), sparecolour.getFloatBlue(), 1.0f);
    // glClear isn't limited by the viewport, so the spare strip beside the area gets the colour
    // too.
    glClear (GL_COLOR_BUFFER_BIT);
    glViewport (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    return true;
}

void framewright_gui::end_own_viewport()
{
    glViewport (contextviewport[0], contextviewport[1], contextviewport[2], contextviewport[3]);
}

// Leaves a copy of the size for begin_own_viewport(), which then needn't query the component while
// drawing.
void framewright_gui::note_component_size()
{
    const std::lock_guard<std::mutex> lock (scalelock);
    componentsize = { component->getWidth(), component->getHeight() };
}

void framewright_gui::follow_display()
{
    // A host that scales the window itself (LV2's ui:scaleFactor and VST3's
    // content scale reach the editor as a transform, which JUCE's rendering
    // scale leaves out on Linux) makes it that much larger on the screen:
    // the list's entries must fit with that. The list is measured against
    // the area as the component's own units see it.
    auto area = displayarea();
    const auto hostscale = juce::Component::getApproximateScaleFactorForComponent (component);
    // A 1920 by 1080 area under a host scale of 1.5 becomes 1280 by 720 in the component's units.
    if (hostscale > 0.0f && std::abs (hostscale - 1.0f) > 0.001f)
        area = area.withSize (juce::roundToInt ((float) area.getWidth() / hostscale), juce::roundToInt ((float) area.getHeight() / hostscale));
    const std::lock_guard<std::mutex> lock (scalelock);
    // An unchanged area ends here, so repeated calls neither rebuild the list nor trigger a
    // resize.
    if (area == knownarea)
        return;
    knownarea = area;
    // Before the first frame the rendering scale is unknown; that frame
    // builds the list from the new area.
    if (uiscaling && dpi > 0.0f)
    {
        rebuild_uiscales (dpi, area);
        resize_pending = true;
    }
}

void framewright_gui::apply_size (float scale)
{
    const auto bounds = component->getBounds();
    component->setBounds (bounds.getX(), bounds.getY(), (int) ((float) width * scale), (int) std::floor (scale * (float) height));
}

void framewright_gui::handle_resize()
{
    float scale;
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        if (! resize_pending)
            return;
        // Cleared in the same locked section that reads the scale, so a change arriving afterwards
        // raises the flag again and is handled by the next call.
        resize_pending = false;
        scale = current_scale();
    }
    fullframe = true;

    // The lock is released by now because setBounds() runs resize callbacks at once; one that
    // reached note_component_size() would deadlock on the non-recursive mutex.
    if (width != 0 && height != 0)
        apply_size (scale);

    {
        const std::lock_guard<std::mutex> lock (scalelock);
        for (auto* f : fonts)
        {
            // Read back after the resize, so text is laid out for the size the component really
            // got.
            f->width = component->getWidth();
            f->height = component->getHeight();
        }
    }
    if (lookandfeel != nullptr)
        lookandfeel->scale = scale;
}

void framewright_gui::draw_debug_overlay()
{
    const auto text = processor.get_debug_text();
    if (text.isEmpty())
        return;
    int w, h;
    {
        // handle_resize() writes these two under the same lock, so the copies always belong
        // together.
        const std::lock_guard<std::mutex> lock (scalelock);
        w = font.width;
        h = font.height;
    }
    // The font's program and atlas come with the first line to show: most
    // windows never log one, and the two hold over a megabyte in the driver.
    if (! font.programlive)
        font.draw_init (&context, 0.0f);
    font.draw (text, w, h);
}
