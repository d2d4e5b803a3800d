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

    juce::Font getPopupMenuFont() override;

    juce::String fontname;
};
