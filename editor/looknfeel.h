#pragma once

#include "framework/framewright_look_n_feel.h"

// The plug-in's popup look.
class LookNFeel : public framewright_look_n_feel
{
public:
    LookNFeel();
    ~LookNFeel() override;

    // The first of the preferred families that is installed, else "None".
    static juce::String choosefont (const juce::StringArray& installed);

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    // A text starting with an apostrophe is a plain item: no tick column, a
    // narrow margin, a red highlight, bold when disabled.
    static bool isplain (const juce::String& text) { return text.startsWithChar ('\''); }

    const juce::Colour colours[5] = { juce::Colour (0xfffefef3), juce::Colour (0x80000000), juce::Colour (0xff000000), juce::Colour (0xffd46959), juce::Colour (0xff5a9bd6) };
    juce::String fontname;
};
