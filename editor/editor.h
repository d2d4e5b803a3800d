#pragma once

// The plug-in's window: drawn entirely with OpenGL from the editor's own
// picture of the setting (framestate), which follows the plug-in through
// its one view of it (plugin/editorview.h), and edited with the mouse
// through that view too.

#include "framework/framewright_gui.h"
#include "framework/host_keys.h"
#include "framework/opengl_check.h"
#include "editor/layout.h"
#include "editor/looknfeel.h"
#include "editor/moduletable.h"
#include "plugin/editorview.h"

#include <array>
#include <atomic>
#include <functional>

namespace zorvath
{
// Makes the processor's createEditor() open this editor. The plug-in's
// entry point calls it, as does every program that opens the editor.
void registereditor();

// The enclosure's own colour (what most of the background image shows):
// the colour of whatever the window shows beside or instead of the picture.
juce::Colour chassiscolour();
} // namespace zorvath

// The display states of a slot's knob pieces, three per piece (spin,
// position, second-axis position), at most four pieces. Fixed-size, so that
// a frame's copy never allocates; the states past the last piece stay 0, so
// two equal slots are equal byte for byte.
class piecestates
{
public:
    static constexpr size_t capacity = 12;

    size_t size() const noexcept { return (size_t) count; }
    bool empty() const noexcept { return count == 0; }
    float& operator[] (size_t i) noexcept { return states[i]; }
    const float& operator[] (size_t i) const noexcept { return states[i]; }
    const float* begin() const noexcept { return states; }
    const float* end() const noexcept { return states + count; }
    // The first `n` states stay, new ones are 0; at most `capacity`.
    void resize (size_t n) noexcept;
    void push_back (float v) noexcept;
    void clear() noexcept { resize (0); }

private:
    float states[capacity] = {};
    int count = 0;
};

// The editor's picture of one preset.
struct editorslot
{
    int id = 0;
    piecestates values;
    float value = 0.0f;
    float value2 = 0.0f;
};

struct editorpreset
{
    editorslot slots[zorvath::numslots];
    float gain = zorvath::defaultgain;
    float wet = zorvath::defaultwet;
};

// What one frame draws: the setting as the window shows it and the window's
// own animation, plain values only. The editor holds it as its base, so each
// field is declared here once and read and written as the editor's own (the
// tools that pose the editor write them too); the GL thread's copy is one
// assignment, and two frames compare whole, byte for byte (samebytes).
struct framestate
{
    // The setting as shown, and the picture it replaced while a preset
    // switch slides.
    ::editorpreset editorpreset;
    ::editorpreset previous_preset;
    int modulecount = zorvath::defaultmodulecount;

    float preset_fade = 0.0f, preset_fade_eased = 0.0f;
    float selector_eased = 0.0f;
    float list_scroll = 0.0f;
    float band_audible_eased = 1.0f, band_active_eased = 1.0f;
    // What the pointer is over (layout.h's hover ids; the column of the
    // list, -1 when not over it).
    int hover = -1, hover_column = -1;
    // A lifted module: where from, over which slot, where the drag began,
    // where it was grabbed, and where it floats.
    int drag_from = 0, drag_to = 0, drag_origin = 0;
    float drag_grab[2] = {};
    float drag_smooth[4] = {}; // x, y (dp, y up), tilt, lift
    float logo_anim = zorvath::layout::logoshinerest;
    // The plug-in's log as the overlay shows it, by its line count.
    unsigned int loglines = 0;
    // The meters as the view measured them (dBFS, in its whole steps, so a
    // steady level or the floor asks for no frame): input then output, peak
    // then RMS, left then right (a mono side shows its channel on both
    // bars); and the clip light, 1 while lit.
    static_assert (zorvath::editorview::meter::maxchannels == 2, "a meter draws one bar per channel it measures");
    float meters[2][2][zorvath::editorview::meter::maxchannels] = { { { zorvath::editorview::meterfloor, zorvath::editorview::meterfloor },
                                                                      { zorvath::editorview::meterfloor, zorvath::editorview::meterfloor } },
                                                                    { { zorvath::editorview::meterfloor, zorvath::editorview::meterfloor },
                                                                      { zorvath::editorview::meterfloor, zorvath::editorview::meterfloor } } };
    int clip = 0;
    // The flags, four to a word, so that no padding lies in the struct.
    bool hover_adjustable = false;
    bool module_drag = false;
    bool oversampling = zorvath::defaultoversampling;
    bool ab = false;
};

inline bool operator== (const framestate& a, const framestate& b) noexcept { return zorvath::samebytes (a, b); }
inline bool operator!= (const framestate& a, const framestate& b) noexcept { return ! (a == b); }

class TesselAudioProcessorEditor : public juce::AudioProcessorEditor, public framewright_gui, public framestate
{
public:
    // `processor` only for the bases (JUCE's editor belongs to it, the GL
    // layer reads the saved scale and the log from it) and to tell whether
    // the window is inside a host; everything else goes through `view`.
    TesselAudioProcessorEditor (framewright_dsp& processor, zorvath::editorview& view);
    ~TesselAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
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
        static constexpr int copy = 1, paste = 2, undo = 3, redo = 4, savepreset = 5, presetsfolder = 6, matching = 7;
        static constexpr int scale = 21; // + the index in uiscales
        static constexpr int count = 40; // + the module count
        static constexpr int factor = 60; // + the index in zorvath::factors
        static constexpr int filter = 70; // + the filter kind
        static constexpr int render = 80; // 80: as playback, else + 1 + the index in zorvath::factors
        static constexpr int preset = 100; // + the index in menupresets
    };
    // The presets the last menu listed, factory first, by their item ids.
    std::vector<juce::String> menupresets;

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
    // Reads the view and shows what changed in it since the last read: a
    // preset switch starts the cross-fade, then each changed control is
    // shown. Message thread: the tick does it, and so does every edit the
    // window asks for, so that the window shows its own edits at once.
    void follow();
    // The tick's steps besides following the view: the timed glides, the
    // knobs' lagging pieces, a lifted module trailing the pointer.
    void stepanimations();
    void smoothknobs (::editorpreset& preset);
    void followdrag();
    // What a press starts: the menu, a knob's drag, or a module's possible
    // drag.
    void openmenu (const juce::MouseEvent& e);
    void beginknobdrag (const juce::MouseEvent& e, int id);
    void readymoduledrag (const juce::MouseEvent& e, int id);
    // What a drag moves: a knob, or a module lifted out of its slot.
    void dragknob (const juce::MouseEvent& e);
    void dragmodule (const juce::MouseEvent& e);

    // Copies what the next frame draws, and returns that copy; message
    // thread.
    framestate publish();
    // Whether a state just published needs drawing: it differs from the
    // last one drawn, or the context needs a full frame anyway.
    bool framechanged (const framestate& now);
    // Draws one frame from a copy; GL thread.
    void drawframe (const framestate& state);

    //==========================================================================
    zorvath::editorview& view;
    // Inside a host, the host keeps its keys.
    host_keys keys;
    LookNFeel looknfeel;
    std::array<::moduleinfo, zorvath::numtypes> moduleinfo;
    bool silent = false;

    bool mouse_outside = true;
    juce::Point<int> last_mouse;

    // Press and drags.
    int press_id = -1;
    bool pressed = false; // a button is down: the tick leaves the hover alone
    float drag_start[2] = {};
    bool fine_drag = false;
    float drag_overshoot[2] = {};
    juce::Point<int> press_screen_pos;
    float drag_pos[2] = {};
    float drag_tilt = 0.0f, drag_lift = 0.0f;
    bool selector_open = false;
    int selector_slot = 0;

    // Animation: the linear states behind framestate's eased ones, and
    // where the list is scrolling to.
    float band_audible = 1.0f, band_active = 1.0f;
    float selector_amount = 0.0f;
    float list_scroll_target = 0.0f;

    std::shared_ptr<juce::OpenGLShaderProgram> baseshader, logoshader, elementshader, moduleshader, selectorshader,
        knobshader, shineshader, metershader, clipshader;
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
    // What a menu item asks for.
    void menucommand (int result);
    // After an edit the window asked for: shows its result and hands the
    // frame on.
    void showedit();

    // The picture of the setting as the view had it when the window opened,
    // every piece at rest: a preset switch before that is no reason to
    // cross-fade.
    void showseen();
    // Steps of follow(): the picture shown until now becomes the one that
    // slides away; one slot's changes; a new module count.
    void startpresetfade();
    void followslot (int k, const zorvath::editorview::state& now);
    void showlevels (const zorvath::editorview::state& now);
    void showmodulecount (int count);

    // The view as the last follow() read it.
    zorvath::editorview::state seen;

    std::mutex framelock;
    framestate published;
    // The tick's record of the last state it asked to be drawn.
    framestate lastframe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessorEditor)
};
