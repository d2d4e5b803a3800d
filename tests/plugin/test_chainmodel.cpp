// The chain model on its own, with a host of the test's making: what the
// host is told and what it is not, whole settings put in place, names, and
// the latency. No processor and no parameter tree.

#include "plugin/chainmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace
{
using namespace zorvath;

// Everything the model tells its host.
struct recorder final : chainhost
{
    void parametermoved (int index, float normalised) override { moved.push_back ({ index, normalised }); }
    void gesturebegan (int) override {}
    void gestureended (int) override {}
    void programchanged() override { ++programchanges; }
    void settingreplaced() override { ++replaced; }
    void latencychanged (int samples) override { latencies.push_back (samples); }
    void log (const juce::String& line) override { lines.add (line); }

    std::vector<std::pair<int, float>> moved;
    int programchanges = 0, replaced = 0;
    std::vector<int> latencies;
    juce::StringArray lines;
};

struct Rig
{
    recorder host;
    chainmodel model { host };
    const pluginpreset& live() const { return model.records().presets[(size_t) model.selected()]; }
    const pluginpreset& current() const { return model.records().programs[(size_t) model.currentprogram()]; }
};

// The indices the host was told of, in order.
std::vector<int> told (const recorder& host)
{
    std::vector<int> indices;
    for (const auto& m : host.moved)
        indices.push_back (m.first);
    return indices;
}

// The nineteen parameters a whole preset sets: per slot value and type,
// then gain, wet and the module count.
std::vector<int> presetparameters()
{
    std::vector<int> indices;
    for (int s = 0; s < numslots; ++s)
    {
        indices.push_back (param::value (s));
        indices.push_back (param::type (s));
    }
    for (int index : { param::gain, param::wet, param::modulecount })
        indices.push_back (index);
    return indices;
}

TEST (ChainModel, TheHostHearsWhatTheModelMovesAndNothingOfItsOwnChanges)
{
    struct movecase
    {
        const char* what;
        std::function<void (chainmodel&)> change;
        std::vector<std::pair<int, float>> heard;
        std::function<bool (const Rig&)> holds;
    };
    const movecase cases[] = {
        { "a knob past its end: the host hears the value asked, the setting keeps 1",
          [] (chainmodel& m)
          { m.setknob (param::value (2), 1.05f); },
          { { param::value (2), 1.05f } },
          [] (const Rig& r)
          { return r.model.value (2) == 1.0f && r.current().val[2] == 1.0f; } },
        { "a type",
          [] (chainmodel& m)
          { m.settype (1, type_peak); },
          { { param::type (1), param::normalisedtype (type_peak) } },
          [] (const Rig& r)
          { return r.live().id[1] == type_peak && r.current().id[1] == type_peak; } },
        { "a module count beyond eight is eight",
          [] (chainmodel& m)
          { m.setmodulecount (12); },
          { { param::modulecount, 1.0f } },
          [] (const Rig& r)
          { return r.live().modulecount == numslots && r.current().modulecount == numslots; } },
        { "quality",
          [] (chainmodel& m)
          { m.setoversampling (false); },
          { { param::oversampling, 0.0f } },
          [] (const Rig& r)
          { return ! r.model.oversampling(); } },
        { "a second value has no parameter",
          [] (chainmodel& m)
          { m.setsecondvalue (3, 0.7f); },
          {},
          [] (const Rig& r)
          { return r.model.secondvalue (3) == 0.7f && r.live().val2[3] == 0.7f && r.current().val2[3] == 0.7f; } },
        { "the host's own value",
          [] (chainmodel& m)
          { m.hostchanged (param::value (0), 0.4f); },
          {},
          [] (const Rig& r)
          { return r.model.value (0) == 0.4f && r.current().val[0] == 0.4f; } },
        { "the host's own type and count",
          [] (chainmodel& m)
          {
              m.hostchanged (param::type (0), (float) type_fold);
              m.hostchanged (param::modulecount, 6.0f);
          },
          {},
          [] (const Rig& r)
          { return r.live().id[0] == type_fold && r.current().modulecount == 6; } },
        { "a host's NaN changes nothing",
          [] (chainmodel& m)
          { m.hostchanged (param::gain, std::numeric_limits<float>::quiet_NaN()); },
          {},
          [] (const Rig& r)
          { return r.model.gain() == defaultgain; } },
    };
    for (const auto& c : cases)
    {
        Rig r;
        c.change (r.model);
        EXPECT_EQ (r.host.moved, c.heard) << c.what;
        EXPECT_TRUE (c.holds (r)) << c.what;
    }
}

TEST (ChainModel, TheABSwitchTellsTheHostThePresetItLoads)
{
    // Made by the host, the switch tells it every parameter of the preset
    // it loads, but not the switch itself; made by the model, the switch
    // too, last.
    for (bool byhost : { true, false })
    {
        Rig r;
        auto& b = r.model.records().presets[1];
        b.id[2] = type_ringmod;
        b.val[2] = 0.3f;
        b.modulecount = 3;
        r.model.setknob (param::gain, 0.8f);
        r.host.moved.clear();

        if (byhost)
            r.model.hostchanged (param::ab, 1.0f);
        else
            r.model.switchab (1);

        auto expected = presetparameters();
        if (! byhost)
            expected.push_back (param::ab);
        EXPECT_EQ (told (r.host), expected) << byhost;
        EXPECT_EQ (r.model.selected(), 1);
        EXPECT_EQ (r.model.type (2), type_ringmod);
        EXPECT_EQ (r.model.value (2), 0.3f);
        EXPECT_EQ (r.current().modulecount, 3) << "the current program follows the live preset";
        EXPECT_EQ (r.model.records().presets[0].gain, 0.8f) << "A keeps where its gain was heading";
        EXPECT_EQ (r.model.presetswitches(), 1u);
    }
}

// A setting away from the defaults everywhere a state reaches.
chainstate anotherstate()
{
    chainstate s;
    s.ab = 1;
    s.currentprogram = 5;
    s.oversampling = false;
    s.presets[0].id[0] = type_fold;
    s.presets[0].val[0] = 0.25f;
    s.presets[1].id[1] = type_peak;
    s.presets[1].val[1] = 0.5f;
    s.presets[1].val2[1] = 0.75f;
    s.presets[1].gain = 0.3f;
    s.presets[1].modulecount = 6;
    s.programs[2].id[4] = type_bitcrush;
    s.programs[5].wet = 0.2f;
    return s;
}

TEST (ChainModel, ApplyPutsAWholeSettingInPlace)
{
    const auto state = anotherstate();

    // Gliding (undo and redo): exactly the state, the host told of the
    // program change, and every parameter.
    {
        Rig r;
        r.model.apply (state, settle::glide);
        EXPECT_EQ (r.model.capture(), state);
        EXPECT_EQ (r.host.programchanges, 1);
        EXPECT_EQ (r.host.replaced, 2) << "the A/B switch and the whole setting";
        EXPECT_GT (r.model.presetswitches(), 0u);
        const auto indices = told (r.host);
        for (int index = 0; index < param::count; ++index)
            EXPECT_NE (std::find (indices.begin(), indices.end(), index), indices.end()) << index;
    }

    // Snapping (a host's state): the same, but the current program is what
    // is live, whatever the state held for it, and the live record is where
    // its controls head.
    {
        Rig r;
        r.model.apply (state, settle::snap);
        auto expected = state;
        copysetting (expected.programs[5], expected.presets[1]);
        EXPECT_EQ (r.model.capture(), expected);
        EXPECT_EQ (r.model.stored(), expected);
        EXPECT_EQ (r.host.programchanges, 0) << "the host restored it; it knows";
        EXPECT_EQ (r.model.secondvalue (1), 0.75f);
    }

    // An older state sets four slots; the others keep where they head (the
    // live record, with no audio run, still holds where they were).
    for (int slotcount : { 4, numslots })
    {
        Rig r;
        r.model.hostchanged (param::value (6), 0.9f);
        r.host.moved.clear();
        auto older = r.model.stored();
        older.presets[0].id[0] = type_heavy;
        r.model.apply (older, settle::snap, slotcount);
        EXPECT_EQ (r.model.type (0), type_heavy);
        EXPECT_EQ (r.model.value (6), slotcount == 4 ? 0.9f : 0.0f);
        EXPECT_EQ (r.host.moved.size(), (size_t) (2 * slotcount + 4)) << "the slots, gain, wet, count and quality";
    }
}

TEST (ChainModel, NamesAreTheModelsAndNoCopyCarriesThem)
{
    Rig r;
    for (int p = 0; p < numprograms; ++p)
        r.model.renameprogram (p, "Program " + juce::String (p + 1));
    r.model.renameprogram (3, "Bright");
    r.model.renameprogram (numprograms, "nowhere");
    EXPECT_EQ (r.model.programname (3), "Bright");
    EXPECT_EQ (r.model.programname (numprograms), "");
    EXPECT_EQ (r.model.programname (-1), "");

    for (const auto& state : { r.model.capture(), r.model.stored() })
        for (const auto& program : state.programs)
            EXPECT_EQ (program.name, "");
    EXPECT_EQ (r.model.programsetting (3).name, "");

    // Copying a working preset takes its name along, and only the name of
    // a working preset.
    r.model.records().presets[0].name = "Live";
    r.model.setknob (param::wet, 0.6f);
    r.model.copypreset (0);
    EXPECT_EQ (r.model.records().presets[1].name, "Live");
    EXPECT_EQ (r.model.records().presets[1].wet, 0.6f) << "where A's wet heads, not where it has got to";
    EXPECT_EQ (r.model.programname (0), "Program 1");
}

TEST (ChainModel, TheLatencyIsToldOnceBuiltAndWhenQualityMoves)
{
    Rig r;
    r.model.setoversampling (false);
    r.model.setoversampling (true);
    EXPECT_TRUE (r.host.latencies.empty()) << "nothing is built yet";

    ASSERT_TRUE (r.model.prepare (48000, 256, 2));
    const int latency = r.model.dsp().oversamplinglatency();
    ASSERT_GT (latency, 0);
    r.model.setoversampling (false);
    r.model.setoversampling (false);
    r.model.hostchanged (param::oversampling, 1.0f);
    EXPECT_EQ (r.host.latencies, (std::vector<int> { latency, 0, latency })) << "a switch that moves nothing tells nothing";
}
} // namespace
