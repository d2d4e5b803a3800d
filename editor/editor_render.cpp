// One frame of the editor, drawn on the GL thread from a copy of the
// editor's picture (framestate): every pass in drawing order, in one file
// (just past 600 lines) because the order of the passes is the picture.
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

const editorpreset& layer (const framestate& s, int L)
{
    return L == 0 ? s.editorpreset : s.previous_preset;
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

// What every element of one frame reads: the state drawn, the sizes, the
// panel colours, and the editor's programs, textures and module table.
struct frame
{
    frame (TesselAudioProcessorEditor& e, const framestate& s) :
        editor (e),
        state (s),
        n (juce::jlimit (1, numslots, s.modulecount)),
        // The design size, which the editor takes from the module count.
        W ((float) layout::width),
        H ((float) layout::designheight (n)),
        dpi (e.scaleddpi),
        piecedpi (juce::jmax (0.5f * dpi, 1.0f)),
        lift (s.drag_smooth[3]),
        haslift (lifted (s)),
        column ((float) layout::columnheight (n)),
        elementsize (imagesize (e.elementstexture)),
        modulesize (imagesize (e.modulestexture)),
        selectorsize (imagesize (e.selectortexture))
    {
        // The empty-slot and list panel, greyed with the band's activity.
        const float t = s.band_active_eased;
        const float active[2][3] = { { 88, 84, 133 }, { 50, 47, 92 } };
        const float idle[2][3] = { { 148, 148, 142 }, { 103, 103, 98 } };
        for (int i = 0; i < 3; ++i)
        {
            panelbg[i] = t * active[0][i] / 256.0f + (1.0f - t) * idle[0][i] / 256.0f;
            paneltx[i] = t * active[1][i] / 256.0f + (1.0f - t) * idle[1][i] / 256.0f;
        }
    }

    static juce::Point<float> imagesize (const juce::OpenGLTexture& texture)
    {
        return { (float) juce::jmax (1, texture.getWidth()), (float) juce::jmax (1, texture.getHeight()) };
    }

    const moduleinfo& info (int id) const { return editor.moduleinfo[(size_t) id]; }
    float facebottom (int k) const { return layout::facebottom (n, k); }

    TesselAudioProcessorEditor& editor;
    const framestate& state;
    int n;
    float W, H, dpi, piecedpi;
    float lift;
    bool haslift;
    float column; // the module column's height, dp
    float panelbg[3], paneltx[3];
    juce::Point<float> elementsize, modulesize, selectorsize;
};

// The column's layers, and their slots in order: `onlayer` as each layer
// begins, `onslot` for each slot it shows. While a module is lifted, the
// current layer leaves a hole where it would land, its own slot shows the
// module it would swap with, and the slot it came from is darkened.
template <typename Layer, typename Slot>
void eachslot (const frame& f, Layer&& onlayer, Slot&& onslot)
{
    const auto& s = f.state;
    for (int L = 0; L < layercount (s) && s.selector_eased < 1.0f; ++L)
    {
        onlayer (L);
        for (int k = 0; k < f.n; ++k)
        {
            int d = k;
            bool darkened = false;
            if (L == 0 && f.haslift)
            {
                if (k == s.drag_to)
                    continue;
                if (k == s.drag_from)
                    d = juce::jlimit (0, numslots - 1, s.drag_to);
                darkened = k == s.drag_origin;
            }
            onslot (k, layer (s, L).slots[d], darkened);
        }
    }
}

// A face's colours: its type's, or the panel's for an empty slot.
void setfacecolours (const frame& f, const pass& p, int id)
{
    const auto& info = f.info (id);
    if (id != 0)
    {
        p.set3 ("bg", info.bgcolor);
        p.set3 ("tx", info.txcolor);
        p.set ("grayscale", f.state.band_active_eased);
    }
    else
    {
        p.set3 ("bg", f.panelbg);
        p.set3 ("tx", f.paneltx);
        p.set ("grayscale", 1.0f);
    }
    if (info.maskid >= 0)
        p.set ("kn", 0.0f, 0.0f, 0.0f);
    else
        p.set3 ("kn", info.kncolor);
    p.set3 ("htclr", info.htcolor[0] >= 0.0f ? info.htcolor : info.kncolor);
}

void setpiececolours (const frame& f, const pass& p, int id)
{
    const auto& info = f.info (id);
    p.set3 ("bg", info.bgcolor);
    p.set3 ("tx", info.txcolor);
    p.set3 ("kn", info.kncolor);
    p.set ("moduleid", info.maskid);
}

// The knob-piece program's settings shared by the column and the lifted
// module.
void beginpieces (const frame& f, const pass& p)
{
    glActiveTexture (GL_TEXTURE1);
    f.editor.modulestexture.bind();
    glActiveTexture (GL_TEXTURE0);
    f.editor.elementstexture.bind();
    p.set ("tex", 0);
    p.set ("moduletex", 1);
    p.set ("texscale", 2.0f * layout::piececell / f.elementsize.x, 2.0f * layout::piececell / f.elementsize.y);
    p.set ("size", layout::piececell / f.W, layout::piececell / f.H);
    p.set ("dpi", f.piecedpi);
    p.set ("moduletexscale", layout::facecell / f.modulesize.x, layout::faceheight / f.modulesize.y);
    p.set ("dark", 0.0f);
}

// A slot's pieces at (x, y), each moved and turned by its display states.
void drawpieces (const frame& f, const pass& p, const editorslot& data, int id, float x, float y)
{
    const auto& info = f.info (id);
    for (size_t j = 0; j < info.subknobs.size() && 3 * j + 2 < data.values.size(); ++j)
    {
        const auto& piece = info.subknobs[j];
        const auto at = placepiece (piece, info.two_axis, &data.values[3 * j]);
        p.set ("rot", at.rot);
        p.set ("pos", x / f.W, y / f.H, at.ox / f.W, at.oy / f.H);
        p.set ("id", piece.id);
        pass::draw();
    }
}

//==============================================================================
// The elements, back to front.

// Background, stretched to the content height; it slides and blacks out the
// module column for the list and the preset switch, and loses its colour
// while the band is silent.
void background (const frame& f)
{
    if (f.editor.baseshader == nullptr)
        return;
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const pass p (*f.editor.baseshader);
    f.editor.basetexture.bind();
    p.set ("basetex", 0);
    p.set ("stretch", (float) (156 * f.n + 444) / 534.0f);
    p.set ("preset", f.state.preset_fade_eased);
    p.set ("grayscale", f.state.band_audible_eased, 1.0f, 1.0f, 1.0f);
    p.set ("selector", f.state.selector_eased, 0.0f, 0.0f, 0.0f);
    pass::draw();
}

// Word mark in the left strip: it grows with the window up to a limit and
// is centred in whatever height is left over.
void wordmark (const frame& f)
{
    if (f.editor.logoshader == nullptr)
        return;
    const float full = (float) (layout::slotpitch * f.n + 75);
    const float C = juce::jlimit (327.0f, 480.0f, 0.75f * full);
    const float L = juce::jmin (full, C);
    const float bottom = 98.0f + roundaway (juce::jmax (full - C, 0.0f) / 2.0f);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const pass p (*f.editor.logoshader);
    f.editor.logotexture.bind();
    p.set ("tex", 0);
    p.set ("size", 19.0f / f.W, L / f.H);
    p.set ("pos", 3.0f / f.W, bottom / f.H);
    p.set ("dpi", f.dpi);
    pass::draw();
}

// The module faces, added onto the near-black module bay. The whole column
// slides together: out to the left for the list, sideways for a preset
// switch.
void faces (const frame& f)
{
    if (f.editor.moduleshader == nullptr)
        return;
    glBlendFunc (GL_ONE, GL_ONE);
    const pass p (*f.editor.moduleshader);
    f.editor.modulestexture.bind();
    p.set ("tex", 0);
    p.set ("modcount", (int) numtypes);
    p.set ("size", layout::columnwidth / f.W, layout::faceheight / f.H, 1.0f / layout::facecell);
    p.set ("dpi", f.dpi);
    p.set ("dark", 0.0f);
    p.set ("shadow", -1.0f, -1.0f);
    p.set ("alpha", 0.0f);
    p.set ("rot", -1.0f, -1.0f, -1.0f, -1.0f);

    const auto& s = f.state;
    const auto onlayer = [&] (int L)
    { p.set ("selector", s.selector_eased - s.preset_fade_eased + (float) L); };
    eachslot (f, onlayer, [&] (int k, const editorslot& data, bool darkened)
              {
        const int id = juce::jlimit (0, maxtype, data.id);
        if (darkened)
            p.set ("dark", s.module_drag ? 1.0f : f.lift);
        p.set ("pos", layout::columnleft / f.W, f.facebottom (k) / f.H);
        const bool hovered = ! s.hover_adjustable && s.hover == k && s.hover_column < 0;
        p.set ("hover", hovered ? f.info (id).hoverwidth : 0.0f);
        p.set ("id", id);
        setfacecolours (f, p, id);
        pass::draw();
        if (darkened)
            p.set ("dark", 0.0f); });
}

// The type list grows leftwards from the column's right edge.
void typelist (const frame& f)
{
    const auto& s = f.state;
    if (s.selector_eased <= 0.0f || f.editor.selectorshader == nullptr)
        return;
    glBlendFunc (GL_ONE, GL_ONE);
    const pass p (*f.editor.selectorshader);
    f.editor.selectortexture.bind();
    p.set ("tex", 0);
    p.set ("size", layout::columnwidth / f.W, f.column / f.H);
    p.set ("dpi", f.dpi);
    p.set ("scroll", f.column / f.selectorsize.y, 1.0f - s.list_scroll);
    p.set ("pos", layout::columnright / f.W, layout::columnbottomup / f.H);
    p.set ("selector", s.selector_eased + 1.0f);
    p.set ("highlight", s.hover_column == 0 ? (float) s.hover : -1.0f, (float) numtypes);
    p.set3 ("bg", f.panelbg);
    p.set3 ("tx", f.paneltx);
    pass::draw();
}

// The maker's badge catches a passing highlight while hovered.
void shine (const frame& f)
{
    if (f.state.logo_anim <= layout::logoshinerest || f.editor.shineshader == nullptr)
        return;
    glBlendFunc (GL_ONE, GL_ONE);
    const pass p (*f.editor.shineshader);
    f.editor.elementstexture.bind();
    p.set ("tex", 0);
    p.set ("size", 192.0f / f.W, 48.0f / f.H);
    p.set ("texscale", 384.0f / f.elementsize.x, 96.0f / f.elementsize.y, 1.0f / 48.0f);
    p.set ("offset", f.state.logo_anim);
    pass::draw();
}

// Knob pieces: premultiplied, clipped to their face and, for the types that
// have one, to the mask in a face's blue channel.
void pieces (const frame& f)
{
    if (f.editor.knobshader == nullptr)
        return;
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const pass p (*f.editor.knobshader);
    beginpieces (f, p);
    p.set ("modulesize", f.W / layout::columnwidth, f.H / layout::faceheight, 1.0f / layout::facecell);
    p.set ("modulerot", -1.0f, -1.0f, -1.0f, -1.0f);

    const auto& s = f.state;
    const auto onlayer = [&] (int L)
    {
        p.set ("selector", s.selector_eased - s.preset_fade_eased + (float) L);
        p.set ("grayscale", s.band_active_eased);
    };
    eachslot (f, onlayer, [&] (int k, const editorslot& data, bool darkened)
              {
        if (darkened)
            p.set ("dark", s.module_drag ? 1.0f : f.lift);
        const int id = juce::jlimit (0, maxtype, data.id);
        if (id != 0)
        {
            setpiececolours (f, p, id);
            p.set ("modulepos", layout::columnleft / f.W, f.facebottom (k) / f.H);
            drawpieces (f, p, data, id, layout::piecex, f.facebottom (k) - layout::piecedrop);
        }
        if (darkened)
            p.set ("dark", 0.0f); });
}

// The element atlas with plain alpha, for the pointers, the top bar and the
// borders; each sets its own cells, channels and places.
void beginelements (const frame& f, const pass& p)
{
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f.editor.elementstexture.bind();
    p.set ("tex", 0);
    p.set ("offset", 0.0f, 0.0f);
    p.set ("rot", 0.0f);
    p.set ("color", 0.0f, 0.0f, 0.0f);
}

// The big knobs' pointers ride with the column, so they slide away with it
// and are only shown over it.
void pointers (const frame& f)
{
    if (f.editor.elementshader == nullptr)
        return;
    const pass p (*f.editor.elementshader);
    beginelements (f, p);
    p.set ("texscale", 2.0f * layout::pointercell / f.elementsize.x, 2.0f * layout::pointercell / f.elementsize.y);
    p.set ("size", layout::pointercell / f.W, layout::pointercell / f.H);
    p.set ("channels", 0.0f, 0.0f, 0.0f, 1.0f);
    p.set ("dpi", f.piecedpi);

    const auto& s = f.state;
    constexpr float half = layout::pointercell / 2.0f;
    for (int L = 0; L < layercount (s) && s.selector_eased < 1.0f; ++L)
    {
        const float X = (s.preset_fade_eased - s.selector_eased - (float) L) * layout::columnwidth;
        const auto pointer = [&] (float value, const layout::knob& knob)
        {
            const float a = (value - 0.5f) * 0.8f * twopi;
            const float x0 = X + (knob.x - half) + layout::pointerorbit * std::sin (a);
            p.set ("pos", x0 / f.W, ((knob.up - half) + layout::pointerorbit * std::cos (a)) / f.H);
            p.set ("clip", (layout::columnleft - x0) / layout::pointercell, (layout::columnright - x0) / layout::pointercell);
            pass::draw();
        };
        pointer (layer (s, L).wet, layout::wet);
        pointer (layer (s, L).gain, layout::gain);
    }
}

// The top bar's labels, greyed while hovered: quality ("on" in the red
// channel, "off" in green), A/B ("A" red, "B" green) and copy, which reads
// "live letter, arrow, other letter".
void topbar (const frame& f)
{
    if (f.editor.elementshader == nullptr)
        return;
    const pass p (*f.editor.elementshader);
    beginelements (f, p);
    p.set ("clip", 0.0f, 1.0f);
    p.set ("texscale", layout::labelcell / f.elementsize.x, layout::labelcell / f.elementsize.y);
    p.set ("size", layout::labelcell / f.W, layout::labelcell / f.H);
    p.set ("dpi", f.dpi);

    const auto& s = f.state;
    const float red[4] = { 1, 0, 0, 0 }, green[4] = { 0, 1, 0, 0 }, blue[4] = { 0, 0, 1, 0 };
    const float* live = s.ab ? green : red;
    const float* other = s.ab ? red : green;
    const auto draw = [&] (const float* channels, float x, const layout::label& label)
    {
        p.set ("channels", channels[0], channels[1], channels[2], channels[3]);
        p.set ("pos", x / f.W, label.bottomup (f.H) / f.H);
        pass::draw();
    };
    const auto colour = [&] (bool hovered)
    {
        if (hovered)
            p.set3 ("color", labelhover);
        else
            p.set ("color", 0.0f, 0.0f, 0.0f);
    };

    p.set ("offset", 14.0f, 21.0f);
    colour (s.hover == hoverid::quality);
    draw (s.oversampling ? red : green, layout::quality.x, layout::quality);

    p.set ("offset", 12.0f, 21.0f);
    colour (s.hover == hoverid::ab);
    draw (live, layout::ab.x, layout::ab);

    colour (s.hover == hoverid::copy);
    draw (live, layout::copy.x, layout::copy);
    draw (other, layout::copyotherx, layout::copy);
    draw (blue, layout::copyarrowx, layout::copy);
}

// While the column's contents slide, its edges get the list's border
// columns as dark lines, so the sliding parts read as cut.
void borders (const frame& f)
{
    const auto& s = f.state;
    const bool sliding = (s.selector_eased > 0.0f && s.selector_eased < 1.0f) || s.preset_fade > 0.0f;
    if (! sliding || f.editor.elementshader == nullptr)
        return;
    const pass p (*f.editor.elementshader);
    beginelements (f, p);
    f.editor.selectortexture.bind();
    p.set ("clip", 0.0f, 1.0f);
    p.set ("texscale", layout::columnwidth / f.selectorsize.x, 1.0f / f.selectorsize.y);
    p.set ("size", layout::columnwidth / f.W, f.column / f.H);
    p.set ("channels", 0.0f, 0.0f, 1.0f, 0.0f);
    p.set ("offset", 0.0f, f.selectorsize.y * 0.5f);
    p.set ("dpi", f.dpi);
    p.set ("pos", layout::columnleft / f.W, layout::columnbottomup / f.H);
    pass::draw();
}

// A meter or the clip light: its program set to draw over `box` (dp, y down).
void placebox (const frame& f, const pass& p, const layout::box& box)
{
    const float w = box.right - box.left, h = box.bottom - box.top;
    p.set ("size", w / f.W, h / f.H);
    p.set ("pos", box.left / f.W, (f.H - box.bottom) / f.H);
    p.set ("extent", w, h);
    p.set ("dpi", f.dpi);
}

// The input and output meters and the clip light in the right margin. They
// stay put while the column's contents slide; a lifted module passes over
// them.
void levelmeters (const frame& f)
{
    const auto& s = f.state;
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (f.editor.metershader != nullptr)
    {
        const pass p (*f.editor.metershader);
        p.set ("bars", layout::meterbar, layout::metergap);
        p.set ("zero", -editorview::meterfloor);
        const layout::box boxes[2] = { layout::inputmeter, layout::outputmeter (f.H) };
        for (int side = 0; side < 2; ++side)
        {
            const auto& m = s.meters[side];
            const auto height = [] (float db)
            { return db - editorview::meterfloor; };
            p.set ("levels", height (m[0][0]), height (m[1][0]), height (m[0][1]), height (m[1][1]));
            placebox (f, p, boxes[side]);
            pass::draw();
        }
    }
    if (f.editor.clipshader != nullptr)
    {
        const pass p (*f.editor.clipshader);
        p.set ("lit", s.clip != 0 ? 1.0f : 0.0f);
        placebox (f, p, layout::cliplight (f.H));
        pass::draw();
    }
}

// The lifted module follows the pointer, tilted about the grab point, over a
// soft shadow; its pieces tilt with it.
void liftedmodule (const frame& f)
{
    if (! f.haslift)
        return;
    const auto& s = f.state;
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const auto& data = s.editorpreset.slots[juce::jlimit (0, numslots - 1, s.drag_from)];
    const int id = juce::jlimit (0, maxtype, data.id);
    const float x = s.drag_smooth[0], y = s.drag_smooth[1], tilt = s.drag_smooth[2];
    const float grabx = s.drag_grab[0], graby = s.drag_grab[1];

    if (f.editor.moduleshader != nullptr)
    {
        const pass p (*f.editor.moduleshader);
        f.editor.modulestexture.bind();
        p.set ("tex", 0);
        p.set ("modcount", (int) numtypes);
        p.set ("dpi", f.dpi);
        p.set ("dark", 0.0f);
        p.set ("id", id);
        p.set ("size", layout::facecell / f.W, layout::faceheight / f.H, 0.0f);
        p.set ("pos", x / f.W, y / f.H);
        p.set ("selector", 0.0f);
        setfacecolours (f, p, id);
        p.set ("alpha", f.lift > 0.0001f ? 1.0f : 0.0f);
        p.set ("hover", 0.0f);
        p.set ("rot", grabx / f.W, graby / f.H, tilt, f.H / f.W);
        if (f.lift > 0.0001f)
        {
            p.set ("shadow", 3.0f * f.lift / f.W, -3.0f * f.lift / f.H);
            pass::draw();
        }
        p.set ("shadow", -1.0f, -1.0f);
        pass::draw();
    }

    if (f.editor.knobshader != nullptr && id != 0)
    {
        const pass p (*f.editor.knobshader);
        beginpieces (f, p);
        p.set ("modulesize", f.W / layout::facecell, f.H / layout::faceheight, 0.0f);
        p.set ("selector", 0.0f);
        p.set ("grayscale", s.band_active_eased);
        setpiececolours (f, p, id);
        // The pieces sit at their own place on the lifted face.
        constexpr float piecedx = layout::piecex - layout::liftleft;
        p.set ("modulepos", (x - piecedx) / f.W, (y + layout::piecedrop) / f.H);
        p.set ("modulerot", (grabx - piecedx) / f.W, (graby + layout::piecedrop) / f.H, tilt, f.H / f.W);
        drawpieces (f, p, data, id, x, y);
    }
}
} // namespace

void TesselAudioProcessorEditor::drawframe (const framestate& state)
{
    const frame f (*this, state);

    // GL state. No clear: the background covers the whole content.
    glEnable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glEnable (GL_LINE_SMOOTH);
    upload_quad();
    glActiveTexture (GL_TEXTURE0);

    for (auto* element : { background, wordmark, faces, typelist, shine, pieces, pointers, topbar, borders, levelmeters, liftedmodule })
        element (f);

    glActiveTexture (GL_TEXTURE0);
}
