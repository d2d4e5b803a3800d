// The right-click menu: undo and redo, copy and paste of the preset text
// through the system clipboard, the presets by name and saving one, the UI
// scale, the module count, the oversampling choice, and a description of
// the element under the pointer.

#include "editor/editor.h"

#include <cmath>

using namespace zorvath;

namespace
{
// Formats a peak in dBFS to one decimal, with a plus sign written by hand above 0, since
// juce::String adds a sign only to negative numbers: 0.5 gives "+0.5 dBFS", -3 gives "-3.0 dBFS".
// A level at or below editorview::noheight counts as no signal.
juce::String cliptext (float highest)
{
    const auto level = highest <= editorview::noheight ? juce::String ("no signal")
                                                       : (highest > 0.0f ? "+" : "") + juce::String (highest, 1) + " dBFS";
    return "Output clip light: highest level since reset " + level + "; click to reset";
}
} // namespace

// Ids from 0 up name a module type, the negative ones a control at the window's edge or a big
// knob. An id with no text gives an empty string, which makes buildmenu leave the description out.
juce::String TesselAudioProcessorEditor::description (int id)
{
    // The same number means different things: with hover_column at 0 or more it is a row, which
    // display_order turns into a type; otherwise slotofhover turns it into a slot, whose current
    // type is described. The clamp keeps a row inside the table.
    if (id >= 0)
    {
        // A list row while the list is hovered, otherwise a module slot.
        const int type = hover_column >= 0 ? display_order[(size_t) juce::jlimit (0, maxtype, id)]
                                           : editorpreset.slots[slotofhover (id)].id;
        return moduleinfo[(size_t) type].description;
    }

    juce::String text;
    switch (id)
    {
        case hoverid::gain: text = "Changes the gain of the band's output"; break;
        case hoverid::wet: text = "Blends between the original and processed signal"; break;
        case hoverid::quality: text = "Turns oversampling on/off"; break;
        case hoverid::ab: text = "Switches between presets A and B"; break;
        case hoverid::copy: text = juce::String ("Copies preset ") + (ab ? "B to A" : "A to B"); break;
        case hoverid::logo: text = "Trust the process!"; break;
        case hoverid::clip: text = cliptext (seen.output.highest); break;
        default: return {};
    }
    // Only the texts chosen by the switch get line breaks here; a module's description has
    // returned above as it is stored.
    return looknfeel.add_line_breaks (text, 0);
}

// Relies on hover being current, which openmenu ensures by calling recalc_hover first. Besides
// building the menu it replaces menupresets, which menucommand needs to check a chosen preset's
// id.
juce::PopupMenu TesselAudioProcessorEditor::buildmenu()
{
    juce::PopupMenu scale;
    {
        // The GL thread shares the scale state, so the list and its ticked index are read together
        // under the lock. The block ends before any call to the view.
        const std::lock_guard<std::mutex> lock (scalelock);
        // Halves round away from zero (62.5 % reads "63%"); juce::roundToInt
        // would send them to the even neighbour.
        for (size_t i = 0; i < uiscales.size(); ++i)
            scale.addItem (menuid::scale + (int) i, juce::String ((int) std::lround (uiscales[i] * 100.0f)) + "%", true, i == uiscaleindex);
    }

    juce::PopupMenu count;
    // Ids carry the count itself, not an index, so the first is 41 and menuid::count alone is no
    // item; menucommand therefore tests with > at the lower end.
    for (int c = 1; c <= maxmodulecount; ++c)
        count.addItem (menuid::count + c, juce::String (c), true, c == modulecount);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&looknfeel);
    // What Ctrl+Z and Ctrl+Shift+Z would do, by name; just the word when
    // there is nothing. The factory presets, then the user's, read afresh
    // for every menu.
    auto words = view.menu();
    menu.addItem (menuid::undo, words.undo.isEmpty() ? "'Undo" : "'Undo " + words.undo, words.undo.isNotEmpty(), false);
    menu.addItem (menuid::redo, words.redo.isEmpty() ? "'Redo" : "'Redo " + words.redo, words.redo.isNotEmpty(), false);
    menu.addSeparator();
    menu.addItem (menuid::copy, "'Copy preset", true, false);
    // Paste only for text that reads whole: the form alone lets "1,2,"
    // through, which would then load nothing.
    menu.addItem (menuid::paste, "'Paste preset", view.ispreset (juce::SystemClipboard::getTextFromClipboard()), false);

    juce::PopupMenu presets;
    // Moved, not copied, so words.presets must not be read below; words.factorypresets is still
    // good. A preset's place in this list is its id less menuid::preset: id 103 is entry 3.
    menupresets = std::move (words.presets);
    for (size_t i = 0; i < menupresets.size(); ++i)
    {
        // Index factorypresets is the first user preset. With no user presets the loop never
        // reaches it, and only the separator before the save command follows the list.
        if (i == words.factorypresets)
            presets.addSeparator();
        presets.addItem (menuid::preset + (int) i, menupresets[i], true, false);
    }
    presets.addSeparator();
    presets.addItem (menuid::savepreset, "'Save preset...", true, false);
    presets.addItem (menuid::presetsfolder, "'Open presets folder", true, false);
    menu.addSubMenu ("'Presets", presets, true);
    // What the quality switch turns on, and the level matching, with the
    // sound's other commands; the window's own two stay last.
    menu.addSubMenu ("'Oversampling", oversamplingmenu(), true);
    const auto now = view.read();
    menu.addItem (menuid::matching, now.matching != 0 ? "'Level matching (" + juce::String (now.compensation, 1) + " dB)" : "'Level matching", true, now.matching != 0);
    menu.addSeparator();
    menu.addSubMenu ("'Scale", scale, true);
    menu.addSubMenu ("'Module count", count, true);

    const auto text = description (hover);
    if (text.isNotEmpty())
    {
        menu.addSeparator();
        // Disabled, so it can be read but not chosen, and its id of -1 is one menuresult would
        // ignore anyway.
        menu.addItem (-1, "'" + text, false, false);
    }
    return menu;
}

namespace
{
// Keeps the id ranges apart: factors start at 60 and must end before 70, render factors start at
// 81 and must end before 100. A longer table then stops the build instead of letting menucommand
// take one kind of item for another.
static_assert (TesselAudioProcessorEditor::menuid::factor + (int) factors.size() <= TesselAudioProcessorEditor::menuid::filter
               && TesselAudioProcessorEditor::menuid::render + 1 + (int) factors.size() < TesselAudioProcessorEditor::menuid::preset);

// A delay in samples at the rate the plug-in runs, and in milliseconds.
juce::String latencytext (int samples, int rate)
{
    // A rate of 0 is taken as 1 to avoid dividing by zero. For example, 48 samples at 48000 Hz
    // give "48 samples, 1.00 ms".
    const double ms = 1000.0 * samples / juce::jmax (1, rate);
    return juce::String (samples) + (samples == 1 ? " sample, " : " samples, ") + juce::String (ms, 2) + " ms";
}
} // namespace

// The factor for playback, the filter, and the factor for offline renders,
// each entry with the delay it brings. The quality switch turns the choice
// on and off; these say what it turns on.
juce::PopupMenu TesselAudioProcessorEditor::oversamplingmenu()
{
    const auto now = view.read();
    const auto choice = now.quality;
    const auto delay = [&] (int factor, filterkind kind)
    { return latencytext (view.latency (factor, kind), now.samplerate); };
    juce::PopupMenu menu;
    // Factors not meant for playback are skipped, but the id still uses the index in the whole
    // table, so gaps in the menu don't shift what menucommand looks up.
    for (size_t i = 0; i < factors.size(); ++i)
        if (playbackfactor (factors[i]))
            menu.addItem (menuid::factor + (int) i, juce::String (factors[i]) + "x (" + delay (factors[i], choice.filter) + ")", true, choice.factor == factors[i]);
    menu.addSeparator();
    // The two filters are compared at the chosen factor, but at no less than 2x: a choice of 1
    // shows the delays for 2x.
    const int shown = juce::jmax (2, choice.factor);
    menu.addItem (menuid::filter + (int) filterkind::lowlatency, "Low latency (" + delay (shown, filterkind::lowlatency) + ")", true, choice.filter == filterkind::lowlatency);
    menu.addItem (menuid::filter + (int) filterkind::linearphase, "Linear phase (" + delay (shown, filterkind::linearphase) + ")", true, choice.filter == filterkind::linearphase);

    juce::PopupMenu render;
    // A renderfactor of 0 stands for following the playback factor, and has the id just below
    // those of the table's entries.
    render.addItem (menuid::render, "Same as playback", true, choice.renderfactor == 0);
    // Starts at 1, leaving out the table's first entry. The id is 81 plus the index, so entry 2
    // gets 83, and menucommand gets back 83 - 80 - 1 = 2.
    for (size_t i = 1; i < factors.size(); ++i)
        render.addItem (menuid::render + 1 + (int) i, juce::String (factors[i]) + "x (" + delay (factors[i], choice.filter) + ")", true, choice.renderfactor == factors[i]);
    menu.addSeparator();
    menu.addSubMenu ("'Offline render", render, true);
    return menu;
}

// JUCE reports 0 for a menu dismissed without a choice, which must change nothing. After any real
// item showedit runs, even for one that edits nothing, such as copy.
void TesselAudioProcessorEditor::menuresult (int result)
{
    if (result <= 0)
        return;
    menucommand (result);
    showedit();
}

void TesselAudioProcessorEditor::menucommand (int result)
{
    // Read when the item is chosen, not when the menu was built. Each quality branch changes one
    // field and sends the whole choice back, so the other fields keep their present values.
    auto choice = view.read().quality;
    if (result >= menuid::factor && result < menuid::factor + (int) factors.size())
    {
        choice.factor = factors[(size_t) (result - menuid::factor)];
        view.setquality (choice);
    }
    else if (result == menuid::filter + (int) filterkind::lowlatency || result == menuid::filter + (int) filterkind::linearphase)
    {
        choice.filter = (filterkind) (result - menuid::filter);
        view.setquality (choice);
    }
    else if (result >= menuid::render && result <= menuid::render + (int) factors.size())
    {
        choice.renderfactor = result == menuid::render ? 0 : factors[(size_t) (result - menuid::render - 1)];
        view.setquality (choice);
    }
    else if (result > menuid::count && result <= menuid::count + maxmodulecount)
    {
        view.setmodulecount (result - menuid::count);
    }
    else if (result == menuid::matching)
    {
        // Flips the state as it is now, which may differ from the tick the menu showed if it
        // changed while the menu was open.
        view.setmatching (view.read().matching == 0);
    }
    else if (result == menuid::undo)
    {
        view.undo();
    }
    else if (result == menuid::redo)
    {
        view.redo();
    }
    else if (result >= menuid::scale && result < menuid::count)
    {
        float chosen;
        {
            const std::lock_guard<std::mutex> lock (scalelock);
            // This branch takes every id from 21 to 39, which the table need not fill, so the
            // index is checked before use. Returning here also releases the lock.
            if ((size_t) (result - menuid::scale) >= uiscales.size())
                return;
            uiscaleindex = (size_t) (result - menuid::scale);
            chosen = uiscales[uiscaleindex];
            resize_pending = true;
        }
        // Called after the lock is released: std::mutex is not recursive, so anything reached from
        // here that asked for scale() would otherwise deadlock.
        view.setuiscale (chosen);
    }
    else if (result >= menuid::preset && result < menuid::preset + (int) menupresets.size())
    {
        view.loadpreset ((size_t) (result - menuid::preset));
    }
    else if (result == menuid::savepreset)
    {
        asksavepreset();
    }
    else if (result == menuid::presetsfolder)
    {
        const auto folder = view.presetsfolder();
        // The folder may not exist yet, and opening it needs it there; creating one that exists
        // does nothing.
        folder.createDirectory();
        folder.startAsProcess();
    }
    else if (result == menuid::paste)
    {
        // The clipboard is read again, since its text may have changed after buildmenu tested it
        // to enable this item.
        view.pastepreset (juce::SystemClipboard::getTextFromClipboard());
    }
    else if (result == menuid::copy)
    {
        juce::SystemClipboard::copyTextToClipboard (view.presettext());
    }
}

//==============================================================================
void TesselAudioProcessorEditor::asksavepreset()
{
    // No owner is kept here: the last argument of enterModalState, true, has JUCE delete the
    // window once it is dismissed. The call returns at once, and the answer comes later through
    // the callback.
    auto* window = new juce::AlertWindow ("Save preset", "Save the live setting as a preset of your own.", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", {}, "Name:");
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The editor can be closed while the question is open; the pointer then turns null and the
    // callback does nothing.
    juce::Component::SafePointer<TesselAudioProcessorEditor> self (this);
    // The window is deleted after this callback has run.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([self, window] (int result)
                                                                        {
        if (self != nullptr && result == 1)
            self->savepresetas (window->getTextEditorContents ("name").trim()); }),
                             true);
}

// Goes on only with a name the view accepts. An unused name is written straight away, a used one
// only after the user agrees to replace it.
void TesselAudioProcessorEditor::savepresetas (const juce::String& name)
{
    if (const auto problem = view.presetnameproblem (name); problem.isNotEmpty())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save preset", problem, {}, this);
        return;
    }
    if (view.presetexists (name))
    {
        juce::Component::SafePointer<TesselAudioProcessorEditor> self (this);
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Save preset", "A preset named \"" + name + "\" exists already. Replace it?", "Replace", "Cancel", this, juce::ModalCallbackFunction::create ([self, name] (int result)
                                                                                                                                                                                                                                  {
            // Cancel gives 0. Only an agreed replacement passes true to storepreset.
            if (self != nullptr && result != 0)
                self->storepreset (name, true); }));
        // The box is asynchronous, so the answer isn't known yet; without this return the save
        // below would run before the user had replied.
        return;
    }
    storepreset (name, false);
}

// Shows a failure to the user and also returns it, so a caller can learn the outcome without the
// alert; savepresetas ignores the result.
juce::String TesselAudioProcessorEditor::storepreset (const juce::String& name, bool replace)
{
    // Exactly what Copy preset puts on the clipboard.
    const auto problem = view.savepreset (name, replace);
    // The problem is set inside a sentence that adds its own full stop, so the view's text should
    // come without one.
    if (problem.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save preset", "The preset was not saved: " + problem + ".", {}, this);
    return problem;
}
