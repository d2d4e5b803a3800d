// zorvath-screenshots: opens the real editor on a display (a virtual one
// does: see README) and writes one PNG per named state, for the README,
// for reviewing artwork and for spotting drawing regressions by eye.
//
//     zorvath-screenshots OUTDIR [STATE ...]     (no state: all of them)
//     zorvath-screenshots --list
//
// Each state starts from a fresh processor and editor, so nothing carries
// over from one picture to the next. The editor's settings file is kept in
// a private temporary home so the user's saved UI scale is never touched.

#include "tools/screenshots/frames.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace
{
using zorvath::frames::openeditor;
using zorvath::frames::setslot;

// Cubic ease in and out over 0..1, for the eased fields that scenes write next to the raw ones.
// The halves mirror each other about the middle: 0.25 gives 4 * 0.015625 = 0.0625, 0.75 gives 1 -
// 0.125 / 2 = 0.9375, and the 0.5 of the half-way scenes gives exactly 0.5.
float easecubic (float t)
{
    return t < 0.5f ? 4.0f * t * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) * (2.0f - 2.0f * t) / 2.0f;
}

// One picture to take. modulecount and uiscale go to the processor before its editor is created;
// set runs on the frozen editor and writes its fields directly. modulecount has to lie in 1..8,
// because shoot() maps it to the parameter without clamping.
struct scene
{
    // Serves as command-line argument and as the PNG's file name, so two scenes with one name
    // would overwrite each other's picture.
    const char* name;
    const char* what;
    int modulecount;
    double uiscale;
    std::function<void (TesselAudioProcessorEditor&)> set;
};

// A column that shows a rotary, an orbiting and a two-axis piece and an
// empty slot, with the big knobs off centre.
void showcase (TesselAudioProcessorEditor& e, ::editorpreset& p)
{
    // Types 1 and 15 leave the second axis at setslot's default of 0.5; type 17 gets both values.
    // Only slots 0 to 3 are written, which fits the four modules of each scene that uses this.
    setslot (e, p, 0, 1, 0.3f);
    setslot (e, p, 1, 15, 0.7f);
    setslot (e, p, 2, 17, 0.65f, 0.35f);
    setslot (e, p, 3, 0, 0.0f);
    p.wet = 0.8f;
    p.gain = 0.62f;
}

// The given types from the top slot down, their values spread over the
// range so that turned and travelled pieces show.
void typerun (TesselAudioProcessorEditor& e, ::editorpreset& p, const std::vector<int>& types)
{
    // Stepping by 5 modulo 8 visits each of 0..7 once, so neighbours differ clearly: k = 0, 1, 2,
    // 3 gives 0, 5, 2, 7 and thus the values 0.15, 0.65, 0.35, 0.85. The second value climbs
    // evenly from 0.3 to 0.65. Types past the eighth are ignored.
    for (size_t k = 0; k < types.size() && k < 8; ++k)
        setslot (e, p, (int) k, types[k], 0.15f + 0.7f * (float) ((k * 5) % 8) / 7.0f, 0.3f + 0.05f * (float) k);
}

// Levels as the view publishes them for a loud stereo signal driven past
// full scale: input then output, peak then RMS, left then right (dBFS).
void showsignal (TesselAudioProcessorEditor& e)
{
    // Input peaks of -7.5 and -9 stay below full scale, output peaks of 1.5 and 0.5 go over it,
    // which agrees with the clip flag set below.
    const float levels[2][2][2] = { { { -7.5f, -9.0f }, { -15.0f, -16.5f } }, { { 1.5f, 0.5f }, { -4.0f, -5.0f } } };
    // A flat copy of all eight floats, right only while e.meters keeps the same [2][2][2] order.
    std::copy (&levels[0][0][0], &levels[0][0][0] + 8, &e.meters[0][0][0]);
    e.clip = 1;
}

// Fills the live preset and copies it to the previous one, so the editor looks at rest with no
// preset switch under way. Scenes call it first and then override single fields; preset values set
// before it may be overwritten by fill.
void pictureof (TesselAudioProcessorEditor& e, const std::function<void (::editorpreset&)>& fill)
{
    fill (e.editorpreset);
    e.previous_preset = e.editorpreset;
}

// Settings as a fresh window shows them: the chain's types, counts, the
// scale, the B preset.
void addsettingscenes (std::vector<scene>& list)
{
    // The order of the list is the order of --list and of a run without names. This scene's set
    // does nothing, so the picture shows the editor as its constructor and first ticks left it.
    list.push_back ({ "default", "a fresh instance: four empty slots", 4, 1.0, [] (TesselAudioProcessorEditor&) {} });
    list.push_back ({ "showcase", "Soft Clip, Low Pass, Peak and an empty slot", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                      } });
    list.push_back ({ "types-1", "types 1 to 8", 8, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { typerun (e, p, { 1, 2, 3, 4, 5, 6, 7, 8 }); });
                      } });
    list.push_back ({ "types-2", "types 9 to 16", 8, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { typerun (e, p, { 9, 10, 11, 12, 13, 14, 15, 16 }); });
                      } });
    list.push_back ({ "types-3", "types 17 to 21 and Off", 6, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { typerun (e, p, { 17, 18, 19, 20, 21, 0 }); });
                      } });
    list.push_back ({ "count-1", "module count 1", 1, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { setslot (e, p, 0, 9, 0.4f); });
                      } });
    list.push_back ({ "count-8", "module count 8", 8, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { typerun (e, p, { 11, 1, 8, 15, 0, 17, 13, 18 }); });
                      } });
    list.push_back ({ "scale-1.5", "UI scale 1.5", 4, 1.5, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                      } });
    list.push_back ({ "b-quality-off", "preset B live, quality off", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          e.ab = true;
                          e.oversampling = false;
                      } });
}

// The type list, open, half open, scrolled and with eight slots.
void addlistscenes (std::vector<scene>& list)
{
    list.push_back ({ "list-open", "the type list fully open, row 5 hovered", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          e.selector_open = true;
                          // With the tick stopped nothing moves the list on, so the raw and the
                          // eased amount are both written; at the end of the travel they agree at
                          // 1.
                          e.selector_amount = e.selector_eased = 1.0f;
                          e.hover = 5;
                          e.hover_column = 0;
                      } });
    list.push_back ({ "list-half", "the type list half open", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          e.selector_open = true;
                          e.selector_amount = 0.5f;
                          e.selector_eased = easecubic (0.5f);
                      } });
    list.push_back ({ "list-scrolled", "the type list open and scrolled to its end", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          e.selector_open = true;
                          e.selector_amount = e.selector_eased = 1.0f;
                          e.list_scroll = e.list_scroll_target = 1.0f;
                      } });
    list.push_back ({ "list-open-8", "the type list open with eight slots: the whole list fits", 8, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { typerun (e, p, { 1, 2, 3, 4, 5, 6, 7, 8 }); });
                          e.selector_open = true;
                          e.selector_amount = e.selector_eased = 1.0f;
                      } });
}

// Moments between two ticks: a preset switch, a lifted module, hovers, a
// silent band and a loud signal.
void addmomentscenes (std::vector<scene>& list)
{
    list.push_back ({ "preset-fade", "half-way through a preset switch", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          // Only the live preset changes here; previous_preset keeps the showcase
                          // from pictureof, and the fade needs the two to differ.
                          typerun (e, e.editorpreset, { 9, 12, 21, 3 });
                          e.editorpreset.wet = 0.3f;
                          e.editorpreset.gain = 0.2f;
                          e.preset_fade = 0.5f;
                          e.preset_fade_eased = easecubic (0.5f);
                      } });
    list.push_back ({ "lifted", "the top module lifted and dragged over the second slot", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          // Repeats the scene's module count for the layout call below; a change
                          // to one needs the same change to the other.
                          const int n = 4;
                          e.module_drag = true;
                          e.drag_from = e.drag_origin = 0;
                          e.drag_to = 1;
                          e.drag_grab[0] = 30.0f;
                          e.drag_grab[1] = 40.0f;
                          // The pointer is over slot 1; the module lags a
                          // little above it, so it tilts.
                          e.drag_pos[0] = zorvath::layout::liftleft + 30.0f + 20.0f;
                          e.drag_pos[1] = zorvath::layout::facebottom (n, 1) + 40.0f - 10.0f;
                          e.drag_smooth[0] = e.drag_pos[0] - 4.0f;
                          e.drag_smooth[1] = e.drag_pos[1] + 12.0f;
                          e.drag_smooth[2] = 0.12f;
                          e.drag_smooth[3] = 1.0f;
                          e.drag_lift = 1.0f;
                      } });
    list.push_back ({ "hover", "slot 0's name hovered, the badge shine mid-sweep", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          e.hover = 0;
                          e.hover_column = -1;
                          e.hover_adjustable = false;
                          e.logo_anim = 0.1f;
                      } });
    list.push_back ({ "hover-ab", "the A/B letter hovered", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          e.hover = zorvath::hoverid::ab;
                      } });
    list.push_back ({ "silent", "gain at 0: background desaturated, faces grey", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          // Comes after pictureof, since showcase sets gain to 0.62; both presets
                          // get 0 so that neither brings the old gain into the picture.
                          e.editorpreset.gain = e.previous_preset.gain = 0.0f;
                          e.silent = true;
                          e.band_audible = e.band_audible_eased = 0.0f;
                          e.band_active = e.band_active_eased = 0.0f;
                      } });
    list.push_back ({ "meters", "a loud signal: the meters lit and the clip light on", 4, 1.0, [] (auto& e)
                      {
                          pictureof (e, [&] (auto& p)
                                     { showcase (e, p); });
                          showsignal (e);
                      } });
}

std::vector<scene> scenes()
{
    std::vector<scene> list;
    addsettingscenes (list);
    addlistscenes (list);
    addmomentscenes (list);
    return list;
}

// Takes one picture and returns 0, or 1 after saying why on stderr, so that main can add up the
// failures. The processor is declared before the editor and therefore outlives it, which
// openeditor's destructor relies on.
int shoot (const scene& s, const juce::File& folder)
{
    TesselAudioProcessor processor;
    // Both settings precede openeditor, whose first frames apply the scale; a count of 4 becomes
    // 3/7.
    processor.set_ui_scale (s.uiscale);
    processor.setparameter ("modulecount", (float) (s.modulecount - 1) / 7.0f);
    openeditor open (processor);
    if (! open.ready())
    {
        std::cerr << s.name << ": the editor drew no frame (is there a display with OpenGL 3.2?)\n";
        return 1;
    }
    // Comes after the constructor has stopped the tick; earlier, the next tick could move these
    // fields on.
    s.set (*open);
    const auto frame = open.capture();
    const auto file = folder.getChildFile (juce::String (s.name) + ".png");
    // A capture that timed out is an invalid image, which writepng refuses, so this branch covers
    // both failures.
    if (! zorvath::frames::writepng (frame, file))
    {
        std::cerr << s.name << ": could not capture or write " << file.getFullPathName() << "\n";
        return 1;
    }
    std::cout << file.getFullPathName() << "  (" << frame.getWidth() << " x " << frame.getHeight() << ", " << s.what
              << ")\n";
    return 0;
}

// Help that was asked for goes to stdout with code 0, a missing OUTDIR to stderr with code 2.
int usage (std::ostream& out, int code)
{
    out << "Usage: zorvath-screenshots OUTDIR [STATE ...]\n"
           "       zorvath-screenshots --list\n"
           "Opens the editor (needs a display with OpenGL 3.2, e.g. xvfb-run) and writes\n"
           "OUTDIR/STATE.png for each named state, or for all of them.\n";
    return code;
}
} // namespace

int main (int argc, char** argv)
{
    // `chosen` points into this vector, so it must stay alive and unchanged until the last picture
    // is taken.
    const auto all = scenes();
    if (argc >= 2 && (std::string (argv[1]) == "--help" || std::string (argv[1]) == "-h"))
        return usage (std::cout, 0);
    // Answered before any display or folder is touched, so it works without either.
    if (argc >= 2 && std::string (argv[1]) == "--list")
    {
        for (const auto& s : all)
            std::cout << s.name << "\t" << s.what << "\n";
        return 0;
    }
    if (argc < 2)
        return usage (std::cerr, 2);

    std::vector<const scene*> chosen;
    for (int i = 2; i < argc; ++i)
    {
        const scene* found = nullptr;
        for (const auto& s : all)
            if (std::string (argv[i]) == s.name)
                found = &s;
        // One unknown name ends the run before anything is created, instead of leaving part of the
        // pictures.
        if (found == nullptr)
        {
            std::cerr << "unknown state: " << argv[i] << " (see --list)\n";
            return 2;
        }
        chosen.push_back (found);
    }
    if (chosen.empty())
        for (const auto& s : all)
            chosen.push_back (&s);

    // Keep the settings file (UI scale) out of the user's home. (The
    // Windows build, run under Wine for the cross-build's check, writes it
    // into that throwaway Wine prefix.)
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zorvath-screenshots-" + juce::String (getpid()));
    // The process id in the name keeps runs at the same time apart.
    home.createDirectory();
#if JUCE_LINUX
    // Both are set before JUCE starts and before a processor exists, so that the settings path is
    // worked out from the temporary home.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
#endif

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // Comes before JUCE starts, so that no Xlib call of its own precedes XInitThreads.
    zorvath::frames::prepare_display();
    int failures = 0;
    {
        // Lives longer than each processor and editor, and the block ends it before the temporary
        // home is deleted.
        juce::ScopedJuceInitialiser_GUI juce;
        // A failed scene doesn't stop the rest; it only makes the exit code 1.
        for (const auto* s : chosen)
            failures += shoot (*s, folder);
    }
    home.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
