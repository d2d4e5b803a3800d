#pragma once

// The plug-in's window: drawn entirely with OpenGL from the editor's own
// copies of the preset and switches (it never asks the processor while
// drawing), edited with the mouse.

#include "framework/framewright_gui.h"
#include "plugin/looknfeel.h"
#include "plugin/moduletable.h"
#include "plugin/processor.h"

#include <array>
#include <atomic>
#include <functional>

// The editor's mirror of one preset.
struct editorslot
{
    int id = 0;
    // Three display states per knob piece of the slot's type: spin,
    // position, second-axis position.
    std::vector<float> values;
    float value = 0.0f;
    float value2 = 0.0f;
};

struct editorpreset
{
    editorslot slots[zorvath::numslots];
    float gain = 0.5f;
    float wet = 1.0f;
};

class TesselAudioProcessorEditor : public juce::AudioProcessorEditor, public framewright_gui
{
public:
    TesselAudioProcessorEditor (TesselAudioProcessor& processor, pluginpreset preset, pluginparams params);
    ~TesselAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    // Design height for a module count.
    static int designheight (int modulecount) { return 222 + 78 * modulecount; }

    TesselAudioProcessor& tessel;
    LookNFeel looknfeel;
    std::array<::moduleinfo, 22> moduleinfo;
    ::editorpreset editorpreset;
    ::editorpreset previous_preset;
    int modulecount = 4;
    bool oversampling = true;
    bool ab = false;
    bool silent = false;

    // Animation state read by the renderer.
    float preset_fade = 0.0f, preset_fade_eased = 0.0f;
    float band_audible = 1.0f, band_active = 1.0f;
    float band_audible_eased = 1.0f, band_active_eased = 1.0f;
    float selector_amount = 0.0f, selector_eased = 0.0f;
    float list_scroll = 0.0f, list_scroll_target = 0.0f;
    float logo_anim = -1.0f;

    std::shared_ptr<juce::OpenGLShaderProgram> baseshader, logoshader, elementshader, moduleshader, selectorshader,
        knobshader, shineshader;
    juce::OpenGLTexture basetexture, logotexture, selectortexture, modulestexture, elementstexture;

    // Called on the GL thread at the end of every frame; tests read pixels
    // back through it.
    std::function<void()> afterframe;
    std::atomic<int> framesdrawn { 0 };

private:
    void listen (const juce::String& id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessorEditor)
};
