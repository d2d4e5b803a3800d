// The editor driven with synthesised mouse events, read back through the
// processor's parameters and undo manager; the menu; the tick.

#include "editor/editor.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
using namespace zorvath;

struct Rig
{
    Rig()
    {
        p.uiscale = 1.0;
        editor.reset (dynamic_cast<TesselAudioProcessorEditor*> (p.createEditor()));
        // As if the first frame had been drawn at rendering scale 1.
        const std::lock_guard<std::mutex> lock (editor->scalelock);
        editor->dpi = 1.0f;
    }

    ~Rig() { p.editorBeingDeleted (editor.get()); }

    juce::MouseEvent event (float x, float y, juce::ModifierKeys mods = {}, juce::Point<float> down = { -1, -1 }, int clicks = 1)
    {
        if (down.x < 0)
            down = { x, y };
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), clicks, false);
    }

    void move (float x, float y) { editor->mouseMove (event (x, y)); }

    void press (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        move (x, y);
        down = { x, y };
        editor->mouseDown (event (x, y, mods, down));
    }

    void drag (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        editor->mouseDrag (event (x, y, mods, down));
    }

    void release (float x, float y)
    {
        // The tree records parameter changes for undo when it flushes them.
        p.parameters.copyState();
        editor->mouseUp (event (x, y, {}, down));
    }

    void click (float x, float y)
    {
        press (x, y);
        release (x, y);
    }

    float param (const juce::String& id) { return p.parameters.getParameter (id)->getValue(); }
    // As a host sets a parameter on the message thread; the window follows
    // at once here rather than at its next tick.
    void set (const juce::String& id, float normalised)
    {
        p.setparameter (id, normalised);
        editor->follow();
    }
    void settype (int slot, int type) { set (slottypeid (slot), (float) type / 21.0f); }

    TesselAudioProcessor p;
    std::unique_ptr<TesselAudioProcessorEditor> editor;
    juce::Point<float> down;
};

// The right-hand (adjustable) part of slot k, and its left part.
constexpr float knobx = 100.0f, leftx = 40.0f;
float sloty (int k) { return 64.0f + 78.0f * (float) k + 39.0f; }

const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// A slot's knob-piece display states.
std::vector<float> states (const editorslot& slot) { return { slot.values.begin(), slot.values.end() }; }

//==============================================================================
TEST (Hover, RegionsOfTheLayout)
{
    Rig r;
    r.settype (1, type_fold);
    struct hovercase
    {
        float x, y;
        int hover;
        bool adjustable;
    };
    const int H = 534;
    const hovercase cases[] = {
        { knobx, sloty (0), 0, false }, // slot 0 holds Off: never adjustable
        { knobx, sloty (1), 1, true }, // Fold: right part adjustable
        { 60.0f, sloty (1), 1, false }, // left of x = 60.2
        { 61.0f, sloty (1), 1, true },
        { 57.0f, (float) H - 122.0f, -9, true }, // dry/wet knob centre
        { 109.0f, (float) H - 122.0f, -8, true }, // gain knob centre
        { 83.0f, (float) H - 122.0f, -1, false }, // knob row, between the knobs
        { 70.0f, 5.0f, -10, false }, // quality switch
        { 120.0f, 25.0f, -11, false }, // A/B
        { 80.0f, 25.0f, -12, false }, // copy
        { 20.0f, (float) H - 10.0f, -13, false }, // logo strip
        { 80.0f, 60.0f, -1, false }, // above the first slot
        { 10.0f, 300.0f, -1, false }, // left of the column
    };
    for (const auto& c : cases)
    {
        r.move (c.x, c.y);
        EXPECT_EQ (r.editor->hover, c.hover) << c.x << "," << c.y;
        EXPECT_EQ (r.editor->hover_adjustable, c.adjustable) << c.x << "," << c.y;
        EXPECT_EQ (r.editor->hover_column, -1);
    }

    // Before the first frame nothing is hit-tested.
    {
        const std::lock_guard<std::mutex> lock (r.editor->scalelock);
        r.editor->dpi = -10.0f;
    }
    const int before = r.editor->hover;
    r.move (120.0f, 25.0f);
    EXPECT_EQ (r.editor->hover, before);
}

TEST (Hover, ListRowsWhileTheListIsOpen)
{
    Rig r;
    r.editor->selector_open = true;
    r.editor->selector_eased = 1.0f;
    r.move (80.0f, 52.0f + 23.0f * 3.0f + 5.0f); // fourth row of 23 dp (n = 4: the list is scaled)
    EXPECT_EQ (r.editor->hover_column, 0);
    const double v = (52.0 + 23.0 * 3.0 + 5.0 - 52.0) / (78.0 * 4 + 69);
    EXPECT_EQ (r.editor->hover, (int) std::floor (v * 22));
    EXPECT_FALSE (r.editor->hover_adjustable);

    // With eight modules the whole list fits and a point below it is nothing.
    r.set ("modulecount", 1.0f);
    r.move (80.0f, 52.0f + 507.0f);
    EXPECT_EQ (r.editor->hover, -1);
    EXPECT_EQ (r.editor->list_scroll_target, 0.0f);
}

//==============================================================================
TEST (Drag, TwoHundredPixelsUpMoveByOneOrATenth)
{
    for (bool fine : { false, true })
    {
        Rig r;
        r.settype (0, type_softclip);
        const auto mods = fine ? shift : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        r.press (knobx, sloty (0), mods);
        r.drag (knobx, sloty (0), mods); // the drag starts where the press was
        r.drag (knobx, sloty (0) - 200.0f, mods);
        EXPECT_NEAR (r.param ("b0m0val"), fine ? 0.1f : 1.0f, 1e-5f) << fine;
        r.release (knobx, sloty (0) - 200.0f);
        EXPECT_EQ (r.p.undomanager.getUndoDescription(), "Increased Soft Clip");
        EXPECT_TRUE (r.p.undomanager.undo());
        r.p.parameters.copyState();
        EXPECT_NEAR (r.param ("b0m0val"), 0.0f, 1e-6f) << "undo restores the value";
    }
}

TEST (Drag, ShiftMidDragDoesNotJump)
{
    Rig r;
    r.settype (0, type_softclip);
    r.press (knobx, sloty (0));
    r.drag (knobx, sloty (0) - 100.0f);
    EXPECT_NEAR (r.param ("b0m0val"), 0.5f, 1e-5f);
    r.drag (knobx, sloty (0) - 100.0f, shift);
    EXPECT_NEAR (r.param ("b0m0val"), 0.5f, 1e-5f);
    r.drag (knobx, sloty (0) - 120.0f, shift);
    EXPECT_NEAR (r.param ("b0m0val"), 0.51f, 1e-5f);
}

TEST (Drag, OvershootReturnsAfterATenthOfTravel)
{
    Rig r;
    r.settype (0, type_softclip);
    const float y0 = sloty (0);
    r.press (knobx, y0);
    for (float d = 50.0f; d <= 1000.0f; d += 50.0f)
        r.drag (knobx, y0 - d);
    EXPECT_EQ (r.param ("b0m0val"), 1.0f);
    r.drag (knobx, y0 - 981.0f); // 19 pixels back: still at the top
    EXPECT_EQ (r.param ("b0m0val"), 1.0f);
    r.drag (knobx, y0 - 979.0f); // 21 pixels back: coming down
    EXPECT_LT (r.param ("b0m0val"), 1.0f);
    EXPECT_GT (r.param ("b0m0val"), 0.98f);
}

TEST (Drag, PeakMovesItsTwoValuesOnTwoAxes)
{
    Rig r;
    r.settype (1, type_peak);
    r.press (knobx, sloty (1));
    r.drag (knobx + 100.0f, sloty (1));
    EXPECT_NEAR (r.param ("b0m1val"), 0.5f, 1e-5f);
    EXPECT_EQ (r.p.model.dsp().secondvalue (1), 0.0f);
    r.drag (knobx + 100.0f, sloty (1) - 60.0f);
    EXPECT_NEAR (r.param ("b0m1val"), 0.5f, 1e-5f);
    EXPECT_NEAR (r.p.model.dsp().secondvalue (1), 0.3f, 1e-5f);
}

TEST (Drag, ReleaseNamesAndGroupsTheStep)
{
    struct namecase
    {
        float x, y;
        float dy;
        const char* name;
    };
    const int H = 534;
    const namecase cases[] = {
        { knobx, 103.0f, -40.0f, "Increased Fold" },
        { knobx, 103.0f, 40.0f, "Decreased Fold" },
        { knobx, 103.0f, 0.0f, "Increased Fold" }, // unchanged counts as increased
        { 109.0f, (float) H - 122.0f, -30.0f, "Increased gain for band 0" },
        { 109.0f, (float) H - 122.0f, 30.0f, "Decreased gain for band 0" },
        { 57.0f, (float) H - 122.0f, 30.0f, "Decreased Wet" },
    };
    for (const auto& c : cases)
    {
        Rig r;
        r.settype (0, type_fold);
        r.set ("b0m0val", 0.5f);
        r.set ("wet", 0.5f);
        r.p.undomanager.clearUndoHistory();
        r.press (c.x, c.y);
        r.drag (c.x, c.y + c.dy);
        r.release (c.x, c.y + c.dy);
        if (c.dy != 0.0f)
            EXPECT_EQ (r.p.undomanager.getUndoDescription(), c.name);
        else
            EXPECT_EQ (r.editor->hover_adjustable, true);
    }
}

//==============================================================================
TEST (ModuleDrag, LiftsPastTenPixelsAndSwapsOnDrop)
{
    Rig r;
    r.settype (0, type_fold);
    r.set ("b0m0val", 0.3f);
    r.settype (2, type_peak);
    r.set ("b0m2val", 0.6f);
    r.p.edits.setsecondvalue (2, 0.4f);
    r.editor->timerCallback(); // second values follow into the editor
    EXPECT_EQ (r.editor->editorpreset.slots[2].value2, 0.4f);

    r.press (leftx, sloty (0));
    r.drag (leftx + 10.0f, sloty (0));
    EXPECT_FALSE (r.editor->module_drag) << "10 pixels do not lift";
    r.drag (leftx + 11.0f, sloty (0));
    EXPECT_TRUE (r.editor->module_drag);
    EXPECT_EQ (r.editor->drag_from, 0);

    r.drag (leftx, sloty (2));
    EXPECT_EQ (r.editor->drag_to, 2);
    r.release (leftx, sloty (2));
    EXPECT_FALSE (r.editor->module_drag);
    EXPECT_NEAR (r.param ("b0m2id") * 21.0f, (float) type_fold, 1e-4f);
    EXPECT_NEAR (r.param ("b0m2val"), 0.3f, 1e-6f);
    EXPECT_NEAR (r.param ("b0m0id") * 21.0f, (float) type_peak, 1e-4f);
    EXPECT_NEAR (r.param ("b0m0val"), 0.6f, 1e-6f);
    EXPECT_EQ (r.p.model.dsp().secondvalue (0), 0.4f);
    EXPECT_EQ (r.editor->drag_from, 2);
}

TEST (ModuleDrag, DropOnItsOwnSlotChangesNothing)
{
    Rig r;
    r.settype (1, type_fold);
    const auto before = r.p.get_preset (0, ',');
    r.press (leftx, sloty (1));
    r.drag (leftx + 30.0f, sloty (1));
    EXPECT_TRUE (r.editor->module_drag);
    r.release (leftx + 30.0f, sloty (1));
    EXPECT_EQ (r.p.get_preset (0, ','), before);
    EXPECT_EQ (r.editor->drag_lift, 0.0f);
}

//==============================================================================
TEST (Clicks, TypeListSwitchesAndCopy)
{
    Rig r;
    r.settype (0, type_fold);
    r.set ("b0m0val", 0.7f);

    // A click on a slot opens the list for it.
    r.click (leftx, sloty (0));
    EXPECT_TRUE (r.editor->selector_open);
    EXPECT_EQ (r.editor->selector_slot, 0);

    // The row of the slot's own type only closes the list.
    r.editor->selector_eased = 1.0f;
    const int foldrow = 6; // display order row of Fold
    const float rowy = 52.0f + ((float) foldrow + 0.5f) / 22.0f * (78.0f * 4 + 69);
    r.click (80.0f, rowy);
    EXPECT_FALSE (r.editor->selector_open);
    EXPECT_NEAR (r.param ("b0m0val"), 0.7f, 1e-6f) << "same type: value kept";

    // Another row sets the type and its default value.
    r.editor->selector_open = true;
    const int gainrow = 13; // display order row of Gain
    r.click (80.0f, 52.0f + ((float) gainrow + 0.5f) / 22.0f * (78.0f * 4 + 69));
    EXPECT_NEAR (r.param ("b0m0id") * 21.0f, (float) type_gain, 1e-4f);
    EXPECT_NEAR (r.param ("b0m0val"), 0.35f, 1e-6f);
    r.editor->selector_eased = 0.0f;

    // Quality, A/B and copy, each under its name.
    r.p.undomanager.clearUndoHistory();
    r.click (70.0f, 5.0f);
    EXPECT_EQ (r.param ("oversampling"), 0.0f);
    r.click (120.0f, 25.0f);
    EXPECT_EQ (r.param ("ab"), 1.0f);
    r.set ("b0gain", 0.9f);
    r.p.undomanager.clearUndoHistory(); // so the pending name is what we read
    r.click (80.0f, 25.0f);
    EXPECT_EQ (r.p.model.records().presets[0].gain, 0.9f) << "B copied to A while B is live";
    EXPECT_EQ (r.p.undomanager.getCurrentTransactionName(), "Copied preset B to A");

    // A press on copy released over A/B does nothing.
    r.press (80.0f, 25.0f);
    r.release (120.0f, 25.0f);
    EXPECT_EQ (r.param ("ab"), 1.0f);
}

TEST (Clicks, APressWhileTheListSlidesAwayReachesTheKnob)
{
    // Right after a type is chosen the list still covers the column while it
    // slides away (longer on a busy machine, where the tick runs late); a
    // press on the slot's knob then must turn the knob, not pick a row.
    Rig r;
    r.settype (0, type_dc);
    r.set ("b0m0val", 0.5f);
    r.editor->selector_open = false;
    r.editor->selector_eased = 0.95f;
    r.press (82.0f, 100.0f);
    EXPECT_EQ (r.editor->hover_column, -1);
    EXPECT_TRUE (r.editor->hover_adjustable);
    r.drag (82.0f, 40.0f);
    r.release (82.0f, 40.0f);
    EXPECT_NEAR (r.param ("b0m0val"), 0.8f, 1e-5f) << "60 pixels up from 0.5";
    EXPECT_NEAR (r.param ("b0m0id") * 21.0f, (float) type_dc, 1e-4f) << "no row was chosen";
}

TEST (Clicks, APressActsOnWhatIsUnderItNotOnTheLastMove)
{
    // A host that embeds the window may deliver a press with no motion
    // before it (the pointer came from another window): the press and the
    // wheel act where they happen.
    Rig r;
    r.settype (0, type_fold);
    r.set ("b0m0val", 0.5f);
    r.move (10.0f, 300.0f); // last seen over nothing
    r.down = { knobx, sloty (0) };
    r.editor->mouseDown (r.event (knobx, sloty (0), juce::ModifierKeys::leftButtonModifier, r.down));
    EXPECT_EQ (r.editor->press_id, 0);
    EXPECT_TRUE (r.editor->hover_adjustable);
    r.drag (knobx, sloty (0) - 20.0f);
    r.release (knobx, sloty (0) - 20.0f);
    EXPECT_NEAR (r.param ("b0m0val"), 0.6f, 1e-5f);

    r.move (10.0f, 300.0f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    r.editor->mouseWheelMove (r.event (knobx, sloty (0)), wheel);
    EXPECT_NEAR (r.param ("b0m0val"), 0.7f, 1e-5f);
}

TEST (Clicks, DoubleClickResetsAndWheelTurns)
{
    Rig r;
    r.settype (0, type_dc);
    r.set ("b0m0val", 0.9f);
    r.move (knobx, sloty (0));
    r.editor->mouseDoubleClick (r.event (knobx, sloty (0)));
    EXPECT_NEAR (r.param ("b0m0val"), 0.5f, 1e-6f);

    r.move (109.0f, 534.0f - 122.0f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    r.editor->mouseWheelMove (r.event (109.0f, 534.0f - 122.0f), wheel);
    EXPECT_NEAR (r.param ("b0gain"), 0.6f, 1e-6f);
    r.editor->mouseDoubleClick (r.event (109.0f, 534.0f - 122.0f));
    EXPECT_NEAR (r.param ("b0gain"), 0.5f, 1e-6f);
}

//==============================================================================
TEST (Menu, ItemsTicksAndCommands)
{
    Rig r;
    juce::SystemClipboard::copyTextToClipboard ("not a preset");

    struct found
    {
        juce::String text;
        bool enabled, ticked;
    };
    const auto items = [] (const juce::PopupMenu& menu)
    {
        std::map<int, found> byid;
        std::vector<juce::String> texts;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID != 0)
                byid[item.itemID] = { item.text, item.isEnabled, item.isTicked };
            texts.push_back (item.text);
        }
        return std::pair { byid, texts };
    };

    r.move (10.0f, 300.0f); // empty space
    auto [ids, texts] = items (r.editor->buildmenu());
    EXPECT_EQ (ids[1].text, "'Copy preset");
    EXPECT_FALSE (ids[2].enabled) << "the clipboard holds no preset";
    EXPECT_TRUE (ids[44].ticked) << "module count 4";
    EXPECT_FALSE (ids[45].ticked);
    EXPECT_EQ (ids[21].text, "100%");
    EXPECT_TRUE (ids[21].ticked);
    EXPECT_EQ (ids.count (-1), 0u) << "no description over nothing";

    r.set ("ab", 1.0f);
    r.move (80.0f, 25.0f);
    std::tie (ids, texts) = items (r.editor->buildmenu());
    ASSERT_EQ (ids.count (-1), 1u);
    EXPECT_EQ (ids[-1].text, "'Copies preset B to A");
    EXPECT_FALSE (ids[-1].enabled);

    // Copy puts the preset text on the clipboard; paste reads it back.
    r.editor->menuresult (1);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), r.p.get_preset (0, ','));
    juce::SystemClipboard::copyTextToClipboard ("2,0.5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,");
    std::tie (ids, texts) = items (r.editor->buildmenu());
    EXPECT_TRUE (ids[2].enabled);
    r.editor->menuresult (2);
    EXPECT_NEAR (r.param ("b0m0id") * 21.0f, 6.0f, 1e-4f);
    const auto before = r.p.get_preset (0, ',');
    juce::SystemClipboard::copyTextToClipboard ("2,0.5,");
    r.editor->menuresult (2);
    EXPECT_EQ (r.p.get_preset (0, ','), before) << "a broken paste changes nothing";

    r.editor->menuresult (48);
    EXPECT_EQ (r.param ("modulecount"), 1.0f);
    r.editor->menuresult (41);
    EXPECT_EQ (r.param ("modulecount"), 0.0f);
    r.editor->menuresult (-1);
    r.editor->menuresult (0);
}

// The Oversampling submenu: the factors playback offers, the filter kinds
// and the render factors, each with its latency, the choice ticked; a
// choice is one named step and the host hears the new latency.
TEST (Menu, OversamplingChoicesWithTheirLatencies)
{
    Rig r;
    r.p.prepareToPlay (96000.0, 256);
    r.p.edits.setoversampling (true);
    using id = TesselAudioProcessorEditor::menuid;
    const auto submenu = [&]
    {
        std::map<int, std::pair<juce::String, bool>> found;
        const auto menu = r.editor->oversamplingmenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID != 0)
                found[it.getItem().itemID] = { it.getItem().text, it.getItem().isTicked };
        return found;
    };
    bool listed = false;
    const auto whole = r.editor->buildmenu();
    for (juce::PopupMenu::MenuItemIterator it (whole, false); it.next();)
        listed = listed || (it.getItem().text == "'Oversampling" && it.getItem().subMenu != nullptr);
    EXPECT_TRUE (listed);

    auto items = submenu();
    const int rate = r.p.model.dsp().samplerate();
    for (size_t i = 0; i < zorvath::factors.size(); ++i)
    {
        const int f = zorvath::factors[i];
        EXPECT_EQ (items.count (id::factor + (int) i), zorvath::playbackfactor (f) ? 1u : 0u) << f;
        EXPECT_EQ (items.count (id::render + 1 + (int) i), f > 1 ? 1u : 0u) << f;
    }
    const int lat = zorvath::resamplerlatency (2, zorvath::filterkind::lowlatency);
    EXPECT_EQ (items[id::factor + 1].first, "2x (" + juce::String (lat) + " samples, " + juce::String (1000.0 * lat / rate, 2) + " ms)");
    EXPECT_TRUE (items[id::factor + 1].second) << "2x by default";
    EXPECT_EQ (items[id::factor].first, "1x (0 samples, 0.00 ms)");
    EXPECT_TRUE (items[id::filter].second) << "low latency by default";
    EXPECT_TRUE (items[id::render].second) << "renders as playback by default";

    r.editor->menuresult (id::factor + 3); // 8x
    EXPECT_EQ (r.p.edits.undoname(), "Set oversampling to 8x");
    r.editor->menuresult (id::filter + 1);
    EXPECT_EQ (r.p.edits.undoname(), "Set oversampling filter to linear phase");
    r.editor->menuresult (id::render + 1 + 5); // 32x
    EXPECT_EQ (r.p.edits.undoname(), "Set render oversampling to 32x");
    EXPECT_EQ (r.p.model.quality(), (zorvath::qualitychoice { 8, zorvath::filterkind::linearphase, 32 }));
    EXPECT_EQ (r.p.getLatencySamples(), zorvath::resamplerlatency (8, zorvath::filterkind::linearphase));
    items = submenu();
    EXPECT_TRUE (items[id::factor + 3].second && items[id::filter + 1].second && items[id::render + 6].second);
    EXPECT_FALSE (items[id::factor + 1].second || items[id::filter].second || items[id::render].second);
    EXPECT_TRUE (items[id::factor + 3].first.startsWith ("8x (" + juce::String (zorvath::resamplerlatency (8, zorvath::filterkind::linearphase)) + " samples"));
}

// Level matching from the menu: ticked while on, with the compensation it
// is at; each switch one named step.
TEST (Menu, LevelMatchingTogglesAsOneStep)
{
    Rig r;
    using id = TesselAudioProcessorEditor::menuid;
    const auto item = [&]
    {
        const auto menu = r.editor->buildmenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
            if (it.getItem().itemID == id::matching)
                return std::pair { it.getItem().text, it.getItem().isTicked };
        return std::pair { juce::String(), false };
    };
    EXPECT_EQ (item(), (std::pair { juce::String ("'Level matching"), false }));
    r.editor->menuresult (id::matching);
    EXPECT_TRUE (r.p.model.matching());
    EXPECT_EQ (r.p.edits.undoname(), "Turned level matching on");
    EXPECT_EQ (item(), (std::pair { juce::String ("'Level matching (0.0 dB)"), true }));
    r.editor->menuresult (id::matching);
    EXPECT_FALSE (r.p.model.matching());
    EXPECT_EQ (r.p.edits.undoname(), "Turned level matching off");
    ASSERT_TRUE (r.p.edits.undo());
    EXPECT_TRUE (r.p.model.matching());
}

// Paste is offered only for text that loads whole: text of the right form
// whose fields do not read (too few of them, say) would load nothing.
TEST (Menu, PasteOnlyForTextThatReads)
{
    Rig r;
    struct pastecase
    {
        const char* clipboard;
        bool enabled;
    };
    const pastecase cases[] = {
        { "2,0.5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,", true },
        { "  2,0.5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4,\n", true },
        { "1,0.5,3,0,0,0,0,0,0,0.5,1,", true }, // an older text: four slots, no count
        { "1,2,", false },
        { "2,0.5,", false },
        { "2,0.5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,1,4", false }, // the last separator missing
        { "not a preset", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        juce::SystemClipboard::copyTextToClipboard (c.clipboard);
        bool found = false, enabled = false;
        const auto menu = r.editor->buildmenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == TesselAudioProcessorEditor::menuid::paste)
            {
                found = true;
                enabled = it.getItem().isEnabled;
            }
        ASSERT_TRUE (found);
        EXPECT_EQ (enabled, c.enabled) << "\"" << c.clipboard << "\"";
    }
}

TEST (Menu, UndoAndRedoNameTheirStepAndKeysDoTheSame)
{
    Rig r;
    r.settype (0, type_softclip);
    r.p.undomanager.clearUndoHistory();

    const auto items = [&r]
    {
        std::map<int, std::pair<juce::String, bool>> byid;
        std::vector<int> order;
        const auto menu = r.editor->buildmenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
        {
            const auto& item = it.getItem();
            byid[item.itemID] = { item.text, item.isEnabled };
            if (item.itemID != 0)
                order.push_back (item.itemID);
        }
        return std::pair { byid, order };
    };

    r.move (10.0f, 300.0f);
    auto [ids, order] = items();
    EXPECT_EQ (ids[3].first, "'Undo");
    EXPECT_FALSE (ids[3].second);
    EXPECT_EQ (ids[4].first, "'Redo");
    EXPECT_FALSE (ids[4].second);
    ASSERT_GE (order.size(), 3u);
    EXPECT_EQ (order[0], 3) << "undo, redo, then copy, at the top";
    EXPECT_EQ (order[1], 4);
    EXPECT_EQ (order[2], 1);

    // A knob drag, then the menu names it; its item undoes it.
    r.press (knobx, sloty (0));
    r.drag (knobx, sloty (0) - 100.0f);
    r.release (knobx, sloty (0) - 100.0f);
    std::tie (ids, order) = items();
    EXPECT_EQ (ids[3].first, "'Undo Increased Soft Clip");
    EXPECT_TRUE (ids[3].second);
    r.editor->menuresult (3);
    EXPECT_EQ (r.param ("b0m0val"), 0.0f);
    EXPECT_EQ (r.editor->editorpreset.slots[0].value, 0.0f) << "the window follows";
    std::tie (ids, order) = items();
    EXPECT_EQ (ids[4].first, "'Redo Increased Soft Clip");
    r.editor->menuresult (4);
    EXPECT_NEAR (r.param ("b0m0val"), 0.5f, 1e-5f);

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; other keys go on.
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    EXPECT_TRUE (r.editor->keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_EQ (r.param ("b0m0val"), 0.0f);
    EXPECT_TRUE (r.editor->keyPressed (juce::KeyPress ('Z', ctrl | shift, 0)));
    EXPECT_NEAR (r.param ("b0m0val"), 0.5f, 1e-5f);
    EXPECT_TRUE (r.editor->keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_TRUE (r.editor->keyPressed (juce::KeyPress ('y', ctrl, 0)));
    EXPECT_NEAR (r.param ("b0m0val"), 0.5f, 1e-5f);
    EXPECT_FALSE (r.editor->keyPressed (juce::KeyPress ('z', {}, 0)));
    EXPECT_FALSE (r.editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (r.editor->keyPressed (juce::KeyPress ('s', ctrl, 0)));
}

//==============================================================================
TEST (Tick, PresetFadeLogoListAndKnobs)
{
    Rig r;
    // A program change starts a 17-tick cross-fade.
    r.p.model.records().programs[1].id[0] = type_fold;
    r.p.setCurrentProgram (1);
    r.editor->follow();
    EXPECT_EQ (r.editor->preset_fade, 1.0f);
    EXPECT_EQ (r.editor->previous_preset.slots[0].id, 0);
    EXPECT_EQ (r.editor->editorpreset.slots[0].id, type_fold);
    int ticks = 0;
    while (r.editor->preset_fade > 0.0f && ticks < 100)
    {
        r.editor->timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 17);

    // A second switch mid-fade restarts from the mirrored point.
    r.p.model.records().programs[3].id[1] = type_rectify;
    r.p.setCurrentProgram (2);
    for (int i = 0; i < 5; ++i)
        r.editor->timerCallback();
    const float mid = r.editor->preset_fade;
    r.p.setCurrentProgram (3);
    r.editor->follow();
    EXPECT_NEAR (r.editor->preset_fade, 1.0f - mid, 1e-6f);

    // The logo animation runs down in 18 ticks.
    r.editor->logo_anim = zorvath::layout::logoshinestart;
    ticks = 0;
    while (r.editor->logo_anim > zorvath::layout::logoshinerest && ticks < 100)
    {
        r.editor->timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 18);

    // A new type's knobs start at rest on the slot's value.
    r.set ("b0m3val", 0.8f);
    r.settype (3, type_bitcrush);
    EXPECT_EQ (states (r.editor->editorpreset.slots[3]), (std::vector<float> { 0.8f, 0.8f, 0.0f, 0.8f, 0.8f, 0.0f }));

    // Silence at exactly 0.01 and not above.
    r.set ("b0gain", 0.01f);
    EXPECT_TRUE (r.editor->silent);
    r.set ("b0gain", 0.0101f);
    EXPECT_FALSE (r.editor->silent);
}

TEST (Tick, ListScrollAndEdgeSnap)
{
    Rig r;
    r.editor->selector_open = true;
    for (int i = 0; i < 20; ++i)
        r.editor->timerCallback();
    EXPECT_EQ (r.editor->selector_eased, 1.0f);

    // Hovering low in the list asks it to scroll towards its end...
    r.move (80.0f, 52.0f + 300.0f);
    EXPECT_GT (r.editor->list_scroll_target, 0.5f);
    r.editor->timerCallback();
    EXPECT_GT (r.editor->list_scroll, 0.0f);
    // ...and leaving it across the top edge snaps the target to its start.
    r.move (80.0f, 40.0f);
    EXPECT_EQ (r.editor->list_scroll_target, 0.0f);

    // With six modules the whole list fits: no scrolling.
    r.set ("modulecount", 5.0f / 7.0f);
    EXPECT_EQ (r.editor->list_scroll, 0.0f);
    EXPECT_EQ (r.editor->list_scroll_target, 0.0f);
}

TEST (Tick, ChangesFromAnotherThreadArriveAtTheNextTick)
{
    Rig r;
    std::thread host ([&]
                      { r.p.setparameter ("b0m0id", 9.0f / 21.0f); });
    host.join();
    EXPECT_EQ (r.editor->editorpreset.slots[0].id, 0) << "not applied on the host thread";
    r.editor->timerCallback();
    EXPECT_EQ (r.editor->editorpreset.slots[0].id, 9);
}
} // namespace

// The clip light: lit by a level past full scale, told of in the menu's
// description, put out by a click on it.
TEST (Interaction, AClickOnTheClipLightPutsItOut)
{
    Rig r;
    r.p.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    const auto play = [&] (float amplitude)
    {
        for (int n = 0; n < 480; ++n)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, n, amplitude * std::sin (0.1309f * (float) n));
        r.p.processBlock (buffer, midi);
        r.editor->follow();
    };
    play (1.5f);
    ASSERT_EQ (r.editor->clip, 1);
    const float H = (float) TesselAudioProcessorEditor::designheight (r.editor->modulecount);
    const auto light = zorvath::layout::cliplight (H);
    const float x = 0.5f * (light.left + light.right), y = 0.5f * (light.top + light.bottom);
    r.move (x, y);
    EXPECT_EQ (r.editor->hover, zorvath::hoverid::clip);
    const auto lit = r.editor->description (zorvath::hoverid::clip).replace ("\n", " ");
    EXPECT_TRUE (lit.contains ("highest level since reset +")) << lit;
    EXPECT_TRUE (lit.contains (" dBFS; click to reset")) << lit;

    r.click (x - 3.0f, y); // the bezel side of the light, still on it
    play (0.0f); // the audio thread clears the level at its next block
    EXPECT_EQ (r.editor->clip, 0);
    // What rings on after the loud block is all that is left of it.
    const auto out = r.editor->description (zorvath::hoverid::clip).replace ("\n", " ");
    EXPECT_TRUE (out.contains ("highest level since reset -") || out.contains ("no signal")) << out;

    // Beside the light is the plain margin.
    r.move (x, light.top - 3.0f);
    EXPECT_EQ (r.editor->hover, zorvath::hoverid::none);
}
