// A small LV2 host of our own on lilv, the library LV2 hosts are built on:
// it loads the built Zorvath.lv2 bundle, runs it, and keeps, as a host's
// display does, the last value the plug-in reported for each parameter
// (patch:Set messages on its output port). It checks that a host sees the
// true value of every parameter: for a fresh instance at 48 and 96 kHz,
// after switching A/B itself, after a program and after a restored state.
//
// The editor tests (Editor*) also show the plug-in's own UI (JUCE's X11 UI,
// through ui:parent and instance access) in windows of ours, as jalv and
// Ardour do, and read it back from the screen; they need a display and the
// folder of saved states that zorvath-presetstates writes.
//
// Usage: lv2host <path to Zorvath.lv2> [<preset states folder>] [GoogleTest options]
//
// Like the VST3 host, this executable never links the plug-in's code.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include "hostwindow.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace
{
std::string bundlepath;
std::string presetstates;
const std::string uri = "https://framewright.example/plugins/zorvath";

// The plug-in's parameters as a host knows them from the bundle, with the
// values a fresh instance runs at.
struct parameter
{
    std::string id;
    float fresh;
};

std::vector<parameter> parameters (bool highrate)
{
    std::vector<parameter> list;
    for (int s = 0; s < 8; ++s)
    {
        list.push_back ({ "b0m" + std::to_string (s) + "val", 0.0f });
        list.push_back ({ "b0m" + std::to_string (s) + "id", 0.0f });
    }
    list.push_back ({ "b0gain", 0.5f });
    list.push_back ({ "wet", 1.0f });
    list.push_back ({ "oversampling", highrate ? 0.0f : 1.0f });
    list.push_back ({ "ab", 0.0f });
    list.push_back ({ "modulecount", 4.0f });
    return list;
}

// URIs to numbers and back, as every host provides them.
struct urids
{
    LV2_URID map (const char* text)
    {
        const auto it = ids.find (text);
        if (it != ids.end())
            return it->second;
        names.emplace_back (text);
        return ids[text] = (LV2_URID) names.size();
    }
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= names.size() ? names[id - 1].c_str() : nullptr; }

    static LV2_URID mapfn (LV2_URID_Map_Handle h, const char* text) { return static_cast<urids*> (h)->map (text); }
    static const char* unmapfn (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<urids*> (h)->unmap (id); }

    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names;
};

struct world
{
    world()
    {
        w = lilv_world_new();
        auto* path = lilv_new_file_uri (w, nullptr, (bundlepath + "/").c_str());
        lilv_world_load_bundle (w, path);
        lilv_node_free (path);
        auto* node = lilv_new_uri (w, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w), node);
        lilv_node_free (node);
    }
    ~world() { lilv_world_free (w); }

    LilvWorld* w = nullptr;
    const LilvPlugin* plugin = nullptr;
};

// How a host gives the largest block it will run (the buf-size options).
enum class blocklengths
{
    int32, // bufsz:maxBlockLength as a 4-byte atom:Int, as most hosts do
    int64, // ... as an atom:Int of 8 bytes (a size_t), as Audacity 3.2 does
    atomlong, // ... as an atom:Long
    nominal, // only bufsz:nominalBlockLength
    none, // an options feature without either
    nooptions // no options feature at all
};

// One running instance with its ports connected and the values it reported.
class instance
{
public:
    static constexpr uint32_t block = 256;

    // `frames` is the length of every run; the host says it will run at
    // most `block` frames, in the way `given` names.
    instance (world& wd, double rate, blocklengths given = blocklengths::int32, uint32_t frames = block) :
        wd (wd),
        frames (frames)
    {
        map = { &ids, &urids::mapfn };
        unmap = { &ids, &urids::unmapfn };
        blocklength = (int32_t) block;
        blocklength64 = (int64_t) block;
        const auto key = ids.map (given == blocklengths::nominal ? LV2_BUF_SIZE__nominalBlockLength : LV2_BUF_SIZE__maxBlockLength);
        if (given == blocklengths::int64 || given == blocklengths::atomlong)
            options[0] = { LV2_OPTIONS_INSTANCE, 0, key, sizeof (int64_t), ids.map (given == blocklengths::int64 ? LV2_ATOM__Int : LV2_ATOM__Long), &blocklength64 };
        else if (given != blocklengths::none)
            options[0] = { LV2_OPTIONS_INSTANCE, 0, key, sizeof (int32_t), ids.map (LV2_ATOM__Int), &blocklength };
        mapfeature = { LV2_URID__map, &map };
        unmapfeature = { LV2_URID__unmap, &unmap };
        optionsfeature = { LV2_OPTIONS__options, options };
        boundedfeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        features = { &mapfeature, &unmapfeature, &optionsfeature, &boundedfeature, nullptr };
        if (given == blocklengths::nooptions)
            features.erase (features.begin() + 2);

        inst = lilv_plugin_instantiate (wd.plugin, rate, features.data());
        if (inst == nullptr)
            return;

        audio.assign (4, std::vector<float> (frames, 0.0f));
        atomin.resize (16384);
        atomout.resize (16384);
        controls.assign (lilv_plugin_get_num_ports (wd.plugin), 0.0f);

        for (uint32_t p = 0; p < lilv_plugin_get_num_ports (wd.plugin); ++p)
        {
            const auto* port = lilv_plugin_get_port_by_index (wd.plugin, p);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (wd.plugin, port));
            if (symbol.rfind ("audio_in_", 0) == 0)
                lilv_instance_connect_port (inst, p, audio[(size_t) std::stoi (symbol.substr (9)) - 1].data());
            else if (symbol.rfind ("audio_out_", 0) == 0)
                lilv_instance_connect_port (inst, p, audio[(size_t) std::stoi (symbol.substr (10)) + 1].data());
            else if (symbol == "in")
                lilv_instance_connect_port (inst, p, atomin.data());
            else if (symbol == "out")
                lilv_instance_connect_port (inst, p, atomout.data());
            else
            {
                controls[p] = symbol == "enabled" ? 1.0f : 0.0f;
                lilv_instance_connect_port (inst, p, &controls[p]);
            }
        }
        lilv_instance_activate (inst);
        beginmessages();
    }

    ~instance()
    {
        if (inst != nullptr)
        {
            lilv_instance_deactivate (inst);
            lilv_instance_free (inst);
        }
    }

    bool valid() const { return inst != nullptr; }

    // A host change: a patch:Set for the parameter, sent with the next run.
    void set (const std::string& id, float value)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, ids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, ids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, ids.map ((uri + ":" + id).c_str()));
        lv2_atom_forge_key (&forge, ids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
        shown[id] = value;
    }

    // Runs cycles of silence, reading what the plug-in reports after each.
    void run (int cycles = 1) { run (cycles, atomout.size()); }

    // One run the way some hosts measure latency after instantiating or
    // restoring: the output port offers only a few bytes, and whatever the
    // plug-in reports there is lost.
    void proberun() { run (1, sizeof (LV2_Atom) + 8); }

    void run (int cycles, size_t outcapacity)
    {
        for (int i = 0; i < cycles; ++i)
        {
            lv2_atom_forge_pop (&forge, &sequenceframe);
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomout.data());
            out->atom.type = ids.map (LV2_ATOM__Chunk);
            out->atom.size = (uint32_t) (outcapacity - sizeof (LV2_Atom));
            lilv_instance_run (inst, frames);
            readmessages();
            beginmessages();
        }
    }

    // The state, as a host saves it with its project, and restoring one.
    std::map<LV2_URID, std::pair<std::string, LV2_URID>> save()
    {
        std::map<LV2_URID, std::pair<std::string, LV2_URID>> state;
        const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (inst, LV2_STATE__interface));
        iface->save (lilv_instance_get_handle (inst), &storefn, &state, LV2_STATE_IS_POD, nullptr);
        return state;
    }

    void restore (const std::map<LV2_URID, std::pair<std::string, LV2_URID>>& state)
    {
        const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (inst, LV2_STATE__interface));
        iface->restore (lilv_instance_get_handle (inst), &retrievefn, const_cast<void*> (static_cast<const void*> (&state)), LV2_STATE_IS_POD, nullptr);
    }

    // A program: a state holding only the program's number, which JUCE's
    // wrapper still reads (its "Program N" presets held such states; the
    // bundle lists the factory presets instead, but a host may keep one).
    void program (int index)
    {
        const int32_t value = index;
        std::map<LV2_URID, std::pair<std::string, LV2_URID>> state;
        state[ids.map ((uri + ":Program").c_str())] = { std::string ((const char*) &value, sizeof value),
                                                        ids.map (LV2_ATOM__Int) };
        restore (state);
    }

    // A saved state with a factory preset loaded (zorvath-presetstates
    // writes it as the base64 text JUCE stores in its state string).
    void restorepreset (const std::string& name)
    {
        auto text = hostwindow::readfile (presetstates + "/" + name + ".b64");
        ASSERT_FALSE (text.empty()) << "no saved state for " << name << " in " << presetstates;
        text.push_back ('\0');
        std::map<LV2_URID, std::pair<std::string, LV2_URID>> state;
        state[ids.map ((uri + ":StateString").c_str())] = { text, ids.map (LV2_ATOM__String) };
        restore (state);
    }

    // Runs a sine through the plug-in for a few cycles and returns the last
    // cycle's left output.
    std::vector<float> sine() { return sine (8 * frames).back(); }

    // The left output of `total` frames of a sine (a whole number of runs),
    // run by run.
    std::vector<std::vector<float>> sine (uint32_t total)
    {
        std::vector<std::vector<float>> out;
        for (uint32_t start = 0; start < total; start += frames)
        {
            for (uint32_t n = 0; n < frames; ++n)
                audio[0][n] = audio[1][n] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 220.0 * (start + n) / 48000.0);
            run (1);
            out.push_back (audio[2]);
        }
        return out;
    }

    LilvInstance* handle() const { return inst; }
    LV2_URID_Map* urimap() { return &map; }

    // What a host shows: the last value the plug-in reported for a
    // parameter (or the host set itself); absent while nothing was said.
    std::map<std::string, float> shown;
    uint32_t latency() const { return (uint32_t) controls[6]; }

private:
    void beginmessages()
    {
        lv2_atom_forge_init (&forge, &map);
        lv2_atom_forge_set_buffer (&forge, atomin.data(), atomin.size());
        lv2_atom_forge_sequence_head (&forge, &sequenceframe, 0);
    }

    void readmessages()
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomout.data());
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->atom.type != ids.map (LV2_ATOM__Object) || object->body.otype != ids.map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, ids.map (LV2_PATCH__property), &property, ids.map (LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != ids.map (LV2_ATOM__URID)
                || value->type != ids.map (LV2_ATOM__Float))
                continue;
            std::string name = ids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            name = name.substr (name.rfind (':') + 1);
            shown[name] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
    }

    static LV2_State_Status storefn (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        (*static_cast<std::map<LV2_URID, std::pair<std::string, LV2_URID>>*> (h))[key] = { std::string ((const char*) value, size), type };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrievefn (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& state = *static_cast<const std::map<LV2_URID, std::pair<std::string, LV2_URID>>*> (h);
        const auto it = state.find (key);
        if (it == state.end())
            return nullptr;
        *size = it->second.first.size();
        *type = it->second.second;
        *flags = LV2_STATE_IS_POD;
        return it->second.first.data();
    }

    world& wd;
    urids ids;
    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    const uint32_t frames;
    int32_t blocklength = 0;
    int64_t blocklength64 = 0;
    LV2_Options_Option options[2] {};
    LV2_Feature mapfeature {}, unmapfeature {}, optionsfeature {}, boundedfeature {};
    std::vector<const LV2_Feature*> features;
    LilvInstance* inst = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<uint8_t> atomin, atomout;
    std::vector<float> controls;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceframe {};
};

// Every parameter shown at the value expected, `what` naming the moment.
void expectshown (const instance& i, const std::map<std::string, float>& expected, const char* what)
{
    for (const auto& [id, value] : expected)
    {
        const auto it = i.shown.find (id);
        if (it == i.shown.end())
            ADD_FAILURE() << what << ": the host was never told " << id;
        else
            EXPECT_EQ (it->second, value) << what << ": " << id;
    }
}

std::map<std::string, float> freshvalues (bool highrate)
{
    std::map<std::string, float> values;
    for (const auto& p : parameters (highrate))
        values[p.id] = p.fresh;
    return values;
}

TEST (Lv2Host, FreshInstanceShowsEveryTrueValue)
{
    world wd;
    ASSERT_NE (wd.plugin, nullptr) << "no " << uri << " in " << bundlepath;
    for (const double rate : { 48000.0, 96000.0 })
    {
        instance i (wd, rate);
        ASSERT_TRUE (i.valid());
        i.proberun();
        EXPECT_TRUE (i.shown.empty());
        i.run (1);
        EXPECT_EQ (i.shown.size(), 21u) << rate;
        expectshown (i, freshvalues (rate > 60000.0), rate > 60000.0 ? "fresh at 96 kHz" : "fresh at 48 kHz");
        EXPECT_EQ (i.latency(), rate > 60000.0 ? 0u : 4u) << rate;
    }
}

// Every way a host may give its block length instantiates: Audacity 3.2's
// 8-byte atom:Int was refused, and Audacity could not use the plug-in at
// all. Where no usable maximum comes, a run longer than any default sounds
// as the same audio run in the host's usual blocks.
TEST (Lv2Host, InstantiatesHoweverTheHostGivesItsBlockLength)
{
    world wd;
    ASSERT_NE (wd.plugin, nullptr) << "no " << uri << " in " << bundlepath;
    constexpr uint32_t total = 80 * instance::block; // longer than the 8192 a host without a maximum gets
    instance usual (wd, 48000.0);
    ASSERT_TRUE (usual.valid());
    std::vector<float> expected;
    for (const auto& piece : usual.sine (total))
        expected.insert (expected.end(), piece.begin(), piece.end());
    ASSERT_GT (*std::max_element (expected.begin(), expected.end()), 0.1f);

    const std::pair<blocklengths, const char*> cases[] = {
        { blocklengths::int64, "8-byte atom:Int" },
        { blocklengths::atomlong, "atom:Long" },
        { blocklengths::nominal, "nominal length only" },
        { blocklengths::none, "no length" },
        { blocklengths::nooptions, "no options feature" },
    };
    for (const auto& [given, what] : cases)
    {
        const bool bounded = given != blocklengths::none && given != blocklengths::nooptions;
        instance i (wd, 48000.0, given, bounded ? instance::block : total);
        ASSERT_TRUE (i.valid()) << what;
        std::vector<float> got;
        for (const auto& piece : i.sine (total))
            got.insert (got.end(), piece.begin(), piece.end());
        EXPECT_EQ (got, expected) << what;
    }
}

// The host switches A/B itself: the values the switch loads reach it.
TEST (Lv2Host, AbSwitchFromTheHostShowsTheLoadedValues)
{
    world wd;
    instance i (wd, 48000.0);
    ASSERT_TRUE (i.valid());
    i.run (2);
    i.set ("ab", 1.0f);
    i.run();
    i.set ("wet", 0.25f);
    i.set ("b0m0id", 17.0f);
    i.set ("b0m0val", 0.5f);
    i.run (2);

    i.set ("ab", 0.0f);
    i.run (2);
    auto a = freshvalues (false);
    expectshown (i, a, "back to A");

    i.set ("ab", 1.0f);
    i.run (2);
    auto b = a;
    b["ab"] = 1.0f;
    b["wet"] = 0.25f;
    b["b0m0id"] = 17.0f;
    b["b0m0val"] = 0.5f;
    expectshown (i, b, "B again");
}

// A program (a state naming one) and a restored project state
// move parameters without the host asking; it must hear of all of them.
TEST (Lv2Host, ProgramsAndRestoredStatesShowTheirValues)
{
    world wd;
    std::map<LV2_URID, std::pair<std::string, LV2_URID>> saved;
    {
        instance source (wd, 48000.0);
        ASSERT_TRUE (source.valid());
        source.run (2);
        source.set ("b0m2id", 6.0f);
        source.set ("b0m2val", 0.75f);
        source.set ("b0gain", 0.3f);
        source.set ("oversampling", 0.0f);
        source.set ("modulecount", 6.0f);
        source.run (2);
        saved = source.save();
        ASSERT_FALSE (saved.empty());

        // A program change in the same instance: program 3 still holds the
        // defaults, which replace what was set.
        source.program (3);
        source.run (2);
        auto expected = freshvalues (false);
        expected["oversampling"] = 0.0f; // global, not part of a program
        expectshown (source, expected, "program 3");
    }

    instance restored (wd, 48000.0);
    ASSERT_TRUE (restored.valid());
    restored.run (2);
    restored.restore (saved);
    restored.proberun();
    restored.run (1);
    auto expected = freshvalues (false);
    expected["b0m2id"] = 6.0f;
    expected["b0m2val"] = 0.75f;
    expected["b0gain"] = 0.3f;
    expected["oversampling"] = 0.0f;
    expected["modulecount"] = 6.0f;
    expectshown (restored, expected, "restored state");
    EXPECT_EQ (restored.latency(), 0u);
}
//==============================================================================
// The plug-in's own UI in a window of ours at x, y, as an LV2 host embeds it
// (the UI library's descriptor, ui:parent, instance access, ui:resize, the
// idle interface), with the host's scale factor given through ui:scaleFactor
// when `hostscale` is set. The window takes the size the UI asks for.
class uiwindow
{
public:
    uiwindow (world& wd, instance& i, int x, int y, float hostscale = 0.0f) :
        left (x), top (y), scale (hostscale)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, 10, 10, 0, 0, 0);
        XSizeHints hints {};
        hints.flags = USPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints (display, parent, &hints);
        XMapWindow (display, parent);
        XSync (display, False);

        const auto* uis = lilv_plugin_get_uis (wd.plugin);
        const LilvUI* ui = nullptr;
        LILV_FOREACH (uis, it, uis)
        ui = lilv_uis_get (uis, it);
        if (ui == nullptr)
            return;
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        library = dlopen (binary, RTLD_NOW);
        const auto find = library != nullptr ? (LV2UI_DescriptorFunction) dlsym (library, "lv2ui_descriptor") : nullptr;
        for (uint32_t n = 0; find != nullptr && descriptor == nullptr; ++n)
        {
            const auto* d = find (n);
            if (d == nullptr)
                break;
            if (std::strcmp (d->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0)
                descriptor = d;
        }

        auto* map = i.urimap();
        resize = { this, [] (LV2UI_Feature_Handle h, int w, int height)
                   { return static_cast<uiwindow*> (h)->resized (w, height); } };
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map->map (map->handle, LV2_UI__scaleFactor), sizeof (float), map->map (map->handle, LV2_ATOM__Float), &scale };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        const LV2_Feature mapfeature { LV2_URID__map, map }, parentfeature { LV2_UI__parent, (void*) parent },
            instancefeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (i.handle()) },
            resizefeature { LV2_UI__resize, &resize }, optionsfeature { LV2_OPTIONS__options, scale > 0.0f ? options : options + 1 },
            idlefeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* features[] = { &mapfeature, &parentfeature, &instancefeature, &resizefeature, &optionsfeature, &idlefeature, nullptr };
        if (descriptor != nullptr)
        {
            handle = descriptor->instantiate (descriptor, uri.c_str(), bundle, write, this, &widget, features);
            if (handle != nullptr && descriptor->extension_data != nullptr)
                idleinterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        }
        lilv_free (binary);
        lilv_free (bundle);
    }

    ~uiwindow()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        if (library != nullptr)
            dlclose (library);
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    bool valid() const { return handle != nullptr && idleinterface != nullptr; }

    // The host's share of a UI's life: its idle call, as a host makes it on
    // its UI thread.
    void idle()
    {
        if (valid())
            idleinterface->idle (handle);
    }

    // The size the UI last asked for.
    int width = 0, height = 0;
    int left, top;

private:
    static void write (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

    int resized (int w, int h)
    {
        width = w;
        height = h;
        XResizeWindow (display, parent, (unsigned) w, (unsigned) h);
        XSync (display, False);
        return 0;
    }

    float scale;
    Display* display = nullptr;
    Window parent = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleinterface = nullptr;
    LV2UI_Resize resize {};
    LV2_Options_Option options[2] {};
};

// The UIs open now; the host's idle loop calls each of them.
std::vector<uiwindow*> openuis;

void idle()
{
    for (auto* ui : openuis)
        ui->idle();
    std::this_thread::sleep_for (std::chrono::milliseconds (10));
}

const std::function<void()> pump = idle;

// A UI window that takes part in the idle loop while it exists.
struct openui
{
    template <typename... Args>
    explicit openui (Args&&... args) :
        ui (std::forward<Args> (args)...)
    {
        openuis.push_back (&ui);
    }
    ~openui() { openuis.erase (std::find (openuis.begin(), openuis.end(), &ui)); }

    // What the window shows once drawn (invalid when nothing was drawn).
    hostwindow::picture frame (const hostwindow::screen& s)
    {
        if (! hostwindow::waitfor ([this]
                                   { return ui.width > 0; },
                                   pump))
            return {};
        return hostwindow::drawn (s, ui.left, ui.top, ui.width, ui.height, pump);
    }

    uiwindow ui;
};

// Audio on a thread of its own through an instance, at about the pace of a
// 48 kHz stream.
struct audiothread
{
    explicit audiothread (instance& i) :
        worker ([this, &i]
                {
            while (! stop)
            {
                i.run();
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (5300));
            } })
    {
    }
    ~audiothread()
    {
        stop = true;
        worker.join();
    }
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread worker;
};

bool nodisplay()
{
    return std::getenv ("DISPLAY") == nullptr || presetstates.empty();
}

// One instance's UI closed and opened a hundred times while audio runs
// through it: every time it draws its state exactly as the first time, and
// memory and threads stay where they were after the first ten.
TEST (Lv2Host, EditorReopensAHundredTimesWithAudioRunning)
{
    if (nodisplay())
        GTEST_SKIP() << "needs a display and the preset states";
    hostwindow::screen s;
    ASSERT_TRUE (s.valid());
    world wd;
    instance i (wd, 48000.0);
    ASSERT_TRUE (i.valid());
    i.run (2);
    i.restorepreset ("fuzz");
    audiothread audio (i);

    hostwindow::reopenmany ("lv2", [&] (int)
                            {
                                openui w (wd, i, 40, 40);
                                return w.ui.valid() ? w.frame (s) : hostwindow::picture {}; });
    EXPECT_GT (audio.blocks.load(), 100) << "the audio thread stalled";
}

// The user's scale from the right-click menu and the host's own
// (ui:scaleFactor, 1.5 here) multiply: the UI asks for the editor's design
// size times both. The menu offers only scales whose window fits the screen
// with the host's factor, the window follows a choice in both directions
// and answers the mouse at the new size, and a chosen scale is still there
// when the UI opens again.
TEST (Lv2Host, EditorScaleIsTheHostsTimesTheUsers)
{
    if (nodisplay())
        GTEST_SKIP() << "needs a display and the preset states";
    hostwindow::screen s;
    ASSERT_TRUE (s.valid());
    world wd;
    instance i (wd, 48000.0);
    ASSERT_TRUE (i.valid());
    i.run (2);
    constexpr float host = 1.5f;

    const auto expect = [&] (openui& w, float user, const char* what)
    {
        const int width = (int) std::lround ((int) (152 * user) * host), height = (int) std::lround ((int) std::floor (534 * user) * host);
        EXPECT_TRUE (hostwindow::waitfor ([&]
                                          { return std::abs (w.ui.width - width) <= 1 && std::abs (w.ui.height - height) <= 1; },
                                          pump,
                                          10.0))
            << what << ": the UI asked for " << w.ui.width << " x " << w.ui.height << ", not " << width << " x " << height;
        EXPECT_TRUE (w.frame (s).valid()) << what << ": nothing drawn";
    };
    const auto at = [&] (const openui& w, float user, float x, float y)
    {
        return std::vector<std::string> { std::to_string (w.ui.left + (int) std::lround (x * user * host)),
                                          std::to_string (w.ui.top + (int) std::lround (y * user * host)) };
    };
    // A click on the quality switch toggles it, as the plug-in tells the host.
    const auto clickquality = [&] (const openui& w, float user)
    {
        i.run (2);
        const float before = i.shown["oversampling"];
        const auto p = at (w, user, 74.0f, 7.0f);
        EXPECT_TRUE (hostwindow::xdotool ({ "mousemove", p[0], p[1], "click", "1", "mousemove", "1900", "1070" }, pump));
        EXPECT_TRUE (hostwindow::waitfor ([&]
                                          { i.run(); return i.shown["oversampling"] != before; },
                                          pump,
                                          5.0))
            << "a click on the quality switch at scale " << user << " did nothing";
    };
    // Right-click on the word mark (no description): "Scale" is the second
    // row from the bottom.
    const auto choosescale = [&] (const openui& w, float user, int item)
    {
        const auto p = at (w, user, 12.0f, 300.0f);
        return hostwindow::choose (s, std::stoi (p[0]), std::stoi (p[1]), hostwindow::menurows, 2, item, pump);
    };

    {
        openui w (wd, i, 40, 20, host);
        ASSERT_TRUE (w.ui.valid());
        expect (w, 1.0f, "the host's scale alone");
        clickquality (w, 1.0f);
        // 534 x 1.5 x 1.25 fits a 1080-pixel screen, x 1.5 would not.
        ASSERT_TRUE (choosescale (w, 1.0f, -1));
        expect (w, 1.25f, "the largest scale the menu offers");
        clickquality (w, 1.25f);
    }
    openui w (wd, i, 40, 20, host);
    expect (w, 1.25f, "opened again");
    ASSERT_TRUE (choosescale (w, 1.25f, 0));
    expect (w, 1.0f, "back to the smallest scale");
    clickquality (w, 1.0f);
}

// Where the display cannot give OpenGL 3.2 (CTest's lv2_editor_nogl runs
// this with Mesa limited to OpenGL 3.0 and GLSL 1.30, as an old driver is),
// the UI shows a plain message, and the host's own controls and the sound
// go on.
TEST (Lv2HostWithoutOpenGL32, TheWindowSaysSoAndTheHostsControlsWork)
{
    if (nodisplay() || std::getenv ("MESA_GL_VERSION_OVERRIDE") == nullptr)
        GTEST_SKIP() << "runs with MESA_GL_VERSION_OVERRIDE on a display (lv2_editor_nogl)";
    hostwindow::screen s;
    ASSERT_TRUE (s.valid());
    world wd;
    instance i (wd, 48000.0);
    ASSERT_TRUE (i.valid());
    i.run (2);
    openui w (wd, i, 40, 20);
    ASSERT_TRUE (w.ui.valid());
    ASSERT_TRUE (hostwindow::waitfor ([&]
                                      { return w.ui.width > 0; },
                                      pump));
    hostwindow::picture shown;
    EXPECT_TRUE (hostwindow::waitfor ([&]
                                      { return hostwindow::plainmessage (shown = s.read (w.ui.left, w.ui.top, w.ui.width, w.ui.height)); },
                                      pump))
        << "no plain message in the window";

    // The host's own controls with the UI open: the plug-in takes them and
    // reports them back, and the sound follows.
    const auto before = i.sine();
    i.set ("b0m0id", 6.0f);
    i.set ("b0m0val", 0.9f);
    i.run (4);
    EXPECT_EQ (i.shown["b0m0id"], 6.0f);
    const auto after = i.sine();
    float change = 0.0f;
    for (size_t n = 0; n < after.size(); ++n)
        change = std::max (change, std::abs (after[n] - before[n]));
    EXPECT_GT (change, 0.05f) << "the fold the host set is not heard";
    for (int n = 0; n < 20; ++n)
        idle();
    EXPECT_TRUE (hostwindow::plainmessage (s.read (w.ui.left, w.ui.top, w.ui.width, w.ui.height)));
}

// Four instances with a factory preset each, their UIs open at once: each
// draws its own state (what it shows alone), also while the others close,
// in another order than they opened.
TEST (Lv2Host, EditorsOfFourInstancesEachDrawTheirOwnState)
{
    if (nodisplay())
        GTEST_SKIP() << "needs a display and the preset states";
    hostwindow::screen s;
    ASSERT_TRUE (s.valid());
    world wd;
    const char* names[] = { "fuzz", "ring mod bell", "wavefolder", "parallel crush" };
    std::vector<std::unique_ptr<instance>> instances;
    std::vector<hostwindow::picture> alone;
    for (int k = 0; k < 4; ++k)
    {
        instances.push_back (std::make_unique<instance> (wd, 48000.0));
        ASSERT_TRUE (instances.back()->valid());
        instances.back()->run (2);
        instances.back()->restorepreset (names[k]);
        openui w (wd, *instances.back(), 20 + 200 * k, 20);
        alone.push_back (w.frame (s));
        ASSERT_TRUE (alone.back().valid()) << names[k];
        for (int j = 0; j < k; ++j)
            EXPECT_NE (alone[(size_t) j], alone[(size_t) k]) << names[j] << " and " << names[k] << " look alike";
    }

    std::vector<std::unique_ptr<openui>> open;
    for (int k = 0; k < 4; ++k)
        open.push_back (std::make_unique<openui> (wd, *instances[(size_t) k], 20 + 200 * k, 20));
    const auto allshowtheirown = [&] (const std::string& when)
    {
        for (size_t k = 0; k < open.size(); ++k)
            if (open[k] != nullptr)
                EXPECT_EQ (open[k]->frame (s).differing (alone[k]), 0u) << names[k] << "'s window " << when;
    };
    allshowtheirown ("with all four open");
    for (const int k : { 2, 0, 3, 1 })
    {
        open[(size_t) k].reset();
        allshowtheirown (std::string ("after ") + names[k] + "'s closed");
    }
}
int quietxerrors (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // As a desktop host does (GTK installs its own handler): a harmless X
    // error on a bare virtual display (JUCE sets properties with atoms only
    // a window manager makes) must not end the process.
    XInitThreads();
    XSetErrorHandler (quietxerrors);

    testing::InitGoogleTest (&argc, argv);
    if (argc != 2 && argc != 3)
    {
        std::fprintf (stderr, "usage: %s <path to Zorvath.lv2> [<preset states folder>] [GoogleTest options]\n", argv[0]);
        return 2;
    }
    bundlepath = argv[1];
    if (argc == 3)
        presetstates = argv[2];
    return RUN_ALL_TESTS();
}
