// Keeping the editor in step with the parameters, and the 33 ms tick that
// animates it.
//
// The parameter tree calls parameterChanged on whatever thread changed the
// parameter; for host automation that is often the audio thread. There the
// change is only queued (a lock-free queue, no allocation); the editor's
// copies, previous_preset and the animation state are touched on the
// message thread alone: at once for changes made on it (the editor's own
// edits see their result immediately), at the next tick for the others.
// The GL thread draws from a copy published after each change and tick.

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

void copypreset (const editorpreset& from, framestate::preset& to)
{
    for (int k = 0; k < numslots; ++k)
    {
        const auto& s = from.slots[k];
        auto& d = to.slots[k];
        d.id = s.id;
        d.value = s.value;
        d.value2 = s.value2;
        d.numvalues = (int) juce::jmin (s.values.size(), (size_t) 12);
        for (int i = 0; i < d.numvalues; ++i)
            d.values[i] = s.values[(size_t) i];
    }
    to.gain = from.gain;
    to.wet = from.wet;
}
} // namespace

void TesselAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Host order; comparing with the fixed IDs neither locks nor allocates.
    const int index = param::indexof (parameterID);
    if (index < 0)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        drainchanges();
        presetswitchcheck();
        applychange (index, newValue);
        publish();
    }
    else if (! changes.push ({ index, newValue }))
    {
        changesoverflowed = true;
    }
}

void TesselAudioProcessorEditor::drainchanges()
{
    change c;
    while (changes.pop (c))
    {
        presetswitchcheck();
        applychange (c.parameter, c.value);
    }

    // More changes than the queue holds arrived between two ticks: read
    // every parameter's value afresh instead.
    if (changesoverflowed.exchange (false))
        for (int i = 0; i < param::count; ++i)
            if (auto* value = tessel.parameters.getRawParameterValue (param::ids[(size_t) i]))
                applychange (i, value->load());
}

void TesselAudioProcessorEditor::presetswitchcheck()
{
    if (! tessel.model.presetchanged.load())
        return;
    previous_preset = editorpreset;
    preset_fade = 1.0f - preset_fade;
    preset_fade_eased = easecubic (preset_fade);
    tessel.model.presetchanged = false;
}

void TesselAudioProcessorEditor::applychange (int index, float v)
{
    switch (index)
    {
        case param::modulecount:
        {
            modulecount = juce::jlimit (1, numslots, (int) v);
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
            return;
        }
        case param::ab: ab = v > 0.5f; return;
        case param::oversampling: oversampling = v > 0.5f; return;
        case param::wet: editorpreset.wet = v; return;
        case param::gain:
            silent = v <= 0.01f;
            editorpreset.gain = v;
            return;
        default: break;
    }

    if (! param::isslotvalue (index) && ! param::isslottype (index))
        return;

    const int k = param::slotof (index);
    auto& slot = editorpreset.slots[k];
    if (param::isslotvalue (index))
    {
        slot.value = v;
        return;
    }

    slot.id = juce::jlimit (0, maxtype, (int) v);
    const auto& info = moduleinfo[(size_t) slot.id];
    slot.values.resize (3 * info.subknobs.size());
    if (info.two_axis)
        slot.value2 = tessel.model.secondvalue (k);
    // A newly chosen type starts with its pieces at rest on the value.
    for (size_t i = 0; i + 2 < slot.values.size(); i += 3)
    {
        slot.values[i] = slot.value;
        slot.values[i + 1] = slot.value;
        slot.values[i + 2] = slot.value2;
    }
}

void TesselAudioProcessorEditor::timerCallback()
{
    drainchanges();
    follow_display();
    keys.tick();
    if (messagerepaints > 0)
    {
        --messagerepaints;
        repaint();
    }

    if (logo_anim > -0.75521f)
        logo_anim -= 0.07f;

    band_audible = juce::jlimit (0.0f, 1.0f, band_audible + (silent ? -0.15f : 0.15f));
    band_active = juce::jlimit (0.0f, 1.0f, band_active + (editorpreset.wet <= 0.0f || silent ? -0.15f : 0.15f));
    band_audible_eased = easequad (band_audible);
    band_active_eased = easequad (band_active);

    presetswitchcheck();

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

    {
        const float target = selector_open ? 1.0f : 0.0f;
        if (selector_amount != target)
        {
            selector_amount = juce::jlimit (0.0f, 1.0f, selector_amount + (target > selector_amount ? 0.06f : -0.06f));
            selector_eased = easecubic (selector_amount);
            // A press keeps what it pressed: a knob drag must not turn into
            // a list click because the list slid under the pointer.
            if (! mouse_outside && ! pressed)
                recalc_hover ((float) last_mouse.x, (float) last_mouse.y);
        }
    }

    for (int k = 0; k < numslots; ++k)
        if (moduleinfo[(size_t) editorpreset.slots[k].id].two_axis)
            editorpreset.slots[k].value2 = tessel.model.secondvalue (k);

    const auto smooth = [this] (::editorpreset& preset)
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
    };
    smooth (editorpreset);
    if (preset_fade > 0.0f)
        smooth (previous_preset);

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

    handle_resize();
    // Only a change is drawn: an editor at rest costs nothing but this
    // comparison. Skipping the trigger, never the drawing, keeps every
    // swapped frame a complete one.
    if (framechanged (publish()))
        context.triggerRepaint();
}

bool TesselAudioProcessorEditor::framechanged (const framestate& now)
{
    const unsigned int debug = tessel.debugversion.load (std::memory_order_relaxed);
    const bool full = fullframe.exchange (false, std::memory_order_acq_rel);
    const bool changed = full || debug != lastdebug || ! sameframe (now, lastframe);
    lastframe = now;
    lastdebug = debug;
    return changed;
}

namespace
{
template <typename T, size_t N>
bool samearray (const T (&a)[N], const T (&b)[N])
{
    return std::equal (a, a + N, b);
}

bool sameslot (const framestate::slot& a, const framestate::slot& b)
{
    return a.id == b.id && a.numvalues == b.numvalues && samearray (a.values, b.values) && a.value == b.value
           && a.value2 == b.value2;
}

bool samepreset (const framestate::preset& a, const framestate::preset& b)
{
    return std::equal (std::begin (a.slots), std::end (a.slots), std::begin (b.slots), sameslot)
           && a.gain == b.gain && a.wet == b.wet;
}
} // namespace

// Every field of framestate is compared below; the size changes when a
// field is added, and this reminds whoever adds it to compare it too.
static_assert (sizeof (framestate) == 1132, "compare the new field in sameframe, then update this size");

bool sameframe (const framestate& a, const framestate& b) noexcept
{
    return a.n == b.n && a.W == b.W && a.H == b.H && samepreset (a.current, b.current) && samepreset (a.previous, b.previous)
           && a.preset_fade == b.preset_fade && a.preset_fade_eased == b.preset_fade_eased
           && a.selector_eased == b.selector_eased && a.list_scroll == b.list_scroll
           && a.band_audible_eased == b.band_audible_eased && a.band_active_eased == b.band_active_eased
           && a.hover == b.hover && a.hover_column == b.hover_column && a.hover_adjustable == b.hover_adjustable
           && a.module_drag == b.module_drag && a.drag_from == b.drag_from && a.drag_to == b.drag_to
           && a.drag_origin == b.drag_origin && samearray (a.drag_grab, b.drag_grab)
           && samearray (a.drag_smooth, b.drag_smooth) && a.logo_anim == b.logo_anim
           && a.oversampling == b.oversampling && a.ab == b.ab;
}

framestate TesselAudioProcessorEditor::publish()
{
    framestate s;
    s.n = modulecount;
    {
        const std::lock_guard<std::mutex> lock (scalelock);
        s.W = width;
        s.H = height;
    }
    copypreset (editorpreset, s.current);
    copypreset (previous_preset, s.previous);
    s.preset_fade = preset_fade;
    s.preset_fade_eased = preset_fade_eased;
    s.selector_eased = selector_eased;
    s.list_scroll = list_scroll;
    s.band_audible_eased = band_audible_eased;
    s.band_active_eased = band_active_eased;
    s.hover = hover.load (std::memory_order_relaxed);
    s.hover_column = hover_column.load (std::memory_order_relaxed);
    s.hover_adjustable = hover_adjustable.load (std::memory_order_relaxed);
    s.module_drag = module_drag;
    s.drag_from = drag_from;
    s.drag_to = drag_to;
    s.drag_origin = drag_origin;
    s.drag_grab[0] = drag_grab[0];
    s.drag_grab[1] = drag_grab[1];
    for (int i = 0; i < 4; ++i)
        s.drag_smooth[i] = drag_smooth[i];
    s.logo_anim = logo_anim;
    s.oversampling = oversampling;
    s.ab = ab;

    const std::lock_guard<std::mutex> lock (framelock);
    published = s;
    return s;
}
