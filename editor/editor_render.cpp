// One frame of the editor, drawn on the GL thread from a copy of the
// editor's state (see framestate).
//
// Every element is the unit quad of framewright_gui, placed by uniforms in
// fractions of the content (y upward from its bottom edge), so positions in
// design pixels are divided by the design width or height before they are
// passed. Uniforms are looked up by name at each use: the programs are
// replaced whenever the context is recreated, and a lookup allocates
// nothing. A frame depends on nothing drawn before it: every uniform a pass
// relies on is set in that pass.

#include "editor/editor.h"

#include <cmath>

using namespace juce::gl;
using namespace zorvath;

namespace
{
constexpr float twopi = 6.2831855f;

// A top-bar label under the pointer turns from black to this grey.
constexpr float labelhover[3] = { 0.5976f, 0.5976f, 0.5718f };

// A program in use, with its uniforms set by name.
struct pass
{
    explicit pass (juce::OpenGLShaderProgram& program) :
        id (program.getProgramID())
    {
        glUseProgram (id);
        // The unit quad is the only geometry; its buffer is bound for the
        // whole frame, the attribute is found per program.
        const auto location = glGetAttribLocation (id, "aPos");
        if (location >= 0)
        {
            glEnableVertexAttribArray ((GLuint) location);
            glVertexAttribPointer ((GLuint) location, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
    }

    GLint at (const char* name) const { return glGetUniformLocation (id, name); }
    void set (const char* name, int v) const { glUniform1i (at (name), v); }
    void set (const char* name, float v) const { glUniform1f (at (name), v); }
    void set (const char* name, float x, float y) const { glUniform2f (at (name), x, y); }
    void set (const char* name, float x, float y, float z) const { glUniform3f (at (name), x, y, z); }
    void set (const char* name, float x, float y, float z, float w) const { glUniform4f (at (name), x, y, z, w); }
    void set3 (const char* name, const float* v) const { glUniform3f (at (name), v[0], v[1], v[2]); }

    static void draw() { glDrawArrays (GL_TRIANGLE_STRIP, 0, 4); }

    GLuint id;
};

// Round half away from zero.
float roundaway (float v)
{
    return v < 0.0f ? -std::floor (-v + 0.5f) : std::floor (v + 0.5f);
}

// The layers of the module column: the current preset always, the picture
// before a preset switch while the switch slides.
int layercount (const framestate& s)
{
    return s.preset_fade > 0.0f ? 2 : 1;
}

const framestate::preset& layer (const framestate& s, int L)
{
    return L == 0 ? s.current : s.previous;
}

bool lifted (const framestate& s)
{
    return s.drag_smooth[3] >= 0.0001f;
}

// Where a knob piece sits and how it is turned, from its three display
// states (spin, position, second-axis position).
struct placement
{
    float rot, ox, oy;
};

placement placepiece (const subknob& piece, bool twoaxis, const float* states)
{
    const float spin = states[0], move = states[1], second = states[2];
    placement p;
    p.rot = piece.rotation * (0.5f - spin) * twopi;
    if (twoaxis)
    {
        p.ox = (move - 0.5f) * piece.radius;
        p.oy = (second - 0.5f) * piece.radius;
    }
    else
    {
        const float a = (move - 0.5f) * twopi * piece.arc;
        p.ox = piece.radius * std::sin (a);
        p.oy = piece.radius * std::cos (a);
    }
    return p;
}
} // namespace

void TesselAudioProcessorEditor::drawframe (const framestate& state)
{
    const int n = juce::jlimit (1, numslots, state.n);
    const float W = (float) juce::jmax (1, state.W);
    const float H = (float) juce::jmax (1, state.H);
    const float dpi = scaleddpi;
    const float piecedpi = juce::jmax (0.5f * dpi, 1.0f);
    const bool haslift = lifted (state);
    const float lift = state.drag_smooth[3];
    const float column = (float) layout::columnheight (n); // module column height, dp

    // Bottom edge of slot k's face, dp above the content bottom.
    const auto facebottom = [n] (int k)
    { return layout::facebottom (n, k); };

    // The empty-slot and list panel, greyed with the band's activity.
    const float t = state.band_active_eased;
    float panelbg[3], paneltx[3];
    {
        const float active[2][3] = { { 88, 84, 133 }, { 50, 47, 92 } };
        const float idle[2][3] = { { 148, 148, 142 }, { 103, 103, 98 } };
        for (int i = 0; i < 3; ++i)
        {
            panelbg[i] = t * active[0][i] / 256.0f + (1.0f - t) * idle[0][i] / 256.0f;
            paneltx[i] = t * active[1][i] / 256.0f + (1.0f - t) * idle[1][i] / 256.0f;
        }
    }

    const auto imagesize = [] (const juce::OpenGLTexture& texture)
    {
        return juce::Point<float> ((float) juce::jmax (1, texture.getWidth()),
                                   (float) juce::jmax (1, texture.getHeight()));
    };
    const auto elementsize = imagesize (elementstexture);
    const auto modulesize = imagesize (modulestexture);
    const auto selectorsize = imagesize (selectortexture);

    // GL state. No clear: the background covers the whole content.
    glEnable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glEnable (GL_LINE_SMOOTH);
    upload_quad();
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture (GL_TEXTURE0);

    // Background, stretched to the content height; it slides and blacks out
    // the module column for the list and the preset switch, and loses its
    // colour while the band is silent.
    if (baseshader != nullptr)
    {
        const pass p (*baseshader);
        basetexture.bind();
        p.set ("basetex", 0);
        p.set ("stretch", (float) (156 * n + 444) / 534.0f);
        p.set ("preset", state.preset_fade_eased);
        p.set ("grayscale", state.band_audible_eased, 1.0f, 1.0f, 1.0f);
        p.set ("selector", state.selector_eased, 0.0f, 0.0f, 0.0f);
        pass::draw();
    }

    // Word mark in the left strip: it grows with the window up to a limit
    // and is centred in whatever height is left over.
    if (logoshader != nullptr)
    {
        const float full = (float) (layout::slotpitch * n + 75);
        const float C = juce::jlimit (327.0f, 480.0f, 0.75f * full);
        const float L = juce::jmin (full, C);
        const float bottom = 98.0f + roundaway (juce::jmax (full - C, 0.0f) / 2.0f);
        const pass p (*logoshader);
        logotexture.bind();
        p.set ("tex", 0);
        p.set ("size", 19.0f / W, L / H);
        p.set ("pos", 3.0f / W, bottom / H);
        p.set ("dpi", dpi);
        pass::draw();
    }

    // Faces, list and shine are added onto the near-black module bay.
    glBlendFunc (GL_ONE, GL_ONE);

    const auto setfacecolours = [&] (const pass& p, int id)
    {
        const auto& info = moduleinfo[(size_t) id];
        if (id != 0)
        {
            p.set3 ("bg", info.bgcolor);
            p.set3 ("tx", info.txcolor);
            p.set ("grayscale", state.band_active_eased);
        }
        else
        {
            p.set3 ("bg", panelbg);
            p.set3 ("tx", paneltx);
            p.set ("grayscale", 1.0f);
        }
        if (info.maskid >= 0)
            p.set ("kn", 0.0f, 0.0f, 0.0f);
        else
            p.set3 ("kn", info.kncolor);
        p.set3 ("htclr", info.htcolor[0] >= 0.0f ? info.htcolor : info.kncolor);
    };

    if (moduleshader != nullptr)
    {
        const pass p (*moduleshader);
        modulestexture.bind();
        p.set ("tex", 0);
        p.set ("modcount", 22);
        p.set ("size", layout::columnwidth / W, layout::faceheight / H, 1.0f / 116.0f);
        p.set ("dpi", dpi);
        p.set ("dark", 0.0f);
        p.set ("shadow", -1.0f, -1.0f);
        p.set ("alpha", 0.0f);
        p.set ("rot", -1.0f, -1.0f, -1.0f, -1.0f);

        for (int L = 0; L < layercount (state) && state.selector_eased < 1.0f; ++L)
        {
            // The whole column slides together: out to the left for the
            // list, sideways for a preset switch.
            p.set ("selector", state.selector_eased - state.preset_fade_eased + (float) L);
            const auto& preset = layer (state, L);
            for (int k = 0; k < n; ++k)
            {
                int id = preset.slots[k].id;
                bool darkened = false;
                if (L == 0 && haslift)
                {
                    // The lifted module leaves a hole where it would land;
                    // its own slot previews the module it would swap with.
                    if (k == state.drag_to)
                        continue;
                    if (k == state.drag_from)
                        id = state.current.slots[juce::jlimit (0, numslots - 1, state.drag_to)].id;
                    if (k == state.drag_origin)
                    {
                        p.set ("dark", state.module_drag ? 1.0f : lift);
                        darkened = true;
                    }
                }
                id = juce::jlimit (0, maxtype, id);

                p.set ("pos", layout::columnleft / W, facebottom (k) / H);
                const bool hovered = ! state.hover_adjustable && state.hover == k && state.hover_column < 0;
                p.set ("hover", hovered ? moduleinfo[(size_t) id].hoverwidth : 0.0f);
                p.set ("id", id);
                setfacecolours (p, id);
                pass::draw();

                if (darkened)
                    p.set ("dark", 0.0f);
            }
        }
    }

    // The type list grows leftwards from the column's right edge.
    if (state.selector_eased > 0.0f && selectorshader != nullptr)
    {
        const pass p (*selectorshader);
        selectortexture.bind();
        p.set ("tex", 0);
        p.set ("size", layout::columnwidth / W, column / H);
        p.set ("dpi", dpi);
        p.set ("scroll", column / selectorsize.y, 1.0f - state.list_scroll);
        p.set ("pos", 140.0f / W, 101.0f / H);
        p.set ("selector", state.selector_eased + 1.0f);
        p.set ("highlight", state.hover_column == 0 ? (float) state.hover : -1.0f, 22.0f);
        p.set3 ("bg", panelbg);
        p.set3 ("tx", paneltx);
        pass::draw();
    }

    // The maker's badge catches a passing highlight while hovered.
    if (state.logo_anim > -0.75521f && shineshader != nullptr)
    {
        const pass p (*shineshader);
        elementstexture.bind();
        p.set ("tex", 0);
        p.set ("size", 192.0f / W, 48.0f / H);
        p.set ("texscale", 384.0f / elementsize.x, 96.0f / elementsize.y, 1.0f / 48.0f);
        p.set ("offset", state.logo_anim);
        pass::draw();
    }

    // Knob pieces: premultiplied, clipped to their face and, for the types
    // that have one, to the mask in a face's blue channel.
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    const auto drawpieces = [&] (const pass& p, const framestate::slot& data, int id, float x, float y)
    {
        const auto& info = moduleinfo[(size_t) id];
        for (size_t j = 0; j < info.subknobs.size() && (int) (3 * j + 2) < data.numvalues; ++j)
        {
            const auto& piece = info.subknobs[j];
            const auto at = placepiece (piece, info.two_axis, &data.values[3 * j]);
            p.set ("rot", at.rot);
            p.set ("pos", x / W, y / H, at.ox / W, at.oy / H);
            p.set ("id", piece.id);
            pass::draw();
        }
    };

    const auto setpiececolours = [&] (const pass& p, int id)
    {
        const auto& info = moduleinfo[(size_t) id];
        p.set3 ("bg", info.bgcolor);
        p.set3 ("tx", info.txcolor);
        p.set3 ("kn", info.kncolor);
        p.set ("moduleid", info.maskid);
    };

    // The knob-piece program's settings shared by the column and the
    // dragged module (the program is set up afresh for the latter, since the
    // face program ran in between).
    const auto beginknobs = [&] (const pass& p)
    {
        glActiveTexture (GL_TEXTURE1);
        modulestexture.bind();
        glActiveTexture (GL_TEXTURE0);
        elementstexture.bind();
        p.set ("tex", 0);
        p.set ("moduletex", 1);
        p.set ("texscale", 192.0f / elementsize.x, 192.0f / elementsize.y);
        p.set ("size", 96.0f / W, 96.0f / H);
        p.set ("dpi", piecedpi);
        p.set ("moduletexscale", 116.0f / modulesize.x, 89.0f / modulesize.y);
        p.set ("dark", 0.0f);
    };

    if (knobshader != nullptr)
    {
        const pass p (*knobshader);
        beginknobs (p);
        p.set ("modulesize", W / layout::columnwidth, H / layout::faceheight, 1.0f / 116.0f);
        p.set ("modulerot", -1.0f, -1.0f, -1.0f, -1.0f);

        for (int L = 0; L < layercount (state) && state.selector_eased < 1.0f; ++L)
        {
            p.set ("selector", state.selector_eased - state.preset_fade_eased + (float) L);
            p.set ("grayscale", state.band_active_eased);
            const auto& preset = layer (state, L);
            for (int k = 0; k < n; ++k)
            {
                int d = k;
                bool darkened = false;
                if (L == 0 && haslift)
                {
                    if (k == state.drag_to)
                        continue;
                    if (k == state.drag_from)
                        d = juce::jlimit (0, numslots - 1, state.drag_to);
                    if (k == state.drag_origin)
                    {
                        p.set ("dark", state.module_drag ? 1.0f : lift);
                        darkened = true;
                    }
                }
                const auto& data = preset.slots[d];
                const int id = juce::jlimit (0, maxtype, data.id);
                if (id != 0)
                {
                    setpiececolours (p, id);
                    p.set ("modulepos", layout::columnleft / W, facebottom (k) / H);
                    drawpieces (p, data, id, 49.0f, facebottom (k) - 2.0f);
                }
                if (darkened)
                    p.set ("dark", 0.0f);
            }
        }
    }

    // Pointers, top-bar labels and the column's border lines: plain alpha.
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (elementshader != nullptr)
    {
        const pass p (*elementshader);
        elementstexture.bind();
        p.set ("tex", 0);
        p.set ("texscale", 192.0f / elementsize.x, 192.0f / elementsize.y);
        p.set ("size", 96.0f / W, 96.0f / H);
        p.set ("channels", 0.0f, 0.0f, 0.0f, 1.0f);
        p.set ("offset", 0.0f, 0.0f);
        p.set ("rot", 0.0f);
        p.set ("color", 0.0f, 0.0f, 0.0f);
        p.set ("dpi", piecedpi);

        // The big knobs' pointers ride with the column, so they slide away
        // with it and are only shown over it.
        for (int L = 0; L < layercount (state) && state.selector_eased < 1.0f; ++L)
        {
            const auto& preset = layer (state, L);
            const float X = (state.preset_fade_eased - state.selector_eased - (float) L) * layout::columnwidth;
            const auto pointer = [&] (float value, float centre)
            {
                const float a = (value - 0.5f) * 0.8f * twopi;
                const float x0 = X + centre + 8.0f * std::sin (a);
                p.set ("pos", x0 / W, (74.0f + 8.0f * std::cos (a)) / H);
                p.set ("clip", (layout::columnleft - x0) / 96.0f, (layout::columnright - x0) / 96.0f);
                pass::draw();
            };
            pointer (preset.wet, 9.0f);
            pointer (preset.gain, 61.0f);
        }

        // Top bar, in 48-texel cells.
        p.set ("clip", 0.0f, 1.0f);
        p.set ("texscale", 48.0f / elementsize.x, 48.0f / elementsize.y);
        p.set ("size", 48.0f / W, 48.0f / H);
        p.set ("dpi", dpi);

        const float red[4] = { 1, 0, 0, 0 }, green[4] = { 0, 1, 0, 0 }, blue[4] = { 0, 0, 1, 0 };
        const auto channels = [&] (const float* c)
        { p.set ("channels", c[0], c[1], c[2], c[3]); };
        const auto colour = [&] (bool hovered)
        {
            if (hovered)
                p.set3 ("color", labelhover);
            else
                p.set ("color", 0.0f, 0.0f, 0.0f);
        };
        const float bar = (float) (layout::slotpitch * n);

        // Quality: the "on" word in red, "off" in green.
        p.set ("offset", 14.0f, 21.0f);
        channels (state.oversampling ? red : green);
        if (state.hover == hoverid::quality)
            p.set3 ("color", labelhover);
        p.set ("pos", 60.0f / W, (bar + 205.0f) / H);
        pass::draw();

        // A/B: "A" in red, "B" in green, the arrow in blue.
        const float* current = state.ab ? green : red;
        const float* other = state.ab ? red : green;
        p.set ("offset", 12.0f, 21.0f);
        colour (state.hover == hoverid::ab);
        channels (current);
        p.set ("pos", 117.0f / W, (bar + 190.0f) / H);
        pass::draw();

        // Copy reads "current letter, arrow, other letter".
        colour (state.hover == hoverid::copy);
        p.set ("pos", 73.0f / W, (bar + 190.0f) / H);
        pass::draw();
        channels (other);
        p.set ("pos", 91.0f / W, (bar + 190.0f) / H);
        pass::draw();
        channels (blue);
        p.set ("pos", 82.0f / W, (bar + 190.0f) / H);
        pass::draw();

        // While the column's contents slide, its edges get the list's
        // border columns as dark lines so the sliding parts read as cut.
        if ((state.selector_eased > 0.0f && state.selector_eased < 1.0f) || state.preset_fade > 0.0f)
        {
            selectortexture.bind();
            p.set ("texscale", layout::columnwidth / selectorsize.x, 1.0f / selectorsize.y);
            p.set ("size", layout::columnwidth / W, column / H);
            p.set ("channels", 0.0f, 0.0f, 1.0f, 0.0f);
            p.set ("offset", 0.0f, selectorsize.y * 0.5f);
            p.set ("color", 0.0f, 0.0f, 0.0f);
            p.set ("dpi", dpi);
            p.set ("pos", layout::columnleft / W, 101.0f / H);
            pass::draw();
        }
    }

    // The lifted module follows the pointer, tilted about the grab point,
    // over a soft shadow; its pieces tilt with it.
    if (haslift)
    {
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const int from = juce::jlimit (0, numslots - 1, state.drag_from);
        const auto& data = state.current.slots[from];
        const int id = juce::jlimit (0, maxtype, data.id);
        const float x = state.drag_smooth[0], y = state.drag_smooth[1], tilt = state.drag_smooth[2];
        const float grabx = state.drag_grab[0], graby = state.drag_grab[1];

        if (moduleshader != nullptr)
        {
            const pass p (*moduleshader);
            modulestexture.bind();
            p.set ("tex", 0);
            p.set ("modcount", 22);
            p.set ("dpi", dpi);
            p.set ("dark", 0.0f);
            p.set ("id", id);
            p.set ("size", 116.0f / W, 89.0f / H, 0.0f);
            p.set ("pos", x / W, y / H);
            p.set ("selector", 0.0f);
            setfacecolours (p, id);
            p.set ("alpha", lift > 0.0001f ? 1.0f : 0.0f);
            p.set ("hover", 0.0f);
            p.set ("rot", grabx / W, graby / H, tilt, H / W);
            if (lift > 0.0001f)
            {
                p.set ("shadow", 3.0f * lift / W, -3.0f * lift / H);
                pass::draw();
            }
            p.set ("shadow", -1.0f, -1.0f);
            pass::draw();
        }

        if (knobshader != nullptr && id != 0)
        {
            const pass p (*knobshader);
            beginknobs (p);
            p.set ("modulesize", W / 116.0f, H / 89.0f, 0.0f);
            p.set ("selector", 0.0f);
            p.set ("grayscale", state.band_active_eased);
            setpiececolours (p, id);
            p.set ("modulepos", (x - 24.0f) / W, (y + 2.0f) / H);
            p.set ("modulerot", (grabx - 24.0f) / W, (graby + 2.0f) / H, tilt, H / W);
            drawpieces (p, data, id, x, y);
        }
    }

    glActiveTexture (GL_TEXTURE0);
}
