// The presets in the right-click menu: the factory presets built in, the
// user's own from their folder, loading one as one undo step that sounds as
// the renderer's --preset does, and saving the live setting as a preset.

#include "editor/editor.h"
#include "plugin/presetlibrary.h"
#include "plugin/processor.h"
#include "tests/support/processorlog.h"
#include "tools/render/render.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace zorvath;
namespace library = zorvath::presetlibrary;

// An editor on a processor prepared at 48 kHz, with the user's presets in a
// folder of its own.
struct Rig
{
    Rig()
    {
        ::setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
        p.uiscale = 1.0;
        p.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<TesselAudioProcessorEditor*> (p.createEditor()));
    }

    ~Rig()
    {
        p.editorBeingDeleted (editor.get());
        ::unsetenv ("XDG_DATA_HOME");
    }

    // The Presets submenu's items: id and text, separators as id 0.
    std::vector<std::pair<int, juce::String>> presetitems()
    {
        std::vector<std::pair<int, juce::String>> items;
        const auto menu = editor->buildmenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
            if (it.getItem().text == "'Presets" && it.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu, false); sub.next();)
                    items.push_back ({ sub.getItem().itemID, sub.getItem().text });
        return items;
    }

    int idof (const juce::String& name)
    {
        for (const auto& [id, text] : presetitems())
            if (text == name)
                return id;
        return -1;
    }

    int errorlines() { return ::errorlines (p); }

    struct folder
    {
        ~folder() { path.deleteRecursively(); }
        juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zorvath-presets", {});
    } scratch;
    juce::File home = scratch.path;
    TesselAudioProcessor p;
    std::unique_ptr<TesselAudioProcessorEditor> editor;
};

juce::AudioBuffer<float> play (TesselAudioProcessor& p)
{
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> out (2, 512 * 8);
    for (int block = 0; block < 8; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 512; ++n)
                b.setSample (c, n, 0.7f * std::sin (0.013f * (float) (block * 512 + n) * (float) (c + 1)));
        p.processBlock (b, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, block * 512, b, c, 0, 512);
    }
    return out;
}

//==============================================================================
TEST (PresetMenu, ListsTheFactoryPresetsThenTheUsersThenSaveAndFolder)
{
    Rig r;
    const auto factory = library::factory();
    const auto folder = juce::File (ZORVATH_PRESETS_DIR);
    ASSERT_EQ ((int) factory.size(), folder.findChildFiles (juce::File::findFiles, false, "*.txt").size());

    auto items = r.presetitems();
    ASSERT_EQ (items.size(), factory.size() + 3);
    for (size_t i = 0; i < factory.size(); ++i)
    {
        EXPECT_EQ (items[i].first, TesselAudioProcessorEditor::menuid::preset + (int) i);
        EXPECT_EQ (items[i].second, factory[i].name);
    }
    EXPECT_NE (r.idof ("Ring mod bell"), -1) << "named after ring-mod-bell.txt";
    EXPECT_NE (r.idof ("Fuzz"), -1);
    EXPECT_EQ (items[factory.size()].first, 0) << "a separator";
    EXPECT_EQ (items[factory.size() + 1], std::make_pair (5, juce::String ("'Save preset...")));
    EXPECT_EQ (items[factory.size() + 2], std::make_pair (6, juce::String ("'Open presets folder")));

    // The user's presets follow the factory ones; a file that is not preset
    // text is not listed.
    ASSERT_EQ (r.editor->storepreset ("My fold", false), "");
    library::userfile ("Broken").replaceWithText ("2,0.5,x,");
    items = r.presetitems();
    ASSERT_EQ (items.size(), factory.size() + 5);
    EXPECT_EQ (items[factory.size()].first, 0);
    EXPECT_EQ (items[factory.size() + 1].second, "My fold");
    EXPECT_EQ (r.idof ("Broken"), -1);
}

TEST (PresetMenu, LoadingSoundsAsTheRendererAndUndoes)
{
    Rig r;
    r.p.setparameter (param::type (0), param::normalisedtype (type_sinefold));
    r.p.undomanager.clearUndoHistory();
    const auto before = r.p.get_preset (0, ',');

    r.editor->menuresult (r.idof ("Ring mod bell"));
    EXPECT_EQ (r.errorlines(), 0) << r.p.get_debug_text();
    EXPECT_EQ (r.p.get_preset (0, ','), presetlibrary::find ("ring-mod-bell")->text);
    EXPECT_EQ (r.p.edits.undoname(), "Loaded preset Ring mod bell");
    EXPECT_EQ (r.editor->editorpreset.slots[0].id, type_ringmod) << "the window follows";

    // The renderer, given the same preset by name, sounds the same.
    TesselAudioProcessor rendered;
    rendered.prepareToPlay (48000.0, 512);
    ASSERT_EQ (render::applysettings (rendered, { { {}, "ring-mod-bell", std::nullopt, render::setting::preset } }).code, render::exit_ok);
    const auto a = play (r.p), b = play (rendered);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < a.getNumSamples(); ++n)
            ASSERT_EQ (a.getSample (c, n), b.getSample (c, n)) << c << ":" << n;

    ASSERT_TRUE (r.p.edits.undo());
    r.editor->follow();
    EXPECT_EQ (r.p.get_preset (0, ','), before);
    EXPECT_EQ (r.editor->editorpreset.slots[0].id, type_sinefold);
}

TEST (PresetMenu, SavingWritesTheCopyTextAndRefusesWhatItMust)
{
    Rig r;
    r.p.setparameter (param::type (2), param::normalisedtype (type_peak));
    r.p.edits.setsecondvalue (2, 0.3f);
    r.p.setparameter (param::value (2), 0.7f);

    // Exactly what Copy preset puts on the clipboard, in the user's folder.
    r.editor->menuresult (TesselAudioProcessorEditor::menuid::copy);
    ASSERT_EQ (r.editor->storepreset ("Bright peak", false), "");
    const auto file = r.home.getChildFile ("zorvath/presets/Bright peak.txt");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), juce::SystemClipboard::getTextFromClipboard());

    // Names that are no safe file name are refused, and nothing is written.
    for (const auto* bad : { "", " lead", "../escape", "a/b", ".hidden", "tab\there", "x:y", "way too long a name for a preset file, far beyond the sixty-four allowed" })
    {
        EXPECT_NE (library::nameproblem (bad), "") << bad;
        EXPECT_NE (library::save (bad, r.p.get_preset (0, ','), true), "") << bad;
    }
    EXPECT_EQ (r.home.getChildFile ("zorvath/presets").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (r.home.getChildFile ("zorvath/escape.txt").exists());

    // An existing name is only replaced when asked to.
    r.p.setparameter (param::value (2), 0.1f);
    EXPECT_NE (library::save ("Bright peak", r.p.get_preset (0, ','), false), "");
    EXPECT_EQ (file.loadFileAsString(), juce::SystemClipboard::getTextFromClipboard()) << "nothing lost";
    ASSERT_EQ (r.editor->storepreset ("Bright peak", true), "");
    EXPECT_EQ (file.loadFileAsString(), r.p.get_preset (0, ','));

    // A listed file that turns bad before it is chosen is refused with a
    // line in the debug log, and nothing changes.
    const auto id = r.idof ("Bright peak");
    ASSERT_NE (id, -1);
    file.replaceWithText ("2,0.5,");
    const auto before = r.p.get_preset (0, ',');
    r.p.undomanager.clearUndoHistory();
    r.editor->menuresult (id);
    EXPECT_EQ (r.errorlines(), 1);
    EXPECT_TRUE (r.p.get_debug_text().contains ("Bright peak.txt is not preset text"));
    EXPECT_EQ (r.p.get_preset (0, ','), before);
    EXPECT_EQ (r.p.edits.undoname(), "");
}
} // namespace
