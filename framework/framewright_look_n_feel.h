#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework's popup look: JUCE's V4 look plus a word wrapper for help
// texts and the UI scale every size follows.
class framewright_look_n_feel : public juce::LookAndFeel_V4
{
public:
    // Wraps `text` at single spaces so that no line reaches 150 pixels at
    // this look's scale in its popup-menu font. Words are never broken; a
    // word with a newline in it is measured up to that newline, and the line
    // width carries on from its part after the last newline.
    juce::String add_line_breaks (juce::String text, int);

    float scale = 1.0f;
};
