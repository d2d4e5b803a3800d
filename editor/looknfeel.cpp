/*
 * Gives JUCE popup menus their font, frame, item sizes and item drawing. The font name is picked
 * once, on construction, while the font and the frame are worked out from scale at each call, so
 * they follow a change of scale. Items are measured and drawn from the same getPopupMenuFont, and
 * the margins of both steps have to match for the text to fit.
 */
#include "editor/looknfeel.h"

#include <cmath>

LookNFeel::LookNFeel()
{
    juce::StringArray installed;
    for (const auto& name : juce::Font::findAllTypefaceNames())
        if (! name.startsWith ("."))
            installed.add (name);
    fontname = choosefont (installed);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
}

LookNFeel::~LookNFeel() = default;

// The order of preference decides, not that of the installed names: with Roboto and Helvetica
// present the result is Helvetica. Case is ignored, and "None" tells getPopupMenuFont to use
// JUCE's default typeface.
juce::String LookNFeel::choosefont (const juce::StringArray& installed)
{
    juce::StringArray preferred;
    preferred.addTokens ("Arial|Helvetica Neue|Helvetica|Roboto", "|", {});
    for (const auto& family : preferred)
        if (installed.contains (family, false))
            return family;
    return "None";
}

juce::Font LookNFeel::getPopupMenuFont()
{
    const float height = 14.0f * scale;
    juce::Font font = fontname == "None" ? juce::Font (juce::jlimit (0.1f, 10000.0f, height))
                                         : juce::Font (fontname, "Regular", height);
    return font.withHorizontalScale (1.2f).withExtraKerningFactor (-0.05f);
}

int LookNFeel::getPopupMenuBorderSize()
{
    return (int) std::floor (1.5f * scale);
}

void LookNFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (colours[2]);
    g.fillRect (0, 0, width, height);
    g.setColour (colours[0]);
    // Covers all but a rim 1.5 * scale wide, which keeps the first fill's colour and forms the
    // frame.
    g.fillRect (juce::Rectangle<float> (1.5f * scale, 1.5f * scale, (float) width - 3.0f * scale, (float) height - 3.0f * scale));
}

void LookNFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = (int) (50.0f * scale);
        idealHeight = (int) std::floor (1.5f * scale);
        return;
    }

    auto font = getPopupMenuFont();
    // Caps the font so that a row fits the standard height: 13 allows 10. Zero or less sets no
    // cap.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    const bool plain = isplain (text);
    const auto shown = (plain ? text.substring (1) : text).trim();
    const int lineheight = (int) std::floor ((double) font.getHeight() * 1.3);

    juce::StringArray lines;
    if (shown.isNotEmpty())
        lines.addTokens (shown, "\n", {});
    int widest = 0;
    for (const auto& line : lines)
        widest = juce::jmax (widest, (int) std::ceil (font.getStringWidthFloat (line)));

    // Adds the margins drawPopupMenuItem takes. At scale 1 the 14 high font gives a lineheight of
    // 18, so an ordinary one-line item is widest + 18 wide and a plain one widest + 31.
    idealWidth = plain ? (int) ((float) widest + 2.0f * (float) lineheight - 5.0f * scale) : widest + lineheight;
    idealHeight = (int) std::floor (((double) lines.size() + 0.3) * (double) font.getHeight());
}

void LookNFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    const int w = area.getWidth(), h = area.getHeight(), x = area.getX(), y = area.getY();
    if (isSeparator)
    {
        g.setColour (colours[2]);
        g.fillRect (0, 0, w, h);
        return;
    }

    const bool plain = isplain (text);
    if (isActive && isHighlighted)
    {
        g.setColour (colours[2]);
        g.fillRect (0, 0, w, h);
        g.setColour (plain ? colours[3] : colours[4]);
        // The strips left at both sides carry the menu's frame past the highlighted item.
        g.fillRect (juce::Rectangle<float> (1.5f * scale, 0.0f, (float) w - 3.0f * scale, (float) h));
        g.setColour (colours[0]);
    }

    // A highlighted active item without its own textColour matches no branch and keeps colours[0]
    // from above. The tick and the arrow use this colour too.
    if (textColour != nullptr)
        g.setColour (*textColour);
    else if (! isActive)
        g.setColour (colours[1]);
    else if (! isHighlighted)
        g.setColour (colours[2]);

    // Ordinary items keep a square at the left for the tick; the limit to w stops the text area's
    // width going negative.
    const int margin = juce::jmin (plain ? (int) (5.0f * scale) : h, w);
    const juce::Rectangle<int> textarea (x + margin, y, w - margin, h);

    auto font = getPopupMenuFont();
    if (! isActive && plain)
        font = font.boldened();
    if (font.getHeight() > (float) h / 1.45f)
        font.setHeight ((float) h / 1.45f);
    g.setFont (font);

    if (isTicked && icon == nullptr)
    {
        const float d = 0.4f * (float) h;
        g.fillEllipse ((float) x + (float) margin / 2.0f - d / 2.0f, (float) y + (float) h / 2.0f - d / 2.0f, d, d);
    }

    if (hasSubMenu)
    {
        const float a = 0.35f * (float) h;
        const float r = (float) (x + w);
        const float c = (float) (y + h / 2);
        // Centres the arrow half a row height from the right edge: for h = 20 it is 4.9 wide,
        // around r - 10.
        const float left = r - 0.5f * (float) h - 0.35f * a;
        juce::Path arrow;
        arrow.addTriangle (left, c - 0.5f * a, left + 0.7f * a, c, left, c + 0.5f * a);
        g.fillPath (arrow);
    }

    g.drawFittedText (plain ? text.substring (1) : text, textarea, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        // The 0.95 replaces the menu font's horizontal scale of 1.2, it does not multiply it.
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
        g.drawText (shortcutKeyText, textarea, juce::Justification::centredRight, true);
    }
}
