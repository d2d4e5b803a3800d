// Keeping the editor in step with the plug-in, and the 33 ms tick that
// animates it (100 ms once nothing has moved for a while and the pointer
// is still, see framewright_gui::pace_tick).
//
// The editor reads the plug-in through its view (plugin/editorview.h), one
// whole value at a time, on the message thread: at every tick, and right
// after every edit it asks for, so that its own edits show at once. A
// change made on any other thread (a host automating from its audio
// thread) is seen at the next tick, within 100 ms; nothing of the plug-in
// calls the editor. The editor's picture, previous_preset and the animation state are touched
// on the message thread alone; the GL thread draws from a copy published
// after each change and tick.

#include "editor/editor.h"

#include <algorithm>
#include <cmath>

using namespace zorvath;

namespace
{
float easequad (float t)
{
    return t < 0.5f ? 2.0f * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) / 2.0f;
}

float easecubic (float t)
{
    return t < 0.5f ? 4.0f * t * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) * (2.0f - 2.0f * t) / 2.0f;
}
} // namespace

void TesselAudioProcessorEditor::showseen()
{
    for (int k = 0; k < numslots; ++k)
    {
        auto& slot = editorpreset.slots[k];
        slot.value = seen.values[k];
        slot.value2 = seen.seconds[k];
        slot.id = juce::jlimit (0, maxtype, seen.types[k]);
        for (size_t i = 0; i < moduleinfo[(size_t) slot.id].subknobs.size(); ++i)
        {
            slot.values.push_back (slot.value);
            slot.values.push_back (slot.value);
            slot.values.push_back (slot.value2);
        }
    }
    editorpreset.gain = seen.gain;
    silent = editorpreset.gain <= 0.01f;
    editorpreset.wet = seen.wet;
    previous_preset = editorpreset;
    modulecount = juce::jlimit (1, numslots, seen.modulecount);
    oversampling = seen.oversampling != 0;
    ab = seen.ab != 0;
    loglines = seen.loglines;
    showlevels (seen);
    // The design size the window was made with came from a read of its own,
    // which a host thread may have overtaken.
    const std::lock_guard<std::mutex> lock (scalelock);
    height = designheight (modulecount);
}

void TesselAudioProcessorEditor::follow()
{
    view.poll();
    const auto now = view.read();
    if (now == seen)
        return;

    // Before the new preset's values come in, so that what slides away is
    // the picture shown until now.
    if (now.presetswitches != seen.presetswitches)
        startpresetfade();
    for (int k = 0; k < numslots; ++k)
        followslot (k, now);
    if (now.gain != seen.gain)
    {
        silent = now.gain <= 0.01f;
        editorpreset.gain = now.gain;
    }
    if (now.wet != seen.wet)
        editorpreset.wet = now.wet;
    if (now.modulecount != seen.modulecount)
        showmodulecount (now.modulecount);
    if (now.oversampling != seen.oversampling)
        oversampling = now.oversampling != 0;
    if (now.ab != seen.ab)
        ab = now.ab != 0;
    loglines = now.loglines;
    showlevels (now);
    seen = now;
}

void TesselAudioProcessorEditor::showlevels (const editorview::state& now)
{
    const editorview::meter* sides[2] = { &now.input, &now.output };
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < editorview::meter::maxchannels; ++c)
        {
            const int from = sides[s]->channels == 1 ? 0 : c;
            meters[s][0][c] = sides[s]->peak[from];
            meters[s][1][c] = sides[s]->rms[from];
        }
    clip = now.output.clipped;
}

void TesselAudioProcessorEditor::startpresetfade()
{
    previous_preset = editorpreset;
    preset_fade = 1.0f - preset_fade;
    preset_fade_eased = easecubic (preset_fade);
}

void TesselAudioProcessorEditor::followslot (int k, const editorview::state& now)
{
    auto& slot = editorpreset.slots[k];
    if (now.values[k] != seen.values[k])
        slot.value = now.values[k];

    // Only a two-axis type draws its second value.
    if (now.types[k] == seen.types[k])
    {
        if (now.seconds[k] != seen.seconds[k] && moduleinfo[(size_t) slot.id].two_axis)
            slot.value2 = now.seconds[k];
        return;
    }

    slot.id = juce::jlimit (0, maxtype, now.types[k]);
    const auto& info = moduleinfo[(size_t) slot.id];
    slot.values.resize (3 * info.subknobs.size());
    if (info.two_axis)
        slot.value2 = now.seconds[k];
    // A newly chosen type starts with its pieces at rest on the value.
    for (size_t i = 0; i + 2 < slot.values.size(); i += 3)
    {
        slot.values[i] = slot.value;
        slot.values[i + 1] = slot.value;
        slot.values[i + 2] = slot.value2;
    }
}

void TesselAudioProcessorEditor::showmodulecount (int count)
{
    modulecount = juce::jlimit (1, numslots, count);
    const int newheight = designheight (modulecount);
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        if (width != layout::width || height != newheight)
        {
            width = layout::width;
            height = newheight;
            resize_pending = true;
        }
        else
        {
            const float s = current_scale();
            if (getWidth() != (int) ((float) width * s) || getHeight() != (int) std::floor ((float) height * s))
                resize_pending = true;
        }
    }
    if (listheight <= layout::columnheight (modulecount))
        list_scroll_target = list_scroll = 0.0f;
}

void TesselAudioProcessorEditor::showedit()
{
    wake_tick();
    follow();
    publish();
}

void TesselAudioProcessorEditor::timerCallback()
{
    follow();
    follow_display();
    keys.tick();
    if (messagerepaints > 0)
    {
        --messagerepaints;
        repaint();
    }

    stepanimations();
    smoothknobs (editorpreset);
    if (preset_fade > 0.0f)
        smoothknobs (previous_preset);
    followdrag();

    handle_resize();
    // Only a change is drawn: an editor at rest costs nothing but this
    // comparison. Skipping the trigger, never the drawing, keeps every
    // swapped frame a complete one.
    const bool changed = framechanged (publish());
    if (changed)
        context.triggerRepaint();
    // The message repaints are spaced by ticks, so they keep the pace too.
    pace_tick (changed || messagerepaints > 0);
}

// One tick of every timed glide: the logo's shine, the band's colour, the
// preset cross-fade, the list's scroll and the type list opening or closing.
void TesselAudioProcessorEditor::stepanimations()
{
    if (logo_anim > layout::logoshinerest)
        logo_anim -= layout::logoshinestep;

    band_audible = juce::jlimit (0.0f, 1.0f, band_audible + (silent ? -0.15f : 0.15f));
    band_active = juce::jlimit (0.0f, 1.0f, band_active + (editorpreset.wet <= 0.0f || silent ? -0.15f : 0.15f));
    band_audible_eased = easequad (band_audible);
    band_active_eased = easequad (band_active);

    if (preset_fade > 0.0f)
    {
        preset_fade = juce::jmax (preset_fade - 0.06f, 0.0f);
        preset_fade_eased = easecubic (preset_fade);
    }

    {
        const float d = (float) (listheight - layout::columnheight (modulecount));
        const float k = d <= 0.0f ? 1.0f : juce::jlimit (0.0f, 1.0f, std::pow (d, -0.12f));
        list_scroll = k * list_scroll + (1.0f - k) * list_scroll_target;
    }

    const float target = selector_open ? 1.0f : 0.0f;
    if (selector_amount != target)
    {
        selector_amount = juce::jlimit (0.0f, 1.0f, selector_amount + (target > selector_amount ? 0.06f : -0.06f));
        selector_eased = easecubic (selector_amount);
        // A press keeps what it pressed: a knob drag must not turn into a
        // list click because the list slid under the pointer.
        if (! mouse_outside && ! pressed)
            recalc_hover ((float) last_mouse.x, (float) last_mouse.y);
    }
}

// Each knob's pieces follow its value with their own lag.
void TesselAudioProcessorEditor::smoothknobs (::editorpreset& preset)
{
    for (auto& slot : preset.slots)
    {
        const auto& pieces = moduleinfo[(size_t) slot.id].subknobs;
        for (size_t j = 0; j < pieces.size() && 3 * j + 2 < slot.values.size(); ++j)
        {
            const float a = pieces[j].rotationlag, b = pieces[j].positionlag;
            auto* st = &slot.values[3 * j];
            st[0] = a * st[0] + (1.0f - a) * slot.value;
            st[1] = b * st[1] + (1.0f - b) * slot.value;
            st[2] = b * st[2] + (1.0f - b) * slot.value2;
        }
    }
}

// A lifted module trails the pointer and tilts toward where it came from.
void TesselAudioProcessorEditor::followdrag()
{
    const float targets[4] = { drag_pos[0], drag_pos[1], drag_tilt, drag_lift };
    for (int i = 0; i < 4; ++i)
        drag_smooth[i] = 0.6f * drag_smooth[i] + 0.4f * targets[i];
    if (module_drag)
    {
        const float dx = drag_smooth[0] - drag_pos[0], dy = drag_smooth[1] - drag_pos[1];
        const float angle = std::atan2 (dx, dy);
        drag_tilt = juce::jmin (0.05f * std::pow (dx * dx + dy * dy, 0.25f), 1.0f) * (1.570796f - std::abs (angle));
    }
    else
    {
        drag_tilt = 0.0f;
    }
}

bool TesselAudioProcessorEditor::framechanged (const framestate& now)
{
    const bool full = fullframe.exchange (false, std::memory_order_acq_rel);
    const bool changed = full || now != lastframe;
    lastframe = now;
    return changed;
}

framestate TesselAudioProcessorEditor::publish()
{
    const framestate now = *this;
    const std::lock_guard<std::mutex> lock (framelock);
    published = now;
    return now;
}
