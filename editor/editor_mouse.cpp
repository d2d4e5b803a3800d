// Hit testing, the mouse and the keys: knobs dragged, wheeled and reset,
// modules lifted and swapped, the type list, the switches, the copy button,
// the logo, undo and redo. The window only measures gestures; every edit is
// asked of the view (plugin/editorview.h), each one named undo step, and
// the window shows its result at once (showedit).

#include "editor/editor.h"

#include <cmath>

using namespace zorvath;

namespace
{
using layout::logoshinerest;
using layout::logoshinestart;

bool fine (const juce::ModifierKeys& mods)
{
    return mods.isShiftDown() || mods.isAltDown();
}

// Distance in component pixels, each axis to the nearest whole pixel (ties
// to even), as JUCE's float positions are rounded.
juce::Point<float> travel (const juce::MouseEvent& e)
{
    const auto d = e.position - e.mouseDownPosition;
    return { std::nearbyint (d.x), std::nearbyint (d.y) };
}
} // namespace

//==============================================================================
float TesselAudioProcessorEditor::scale()
{
    const std::lock_guard<std::mutex> lock (scalelock);
    return current_scale();
}

namespace
{
// The window's edge, outside the module column: the logo strip along the
// bottom and the top bar's switches.
int edgehit (float x, float y, float H)
{
    if (layout::logoup.contains (x, H - y))
        return hoverid::logo;
    if (layout::quality.hit.contains (x, y))
        return hoverid::quality;
    if (layout::ab.hit.contains (x, y))
        return hoverid::ab;
    if (layout::copy.hit.contains (x, y))
        return hoverid::copy;
    if (layout::cliphit (H).contains (x, y))
        return hoverid::clip;
    return hoverid::none;
}

// The knob row at the bottom of the column: the two big knobs.
int knobhit (float x, float y, float H)
{
    if (layout::wet.contains (x, y, H))
        return hoverid::wet;
    if (layout::gain.contains (x, y, H))
        return hoverid::gain;
    return hoverid::none;
}
} // namespace

void TesselAudioProcessorEditor::recalc_hover (float x, float y)
{
    float s;
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        if (dpi < 0.0f)
            return;
        s = current_scale();
    }
    x /= s;
    y /= s;

    const float H = (float) designheight (modulecount);
    const int visible = juce::jmin (layout::columnheight (modulecount), listheight);
    int id = hoverid::none, column = -1;
    bool adjustable = false;

    if (! layout::incolumn (x, y, H))
    {
        // Leaving the list across its top edge scrolls it to its start,
        // across its bottom edge to its end.
        if ((y <= layout::listedge || y >= H - layout::listedge) && hover_column >= 0 && visible < listheight)
            list_scroll_target = y <= layout::listtopsnap ? 0.0f : 1.0f;
        id = edgehit (x, y, H);
    }
    else
    {
        const float u = x - layout::columnleft;
        const int c = (int) std::floor (u / layout::columnwidth);
        const double f = (double) u / (double) layout::columnwidth - c;

        // Only a list that is asked to be open takes the pointer: one sliding
        // away after a choice still covers the column for half a second
        // (longer when the host keeps the machine busy and the tick runs
        // late), and a press there meant the knob or module that the list is
        // uncovering.
        if (selector_open && f > 1.0 - (double) selector_eased)
        {
            column = c;
            const double v = (double) (y - layout::columntop) / (double) visible;
            const int row = (int) std::floor (v * (double) numtypes);
            id = row < numtypes ? row : hoverid::none;
            list_scroll_target = visible < listheight ? (float) v : 0.0f;
        }
        else if (y >= H - layout::knobrowup)
        {
            id = knobhit (x, y, H);
            adjustable = id != hoverid::none;
        }
        else if (y > layout::slotstop)
        {
            const int k = juce::jlimit (0, numslots - 1, (int) std::floor ((y - layout::slotstop) / (float) layout::slotpitch));
            id = slothover (c, k);
            adjustable = editorpreset.slots[k].id != 0 && f > layout::knobpart;
        }
    }

    hover_adjustable = adjustable;
    hover_column = column;
    hover = id;
}

void TesselAudioProcessorEditor::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void TesselAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    keys.pointerover();
    mouse_outside = false;
    last_mouse = e.getPosition();
    const int before = hover;
    recalc_hover ((float) e.x, (float) e.y);
    if (hover == hoverid::logo && before != hoverid::logo && logo_anim <= logoshinerest)
        logo_anim = logoshinestart;
    publish();
}

void TesselAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    mouse_outside = true;
    hover = -1;
    hover_column = -1;
    hover_adjustable = false;
    publish();
}

//==============================================================================
namespace
{
// The parameter a knob hover id stands for.
int knobparameter (int id)
{
    if (id == hoverid::gain)
        return param::gain;
    if (id == hoverid::wet)
        return param::wet;
    return param::value (slotofhover (id));
}
} // namespace

void TesselAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    bool ready;
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        ready = dpi >= 0.0f;
    }
    const auto& mods = e.mods;
    const bool menupress = mods.isRightButtonDown() && ! mods.isLeftButtonDown();

    // Inside a host the focus JUCE has just taken goes back to the host,
    // unless the press opens the menu, which keeps it while it is open.
    if (keys.hosted() && ! (menupress && ready))
        keys.pressed();
    if (! ready)
        return;

    if (menupress)
    {
        openmenu (e);
        return;
    }

    // In a window of its own, keys reach the window once it was clicked
    // (undo and redo; it passes every other key on).
    if (! keys.hosted() && isShowing())
        grabKeyboardFocus();

    // The press acts on what is under it now. The hover of the last move
    // can be stale: a host that embeds the window may deliver a press with
    // no motion before it (the pointer entered from another window, or was
    // warped there), and the tick may not have followed a sliding list.
    recalc_hover ((float) e.x, (float) e.y);
    const int id = hover;
    press_id = id;
    pressed = true;

    if (hover_adjustable)
        beginknobdrag (e, id);
    else if (id >= 0 && hover_column == -1)
        readymoduledrag (e, id);
    publish();
}

// The right-click menu, open until it gives its result.
void TesselAudioProcessorEditor::openmenu (const juce::MouseEvent& e)
{
    recalc_hover ((float) e.x, (float) e.y);
    auto menu = buildmenu();
    juce::Component::SafePointer<TesselAudioProcessorEditor> self (this);
    keys.menuopened();
    menu.showMenuAsync (juce::PopupMenu::Options(), [self] (int result)
                        {
        if (self == nullptr)
            return;
        self->keys.menuclosed();
        self->menuresult (result); });
}

// A knob under the press: its values when the drag began, one gesture in
// the host, and the pointer free to travel past the screen's edges.
void TesselAudioProcessorEditor::beginknobdrag (const juce::MouseEvent& e, int id)
{
    drag_overshoot[0] = drag_overshoot[1] = 0.0f;
    if (id >= 0)
    {
        drag_start[0] = editorpreset.slots[slotofhover (id)].value;
        drag_start[1] = editorpreset.slots[slotofhover (id)].value2;
    }
    else
    {
        drag_start[0] = id == hoverid::gain ? editorpreset.gain : editorpreset.wet;
        drag_start[1] = 0.0f;
    }
    view.begindrag (knobparameter (id));
    press_screen_pos = localPointToGlobal (e.getMouseDownPosition());
    e.source.enableUnboundedMouseMovement (true);
}

// A module face under the press: where it was gripped, for a drag that
// starts only past the threshold.
void TesselAudioProcessorEditor::readymoduledrag (const juce::MouseEvent& e, int id)
{
    const float s = scale();
    const int H = designheight (modulecount);
    const float ox = layout::liftleft + layout::columnwidth * (float) columnofhover (id);
    const float oy = layout::facebottom (modulecount, slotofhover (id));
    const float px = (float) e.x / s, py = (float) H - (float) e.y / s;
    drag_grab[0] = px - ox;
    drag_grab[1] = py - oy;
    drag_pos[0] = px;
    drag_pos[1] = py;
    drag_tilt = drag_lift = 0.0f;
    drag_smooth[0] = px;
    drag_smooth[1] = py;
    drag_smooth[2] = drag_smooth[3] = 0.0f;
}

void TesselAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (press_id != -1 && hover_adjustable)
        dragknob (e);
    else if (press_id >= 0)
        dragmodule (e);
    else if (press_id == hoverid::logo)
    {
        const int before = hover;
        recalc_hover ((float) e.x, (float) e.y);
        hover_adjustable = false;
        hover_column = -1;
        if (hover != hoverid::logo)
            hover = -1;
        else if (before != hoverid::logo && logo_anim <= logoshinerest)
            logo_anim = logoshinestart;
        publish();
    }
}

// A knob follows the pointer's travel: both axes for a two-value module,
// right and up together for the others; finer with Shift or Alt.
void TesselAudioProcessorEditor::dragknob (const juce::MouseEvent& e)
{
    const auto d = travel (e);
    const bool f = fine (e.mods);
    const bool twoaxis = press_id >= 0 && moduleinfo[(size_t) editorpreset.slots[slotofhover (press_id)].id].two_axis;
    if (f != fine_drag)
    {
        // Rebase so that switching sensitivity mid-drag does not jump.
        fine_drag = f;
        const float k = f ? 0.0045f : -0.0045f;
        if (twoaxis)
        {
            drag_start[0] += d.x * k;
            drag_start[1] -= d.y * k;
        }
        else
        {
            drag_start[0] += (d.x - d.y) * k;
        }
    }

    const float sensitivity = fine_drag ? 0.0005f : 0.005f;
    float v, w = 0.0f;
    if (twoaxis)
    {
        v = drag_start[0] + d.x * sensitivity;
        w = drag_start[1] - d.y * sensitivity;
        view.dragsecond (juce::jlimit (0.0f, 1.0f, w - drag_overshoot[1]));
    }
    else
    {
        v = drag_start[0] + (d.x - d.y) * sensitivity;
    }

    view.drag (v - drag_overshoot[0]);
    drag_overshoot[0] = juce::jmax (v - 1.1f, juce::jmin (v + 0.1f, drag_overshoot[0]));
    drag_overshoot[1] = juce::jmax (w - 1.1f, juce::jmin (w + 0.1f, drag_overshoot[1]));
    showedit();
}

// A module lifts once the pointer has travelled past the threshold, then
// follows it over the slot it would land in.
void TesselAudioProcessorEditor::dragmodule (const juce::MouseEvent& e)
{
    if (! module_drag)
    {
        if (hover_column >= 0)
            return;
        const auto d = travel (e);
        if (d.x * d.x + d.y * d.y < 101.0f)
            return;
        module_drag = true;
        drag_lift = 1.0f;
        drag_from = drag_origin = press_id;
        selector_open = false;
    }
    const float s = scale();
    const int H = designheight (modulecount);
    drag_pos[0] = (float) e.x / s;
    drag_pos[1] = (float) H - (float) e.y / s;
    recalc_hover ((float) e.x, (float) e.y);
    const int h = hover;
    drag_to = h >= 0 && hover_column == -1 ? h : press_id;
    hover_adjustable = false;
    hover_column = -1;
    publish();
}

void TesselAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        if (dpi < 0.0f)
            return;
    }
    // A right-button release does nothing on purpose: the right press opened
    // the context menu, and ending a drag or clicking a switch on its
    // release would be a second action nobody asked for.
    if (e.mods.isRightButtonDown() && ! e.mods.isLeftButtonDown())
        return;

    if (hover_adjustable)
        releaseknob (e);
    else if (module_drag)
        dropmodule (e);
    else
        click (e);
    showedit();
}

void TesselAudioProcessorEditor::releaseknob (const juce::MouseEvent& e)
{
    const int id = press_id;
    const float now = id >= 0 ? editorpreset.slots[slotofhover (id)].value : (id == hoverid::gain ? editorpreset.gain : editorpreset.wet);
    view.enddrag (now - drag_start[0] >= 0.0f);

    // The hidden pointer goes back to where the knob was pressed, but only
    // if the user has not moved on yet. A release can be handled late (an
    // embedding host hands the window its events on its own idle calls,
    // later still on a busy machine): a warp made then would land in the
    // next gesture, moving a press to another control or making the next
    // drag jump by the distance between the two spots. Only the pointer's
    // position is asked: asking JUCE for the live buttons rewrites its own
    // button state, and its next synthetic move then presses at a stale
    // position.
    const bool movedon = juce::Desktop::getMousePosition().toFloat().getDistanceFrom (localPointToGlobal (e.position)) > 1.5f;
    // Also keeps JUCE from putting the pointer at the release spot (it
    // still does if it had to re-centre the pointer during the drag).
    e.source.enableUnboundedMouseMovement (false, true);
    if (! movedon)
        juce::Desktop::setMousePosition (press_screen_pos);
}

void TesselAudioProcessorEditor::dropmodule (const juce::MouseEvent& e)
{
    const int a = drag_from, b = drag_to;
    if (b != a)
        view.swap (slotofhover (a), slotofhover (b));
    // It glides into the slot it lands in.
    drag_pos[0] = layout::liftleft + layout::columnwidth * (float) columnofhover (b) + drag_grab[0];
    drag_pos[1] = layout::facebottom (modulecount, slotofhover (b)) + drag_grab[1];
    drag_lift = 0.0f;
    drag_from = b;
    module_drag = false;
    recalc_hover ((float) e.x, (float) e.y);
}

void TesselAudioProcessorEditor::click (const juce::MouseEvent& e)
{
    // A release away from what was pressed is no click.
    const int before = hover;
    recalc_hover ((float) e.x, (float) e.y);
    const int h = hover;
    if (h != before)
    {
        if (h == hoverid::logo)
            logo_anim = logoshinestart;
        return;
    }

    if (hover_column >= 0 && h >= 0)
    {
        view.settype (slotofhover (selector_slot), display_order[(size_t) h]);
        selector_open = false;
    }
    else if (h >= 0)
    {
        selector_slot = h;
        selector_open = true;
    }
    else if (h == hoverid::logo)
    {
        juce::URL (website()).launchInDefaultBrowser();
    }
    else if (h == hoverid::copy)
    {
        view.copypreset (ab);
    }
    else if (h == hoverid::ab)
    {
        ab = ! ab;
        view.switchab (ab ? 1 : 0);
    }
    else if (h == hoverid::quality)
    {
        oversampling = ! oversampling;
        view.setoversampling (oversampling);
    }
    else if (h == hoverid::clip)
    {
        view.resetclip();
    }
    else
    {
        selector_open = false;
    }
}

void TesselAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent&)
{
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        if (dpi < 0.0f)
            return;
    }
    if (! hover_adjustable)
        return;

    view.resetvalue (knobparameter (hover));
    showedit();
}

void TesselAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Like a press, the wheel turns what is under the pointer now (see
    // mouseDown); not during a drag, which keeps its knob.
    if (! pressed)
        recalc_hover ((float) e.x, (float) e.y);
    if (! hover_adjustable)
        return;
    const int id = hover;
    const float step = fine (e.mods) ? 0.03f : 0.2f;
    const float now = id >= 0 ? editorpreset.slots[slotofhover (id)].value : (id == hoverid::gain ? editorpreset.gain : editorpreset.wet);
    view.setvalue (knobparameter (id), now + wheel.deltaY * step);
    showedit();
}

bool TesselAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    const int code = key.getKeyCode();
    const bool z = code == 'z' || code == 'Z', y = code == 'y' || code == 'Y';
    if (z && ! mods.isShiftDown())
        view.undo();
    else if ((z && mods.isShiftDown()) || (y && ! mods.isShiftDown()))
        view.redo();
    else
        return false;
    showedit();
    return true;
}
