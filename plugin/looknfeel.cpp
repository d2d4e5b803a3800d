/*
 * Chooses the popup menu's typeface once, at construction, from the families installed on the
 * machine, and builds the menu font from that stored name and the current scale on each request.
 */
#include "plugin/looknfeel.h"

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
    // "None" is choosefont's mark for no match, not a family, so it selects JUCE's default
    // typeface instead of being passed on as a name.
    juce::Font font = fontname == "None" ? juce::Font (juce::jlimit (0.1f, 10000.0f, height))
                                         : juce::Font (fontname, "Regular", height);
    return font.withHorizontalScale (1.2f).withExtraKerningFactor (-0.05f);
}
