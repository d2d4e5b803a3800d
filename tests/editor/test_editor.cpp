// The editor under a virtual display with Mesa's software OpenGL: its
// construction and layout, the GL programs and images, the UI-scale list,
// the word wrapper, the release of every GL object when the context goes,
// and a frame read back to PNG.

#include "editor/editor.h"
#include "tools/screenshots/frames.h"

#include <BinaryData.h>
#include <FontData.h>

#include <gtest/gtest.h>

namespace
{
using namespace juce::gl;

juce::File artefacts()
{
    auto dir = juce::File::getCurrentWorkingDirectory().getChildFile ("editor-frames");
    dir.createDirectory();
    return dir;
}

using zorvath::frames::openeditor;

void savepng (const juce::Image& image, const char* name)
{
    auto file = artefacts().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

//==============================================================================
TEST (EditorResources, ImagesHaveTheirSizesAndChannels)
{
    struct expected
    {
        const char* name;
        const char* file;
        int width, height;
        int colourtype; // PNG: 0 grey, 2 RGB, 6 RGBA
    };
    const expected images[] = {
        { "basemon_png", "basemon.png", 304, 534, 2 },
        { "logo_png", "logo.png", 19, 327, 0 },
        { "elements_png", "elements.png", 960, 1152, 6 },
        { "modules_png", "modules.png", 2552, 89, 2 },
        { "selector_png", "selector.png", 114, 506, 2 },
    };
    ASSERT_EQ (BinaryData::namedResourceListSize, 5);
    for (const auto& e : images)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (e.name, size);
        ASSERT_NE (data, nullptr) << e.name;
        ASSERT_GT (size, 33);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (e.name), e.file);
        // The PNG header: width and height big-endian at 16 and 20, colour type at 25.
        const auto* b = reinterpret_cast<const unsigned char*> (data);
        const int w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
        const int h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
        EXPECT_EQ (w, e.width) << e.name;
        EXPECT_EQ (h, e.height) << e.name;
        EXPECT_EQ (b[25], e.colourtype) << e.name;
        const auto image = juce::ImageCache::getFromMemory (data, size);
        EXPECT_EQ (image.getWidth(), e.width) << e.name;
        EXPECT_EQ (image.getHeight(), e.height) << e.name;
    }

    int size = 7;
    EXPECT_EQ (BinaryData::getNamedResource ("font_png", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("nothing"), nullptr);

    // The glyph atlas: 128 x 256, one bit of grey.
    const auto* f = reinterpret_cast<const unsigned char*> (FontData::font_png);
    EXPECT_EQ ((f[16] << 24) | (f[17] << 16) | (f[18] << 8) | f[19], 128);
    EXPECT_EQ ((f[20] << 24) | (f[21] << 16) | (f[22] << 8) | f[23], 256);
    EXPECT_EQ (f[24], 1) << "bit depth";
    EXPECT_EQ (f[25], 0) << "grey";
}

TEST (EditorLayout, ComponentSizeFollowsCountAndScale)
{
    struct sizecase
    {
        int count;
        double scale;
        int width, height;
    };
    for (const auto& c : { sizecase { 1, 1.0, 152, 300 }, sizecase { 4, 1.0, 152, 534 }, sizecase { 8, 1.0, 152, 846 }, sizecase { 4, 1.5, 228, 801 } })
    {
        TesselAudioProcessor p;
        p.set_ui_scale (c.scale);
        p.setparameter ("modulecount", (float) (c.count - 1) / 7.0f);
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        EXPECT_EQ (editor->getWidth(), c.width) << c.count << " " << c.scale;
        EXPECT_EQ (editor->getHeight(), c.height) << c.count << " " << c.scale;
        p.editorBeingDeleted (editor.get());
    }
}

TEST (EditorLayout, TablesAndMirror)
{
    TesselAudioProcessor p;
    p.setCurrentProgram (1); // a preset switch before the window opens
    p.model.settype (2, 12); // Width: two pieces
    p.model.setknob (zorvath::param::value (2), 0.3f);
    p.uiscale = -1.0; // as if no scale had ever been saved
    std::unique_ptr<juce::AudioProcessorEditor> base (p.createEditor());
    auto& editor = dynamic_cast<TesselAudioProcessorEditor&> (*base);

    editor.follow();
    EXPECT_EQ (editor.preset_fade, 0.0f) << "the switch before the window opened is behind it";
    EXPECT_EQ (editor.moduleinfo[1].name, "Soft Clip");
    EXPECT_FLOAT_EQ (editor.moduleinfo[1].bgcolor[0], 158.0f / 256.0f);
    EXPECT_LT (editor.moduleinfo[1].htcolor[0], 0.0f);
    EXPECT_FLOAT_EQ (editor.moduleinfo[5].htcolor[1], 23.0f / 256.0f);
    EXPECT_EQ (zorvath::typeinfo (13).defaultvalue, 0.35f) << "Gain's default, which the editor's edits take from the type table";
    EXPECT_TRUE (editor.moduleinfo[17].two_axis);
    EXPECT_EQ (editor.moduleinfo[21].subknobs.size(), 4u);
    EXPECT_EQ (editor.moduleinfo[15].maskid, 7);
    EXPECT_EQ (editor.moduleinfo[0].bgcolor[0], 1.0f);
    EXPECT_EQ (zorvath::display_order[11], 21);

    EXPECT_EQ (editor.editorpreset.slots[2].id, 12);
    const auto& pieces = editor.editorpreset.slots[2].values;
    EXPECT_EQ (std::vector<float> (pieces.begin(), pieces.end()), (std::vector<float> { 0.3f, 0.3f, 0.0f, 0.3f, 0.3f, 0.0f }));
    EXPECT_TRUE (editor.editorpreset.slots[0].values.empty()) << "type 0 has no pieces";
    // The window follows the host's parameters, the first, the gain and the
    // last of them among them.
    p.setparameter ("b0m0val", 0.25f);
    p.setparameter ("b0gain", 0.75f);
    p.setparameter ("modulecount", 1.0f);
    editor.follow();
    EXPECT_EQ (editor.editorpreset.slots[0].value, 0.25f);
    EXPECT_EQ (editor.editorpreset.gain, 0.75f);
    EXPECT_EQ (editor.modulecount, 8);
    EXPECT_EQ (p.uiscale.load(), 1.0) << "the default scale is saved when none was";
    p.editorBeingDeleted (base.get());
}

TEST (EditorLayout, UiScaleList)
{
    TesselAudioProcessor p;
    p.set_ui_scale (1.0);
    std::unique_ptr<juce::AudioProcessorEditor> base (p.createEditor());
    auto& editor = dynamic_cast<TesselAudioProcessorEditor&> (*base);

    // 152 x 534 dp on a 1920 x 1080 display at rendering scale 2.
    editor.rebuild_uiscales (2.0f, { 0, 0, 1920, 1080 });
    const std::vector<float> expected { 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f };
    EXPECT_EQ (editor.uiscales, expected);
    EXPECT_EQ (editor.uiscaleindex, 4u) << "nearest to the saved 1.0";

    // Exactly half-way between 1.25 and 1.5: the later entry wins.
    p.uiscale = 1.375;
    editor.rebuild_uiscales (2.0f, { 0, 0, 1920, 1080 });
    EXPECT_EQ (editor.uiscaleindex, 6u);

    // At rendering scale 1 the list runs up to 17 entries on a huge display.
    editor.rebuild_uiscales (1.0f, { 0, 0, 100000, 100000 });
    EXPECT_EQ (editor.uiscales.size(), 17u);
    EXPECT_EQ (editor.uiscales.back(), 10.0f);

    // A display too small for even the unscaled window: no list, and the
    // saved scale stands.
    editor.rebuild_uiscales (1.0f, { 0, 0, 100, 100 });
    EXPECT_TRUE (editor.uiscales.empty());
    EXPECT_EQ (editor.current_scale(), 1.375f);

    // The display is read again at every tick: a smaller one while the
    // editor is open (rendering scale 2 known) gives a shorter list.
    p.uiscale = 1.0;
    editor.dpi = 2.0f;
    editor.rebuild_uiscales (2.0f, { 0, 0, 1920, 1080 });
    juce::Rectangle<int> display (0, 0, 1280, 720);
    editor.displayarea = [&display]
    { return display; };
    editor.resize_pending = false;
    editor.follow_display();
    EXPECT_EQ (editor.uiscales, (std::vector<float> { 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.25f }));
    EXPECT_TRUE (editor.resize_pending);
    editor.resize_pending = false;
    editor.follow_display();
    EXPECT_FALSE (editor.resize_pending) << "the same display rebuilds nothing";
    display = { 0, 0, 1920, 1080 };
    editor.timerCallback();
    EXPECT_EQ (editor.uiscales.size(), 9u) << "the tick follows the display";

    // A host that scales the window by 1.5 (LV2's ui:scaleFactor, VST3's
    // content scale: a transform on the editor) leaves room for fewer
    // entries: 534 x 1.5 x 1.25 = 1001 fits 1080, 534 x 1.5 x 1.5 does not.
    editor.dpi = 1.0f;
    editor.rebuild_uiscales (1.0f, { 0, 0, 1920, 1080 });
    editor.setScaleFactor (1.5f);
    editor.timerCallback();
    EXPECT_EQ (editor.uiscales, (std::vector<float> { 1.0f, 1.25f }));
    editor.setScaleFactor (1.0f);
    editor.timerCallback();
    EXPECT_EQ (editor.uiscales.size(), 5u) << "the host's scale back at 1";
    p.editorBeingDeleted (base.get());
}

// The "Scale" submenu names each scale in whole percent, halves rounded away
// from zero, at every rendering scale a display may have.
TEST (EditorLayout, ScaleMenuPercentages)
{
    TesselAudioProcessor p;
    p.set_ui_scale (1.0);
    std::unique_ptr<juce::AudioProcessorEditor> base (p.createEditor());
    auto& editor = dynamic_cast<TesselAudioProcessorEditor&> (*base);

    const auto entries = [&editor] (float rendering)
    {
        editor.rebuild_uiscales (rendering, { 0, 0, 100000, 100000 });
        juce::StringArray texts;
        const auto menu = editor.buildmenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID >= 21 && it.getItem().itemID <= 39)
                texts.add (it.getItem().text);
        return texts.joinIntoString (" ");
    };
    EXPECT_EQ (entries (1.0f), "100% 125% 150% 175% 200% 250% 300% 350% 400% 475% 550% 625% 700% 775% 850% 925% 1000%");
    EXPECT_EQ (entries (1.5f), "67% 83% 100% 117% 133% 167% 200% 233% 267% 317% 367% 417% 467% 517% 567% 617% 667%");
    EXPECT_EQ (entries (2.0f), "50% 63% 75% 88% 100% 125% 150% 175% 200% 238% 275% 313% 350% 388% 425% 463% 500%");
    p.editorBeingDeleted (base.get());
}

TEST (EditorLook, LineBreaksStayUnderTheWidthAndScaleWithIt)
{
    LookNFeel look;
    const auto font = look.getPopupMenuFont();
    const juce::String text = "SOFT CLIP is a gentle saturation that adds odd harmonics and is effective at reducing dynamic range.";
    const auto wrapped = look.add_line_breaks (text, 0);
    EXPECT_EQ (wrapped.replaceCharacter ('\n', ' '), text) << "only spaces become line breaks";
    EXPECT_TRUE (wrapped.contains ("\n"));
    juce::StringArray lines;
    lines.addTokens (wrapped, "\n", {});
    for (const auto& line : lines)
        EXPECT_TRUE (font.getStringWidthFloat (line) < 150.0f || ! line.contains (" ")) << line;
    // Every line but the last would have been too long with the next word.
    for (int i = 0; i + 1 < lines.size(); ++i)
    {
        const auto next = lines[i + 1].upToFirstOccurrenceOf (" ", false, false);
        EXPECT_GE (font.getStringWidthFloat (lines[i] + " " + next), 150.0f - 0.01f) << lines[i];
    }

    look.scale = 2.0f;
    EXPECT_EQ (look.add_line_breaks (text, 0), wrapped);

    // Existing newlines stay; a word with a newline is measured up to it.
    look.scale = 1.0f;
    const auto kept = look.add_line_breaks ("Alone it\nwont do much", 0);
    EXPECT_EQ (kept, "Alone it\nwont do much");
    EXPECT_EQ (look.add_line_breaks ("a  b", 0), "a  b");
}

TEST (EditorLook, FontChoice)
{
    EXPECT_EQ (LookNFeel::choosefont ({ "Roboto", "Helvetica", "Courier" }), "Helvetica");
    EXPECT_EQ (LookNFeel::choosefont ({ "Roboto", "Arial" }), "Arial");
    EXPECT_EQ (LookNFeel::choosefont ({ "arial", "Courier" }), "None") << "names compare case-sensitively";
    EXPECT_EQ (LookNFeel::choosefont ({}), "None");
}

TEST (EditorFont, LayoutBreaksLinesAndStacksThemFromTheBottom)
{
    cool_font font;
    font.width = 76; // nine and a half cells of 8 pixels
    font.height = 160; // ten lines of 16 pixels
    EXPECT_TRUE (font.layout ("").empty());

    const auto one = font.layout ("AB");
    ASSERT_EQ (one.size(), 2u);
    EXPECT_FLOAT_EQ (one[0].y, 0.99f - 0.1f);
    EXPECT_FLOAT_EQ (one[1].x, 8.0f / 76.0f + 0.01f);
    EXPECT_FLOAT_EQ (one[0].u, (float) ('A' % 16) / 16.0f + 0.00001f);
    EXPECT_FLOAT_EQ (one[0].v, (float) ('A' / 16) / 16.0f + 0.00001f);

    // A final newline adds an empty last line, lifting the text one line.
    const auto lifted = font.layout ("AB\n");
    EXPECT_FLOAT_EQ (lifted[0].y, 0.99f - 0.2f);

    // Nine glyphs fit on a line of nine and a half cells: after column j the
    // line ends when (j + 2) cells would pass the right edge.
    const auto wrapped = font.layout ("0123456789");
    ASSERT_EQ (wrapped.size(), 10u);
    EXPECT_FLOAT_EQ (wrapped[8].y, wrapped[0].y);
    EXPECT_FLOAT_EQ (wrapped[9].x, 0.01f);
    EXPECT_GT (wrapped[9].y, wrapped[8].y);
}

//==============================================================================
TEST (EditorGL, ProgramsCompileFramesDrawAndEveryObjectIsReleased)
{
    TesselAudioProcessor p;
    openeditor open (p);
    auto& editor = *open.editor;
    ASSERT_TRUE (open.ready()) << "no frame was drawn";

    ASSERT_EQ (editor.shaders.size(), 9u);
    for (const auto& program : editor.shaders)
        EXPECT_EQ (program->getLastError(), "");
    // The overlay font's program comes with the first line it shows.
    EXPECT_EQ (editor.font.shader, nullptr);
    p.setStateInformation ("", 0);
    ASSERT_TRUE (open.waitforframes (2));
    ASSERT_NE (editor.font.shader, nullptr);
    EXPECT_EQ (editor.font.shader->getLastError(), "");
    EXPECT_EQ (editor.textures.size(), 5u);
    for (auto* texture : editor.textures)
        EXPECT_NE (texture->getTextureID(), 0u);
    EXPECT_GT (editor.dpi, 0.0f);

    // Closing the context releases 9 programs, 5 textures, the font's
    // program and atlas and the vertex buffer.
    editor.context.detach();
    EXPECT_EQ (editor.released, 17);
    for (auto* texture : editor.textures)
        EXPECT_EQ (texture->getTextureID(), 0u);

    // A new context builds everything again and releases it all again.
    editor.context.attachTo (editor);
    ASSERT_TRUE (open.waitforframes (2));
    EXPECT_EQ (editor.shaders.size(), 18u);
    editor.context.detach();
    EXPECT_EQ (editor.released, 17);
}

TEST (EditorGL, FramesRaiseNoGLError)
{
    TesselAudioProcessor p;
    for (int k = 0; k < 4; ++k)
        p.model.settype (k, 1 + 5 * k); // faces with pieces
    p.model.settype (1, 17); // and a two-axis Peak
    openeditor open (p);
    ASSERT_TRUE (open.ready());
    auto& editor = *open.editor;

    const auto frame = [&]
    { EXPECT_TRUE (open.capture().isValid()); };
    frame();
    editor.selector_eased = 0.5f;
    editor.preset_fade = 0.5f;
    editor.preset_fade_eased = 0.5f;
    frame();
    editor.selector_eased = 0.0f;
    editor.preset_fade = editor.preset_fade_eased = 0.0f;
    editor.module_drag = true;
    editor.drag_from = editor.drag_origin = 0;
    editor.drag_to = 2;
    editor.drag_smooth[0] = 40.0f;
    editor.drag_smooth[1] = 300.0f;
    editor.drag_smooth[2] = 0.3f;
    editor.drag_smooth[3] = 1.0f;
    editor.logo_anim = 0.2f;
    editor.hover = -11;
    frame();
    EXPECT_EQ (editor.glerror.load(), 0) << "GL error 0x" << juce::String::toHexString (editor.glerror.load());
}

TEST (EditorGL, FrameShowsTheBackgroundAndTheLogOverlay)
{
    TesselAudioProcessor p;
    openeditor open (p);
    ASSERT_TRUE (open.ready());

    const auto plain = open.capture();
    ASSERT_TRUE (plain.isValid());
    savepng (plain, "background.png");

    // The background image is 267 dp tall at 2x: its top part stays at the
    // window's top, its bottom part at the window's bottom, and one row
    // fills the gap. Compare pixels of both parts with the image itself.
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("basemon_png", size);
    const auto art = juce::ImageCache::getFromMemory (data, size);
    const float fx = (float) plain.getWidth() / 152.0f, fy = (float) plain.getHeight() / 534.0f;
    struct sample
    {
        int x, y; // dp in the window
        int ax, ay; // texel in the image
    };
    for (const auto& s : { sample { 10, 10, 21, 21 }, sample { 76, 30, 153, 61 }, sample { 140, 520, 281, 506 }, sample { 57, 412, 115, 290 } })
    {
        const auto expected = art.getPixelAt (s.ax, s.ay);
        const auto got = plain.getPixelAt ((int) (((float) s.x + 0.5f) * fx), (int) (((float) s.y + 0.5f) * fy));
        const int x = s.x, y = s.y;
        EXPECT_NEAR (got.getRed(), expected.getRed(), 40) << x << "," << y;
        EXPECT_NEAR (got.getGreen(), expected.getGreen(), 40) << x << "," << y;
        EXPECT_NEAR (got.getBlue(), expected.getBlue(), 40) << x << "," << y;
    }

    // After a logged load error the overlay draws white glyphs at the
    // bottom-left, over a half-dark band.
    p.setStateInformation ("", 0);
    const auto withlog = open.capture();
    savepng (withlog, "overlay.png");
    int white = 0;
    const int h = withlog.getHeight();
    for (int y = h - (int) (60 * fy); y < h; ++y)
        for (int x = 0; x < withlog.getWidth(); ++x)
        {
            const auto c = withlog.getPixelAt (x, y);
            white += c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240;
        }
    EXPECT_GT (white, 20) << "no overlay text";

    int whitebefore = 0;
    for (int y = h - (int) (60 * fy); y < h; ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
        {
            const auto c = plain.getPixelAt (x, y);
            whitebefore += c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240;
        }
    EXPECT_LT (whitebefore, white);
}

// What the check for OpenGL 3.2 makes of the version strings drivers give;
// on this display (Mesa's software OpenGL) it finds 3.2 and the editor
// attaches its context.
TEST (OpenGLCheck, VersionStrings)
{
    struct row
    {
        const char* glversion;
        const char* name;
        bool enough;
    };
    const row rows[] = {
        { "4.5 (Core Profile) Mesa 22.3.6", "OpenGL 4.5", true },
        { "3.2.0 NVIDIA 390.157", "OpenGL 3.2", true },
        { "3.1 Mesa 22.3.6", "OpenGL 3.1", false },
        { "3.0 Mesa 22.3.6", "OpenGL 3.0", false },
        { "2.1 Mesa 10.1.3", "OpenGL 2.1", false },
        { "1.4 (2.1 Mesa 22.3.6)", "OpenGL 1.4", false }, // indirect GLX on a remote display
        { "10.0 future", "OpenGL 10.0", true },
        { "OpenGL ES 3.2 Mesa 22.3.6", "no OpenGL", false },
        { "", "no OpenGL", false },
        { "garbage", "no OpenGL", false },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (opengl_check::versionname (r.glversion), r.name) << r.glversion;
        EXPECT_EQ (opengl_check::atleast32 (r.glversion), r.enough) << r.glversion;
    }
    EXPECT_TRUE (opengl_check::display().ok) << opengl_check::display().found;
}
} // namespace
