#include "editor/editor.h"

#include "editor/shaders.h"

#include <BinaryData.h>
#include <FontData.h>

#include <algorithm>
#include <map>

using namespace juce::gl;
using namespace zorvath;

namespace
{
const char* resource (const char* name, int& size)
{
    return BinaryData::getNamedResource (name, size);
}

// What the processor's createEditor() makes.
juce::AudioProcessorEditor* makeeditor (framewright_dsp& p, editorview& view)
{
    return new TesselAudioProcessorEditor (p, view);
}

// Whether the window lives inside a host's window: every plug-in format,
// but not the Standalone app, nor our own programs (tests, tools) that open
// the editor in a window of their own.
bool insidehost (const juce::AudioProcessor& p)
{
    return p.wrapperType != juce::AudioProcessor::wrapperType_Standalone
           && p.wrapperType != juce::AudioProcessor::wrapperType_Undefined;
}
} // namespace

void zorvath::registereditor()
{
    editorview::makewindow = &makeeditor;
}

// The enclosure's own colour: the colour most of the background image has.
// Derived from the artwork (tools/artwork/chassis.py paints it), so the two
// cannot drift apart.
juce::Colour zorvath::chassiscolour()
{
    static const juce::Colour colour = []
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource ("basemon_png", size);
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        std::map<juce::uint32, int> counts;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ++counts[pixels.getPixelColour (x, y).withAlpha ((juce::uint8) 255).getARGB()];
        const auto most = std::max_element (counts.begin(), counts.end(), [] (const auto& a, const auto& b)
                                            { return a.second < b.second; });
        return most == counts.end() ? juce::Colours::black : juce::Colour (most->first);
    }();
    return colour;
}

void piecestates::resize (size_t n) noexcept
{
    n = juce::jmin (n, capacity);
    for (size_t i = n; i < (size_t) count; ++i)
        states[i] = 0.0f;
    count = (int) n;
}

void piecestates::push_back (float v) noexcept
{
    jassert ((size_t) count < capacity);
    if ((size_t) count < capacity)
        states[count++] = v;
}

TesselAudioProcessorEditor::TesselAudioProcessorEditor (framewright_dsp& p, editorview& v) :
    juce::AudioProcessorEditor (p),
    framewright_gui (p, *this, layout::width, designheight (juce::jlimit (1, numslots, v.read().modulecount)), true, 1.0f, 0.25f),
    view (v),
    keys (*this, insidehost (p)),
    seen (v.read())
{
    // The overlay font: its program and its atlas.
    const auto fontprogram = shaders::font();
    font.vertexsource = fontprogram.vertex;
    font.fragmentsource = fontprogram.fragment;
    // Not through juce::ImageCache (see framewright_gui::add_texture).
    font.png = FontData::font_png;
    font.pngsize = (size_t) FontData::font_pngSize;

    // Each window's meters start at their floor.
    view.windowopen (true);
    moduleinfo = makemoduleinfo();
    for (auto& m : moduleinfo)
        m.description = looknfeel.add_line_breaks (m.description, 0);

    showseen();
    lookandfeel = &looknfeel;
    // In a window of its own, focus comes with a click (see mouseDown), not
    // when the window opens. Inside a host it never comes (host_keys).
    setWantsKeyboardFocus (! keys.hosted());

    if (view.uiscale() == -1.0)
        view.setuiscale (defaultscale);
    const auto saved = (float) view.uiscale();
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        scaleddpi = saved;
        uiscales = { saved };
        uiscaleindex = 0;
    }
    apply_size (saved);
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        font.width = getWidth();
        font.height = getHeight();
    }

    setOpaque (true);
    sparecolour = chassiscolour();
    if (const auto& gl = opengl_check::display(); gl.ok)
    {
        context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        context.setRenderer (this);
        context.attachTo (*this);
    }
    else
    {
        noopengl = gl.found;
    }

    publish();
    startTimer (frametick);
}

TesselAudioProcessorEditor::~TesselAudioProcessorEditor()
{
    stopTimer();
    context.detach();
    view.windowopen (false);
}

void TesselAudioProcessorEditor::paint (juce::Graphics& g)
{
    // With OpenGL, the context draws everything.
    if (noopengl.isEmpty())
        return;

    const float s = scale();
    g.fillAll (chassiscolour());
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    const auto margin = juce::roundToInt (10.0f * s);
    auto area = getLocalBounds().reduced (margin).withTrimmedTop (juce::roundToInt (30.0f * s));
    // The first line is the heading.
    const auto text = noopenglmessage (noopengl, keys.hosted());
    g.setFont (juce::Font (15.0f * s, juce::Font::bold));
    const auto heading = area.removeFromTop (juce::roundToInt (48.0f * s));
    g.drawFittedText (text.upToFirstOccurrenceOf ("\n", false, false), heading, juce::Justification::topLeft, 3, 1.0f);
    g.setFont (juce::Font (12.5f * s));
    g.drawFittedText (text.fromFirstOccurrenceOf ("\n", false, false), area, juce::Justification::topLeft, 12, 1.0f);
}

juce::String TesselAudioProcessorEditor::noopenglmessage (const juce::String& found, bool hosted)
{
    const auto offers = found.startsWith ("OpenGL ") ? "This display offers " + found + " only."
                                                     : juce::String ("This display has no OpenGL.");
    const auto still = hosted ? "The sound, the parameters and the host's own controls for Zorvath keep working."
                              : "The sound and the settings keep working.";
    return "Zorvath needs OpenGL 3.2\n" + offers + "\n\n" + still;
}

//==============================================================================
void TesselAudioProcessorEditor::newOpenGLContextCreated()
{
    const auto make = [this] (const shaders::program& program)
    { return add_shader (program.vertex, program.fragment); };
    baseshader = make (shaders::base());
    logoshader = make (shaders::logo());
    elementshader = make (shaders::element());
    moduleshader = make (shaders::moduleface());
    selectorshader = make (shaders::selector());
    knobshader = make (shaders::moduleknob());
    shineshader = make (shaders::shine());
    metershader = make (shaders::meter());
    clipshader = make (shaders::cliplight());

    int size = 0;
    const char* data = resource ("basemon_png", size);
    add_texture (&basetexture, data, size, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, 0, 0);
    data = resource ("logo_png", size);
    add_texture (&logotexture, data, size, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, 0, 0);
    data = resource ("selector_png", size);
    add_texture (&selectortexture, data, size, GL_REPEAT, GL_MIRRORED_REPEAT, 0, 0);
    data = resource ("modules_png", size);
    add_texture (&modulestexture, data, size, GL_REPEAT, GL_REPEAT, 0, 0);
    data = resource ("elements_png", size);
    add_texture (&elementstexture, data, size, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, 0, 0);

    // The overlay font makes its program and atlas when it first has a line
    // to show (draw_debug_overlay); the registry releases them with the rest.
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        fonts.push_back (&font);
    }

    glGenBuffers (1, &vbo);
    // A new context has nothing on screen yet.
    fullframe = true;
}

void TesselAudioProcessorEditor::openGLContextClosing()
{
    draw_close();
}

void TesselAudioProcessorEditor::resized()
{
    note_component_size();
    wake_tick();
    // The plain message is painted by JUCE's own renderer. When the window
    // grows (a module count from the host), JUCE's repaint can reach the X
    // window before the server has made it larger, and the new part then
    // stays black; a few more repaints over the next ticks cover it.
    if (noopengl.isNotEmpty())
        messagerepaints = 4;
}

void TesselAudioProcessorEditor::renderOpenGL()
{
    // Errors left by whoever drew before us are not ours to report.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }

    scale_bookkeeping();

    framestate state;
    {
        const std::lock_guard<std::mutex> lock (framelock);
        state = published;
    }
    const bool letterboxed = begin_own_viewport();
    drawframe (state);
    draw_debug_overlay();
    if (letterboxed)
        end_own_viewport();
    if (const auto error = glGetError(); error != GL_NO_ERROR)
        glerror = (int) error;

    if (afterframe)
        afterframe();
    ++framesdrawn;
}

juce::String TesselAudioProcessorEditor::website()
{
    return ZORVATH_WEBSITE;
}
