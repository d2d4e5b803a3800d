/*
 * Keeps the parts of a plug-in processor that are not audio: a form check for preset text, the
 * stored editor scale, a ring of log lines and the list of parameter listeners. load_settings()
 * hands the storage options to the settings object, so it must run before set_ui_scale() can write
 * to the user file. Logging rebuilds one finished text under debuglock and then raises
 * debugversion; a viewer polls the counter and copies the text only when it moved.
 */
#include "framework/framewright_dsp.h"

framewright_dsp::framewright_dsp (const BusesProperties& buses, juce::AudioProcessorValueTreeState* tree) :
    juce::AudioProcessor (buses), parametertree (tree)
{
}

framewright_dsp::~framewright_dsp() = default;

juce::String framewright_dsp::get_preset (int, char)
{
    return "[NOT IMPLEMENTED]";
}

void framewright_dsp::set_preset (const juce::String&, int, char, bool)
{
}

bool framewright_dsp::is_valid_preset_string (juce::String text, char separator)
{
    return preset_string_form (text, separator);
}

bool framewright_dsp::preset_string_form (const juce::String& text, char separator)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;

    // A separator of '\0' adds nothing here, and the last-character test below then turns down
    // every text.
    juce::String allowed ("-.0123456789");
    if (separator != '\0')
        allowed += juce::String::charToString ((juce::juce_wchar) (unsigned char) separator);

    if (! t.containsOnly (allowed))
        return false;

    // Through unsigned char, so that a separator above 127 does not turn negative where char is
    // signed. With ',' the text "0.5,1," passes, while "0.5,1" and ",1," fail.
    const auto sep = (juce::juce_wchar) (unsigned char) separator;
    if (t.getLastCharacter() != sep)
        return false;

    return t[0] != sep;
}

void framewright_dsp::load_settings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getName();
    options.filenameSuffix = ".settings";
    // An absolute folder: the file lands in <user app data>/<name>/<name>.settings
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile (getName())
                             .getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Saving waits three seconds after a change, so a burst of scale changes ends in one write.
    options.millisecondsBeforeSaving = 3000;
    options.processLock = nullptr;
    settings.setStorageParameters (options);

    // Without a stored value uiscale stays at -1, which framewright_gui::current_scale() reads as
    // "none saved".
    if (auto* user = settings.getUserSettings(); user != nullptr && user->containsKey ("UIScale"))
        uiscale = user->getDoubleValue ("UIScale");
}

void framewright_dsp::set_ui_scale (double scale)
{
    uiscale = scale;
    if (auto* user = settings.getUserSettings())
        user->setValue ("UIScale", juce::var (scale));
}

juce::String framewright_dsp::debug_stamp (int hours, int minutes, int seconds)
{
    // 9, 5 and 7 give "9:05:07".
    juce::String stamp (hours);
    stamp << (minutes < 10 ? ":0" : ":") << minutes;
    stamp << (seconds < 10 ? ":0" : ":") << seconds;
    return stamp.trimEnd();
}

void framewright_dsp::debug (juce::String message, bool)
{
    const auto now = juce::Time::getCurrentTime();
    const auto line = debug_stamp (now.getHours(), now.getMinutes(), now.getSeconds()) + " " + message;

    const std::lock_guard<std::mutex> lock (debuglock);
    debuglines[debugpos] = line;
    // debugpos now names the oldest slot, so the loop below starts there. After the first three
    // lines it is 3: the empty slots 3 to 19 come first and the lines stand at the bottom of the
    // text.
    debugpos = (debugpos + 1) % 20;

    juce::String text;
    for (int i = 0; i < 20; ++i)
    {
        if (i > 0)
            text << "\n";
        text << debuglines[(debugpos + i) % 20];
    }
    debugtext = text;
    // Raised after the text is replaced, so whoever sees the new count and then takes the lock
    // gets at least that text.
    debugversion.fetch_add (1, std::memory_order_release);
}

juce::String framewright_dsp::get_debug_text()
{
    const std::lock_guard<std::mutex> lock (debuglock);
    // Built from the raw characters because juce::String shares its storage by reference count;
    // the caller gets a buffer of its own.
    return juce::String (debugtext.toRawUTF8());
}

void framewright_dsp::register_parameter (const juce::String& id)
{
    parametertree->addParameterListener (id, this);
    parameterids.push_back (id);
}

void framewright_dsp::unregister_parameters()
{
    for (const auto& id : parameterids)
        parametertree->removeParameterListener (id, this);
}
