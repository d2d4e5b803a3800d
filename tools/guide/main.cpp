// zorvath-guide: measures what each module type does, on the real engine,
// for the pictures of the user's guide (docs/guide.md, docs/guide/*.png).
// It writes the measurements as one JSON file; plot.py beside it draws them
// and make-pictures.sh does both.
//
//   zorvath-guide OUT.json
//
// How it measures. Every picture shows one module on its own, so each
// measurement runs the slot stage of a zorvath::engine (engine::runslots,
// the slots of the chain without the output stage) on a prepared signal:
//
// * The engine is built at 48 kHz, the slots set with the engine's own type
//   change, as the chain model sets them (value snapped, Peak gain handed
//   over), and then
//   run through process() on 100 ms of silence. That applies the queued
//   commands and lets every smoother, the start-up crossfade and the Peak
//   coefficients come to rest, so what follows is the module at its value
//   and not a glide towards it.
// * The output stage is left out on purpose: its DC blocker would take the
//   offset of Asym, Rectify, DC and the stereo offsets out of the curves over
//   some tens of milliseconds, and its gain, dry/wet and limiter are not the
//   module's. The guide says so where it matters.
// * Curves (the shapers): a ramp from -1 to 1 through the slot; these
//   modules have no memory, so sample n of the output is the curve at input
//   n. Oversampling plays no part.
// * Responses (the filters and Peak): the impulse response of the slot at
//   96 kHz, the rate the filters run at with oversampling on (the default)
//   at 48 kHz, evaluated at log-spaced frequencies from 20 Hz to 20 kHz.
// * Waveforms (the stereo and time-based types): a few milliseconds of a
//   test signal before and after the slot, with oversampling off so that
//   each plotted point is one sample at the host rate. Sample divide holds
//   at the same frequency either way (its period is the processing rate over
//   its hold frequency), and Ring mod's carrier has the same frequency.

#include "dsp/engine.h"
#include "dsp/filters.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
using zorvath::numslots;

constexpr int hostrate = 48000;
constexpr int block = 2048;
const double twopi = juce::MathConstants<double>::twoPi;

struct slotsetting
{
    int type;
    float value;
    float second = 0.0f; // Peak's gain
};

// An engine with the given slots in the chain, settled.
struct slotbench
{
    slotbench (std::vector<slotsetting> slots, int numchannels, bool oversampling) :
        slots (std::move (slots)), numchannels (numchannels)
    {
        e.setoversampling (oversampling);
        e.prepare (hostrate, block, numchannels);

        e.livepreset().modulecount = (int) this->slots.size();
        for (int s = 0; s < (int) this->slots.size(); ++s)
        {
            const auto& setting = this->slots[(size_t) s];
            e.setvalue (s, setting.value);
            e.setsecondvalue (s, setting.second);
            e.settype (s, setting.type);
        }

        juce::AudioBuffer<float> silence (numchannels, block);
        for (int done = 0; done < hostrate / 10; done += block)
        {
            silence.clear();
            e.process (silence, false);
        }
    }

    // `signal` through the slots in order, in place, at the processing rate;
    // the chain input (what Dry/wet blends back) is the signal itself.
    void run (juce::AudioBuffer<float>& signal)
    {
        std::vector<int> types;
        for (const auto& setting : slots)
            types.push_back (setting.type);
        for (int start = 0; start < signal.getNumSamples(); start += block)
        {
            const int n = juce::jmin (block, signal.getNumSamples() - start);
            juce::AudioBuffer<float> piece (signal.getArrayOfWritePointers(), numchannels, start, n);
            e.runslots (piece, types);
        }
    }

    double rate() const { return e.processingrate(); }

    std::vector<slotsetting> slots;
    int numchannels;
    presetstore records;
    zorvath::engine e { records };
};

//==============================================================================
juce::var numbers (const float* data, int count)
{
    juce::Array<juce::var> list;
    for (int i = 0; i < count; ++i)
        list.add ((double) data[i]);
    return list;
}

juce::var numbers (const std::vector<double>& data)
{
    juce::Array<juce::var> list;
    for (auto x : data)
        list.add (x);
    return list;
}

juce::String valuetext (float v)
{
    return juce::String (v, 2);
}

juce::String hertz (double f)
{
    return f >= 1000.0 ? juce::String (f / 1000.0, f >= 9950.0 ? 0 : 1) + " kHz" : juce::String (juce::roundToInt (f)) + " Hz";
}

// The log-frequency mapping of the filters, Peak and Ring mod, as the engine
// computes it.
juce::String frequencyof (float value)
{
    return hertz (zorvath::filters::filtercutoff (value));
}

struct picture
{
    picture (const juce::String& kind, int type, const juce::String& caption) :
        object (new juce::DynamicObject())
    {
        object->setProperty ("kind", kind);
        object->setProperty ("name", juce::String (zorvath::typeinfo (type).name).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        object->setProperty ("type", zorvath::typeinfo (type).name);
        object->setProperty ("caption", caption);
    }

    void add (const juce::String& key, const juce::var& value) { object->setProperty (key, value); }

    juce::DynamicObject::Ptr object;
};

juce::var series (const juce::String& label, const juce::var& values)
{
    juce::DynamicObject::Ptr s (new juce::DynamicObject());
    s->setProperty ("label", label);
    s->setProperty ("values", values);
    return s.get();
}

//==============================================================================
// Transfer curves: output against a ramp from -1 to 1, one series per value;
// `before` slots run ahead of the measured one at fixed values.
constexpr int curvepoints = 801;

juce::var curve (int type, const std::vector<float>& values, const juce::String& caption, const std::vector<slotsetting>& before = {})
{
    picture p ("curve", type, caption);
    p.add ("legend", "value");
    std::vector<double> x;
    for (int i = 0; i < curvepoints; ++i)
        x.push_back (-1.0 + 2.0 * i / (curvepoints - 1));
    p.add ("x", numbers (x));

    juce::Array<juce::var> list;
    for (const float v : values)
    {
        auto slots = before;
        slots.push_back ({ type, v });
        slotbench bench (slots, 1, false);
        juce::AudioBuffer<float> ramp (1, curvepoints);
        for (int i = 0; i < curvepoints; ++i)
            ramp.setSample (0, i, (float) x[(size_t) i]);
        bench.run (ramp);
        list.add (series (valuetext (v), numbers (ramp.getReadPointer (0), curvepoints)));
    }
    p.add ("series", list);
    return p.object.get();
}

//==============================================================================
// Magnitude responses from the impulse response at 96 kHz.
constexpr int responselength = 1 << 15;
constexpr int responsepoints = 300;

std::vector<double> responsefrequencies()
{
    std::vector<double> f;
    for (int i = 0; i < responsepoints; ++i)
        f.push_back (20.0 * std::pow (1000.0, (double) i / (responsepoints - 1)));
    return f;
}

juce::var response (int type, const std::vector<slotsetting>& settings, const std::vector<juce::String>& labels, const juce::String& legend, const juce::String& caption)
{
    picture p ("response", type, caption);
    p.add ("legend", legend);
    const auto frequencies = responsefrequencies();
    p.add ("frequencies", numbers (frequencies));

    juce::Array<juce::var> list;
    for (size_t i = 0; i < settings.size(); ++i)
    {
        slotbench bench ({ settings[i] }, 1, true);
        juce::AudioBuffer<float> impulse (1, responselength);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        bench.run (impulse);

        const double rate = bench.rate();
        const float* h = impulse.getReadPointer (0);
        std::vector<double> db;
        for (const double f : frequencies)
        {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < responselength; ++n)
            {
                re += h[n] * std::cos (twopi * f * n / rate);
                im -= h[n] * std::sin (twopi * f * n / rate);
            }
            db.push_back (10.0 * std::log10 (juce::jmax (1.0e-12, re * re + im * im)));
        }
        list.add (series (labels[i], numbers (db)));
    }
    p.add ("series", list);
    return p.object.get();
}

//==============================================================================
// Waveforms: `input` (channel, time in seconds) for `milliseconds`, before
// and after the slot at each of `values`, at 48 kHz.
using signalfunction = double (*) (int channel, double t);

juce::var waveform (int type, int numchannels, signalfunction input, double milliseconds, const std::vector<float>& values, const std::vector<juce::String>& labels, const juce::String& caption)
{
    picture p ("wave", type, caption);
    const int length = (int) std::round (milliseconds * hostrate / 1000.0);
    // A second of the signal first, so that counters and phases are in mid
    // stride, not at their starting points.
    const int lead = hostrate;

    juce::AudioBuffer<float> in (numchannels, lead + length);
    for (int c = 0; c < numchannels; ++c)
        for (int n = 0; n < lead + length; ++n)
            in.setSample (c, n, (float) input (c, (double) (n - lead) / hostrate));

    std::vector<double> time;
    for (int n = 0; n < length; ++n)
        time.push_back (1000.0 * n / hostrate);
    p.add ("time", numbers (time));

    const auto channels = [&] (const juce::AudioBuffer<float>& b)
    {
        juce::Array<juce::var> list;
        for (int c = 0; c < numchannels; ++c)
            list.add (numbers (b.getReadPointer (c, lead), length));
        return juce::var (list);
    };
    juce::Array<juce::var> panels;
    panels.add (series ("in", channels (in)));
    for (size_t i = 0; i < values.size(); ++i)
    {
        slotbench bench ({ { type, values[i] } }, numchannels, false);
        auto out = in;
        bench.run (out);
        panels.add (series (labels[i], channels (out)));
    }
    p.add ("panels", panels);
    return p.object.get();
}

double sine (double hz, double t, double phase = 0.0)
{
    return std::sin (twopi * hz * t + phase);
}

//==============================================================================
// The shapers: each one's curve, output against input, at a few values.
void addcurves (juce::Array<juce::var>& pictures)
{
    using namespace zorvath;
    pictures.add (curve (type_softclip, { 0.02f, 0.1f, 0.3f, 1.0f }, "Soft clip: output against input"));
    pictures.add (curve (type_hardclip, { 0.02f, 0.1f, 0.3f, 1.0f }, "Hard clip: output against input"));
    pictures.add (curve (type_heavy, { 0.25f, 0.5f, 0.75f, 1.0f }, "Heavy: output against input"));
    pictures.add (curve (type_asym, { 0.25f, 0.5f, 0.75f, 1.0f }, "Asym: output against input"));
    pictures.add (curve (type_rectify, { 0.25f, 0.5f, 0.75f, 1.0f }, "Rectify: output against input"));
    pictures.add (curve (type_fold, { 0.1f, 0.2f, 0.3f }, "Fold: output against input"));
    pictures.add (curve (type_sinefold, { 0.2f, 0.35f, 0.5f }, "Sine fold: output against input"));
    pictures.add (curve (type_zerocross, { 0.25f, 0.5f, 0.75f, 0.95f }, "Zero cross: output against input"));
    pictures.add (curve (type_bitcrush, { 0.5f, 0.7f, 0.85f, 1.0f }, "Bit crush: output against input"));
    pictures.add (curve (type_dc, { 0.0f, 0.15f, 0.85f, 1.0f }, "DC: output against input"));
    pictures.add (curve (type_gain, { 0.2f, 0.35f, 0.5f }, "Gain: output against input"));
    pictures.add (curve (type_drywet, { 0.0f, 0.5f, 1.0f }, "Dry/wet after Fold 0.25: output against input", { { type_fold, 0.25f } }));
}

// The filters: their magnitude responses at a few values.
void addresponses (juce::Array<juce::var>& pictures)
{
    using namespace zorvath;
    {
        const std::vector<float> values { 0.2f, 0.4f, 0.6f, 0.8f };
        std::vector<slotsetting> low, high;
        std::vector<juce::String> lowlabels, highlabels;
        for (const float v : values)
        {
            low.push_back ({ type_lowpass, v });
            high.push_back ({ type_highpass, v });
            lowlabels.push_back (valuetext (v) + " (" + frequencyof (1.0f - v) + ")");
            highlabels.push_back (valuetext (v) + " (" + frequencyof (v) + ")");
        }
        pictures.add (response (type_lowpass, low, lowlabels, "value (cutoff)", "Lowpass: magnitude response"));
        pictures.add (response (type_highpass, high, highlabels, "value (cutoff)", "Highpass: magnitude response"));
    }
    {
        std::vector<slotsetting> peaks;
        std::vector<juce::String> labels;
        const auto label = [] (float frequency, float gain)
        { return valuetext (frequency) + " (" + frequencyof (frequency) + "), " + valuetext (gain) + " (+" + juce::String (30.0f * gain, 1) + " dB)"; };
        for (const float gain : { 0.25f, 0.5f, 1.0f })
        {
            peaks.push_back ({ type_peak, 0.5f, gain });
            labels.push_back (label (0.5f, gain));
        }
        peaks.push_back ({ type_peak, 0.8f, 0.5f });
        labels.push_back (label (0.8f, 0.5f));
        pictures.add (response (type_peak, peaks, labels, "value (frequency), gain", "Peak: magnitude response"));
    }
}

// The modules with time or the stereo image in them: a sine through each.
void addwaveforms (juce::Array<juce::var>& pictures)
{
    using namespace zorvath;
    pictures.add (waveform (
        type_sampledivide, 1, [] (int, double t)
        { return 0.8 * sine (200.0, t); },
        10.0,
        { 0.5f },
        { "out 0.50" },
        "Sample divide 0.50 (" + hertz (40.0 * std::pow (1000.0, 0.5)) + " hold rate), a 200 Hz sine"));
    pictures.add (waveform (
        type_ringmod, 1, [] (int, double t)
        { return 0.8 * sine (100.0, t); },
        20.0,
        { 0.5f },
        { "out 0.50" },
        "Ring mod 0.50 (" + frequencyof (0.5f) + " carrier), a 100 Hz sine"));
    pictures.add (waveform (
        type_width, 2, [] (int c, double t)
        { return 0.5 * sine (200.0, t, c == 0 ? 0.0 : 1.0); },
        10.0,
        { 0.1f, 1.0f },
        { "out 0.10", "out 1.00" },
        "Width, a sine with the right channel ahead"));
    pictures.add (waveform (
        type_pan, 2, [] (int, double t)
        { return 0.5 * sine (200.0, t); },
        10.0,
        { 0.8f },
        { "out 0.80" },
        "Pan 0.80, the same sine on both channels"));
    pictures.add (waveform (
        type_stereorectify, 2, [] (int, double t)
        { return 0.5 * sine (200.0, t); },
        10.0,
        { 1.0f },
        { "out 1.00" },
        "Stereo rectify 1.00, the same sine on both"));
    pictures.add (waveform (
        type_stereodc, 2, [] (int, double t)
        { return 0.5 * sine (200.0, t); },
        10.0,
        { 0.9f },
        { "out 0.90" },
        "Stereo DC 0.90, the same sine on both"));
}

juce::var everytype()
{
    juce::Array<juce::var> pictures;
    addcurves (pictures);
    addresponses (pictures);
    addwaveforms (pictures);
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("hostrate", hostrate);
    root->setProperty ("pictures", pictures);
    return root.get();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "Usage: zorvath-guide OUT.json\n"
                     "Measures every module type on the engine for the guide's pictures.\n";
        return 2;
    }

    const auto data = everytype();
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! out.replaceWithText (juce::JSON::toString (data, true)))
    {
        std::cerr << "zorvath-guide: cannot write " << out.getFullPathName() << "\n";
        return 5;
    }
    return 0;
}
