/*
 * Gathers presets from two sources, resources built into the binary and text files in the user's
 * folder, into lists of the same entry type. Lookups build both lists afresh, so files added or
 * removed while the plug-in runs are noticed. User text passes isvalid when it is listed, when it
 * is read again and before it is saved. Failures come back as message strings, where an empty
 * string means success.
 */
#include "plugin/presetlibrary.h"

#include "framework/framewright_dsp.h"
#include "state/presetcodec.h"

#include <PresetData.h>

namespace zorvath::presetlibrary
{
namespace
{
// "ring-mod-bell.txt" -> "Ring mod bell".
juce::String factoryname (const juce::String& filename)
{
    const auto words = filename.upToLastOccurrenceOf (".", false, false).replaceCharacter ('-', ' ');
    return words.substring (0, 1).toUpperCase() + words.substring (1);
}

// The form names are compared in.
juce::String key (const juce::String& name)
{
    // Both sides of a comparison go through this: " My_Fuzz-2 " and "my fuzz 2" give the same key.
    return name.trim().replaceCharacter ('-', ' ').replaceCharacter ('_', ' ').toLowerCase();
}

constexpr int longestname = 64;
} // namespace

// Checks the overall form first, then does a trial read into a scratch preset that is thrown away,
// so nothing live changes. Any exception from the reader counts as invalid. Surrounding white
// space is ignored, so a file may end in a newline.
bool isvalid (const juce::String& text)
{
    const auto t = text.trim();
    if (! framewright_dsp::preset_string_form (t, ','))
        return false;
    pluginpreset scratch;
    try
    {
        codec::readpreset (t, ',', scratch);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

std::vector<entry> factory()
{
    std::vector<entry> list;
    for (int i = 0; i < PresetData::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* data = PresetData::getNamedResource (PresetData::namedResourceList[i], size);
        const juce::String filename (PresetData::getNamedResourceOriginalFilename (PresetData::namedResourceList[i]));
        if (data == nullptr || ! filename.endsWith (".txt"))
            continue;
        // The resource is raw bytes with a separate length, so the size is passed along rather
        // than relying on a terminator.
        list.push_back ({ factoryname (filename), juce::String::fromUTF8 (data, size).trim(), true, {} });
    }
    // Natural order compares runs of digits as numbers: "Fuzz 2" comes before "Fuzz 10".
    std::sort (list.begin(), list.end(), [] (const entry& a, const entry& b)
               { return a.name.compareNatural (b.name) < 0; });
    return list;
}

juce::File userfolder()
{
    // XDG's rule: an unset, empty or relative XDG_DATA_HOME means the default.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                       : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("zorvath").getChildFile ("presets");
}

std::vector<entry> user()
{
    std::vector<entry> list;
    // Subfolders are not searched.
    for (const auto& file : userfolder().findChildFiles (juce::File::findFiles, false, "*.txt"))
    {
        const auto text = file.loadFileAsString().trim();
        if (isvalid (text))
            list.push_back ({ file.getFileNameWithoutExtension(), text, false, file });
    }
    std::sort (list.begin(), list.end(), [] (const entry& a, const entry& b)
               { return a.name.compareNatural (b.name) < 0; });
    return list;
}

std::optional<entry> find (const juce::String& name)
{
    const auto wanted = key (name);
    // The user's list comes first, so a user preset hides a factory preset with the same key. The
    // match is returned as a copy, since both lists end with the loop.
    for (auto& list : { user(), factory() })
        for (const auto& e : list)
            if (key (e.name) == wanted)
                return e;
    return std::nullopt;
}

// A name present in both lists appears twice.
juce::StringArray names()
{
    juce::StringArray all;
    for (auto& list : { factory(), user() })
        for (const auto& e : list)
            all.add (e.name);
    return all;
}

// The file may have changed since it was listed, so it is checked again. On success problem is
// left untouched; callers should test the returned text, not the message.
juce::String currenttext (const entry& preset, juce::String& problem)
{
    if (preset.factory)
        return preset.text;
    if (! preset.file.existsAsFile())
    {
        problem = "preset file " + preset.file.getFullPathName() + " is gone";
        return {};
    }
    const auto text = preset.file.loadFileAsString().trim();
    if (! isvalid (text))
    {
        problem = "preset file " + preset.file.getFullPathName() + " is not preset text";
        return {};
    }
    return text;
}

juce::String nameproblem (const juce::String& name)
{
    const auto allowed = "A preset name may hold letters, digits, spaces and - _ ( ) only, "
                         "at most "
                         + juce::String (longestname) + " characters, and must start with a letter or a digit.";
    // The empty test must precede the look at name[0] below. Comparing with the trimmed name
    // refuses leading and trailing spaces.
    if (name.isEmpty() || name.length() > longestname || name != name.trim())
        return allowed;
    if (! juce::CharacterFunctions::isLetterOrDigit (name[0]))
        return allowed;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Dots and slashes are refused, so the name stays a single file name inside the user's
        // folder.
        if (! juce::CharacterFunctions::isLetterOrDigit (c) && c != ' ' && c != '-' && c != '_' && c != '(' && c != ')')
            return allowed;
    }
    return {};
}

// Does not check the name; run nameproblem first, as save does.
juce::File userfile (const juce::String& name)
{
    return userfolder().getChildFile (name + ".txt");
}

// All checks come before anything is created on disk, so a refused save leaves the folder as it
// was.
juce::String save (const juce::String& name, const juce::String& text, bool replace)
{
    if (const auto problem = nameproblem (name); problem.isNotEmpty())
        return problem;
    if (! isvalid (text))
        return "the live setting did not give valid preset text";
    const auto file = userfile (name);
    // This compares actual files, not find's loose keys: "My-fuzz" and "My fuzz" are two files.
    if (file.exists() && ! replace)
        return "a preset named \"" + name + "\" exists already";
    // createDirectory also succeeds when the folder is already there.
    if (! userfolder().createDirectory())
        return "cannot create " + userfolder().getFullPathName();
    // Written next to the target and moved over it, so that a failed write
    // never leaves a half preset behind.
    juce::TemporaryFile temporary (file);
    // The flags ask for UTF-8 without a byte order mark, and the null line ending keeps the text's
    // own line breaks. The move is only tried once the write has succeeded.
    if (! temporary.getFile().replaceWithText (text, false, false, nullptr) || ! temporary.overwriteTargetFileWithTemporary())
        return "cannot write " + file.getFullPathName();
    return {};
}
} // namespace zorvath::presetlibrary
