#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <vector>

// The maker's base for audio processors: the per-user settings file with the
// editor's scale, the undo manager the plug-in's edits are recorded in, the
// list of parameter IDs the processor listens to, a small
// time-stamped in-memory log the editor can show, and the preset-text
// interface.
class framewright_dsp : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    framewright_dsp (const BusesProperties& buses, juce::AudioProcessorValueTreeState* tree);
    ~framewright_dsp() override;

    // Preset text interface; the derived processor overrides the first two,
    // and may tighten the third.
    virtual juce::String get_preset (int index, char separator);
    virtual void set_preset (const juce::String& text, int index, char separator, bool log);
    virtual bool is_valid_preset_string (juce::String text, char separator);
    // The check above without a processor: numbers only, each followed by
    // the separator.
    static bool preset_string_form (const juce::String& text, char separator);

    // Reads "UIScale" from the user settings. Called once by the derived
    // constructor, when getName() already answers for the final object.
    void load_settings();
    void set_ui_scale (double scale);

    // Adds a line to the 20-line log. The flag does not change what is logged.
    void debug (juce::String message, bool flag);
    // The whole log as one text, oldest line first (always 19 newlines).
    juce::String get_debug_text();
    // Counts the lines logged, so that a viewer can tell the log changed
    // without copying it.
    std::atomic<unsigned int> debugversion { 0 };

    // addParameterListener on the tree, remembering the ID so that the
    // destructor of the derived processor can remove exactly these again.
    void register_parameter (const juce::String& id);
    void unregister_parameters();

    // "h:mm:ss" without a leading zero on the hours.
    static juce::String debug_stamp (int hours, int minutes, int seconds);

    juce::AudioProcessorValueTreeState* parametertree;
    // Written on the message thread, read by the editor's GL thread too.
    std::atomic<double> uiscale { -1.0 };
    juce::ApplicationProperties settings;
    juce::UndoManager undomanager;
    // Guards the whole log: the text the renderer copies and the ring that
    // builds it, so that two threads logging at once cannot tear the ring.
    std::mutex debuglock;
    juce::String debugtext;
    juce::String debuglines[20];
    int debugpos = 0;
    std::vector<juce::String> parameterids;
};
