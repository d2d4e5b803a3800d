// Frames of the real editor read back under a virtual display (Mesa's
// software OpenGL), at UI scale 1 so one design pixel is one pixel. Each
// check samples the picture where the artwork says something must show and
// computes the colour it must have from the artwork's own channels and the
// module table, so a face drawn with the wrong type, colour, place or layer,
// a missing pass or a wrong blend shows up as a wrong pixel.
//
// The frames of a test that fails are written to render-frames/ in the
// working directory for a look.

#include "tools/screenshots/frames.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using zorvath::frames::openeditor;
using zorvath::frames::setslot;

struct rgb
{
    float r = 0, g = 0, b = 0;
};

rgb operator+ (rgb a, rgb b) { return { a.r + b.r, a.g + b.g, a.b + b.b }; }
rgb operator* (rgb a, float k) { return { a.r * k, a.g * k, a.b * k }; }

rgb clamped (rgb c)
{
    return { juce::jlimit (0.0f, 255.0f, c.r), juce::jlimit (0.0f, 255.0f, c.g), juce::jlimit (0.0f, 255.0f, c.b) };
}

rgb colourof (const float* c) { return { c[0] * 255.0f, c[1] * 255.0f, c[2] * 255.0f }; }

rgb pixel (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    return { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() };
}

std::string show (rgb c)
{
    return "(" + std::to_string ((int) std::lround (c.r)) + ", " + std::to_string ((int) std::lround (c.g)) + ", "
           + std::to_string ((int) std::lround (c.b)) + ")";
}

::testing::AssertionResult near (rgb got, rgb expected, float tolerance)
{
    if (std::abs (got.r - expected.r) <= tolerance && std::abs (got.g - expected.g) <= tolerance
        && std::abs (got.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << show (got) << ", expected " << show (expected) << " +- "
                                         << tolerance;
}

juce::Image resourceimage (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return juce::ImageCache::getFromMemory (data, size);
}

void keep (const juce::Image& frame, const juce::String& name)
{
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile ("render-frames");
    zorvath::frames::writepng (frame, dir.getChildFile (name + ".png"));
}

// The channels of an 8-bit RGBA PNG exactly as stored. JUCE's decoder
// premultiplies by alpha, which would hide what the element atlas keeps in
// red, green and blue where its alpha is 0, so it is read here by hand:
// IHDR, the IDAT stream through zlib, and the five scanline filters.
struct rawimage
{
    int width = 0, height = 0;
    std::vector<juce::uint8> rgba;

    rgb at (int x, int y) const
    {
        const auto* p = &rgba[(size_t) ((y * width + x) * 4)];
        return { (float) p[0], (float) p[1], (float) p[2] };
    }
};

rawimage readrgba (const char* name)
{
    int size = 0;
    const auto* data = reinterpret_cast<const juce::uint8*> (BinaryData::getNamedResource (name, size));
    rawimage image;
    const auto be32 = [] (const juce::uint8* b)
    {
        return (int) (((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | b[3]);
    };
    juce::MemoryBlock compressed;
    for (int at = 8; data != nullptr && at + 8 <= size;)
    {
        const int length = be32 (data + at);
        const juce::String type ((const char*) data + at + 4, 4);
        const auto* body = data + at + 8;
        if (type == "IHDR")
        {
            image.width = be32 (body);
            image.height = be32 (body + 4);
            if (body[8] != 8 || body[9] != 6 || body[12] != 0)
                return {}; // only 8-bit RGBA, not interlaced
        }
        else if (type == "IDAT")
        {
            compressed.append (body, (size_t) length);
        }
        at += length + 12;
    }
    juce::MemoryInputStream in (compressed, false);
    juce::GZIPDecompressorInputStream unzip (in);
    juce::MemoryBlock filtered;
    unzip.readIntoMemoryBlock (filtered);
    const size_t stride = (size_t) image.width * 4;
    if (image.width <= 0 || filtered.getSize() < (stride + 1) * (size_t) image.height)
        return {};

    image.rgba.assign (stride * (size_t) image.height, 0);
    const auto* src = static_cast<const juce::uint8*> (filtered.getData());
    for (int y = 0; y < image.height; ++y)
    {
        const int filter = *src++;
        auto* row = &image.rgba[stride * (size_t) y];
        const auto* up = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i)
        {
            const int a = i >= 4 ? row[i - 4] : 0, b = up != nullptr ? up[i] : 0;
            const int c = (i >= 4 && up != nullptr) ? up[i - 4] : 0;
            int predictor = 0;
            switch (filter)
            {
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                case 3: predictor = (a + b) / 2; break;
                case 4:
                {
                    const int p = a + b - c, pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
                    predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: break;
            }
            row[i] = (juce::uint8) (src[i] + predictor);
        }
        src += stride;
    }
    return image;
}

//==============================================================================
// The artwork, decoded the way the build embeds it.
struct artwork
{
    juce::Image modules = resourceimage ("modules_png");
    juce::Image base = resourceimage ("basemon_png");
    juce::Image list = resourceimage ("selector_png");
    rawimage elements = readrgba ("elements_png");

    // Channel weights (0..1) of face `type` at a continuous texel position
    // u across the 116-texel cell (texel j covers j..j+1), row `row`:
    // linear between the two nearest texels, as the GPU samples it.
    rgb faceweights (int type, float u, int row) const
    {
        const float c = u - 0.5f;
        const int j = (int) std::floor (c);
        const float f = c - (float) j;
        const auto at = [&] (int x)
        {
            const auto p = modules.getPixelAt (juce::jlimit (0, modules.getWidth() - 1, 116 * type + x), row);
            return rgb { p.getRed() / 255.0f, p.getGreen() / 255.0f, p.getBlue() / 255.0f };
        };
        return at (j) * (1.0f - f) + at (j + 1) * f;
    }

    // The near-black module bay behind the faces (faces are added onto it).
    rgb bay() const { return pixel (base, 150, 186); }
};

// A pixel of a face: which texel of its cell it shows, for a face of the
// column drawn with `selector` (0 in place, 0.5 half slid out to the left,
// -0.5 half slid in from the right).
float facetexel (int screenx, float selector)
{
    const float w = 1.0f - std::abs (selector);
    const float m = std::min (selector, 0.0f);
    const float ax = (((float) screenx + 0.5f - 26.0f) / 114.0f + m) / w;
    const float u = 1.0f - ((1.0f - ax) * w - m + 1.0f / 116.0f) * (114.0f / 116.0f);
    return u * 116.0f;
}

// Colour a face adds onto the bay at these weights.
rgb facecolour (rgb weights, rgb bg, rgb tx, rgb kn)
{
    return bg * weights.r + tx * weights.g + kn * weights.b;
}

// A texel of face `type`, among the rows that no neighbour overlaps and the
// columns in [first, last], that is mostly red (channel 0) or mostly green
// (channel 1): the pixel where the face's background or its name shows.
struct spot
{
    int texel = -1, row = -1;
    float score = -1.0f;
};

spot findweight (const artwork& art, int type, int channel, int first, int last)
{
    // Where a face's blue carries no colour (the empty slot's outline mask,
    // the knob masks of Sine Fold, Zero Cross and Low Pass), it does not
    // compete with red and green.
    const bool blueiscolour = type != 0 && type != 7 && type != 8 && type != 15;
    spot best;
    for (int row = 14; row <= 74; ++row)
        for (int x = first; x <= last; ++x)
        {
            // Both texels the GPU blends must be mostly this channel.
            float score = 2.0f;
            for (int dx = 0; dx <= 1; ++dx)
            {
                const auto p = art.modules.getPixelAt (116 * type + x + dx, row);
                const float r = p.getRed() / 255.0f, g = p.getGreen() / 255.0f, b = p.getBlue() / 255.0f;
                const float main = channel == 0 ? r : g;
                const float blue = blueiscolour ? b : 0.0f;
                const float others = channel == 0 ? juce::jmax (g, blue) : juce::jmax (r, blue);
                score = juce::jmin (score, main - others);
            }
            if (score > best.score)
                best = { x, row, score };
        }
    return best;
}

struct TopBarCell
{
    int cellx, celly; // 48-texel cell in the element atlas
    int x, top; // where the cell's top-left lands, dp
};

// The pixel of a texel of a top-bar cell with full coverage in `channel`
// (and, when `only`, next to none in the others) that lies inside the
// window (the cells stick out above it). At scale 1 a 48-texel cell covers
// 48 pixels, texel for pixel.
juce::Point<int> findlabel (const artwork& art, const TopBarCell& cell, int channel, bool only)
{
    juce::Point<int> best { -1, -1 };
    float bestscore = 0.8f;
    for (int j = juce::jmax (0, -cell.top); j < 48; ++j)
        for (int i = 0; i < 48; ++i)
        {
            const auto p = art.elements.at (48 * cell.cellx + i, 48 * cell.celly + j);
            const float c[3] = { p.r / 255.0f, p.g / 255.0f, p.b / 255.0f };
            float others = 0.0f;
            for (int k = 0; k < 3; ++k)
                if (k != channel && only)
                    others = juce::jmax (others, c[k]);
            if (c[channel] - others > bestscore)
            {
                bestscore = c[channel] - others;
                best = { cell.x + i, cell.top + j };
            }
        }
    return best;
}

artwork& art()
{
    static artwork a;
    return a;
}

//==============================================================================
class RenderFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.set_ui_scale (1.0);
        open = std::make_unique<openeditor> (processor);
        ASSERT_TRUE (open->ready()) << "the editor drew no frame";
    }

    void TearDown() override
    {
        // A failed check leaves the test's frames behind for a look.
        if (HasFailure())
            for (const auto& f : frames)
                keep (f.second, f.first);
        open.reset();
    }

    TesselAudioProcessorEditor& editor() { return **open; }

    juce::Image capture (const juce::String& name)
    {
        auto frame = open->capture();
        EXPECT_TRUE (frame.isValid());
        if (frame.isValid())
        {
            EXPECT_EQ (frame.getWidth(), 152);
            EXPECT_EQ (frame.getHeight(), TesselAudioProcessorEditor::designheight (editor().modulecount));
        }
        if (frame.isValid())
            frames.emplace_back (name, frame);
        return frame;
    }

    // Both preset mirrors show the same column (no switch running).
    void picture (const std::function<void (::editorpreset&)>& fill)
    {
        fill (editor().editorpreset);
        editor().previous_preset = editor().editorpreset;
    }

    TesselAudioProcessor processor;
    std::unique_ptr<openeditor> open;
    std::vector<std::pair<juce::String, juce::Image>> frames;
};

//==============================================================================
TEST_F (RenderFrames, FacesShowTheirTypesColoursInTheirSlots)
{
    auto& e = editor();
    const int types[4] = { 1, 9, 13, 20 };
    picture ([&] (auto& p)
             {
        for (int k = 0; k < 4; ++k)
            setslot (e, p, k, types[k], 0.5f); });
    const auto frame = capture ("faces");
    ASSERT_TRUE (frame.isValid());

    const auto bay = art().bay();
    for (int k = 0; k < 4; ++k)
    {
        const auto& info = e.moduleinfo[(size_t) types[k]];
        const rgb bg = colourof (info.bgcolor), tx = colourof (info.txcolor), kn = colourof (info.kncolor);
        // Left of the knob pieces' reach (their quads start 23 dp into the face).
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto s = findweight (art(), types[k], channel, 1, 20);
            ASSERT_GT (s.score, 0.6f) << "face " << types[k] << " has no mostly-" << (channel == 0 ? "red" : "green")
                                      << " texel on its left";
            // Pixel i of the face shows texel ~ i + 1.
            const int x = 26 + s.texel - 1;
            const int y = 63 + 78 * k + s.row;
            const auto weights = art().faceweights (types[k], facetexel (x, 0.0f), s.row);
            const auto expected = clamped (bay + facecolour (weights, bg, tx, kn));
            EXPECT_TRUE (near (pixel (frame, x, y), expected, 8.0f))
                << "slot " << k << " (" << info.name << ") " << (channel == 0 ? "background" : "name") << " at " << x
                << "," << y;
        }
    }
}

TEST_F (RenderFrames, HoveredFaceRecoloursItsNameOnly)
{
    auto& e = editor();
    picture ([&] (auto& p)
             {
        setslot (e, p, 0, 5, 0.5f); // Rectify: its own hover colour
        setslot (e, p, 1, 5, 0.5f); });
    e.hover = 1;
    e.hover_column = -1;
    e.hover_adjustable = false;
    const auto frame = capture ("hover-face");
    ASSERT_TRUE (frame.isValid());

    const auto& info = e.moduleinfo[5];
    const rgb bg = colourof (info.bgcolor), tx = colourof (info.txcolor), kn = colourof (info.kncolor),
              ht = colourof (info.htcolor);
    const auto s = findweight (art(), 5, 1, 1, 20);
    ASSERT_GT (s.score, 0.6f);
    const int x = 26 + s.texel - 1;
    const auto w = art().faceweights (5, facetexel (x, 0.0f), s.row);
    const auto bay = art().bay();

    // Slot 1 is hovered: its name is in the hover colour; slot 0's is not.
    EXPECT_TRUE (near (pixel (frame, x, 63 + 78 + s.row), clamped (bay + bg * w.r + ht * w.g + kn * w.b), 8.0f));
    EXPECT_TRUE (near (pixel (frame, x, 63 + s.row), clamped (bay + facecolour (w, bg, tx, kn)), 8.0f));

    // While the pointer is on the adjustable part, the name stays as it is.
    e.hover_adjustable = true;
    const auto adjusting = capture ("hover-face-adjustable");
    EXPECT_TRUE (near (pixel (adjusting, x, 63 + 78 + s.row), clamped (bay + facecolour (w, bg, tx, kn)), 8.0f));
}

TEST_F (RenderFrames, OffSlotShowsThePanelColours)
{
    auto& e = editor();
    picture ([&] (auto& p)
             {
        setslot (e, p, 0, 1, 0.5f);
        setslot (e, p, 1, 0, 0.0f); });
    const auto frame = capture ("off-slot");
    ASSERT_TRUE (frame.isValid());

    const rgb panelbg { 88.0f / 256.0f * 255.0f, 84.0f / 256.0f * 255.0f, 133.0f / 256.0f * 255.0f };
    const rgb paneltx { 50.0f / 256.0f * 255.0f, 47.0f / 256.0f * 255.0f, 92.0f / 256.0f * 255.0f };
    const auto bay = art().bay();
    // An empty slot has no pieces, so its whole width can be sampled.
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto s = findweight (art(), 0, channel, 1, 110);
        ASSERT_GT (s.score, 0.6f);
        const int x = 26 + s.texel - 1, y = 63 + 78 + s.row;
        const auto w = art().faceweights (0, facetexel (x, 0.0f), s.row);
        EXPECT_TRUE (near (pixel (frame, x, y), clamped (bay + panelbg * w.r + paneltx * w.g), 8.0f))
            << (channel == 0 ? "panel" : "panel text") << " at " << x << "," << y;
    }
}

TEST_F (RenderFrames, OpenListCoversTheColumnWithItsRows)
{
    auto& e = editor();
    picture ([&] (auto& p)
             {
        for (int k = 0; k < 4; ++k)
            setslot (e, p, k, 1 + 5 * k, 0.5f); });
    e.selector_open = true;
    e.selector_amount = e.selector_eased = 1.0f;
    e.hover = 5;
    e.hover_column = 0;
    const auto frame = capture ("list-open");
    ASSERT_TRUE (frame.isValid());

    const rgb panelbg { 88.0f / 256.0f * 255.0f, 84.0f / 256.0f * 255.0f, 133.0f / 256.0f * 255.0f };
    const rgb paneltx { 50.0f / 256.0f * 255.0f, 47.0f / 256.0f * 255.0f, 92.0f / 256.0f * 255.0f };
    const auto& list = art().list;

    // Unscrolled, list row r of the image is column row r (x 26..140,
    // y 52..); away from the shaded edges the list is its red channel
    // times the panel colour, in the text colour on the hovered row 5. No
    // face, knob piece, pointer or background shows through anywhere.
    int checked = 0;
    for (int y = 56; y < 52 + 381 - 4; y += 3)
        for (int x = 30; x < 136; x += 5)
        {
            const int tx = x - 26, ty = y - 52;
            const float red = list.getPixelAt (tx, ty).getRed() / 255.0f;
            const bool hovered = ty >= 5 * 23 && ty < 6 * 23;
            const auto expected = (hovered ? paneltx : panelbg) * red;
            const auto got = pixel (frame, x, y);
            if (! near (got, expected, 10.0f))
            {
                ADD_FAILURE() << "list at " << x << "," << y << ": " << near (got, expected, 10.0f).message();
                return;
            }
            ++checked;
        }
    EXPECT_GT (checked, 2000);

    // Both kinds of row are really there: bright rows, and names darker.
    const rgb row5 = pixel (frame, 30, 52 + 5 * 23 + 11), row4 = pixel (frame, 30, 52 + 4 * 23 + 11);
    EXPECT_LT (row5.r + row5.g + row5.b, row4.r + row4.g + row4.b) << "the hovered row is in the darker text colour";
}

TEST_F (RenderFrames, HalfWayThroughAPresetSwitchBothLayersShow)
{
    auto& e = editor();
    // Before: four empty slots (no pieces). After: Soft Clip on top.
    for (int k = 0; k < 4; ++k)
        setslot (e, e.previous_preset, k, 0, 0.0f);
    for (int k = 0; k < 4; ++k)
        setslot (e, e.editorpreset, k, k == 0 ? 1 : 0, 0.5f);
    e.preset_fade = 0.5f;
    e.preset_fade_eased = 0.5f;
    const auto frame = capture ("preset-fade");
    ASSERT_TRUE (frame.isValid());

    const auto bay = art().bay();
    const rgb panelbg { 88.0f / 256.0f * 255.0f, 84.0f / 256.0f * 255.0f, 133.0f / 256.0f * 255.0f };
    const rgb paneltx { 50.0f / 256.0f * 255.0f, 47.0f / 256.0f * 255.0f, 92.0f / 256.0f * 255.0f };

    // Old picture: slot 0's right half, slid to the column's left half
    // (texels 58.. at x 26..). The background slides along, so compare
    // only where the face's red is full: there the face alone sets the
    // colour but for the bay's little light.
    const auto old = findweight (art(), 0, 0, 62, 108);
    ASSERT_GT (old.score, 0.6f);
    const int xold = 26 + (old.texel - 58);
    const auto wold = art().faceweights (0, facetexel (xold, 0.5f), old.row);
    EXPECT_TRUE (near (pixel (frame, xold, 63 + old.row), clamped (bay + panelbg * wold.r + paneltx * wold.g), 10.0f))
        << "old layer at " << xold;

    // New picture: Soft Clip's left part, slid into the column's right half
    // (texel 1 at x 83).
    const auto& info = e.moduleinfo[1];
    const auto fresh = findweight (art(), 1, 0, 1, 20);
    ASSERT_GT (fresh.score, 0.6f);
    const int xnew = 83 + fresh.texel - 1;
    const auto wnew = art().faceweights (1, facetexel (xnew, -0.5f), fresh.row);
    EXPECT_TRUE (near (pixel (frame, xnew, 63 + fresh.row),
                       clamped (bay + facecolour (wnew, colourof (info.bgcolor), colourof (info.txcolor), colourof (info.kncolor))),
                       10.0f))
        << "new layer at " << xnew;

    // Where the old layer's face ends, the column's left border line of the
    // sliding column is dark.
    EXPECT_LT (pixel (frame, 26, 63 + old.row).r, pixel (frame, xold, 63 + old.row).r);
}

TEST_F (RenderFrames, LiftedModuleLeavesItsSlotEmptyAndCastsAShadow)
{
    auto& e = editor();
    picture ([&] (auto& p)
             {
        for (int k = 0; k < 4; ++k)
            setslot (e, p, k, 1, 0.5f); });
    const auto before = capture ("lift-before");
    ASSERT_TRUE (before.isValid());

    // Slot 1 lifted and held, untilted, low over the badge, its grab point
    // (30, 40) dp from the cell's bottom-left under the pointer.
    e.module_drag = true;
    e.drag_from = e.drag_origin = e.drag_to = 1;
    e.drag_grab[0] = 30.0f;
    e.drag_grab[1] = 40.0f;
    const float left = 20.0f, bottom = 6.0f; // cell's bottom-left, dp, y up
    e.drag_pos[0] = e.drag_smooth[0] = left + 30.0f;
    e.drag_pos[1] = e.drag_smooth[1] = bottom + 40.0f;
    e.drag_tilt = e.drag_smooth[2] = 0.0f;
    e.drag_lift = e.drag_smooth[3] = 1.0f;
    const auto frame = capture ("lifted");
    ASSERT_TRUE (frame.isValid());
    const int H = 534;

    // The slot it came from shows the bay where its face was.
    const auto s = findweight (art(), 1, 0, 1, 20);
    ASSERT_GT (s.score, 0.6f);
    const int xs = 26 + s.texel - 1, ys = 63 + 78 + s.row;
    EXPECT_TRUE (near (pixel (frame, xs, ys), art().bay(), 6.0f)) << "slot 1 is not empty";
    EXPECT_FALSE (near (pixel (before, xs, ys), art().bay(), 6.0f)) << "slot 1 had its face before";

    // The floating face is opaque inside its outline: its own colours
    // without the background under it. Texel j of the whole cell at x left + j.
    const auto& info = e.moduleinfo[1];
    const int celltop = H - (int) bottom - 89;
    const auto w = art().faceweights (1, (float) (s.texel) + 0.5f, s.row);
    const int xface = (int) left + s.texel, yface = celltop + s.row;
    EXPECT_TRUE (near (pixel (frame, xface, yface),
                       clamped (facecolour (w, colourof (info.bgcolor), colourof (info.txcolor), colourof (info.kncolor))),
                       12.0f))
        << "floating face at " << xface << "," << yface;

    // Right of the outline (the plate's last column in the blue of cell 0)
    // the shadow, 3 dp to the right and down, darkens what was there.
    const int yrow = 44, yshadow = celltop + yrow;
    int plateright = -1;
    for (int x = 0; x < 116; ++x)
        if (art().modules.getPixelAt (x, yrow).getBlue() >= 250)
            plateright = x;
    ASSERT_GT (plateright, 100);
    const int xshadow = (int) left + plateright + 2;
    const auto under = pixel (before, xshadow, yshadow), shaded = pixel (frame, xshadow, yshadow);
    EXPECT_TRUE (near (shaded, under * (1.0f - 0.2578125f), 6.0f)) << "shadow at " << xshadow << "," << yshadow;
    // ... and nothing is darkened further right than the shadow reaches.
    EXPECT_TRUE (near (pixel (frame, xshadow + 4, yshadow), pixel (before, xshadow + 4, yshadow), 3.0f));
}

TEST_F (RenderFrames, QualityOffShowsTheOffWordAndBShowsB)
{
    auto& e = editor();
    const TopBarCell quality { 14, 21, 60, -31 }, letter { 12, 21, 117, -16 };
    // The "on" word has a filled lamp where the "off" word's lamp is hollow:
    // its middle is red alone; green marks the "off" word's ink.
    const auto onlyon = findlabel (art(), quality, 0, true), offink = findlabel (art(), quality, 1, false);
    const auto aink = findlabel (art(), letter, 0, true), bink = findlabel (art(), letter, 1, true);
    ASSERT_GE (onlyon.x, 0);
    ASSERT_GE (offink.x, 0);
    ASSERT_GE (aink.x, 0);
    ASSERT_GE (bink.x, 0);

    e.oversampling = true;
    e.ab = false;
    const auto ona = capture ("quality-on-a");
    e.oversampling = false;
    e.ab = true;
    const auto offb = capture ("quality-off-b");
    ASSERT_TRUE (ona.isValid() && offb.isValid());

    // Ink is black; where a word is not drawn the plate behind it shows.
    const auto ink = [] (rgb c)
    { return c.r + c.g + c.b < 90.0f; };
    const auto plate = [] (rgb c)
    { return c.r + c.g + c.b > 300.0f; };
    EXPECT_TRUE (ink (pixel (ona, onlyon.x, onlyon.y))) << "the \"on\" word: " << show (pixel (ona, onlyon.x, onlyon.y));
    EXPECT_TRUE (ink (pixel (offb, offink.x, offink.y))) << "the \"off\" word: " << show (pixel (offb, offink.x, offink.y));
    EXPECT_TRUE (plate (pixel (offb, onlyon.x, onlyon.y))) << "the \"off\" word's lamp is hollow";

    EXPECT_TRUE (ink (pixel (ona, aink.x, aink.y))) << "A: " << show (pixel (ona, aink.x, aink.y));
    EXPECT_TRUE (plate (pixel (ona, bink.x, bink.y))) << "no B while A is live";
    EXPECT_TRUE (ink (pixel (offb, bink.x, bink.y))) << "B: " << show (pixel (offb, bink.x, bink.y));
    EXPECT_TRUE (plate (pixel (offb, aink.x, aink.y))) << "no A while B is live";

    // The copy label reads current -> other: "B" first (x 73) while B is
    // live, "A" first while A is.
    const int shift = 73 - 117;
    EXPECT_TRUE (ink (pixel (offb, bink.x + shift, bink.y))) << "copy label's first letter is B";
    EXPECT_TRUE (ink (pixel (ona, aink.x + shift, aink.y))) << "copy label's first letter is A";
}

TEST_F (RenderFrames, HoveredABLetterTurnsGreyAndNothingElse)
{
    auto& e = editor();
    const TopBarCell letter { 12, 21, 117, -16 };
    const auto aink = findlabel (art(), letter, 0, true);
    ASSERT_GE (aink.x, 0);
    e.ab = false;
    e.hover = -11;
    const auto frame = capture ("hover-ab");
    ASSERT_TRUE (frame.isValid());

    const rgb grey { 0.5976f * 255.0f, 0.5976f * 255.0f, 0.5718f * 255.0f };
    EXPECT_TRUE (near (pixel (frame, aink.x, aink.y), grey, 20.0f)) << "hovered A/B letter";
    const auto copy = pixel (frame, aink.x + (73 - 117), aink.y);
    EXPECT_LT (copy.r + copy.g + copy.b, 90.0f) << "the copy label stays black: " << show (copy);
}

TEST_F (RenderFrames, SilentBandDesaturatesTheBackgroundAndGreysTheColumn)
{
    auto& e = editor();
    picture ([&] (auto& p)
             {
        setslot (e, p, 0, 1, 0.5f);
        setslot (e, p, 1, 0, 0.0f); });
    const auto loud = capture ("loud");
    ASSERT_TRUE (loud.isValid());

    // The gain at 0 through its parameter, then the fades run their ticks.
    processor.setparameter ("b0gain", 0.0f);
    for (int tick = 0; tick < 12; ++tick)
        e.timerCallback();
    ASSERT_EQ (e.band_audible_eased, 0.0f);
    const auto silent = capture ("silent");
    ASSERT_TRUE (silent.isValid());

    // The background: each colour becomes a grey of its summed channels,
    // sum * (0.4846, 0.4846, 0.4636), clipped. Checked on the enclosure at
    // the top left (cream turns white) and on the darkest spot of the
    // maker's badge (dark brown-grey turns a lighter grey).
    juce::Point<int> badge;
    float darkest = 1000.0f;
    for (int y = 534 - 40; y < 534 - 10; ++y)
        for (int x = 30; x < 122; ++x)
        {
            const auto c = pixel (loud, x, y);
            const float sum = c.r + c.g + c.b;
            if (sum > 100.0f && sum < darkest)
            {
                darkest = sum;
                badge = { x, y };
            }
        }
    ASSERT_LT (darkest, 400.0f) << "no badge lettering found";
    for (const auto& at : { juce::Point<int> { 10, 10 }, badge })
    {
        const auto c = pixel (loud, at.x, at.y);
        const float sum = (c.r + c.g + c.b) / 255.0f;
        const auto expected = clamped (rgb { sum * 0.4846328383f, sum * 0.4846328383f, sum * 0.463644802f } * 255.0f);
        ASSERT_FALSE (near (c, expected, 12.0f)) << "a spot that desaturating changes";
        EXPECT_TRUE (near (pixel (silent, at.x, at.y), expected, 6.0f)) << "background at " << at.x << "," << at.y;
    }

    // The faces lose their colour too (the band is not in effect): the
    // Soft Clip red turns grey, the empty slot takes the grey panel colour.
    const auto s = findweight (art(), 1, 0, 1, 20);
    const auto face = pixel (silent, 26 + s.texel - 1, 63 + s.row);
    EXPECT_NEAR (face.r, face.g, 6.0f) << show (face);
    const auto loudface = pixel (loud, 26 + s.texel - 1, 63 + s.row);
    EXPECT_GT (loudface.r - loudface.g, 60.0f) << show (loudface);

    const auto p = findweight (art(), 0, 0, 1, 110);
    const int x = 26 + p.texel - 1, y = 63 + 78 + p.row;
    const auto w = art().faceweights (0, facetexel (x, 0.0f), p.row);
    const rgb greypanel { 148.0f / 256.0f * 255.0f, 148.0f / 256.0f * 255.0f, 142.0f / 256.0f * 255.0f };
    const rgb greytext { 103.0f / 256.0f * 255.0f, 103.0f / 256.0f * 255.0f, 98.0f / 256.0f * 255.0f };
    // The bay under it is desaturated with the rest of the background.
    const auto bay = art().bay();
    const float baysum = (bay.r + bay.g + bay.b) / 255.0f;
    const rgb greybay = rgb { baysum * 0.4846328383f, baysum * 0.4846328383f, baysum * 0.463644802f } * 255.0f;
    EXPECT_TRUE (near (pixel (silent, x, y), clamped (greybay + greypanel * w.r + greytext * w.g), 8.0f));
}
} // namespace

// A host that sizes the window wider or taller than the editor asked for
// (Ardour widens a plug-in window to its toolbar; JUCE's wrapper hands the
// size on) gets the editor's own picture in the top-left corner, where the
// mouse is measured from, and the enclosure's colour beside it; not a
// stretched picture whose knobs are drawn away from where they answer.
TEST_F (RenderFrames, ALargerWindowKeepsThePictureAtItsOwnSize)
{
    auto& e = editor();
    picture ([&] (auto& p)
             { setslot (e, p, 0, 1, 0.5f); });
    const auto own = capture ("own-size");
    ASSERT_TRUE (own.isValid());

    e.setSize (412, own.getHeight() + 20);
    const auto larger = open->capture();
    ASSERT_TRUE (larger.isValid());
    frames.emplace_back ("larger-window", larger);
    ASSERT_EQ (larger.getWidth(), 412);

    long differ = 0;
    for (int y = 0; y < own.getHeight(); ++y)
        for (int x = 0; x < own.getWidth(); ++x)
            differ += ! near (pixel (larger, x, y), pixel (own, x, y), 3.0f);
    EXPECT_EQ (differ, 0) << "pixels of the editor's own picture that moved or changed";
    // Beside and below the picture: the enclosure's colour, as the picture
    // shows it on its plain body (right of the module column).
    const auto body = pixel (own, 145, 200);
    const auto chassis = zorvath::chassiscolour();
    EXPECT_TRUE (near (body, rgb { (float) chassis.getRed(), (float) chassis.getGreen(), (float) chassis.getBlue() }, 1.0f))
        << "the body is " << show (body);
    for (const auto& at : { juce::Point<int> (200, 100), juce::Point<int> (411, 10), juce::Point<int> (20, own.getHeight() + 10) })
        EXPECT_TRUE (near (pixel (larger, at.x, at.y), body, 1.0f))
            << "outside the picture at " << at.toString() << ": " << show (pixel (larger, at.x, at.y));
}

// Where the picture goes in the context's viewport, for the sizes hosts
// give: the editor's own size in the top-left corner (GL counts rows from
// the bottom) whenever the component is not the size it asked for, and the
// whole viewport when it is, whatever scale a host's transform or the
// display adds.
TEST (OwnViewport, ThePictureKeepsItsSizeWhateverTheHostGives)
{
    struct row
    {
        const char* what;
        juce::Rectangle<int> viewport;
        juce::Point<int> shown;
        juce::Rectangle<int> expected;
    };
    const juce::Point<int> own { 152, 534 };
    const row rows[] = {
        { "the size asked for", { 0, 0, 152, 534 }, { 152, 534 }, { 0, 0, 152, 534 } },
        { "widened (Ardour)", { 0, 0, 412, 534 }, { 412, 534 }, { 0, 0, 152, 534 } },
        { "widened and taller", { 0, 0, 412, 554 }, { 412, 554 }, { 0, 20, 152, 534 } },
        { "narrower: cropped on the right", { 0, 0, 100, 534 }, { 100, 534 }, { 0, 0, 152, 534 } },
        { "a host's scale transform of 1.5", { 0, 0, 228, 801 }, { 152, 534 }, { 0, 0, 228, 801 } },
        { "scaled by 1.5 and widened", { 0, 0, 618, 801 }, { 412, 534 }, { 0, 0, 228, 801 } },
        { "a display scale of 1.25, rounded", { 0, 0, 190, 668 }, { 152, 534 }, { 0, 0, 190, 668 } },
        { "a pixel of the context's rounding", { 0, 0, 152, 535 }, { 152, 535 }, { 0, 0, 152, 535 } },
    };
    for (const auto& r : rows)
        EXPECT_EQ (ownviewport (r.viewport, own, r.shown), r.expected) << r.what;
}

//==============================================================================
// The meters and the clip light from real blocks through the processor:
// everything outside their boxes is the frame the editor drew without them,
// and inside they follow the level.
class MeterFrames : public RenderFrames
{
protected:
    // `seconds` of a 1 kHz sine of `amplitude` in, then the editor's follow
    // (the tick is stopped), as its tick would have it.
    void play (float amplitude, double seconds)
    {
        constexpr int block = 480;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < (int) std::lround (seconds * 48000.0 / block); ++b)
        {
            for (int n = 0; n < block; ++n)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, n, amplitude * std::sin (0.1309f * (float) n));
            processor.processBlock (buffer, midi);
        }
        editor().follow();
    }

    static bool inside (const zorvath::layout::box& b, int x, int y) { return b.contains ((float) x + 0.5f, (float) y + 0.5f); }
};

TEST_F (MeterFrames, MetersChangeOnlyTheirOwnBoxesAndRiseWithTheLevel)
{
    namespace layout = zorvath::layout;
    processor.prepareToPlay (48000.0, 480);
    play (0.0f, 0.2);
    const auto silent = capture ("meters-silent");
    ASSERT_EQ (editor().clip, 0);
    play (1.2f, 1.0); // +1.6 dBFS peaks in, and past full scale out
    ASSERT_EQ (editor().clip, 1);
    const auto signal = capture ("meters-signal");

    // The same frame without the meters' programs: the editor as it drew
    // before it had meters.
    editor().afterframe = [this]
    {
        editor().metershader.reset();
        editor().clipshader.reset();
    };
    ASSERT_TRUE (open->waitforframes (1));
    editor().afterframe = nullptr;
    const auto without = capture ("meters-none");
    ASSERT_TRUE (silent.isValid() && signal.isValid() && without.isValid());

    const float H = (float) silent.getHeight();
    const layout::box boxes[3] = { layout::inputmeter, layout::outputmeter (H), layout::cliplight (H) };
    int changed[3] = {}, outside = 0;
    for (int y = 0; y < silent.getHeight(); ++y)
        for (int x = 0; x < silent.getWidth(); ++x)
        {
            const bool differs = silent.getPixelAt (x, y) != signal.getPixelAt (x, y);
            bool boxed = false;
            for (int b = 0; b < 3; ++b)
                if (inside (boxes[b], x, y))
                {
                    boxed = true;
                    changed[b] += differs ? 1 : 0;
                }
            if (! boxed && (differs || silent.getPixelAt (x, y) != without.getPixelAt (x, y)))
                ++outside;
        }
    EXPECT_EQ (outside, 0) << "pixels outside the meters' boxes differ from the frame without them";
    for (int b = 0; b < 3; ++b)
        EXPECT_GT (changed[b], 0) << "box " << b << " shows no level";

    // One dp per dB from the foot: below the input's RMS (-1.4 dBFS) the
    // left bar is lit, above its peak (+1.6) it is as at silence.
    const auto row = [&] (float db)
    { return (int) (layout::inputmeter.bottom - (db - zorvath::editorview::meterfloor)); };
    const int x = (int) layout::meterleft;
    EXPECT_NE (signal.getPixelAt (x, row (-10.0f)), silent.getPixelAt (x, row (-10.0f)));
    EXPECT_NE (signal.getPixelAt (x, row (-50.0f)), silent.getPixelAt (x, row (-50.0f)));
    EXPECT_EQ (signal.getPixelAt (x, row (4.0f)), silent.getPixelAt (x, row (4.0f)));
}
