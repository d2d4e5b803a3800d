/*
 * Wraps text for popups by measuring word after word in the menu font and putting a newline in
 * place of a space where the line would reach the limit.
 */
#include "framework/framewright_look_n_feel.h"

juce::String framewright_look_n_feel::add_line_breaks (juce::String text, int)
{
    const auto font = getPopupMenuFont();
    const float limit = 150.0f * scale;
    juce::String result;
    float linewidth = 0.0f;

    // Split at every single space: "a  b" has an empty word in the middle.
    juce::StringArray words;
    int start = 0;
    // Runs one step past the last character, so that the final word is closed as well.
    for (int i = 0; i <= text.length(); ++i)
        if (i == text.length() || text[i] == ' ')
        {
            words.add (text.substring (start, i));
            start = i + 1;
        }

    for (const auto& word : words)
    {
        const juce::String separator = linewidth != 0.0f ? " " : "";
        const int newline = word.indexOfChar ('\n');
        const float w = font.getStringWidthFloat (separator + (newline >= 0 ? word.substring (0, newline) : word));

        // A width of 0 means the line is still empty and takes any word, however long. At scale 1,
        // a line of 100 and a word of 50 with its space make 150, which is not below the limit, so
        // the word moves down.
        if (linewidth == 0.0f || linewidth + w < limit)
        {
            if (linewidth != 0.0f)
                result << " ";
            result << word;
        }
        else
        {
            result << "\n"
                   << word;
            linewidth = 0.0f;
        }

        if (newline >= 0)
            linewidth = font.getStringWidthFloat (word.substring (word.lastIndexOfChar ('\n') + 1));
        else
            linewidth += w;
    }
    return result;
}
