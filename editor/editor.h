#pragma once

// The plug-in's window: drawn entirely with OpenGL from the editor's own
// copies of the preset and switches (it never asks the processor while
// drawing), edited with the mouse.

#include "framework/framewright_gui.h"
#include "framework/host_keys.h"
#include "framework/opengl_check.h"
#include "framework/lockfree_queue.h"
#include "editor/layout.h"
#include "editor/looknfeel.h"
#include "editor/moduletable.h"
#include "plugin/processor.h"

#include <array>
#include <atomic>
#include <functional>

namespace zorvath
{
// Makes TesselAudioProcessor::createEditor() open this editor. The plug-in's
// entry point calls it, as does every program that opens the editor.
void registereditor();

// The enclosure's own colour (what most of the background image shows):
// the colour of whatever the window shows beside or instead of the picture.
juce::Colour chassiscolour();
} // namespace zorvath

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
    float gain = zorvath::defaultgain;
    float wet = zorvath::defaultwet;
};

// What one frame draws, copied from the editor's state on the message thread
// after every change and read by the GL thread once per frame. Fixed-size,
// so the copy never allocates.
struct framestate
{
    struct slot
    {
        int id = 0;
        int numvalues = 0;
        float values[12] = {}; // at most four pieces of three states
        float value = 0.0f;
        float value2 = 0.0f;
    };
    struct preset
    {
        slot slots[zorvath::numslots];
        float gain = zorvath::defaultgain;
        float wet = zorvath::defaultwet;
    };

    int n = zorvath::defaultmodulecount; // module count
    int W = zorvath::layout::width; // design width, dp
    int H = zorvath::layout::designheight (zorvath::defaultmodulecount); // design height, dp
    preset current, previous;
    float preset_fade = 0.0f, preset_fade_eased = 0.0f;
    float selector_eased = 0.0f;
    float list_scroll = 0.0f;
    float band_audible_eased = 1.0f, band_active_eased = 1.0f;
    int hover = -1, hover_column = -1;
    bool hover_adjustable = false;
    bool module_drag = false;
    int drag_from = 0, drag_to = 0, drag_origin = 0;
    float drag_grab[2] = {};
    float drag_smooth[4] = {}; // x, y (dp, y up), tilt, lift
    float logo_anim = -1.0f;
    bool oversampling = zorvath::defaultoversampling;
    bool ab = false;
};

// Whether two frames would draw the same pixels (every field equal).
bool sameframe (const framestate& a, const framestate& b) noexcept;

class TesselAudioProcessorEditor : public juce::AudioProcessorEditor, public framewright_gui
{
public:
    TesselAudioProcessorEditor (TesselAudioProcessor& processor, pluginpreset preset, bool oversampling, bool ab);
    ~TesselAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    // In a window of its own (the Standalone app), which a click gives the
    // keyboard: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, every other key
    // goes on. Inside a host no key comes here (see host_keys): undo and
    // redo are in the right-click menu.
    bool keyPressed (const juce::KeyPress&) override;

    // Design height for a module count.
    static int designheight (int modulecount) { return zorvath::layout::designheight (modulecount); }

    //==========================================================================
    // Hit testing.
    void recalc_hover (float x, float y);
    // The UI scale in use, read under the lock the GL thread writes it with.
    float scale();

    // The right-click menu for the element under the pointer (built by a
    // function so that tests can look at it) and what a chosen item does.
    // Item ids; the description line is -1.
    struct menuid
    {
        static constexpr int copy = 1, paste = 2, undo = 3, redo = 4, savepreset = 5, presetsfolder = 6;
        static constexpr int scale = 21; // + the index in uiscales
        static constexpr int count = 40; // + the module count
        static constexpr int factor = 60; // + the index in zorvath::factors
        static constexpr int filter = 70; // + the filter kind
        static constexpr int render = 80; // 80: as playback, else + 1 + the index in zorvath::factors
        static constexpr int preset = 100; // + the index in menupresets
    };
    // The presets the last menu listed, factory first, by their item ids.
    std::vector<zorvath::presetlibrary::entry> menupresets;

    // Saving the live preset as a user preset: asks for a name, checks it,
    // asks before replacing, writes. Each step shows its message in an
    // alert window of its own.
    void asksavepreset();
    void savepresetas (const juce::String& name);
    // Writes the file; empty, or what went wrong.
    juce::String storepreset (const juce::String& name, bool replace);
    juce::PopupMenu buildmenu();
    juce::PopupMenu oversamplingmenu();
    void menuresult (int result);
    juce::String description (int hoverid);

    //==========================================================================
    // Parameter changes. From the message thread they are applied at once;
    // from any other thread they are queued without locking or allocating and
    // applied by the next tick, in order.
    void drainchanges();
    void applychange (int parameterindex, float value);
    void presetswitchcheck();

    // Copies what the next frame draws, and returns that copy; message
    // thread.
    framestate publish();
    // Whether a state just published needs drawing: it differs from the
    // last one drawn, or the context needs a full frame anyway.
    bool framechanged (const framestate& now);
    // Draws one frame from a copy; GL thread.
    void drawframe (const framestate& state);

    //==========================================================================
    TesselAudioProcessor& tessel;
    // Inside a host, the host keeps its keys.
    host_keys keys;
    LookNFeel looknfeel;
    std::array<::moduleinfo, zorvath::numtypes> moduleinfo;
    ::editorpreset editorpreset;
    ::editorpreset previous_preset;
    int modulecount = zorvath::defaultmodulecount;
    bool oversampling = zorvath::defaultoversampling;
    bool ab = false;
    bool silent = false;

    // Hover state (message thread writes; relaxed atomics since the frame
    // copy and tests read them).
    std::atomic<int> hover { -1 };
    std::atomic<int> hover_column { -1 };
    std::atomic<bool> hover_adjustable { false };
    bool mouse_outside = true;
    juce::Point<int> last_mouse;

    // Press and drags.
    int press_id = -1;
    bool pressed = false; // a button is down: the tick leaves the hover alone
    float drag_start[2] = {};
    bool fine_drag = false;
    float drag_overshoot[2] = {};
    juce::Point<int> press_screen_pos;
    bool module_drag = false;
    int drag_from = 0, drag_to = 0, drag_origin = 0;
    float drag_pos[2] = {};
    float drag_grab[2] = {};
    float drag_tilt = 0.0f, drag_lift = 0.0f;
    bool selector_open = false;
    int selector_slot = 0;

    // Animation.
    float preset_fade = 0.0f, preset_fade_eased = 0.0f;
    float band_audible = 1.0f, band_active = 1.0f;
    float band_audible_eased = 1.0f, band_active_eased = 1.0f;
    float selector_amount = 0.0f, selector_eased = 0.0f;
    float list_scroll = 0.0f, list_scroll_target = 0.0f;
    float drag_smooth[4] = {};
    float logo_anim = -1.0f;

    std::shared_ptr<juce::OpenGLShaderProgram> baseshader, logoshader, elementshader, moduleshader, selectorshader,
        knobshader, shineshader;
    juce::OpenGLTexture basetexture, logotexture, selectortexture, modulestexture, elementstexture;

    // Height of the type-list image in texels (rows of 23).
    static constexpr int listheight = zorvath::layout::listheight;

    // Called on the GL thread at the end of every frame; tests read pixels
    // back through it.
    std::function<void()> afterframe;
    std::atomic<int> framesdrawn { 0 };
    // The first GL error a frame of ours raised, 0 while there was none.
    std::atomic<int> glerror { 0 };

    // The maker's page opened from the logo.
    static juce::String website();

    // Empty while the window draws with OpenGL. Where the display cannot
    // give it OpenGL 3.2 (opengl_check), what it offers instead: the
    // window then attaches no GL context and paints a short message with
    // JUCE's own renderer; the sound and the parameters go on as ever.
    juce::String noopengl;
    // Ticks left in which the message is painted again after a resize.
    int messagerepaints = 0;
    // The message's text for what a display offers, inside a host or in a
    // window of its own; its first line is the heading.
    static juce::String noopenglmessage (const juce::String& found, bool hosted);

private:
    // The three ways a press ends (mouseUp): a knob let go, a lifted module
    // dropped, or a click on what is under the pointer.
    void releaseknob (const juce::MouseEvent&);
    void dropmodule (const juce::MouseEvent&);
    void click (const juce::MouseEvent&);

    struct change
    {
        int parameter;
        float value;
    };
    framewright::lockfree_queue<change, 4096> changes;
    std::atomic<bool> changesoverflowed { false };

    std::mutex framelock;
    framestate published;
    // The tick's record of the last state it asked to be drawn, and of the
    // debug log it showed.
    framestate lastframe;
    unsigned int lastdebug = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessorEditor)
};
