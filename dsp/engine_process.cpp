// The per-block signal path: the host's bypass, the oversampler's way up,
// the module chain over the live preset's slots with every slot runner, and
// the way back to the host (the output stage is engine_output.cpp). The
// runners stay together in this one file, past 600 lines, because they
// share the block's helpers (a smoother's block of values, the value
// tracker, what a value at rest keeps) and the table that dispatches them.
// Runs on the audio thread only; see the note in engine.h.

#include "dsp/blockmath.h"
#include "dsp/engine.h"
#include "dsp/filters.h"
#include "dsp/finite.h"
#include "dsp/modules.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace zorvath
{

namespace
{

// Whether a slot's smoothed value moved since the previous sample (always
// for the first): a module's coefficients depend on nothing else, so they
// are computed again only then.
struct valuetracker
{
    float last = 0.0f;
    bool fresh = true;

    bool moved (float v) noexcept
    {
        const bool changed = fresh || v != last;
        last = v;
        fresh = false;
        return changed;
    }
};

// Sample divide's mark for a sample the module leaves alone (its value at
// or below 0); otherwise the mark says whether the sample is captured.
constexpr unsigned char leavealone = 2;

// JUCE's second-order IIR step (IIR::Filter::processSample), on a state held
// by the caller: output, then the two states, in its order of operations.
inline float peakstep (const float* k, std::array<float, 2>& s, float x) noexcept
{
    const float out = (k[0] * x) + s[0];
    s[0] = (k[1] * x) - (k[3] * out) + s[1];
    s[1] = (k[2] * x) - (k[4] * out);
    return out;
}

// What `keep` holds for this type, value, rate and resonance, made by
// `make` only when any of them differs from what it was made for.
template <typename Kept, typename Keep, typename Make>
const Kept& kept (Keep& keep, int type, float v, double rate, float resonance, Make&& make) noexcept
{
    static_assert (std::is_trivially_copyable_v<Kept> && sizeof (Kept) <= sizeof (keep.bytes));
    uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    if (keep.type != type || keep.valuebits != bits || keep.rate != rate || keep.resonance != resonance)
    {
        new (keep.bytes) Kept (make());
        keep.type = type;
        keep.valuebits = bits;
        keep.rate = rate;
        keep.resonance = resonance;
    }
    return *std::launder (reinterpret_cast<const Kept*> (keep.bytes));
}

// A shaper set from a value: all a per-channel or frame-wise module holds.
template <typename Module, typename Keep>
const Module& keptmodule (Keep& keep, int type, float v) noexcept
{
    return kept<Module> (keep, type, v, 0.0, 0.0f, [v]
                         {
                             Module m;
                             m.set (v);
                             return m; });
}

// The same for the modules whose setting depends on the rate too.
template <typename Module, typename Keep>
const Module& keptmodule (Keep& keep, int type, float v, double rate) noexcept
{
    return kept<Module> (keep, type, v, rate, 0.0f, [v, rate]
                         {
                             Module m;
                             m.set (v, rate);
                             return m; });
}
} // namespace

void engine::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const int numchannels = buffer.getNumChannels();
    const int numsamples = buffer.getNumSamples();

    // One bad host sample must not reach the oversampler's filters, whose
    // state would carry it into every later block, nor the host's output.
    for (int c = 0; c < numchannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int n = 0; n < numsamples; ++n)
            data[n] = isfinite (data[n]) ? data[n] : 0.0f;
    }

    // Nothing to run on until the DSP is built for this channel count (a
    // host that never prepared, or prepared with no block size); the audio
    // passes as it came, cleaned.
    if (! prepared.load (std::memory_order_relaxed) || builtchannels != numchannels || numsamples == 0)
        return;

    takeresampler();
    applycommands();
    pulltargets();

    const int which = ab.load (std::memory_order_relaxed);
    metering.input (buffer.getArrayOfReadPointers(), numchannels, numsamples);
    matcher.input (buffer.getArrayOfReadPointers(), numchannels, numsamples);
    matchgain = matcher.gain (which);

    // Bypassed audio is delayed by exactly the latency the host compensates.
    const int delay = dspfactor > 1 ? active->latency() : 0;
    bypass.begin (bypassed);
    auto* const* io = buffer.getArrayOfWritePointers();

    // A host block longer than announced is processed in pieces no longer
    // than the size the oversampler and buffers were prepared for.
    const int piece = juce::jmax (1, maxblock.load (std::memory_order_relaxed));
    for (int start = 0; start < numsamples; start += piece)
    {
        const int length = juce::jmin (piece, numsamples - start);
        if (! bypass.fading (bypassed))
        {
            // Settled: either the chain alone, or the delayed input alone
            // (the chain rests while bypassed).
            if (bypassed)
            {
                bypass.delay (io, start, io, start, length, delay);
            }
            else
            {
                bypass.remember (io, start, length);
                processchunk (buffer, start, length);
            }
            continue;
        }

        auto* const* dry = bypassdry.getArrayOfWritePointers();
        bypass.delay (io, start, dry, 0, length, delay);
        processchunk (buffer, start, length);
        bypass.mix (io, start, dry, length, bypassed);
    }

    metering.output (buffer.getArrayOfReadPointers(), numchannels, numsamples);
    matcher.output (buffer.getArrayOfReadPointers(), numchannels, numsamples, which, bypassed);
}

void engine::processchunk (juce::AudioBuffer<float>& buffer, int start, int length)
{
    const int factor = dspfactor;
    const bool oversampled = factor > 1;
    const int ch = channels.load (std::memory_order_relaxed);
    int total = length;

    if (! oversampled)
    {
        drybuffer.setSize (ch, length, false, false, true);
        for (int c = 0; c < ch; ++c)
            drybuffer.copyFrom (c, 0, buffer, c, start, length);
    }
    else
    {
        active->up (buffer.getArrayOfReadPointers(), start, length);
        total = factor * length;
        drybuffer.setSize (ch, total, false, false, true);
        for (int c = 0; c < ch; ++c)
            drybuffer.copyFrom (c, 0, active->upsampled()[c], total);
    }

    wetbuffer.setSize (ch, total, false, false, true);
    for (int c = 0; c < ch; ++c)
        wetbuffer.copyFrom (c, 0, drybuffer, c, 0, total);

    // The chain. Count, types and the A/B selection are read again at every
    // slot boundary, so a change lands at the next slot.
    bool dcflag = false;
    for (int slot = 0; slot < numslots; ++slot)
    {
        auto& live = livepreset();
        if (slot >= live.modulecount.load())
            break;
        const int type = live.id[slot].load();
        if (type < 1 || type > maxtype)
            continue;

        dcflag = dcflag || modules::raisesdc (type, ch);
        runslot (slot, type, total);
    }

    outputstage (total, dcflag);

    if (! oversampled)
    {
        for (int c = 0; c < ch; ++c)
            buffer.copyFrom (c, start, drybuffer, c, 0, length);
    }
    else
    {
        active->down (drybuffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), start, length);
    }
}

//==============================================================================
// Slot runners. Per sample: the slot's smoother advances once, the module's
// coefficients are computed from it (only when it moved: same value, same
// coefficients), and every channel's sample is transformed. The live record
// takes the block's last smoothed value once: the editor and the saved
// state read it between blocks, and nothing reads it sample by sample.

namespace
{
// A slot's smoothed values over one block: values[0 .. settled) while the
// smoother moves; from `settled` on every sample has `rest`. A smoother at
// rest gives that value throughout (settled = 0).
struct blockvalues
{
    const float* values;
    int settled;
    float rest;

    float at (int n) const noexcept { return n < settled ? values[n] : rest; }
};

blockvalues advance (smoother& sm, relaxed<float>& record, float* values, int total) noexcept
{
    if (! sm.isSmoothing())
    {
        const float v = sm.getNextValue();
        record.store (v);
        return { values, 0, v };
    }
    // Step by step while the ramp lasts; once it ends, every further step
    // gives the target.
    int n = 0;
    while (n < total && sm.isSmoothing())
        values[n++] = sm.getNextValue();
    const float rest = n < total ? sm.getNextValue() : values[total - 1];
    int settled = n;
    while (settled > 0 && values[settled - 1] == rest)
        --settled;
    record.store (rest);
    return { values, settled, rest };
}
} // namespace

template <typename Module>
void engine::runperchannel (int slot, int type, int total)
{
    const int ch = channels.load (std::memory_order_relaxed);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    if (total <= 0)
        return;
    const auto block = advance (values[slot], livepreset().val[slot], valuebuffer.data(), total);
    const int settled = block.settled;

    // A host automating the value moves it every block, but the smoother
    // reaches the new value within a millisecond: the ramp runs with each
    // sample's own coefficients and what follows runs as if at rest.
    if constexpr (blockmath::hasblock<Module>::value)
    {
        const auto& k = blockmath::bestkernels();
        for (int start = 0; start < settled; start += blockmath::maxramp)
            blockmath::runramp<Module> (k, block.values + start, w, ch, start, juce::jmin (blockmath::maxramp, settled - start));
    }
    else
    {
        Module m;
        valuetracker tracker;
        for (int n = 0; n < settled; ++n)
        {
            const float v = block.values[n];
            if (tracker.moved (v))
                m.set (v);
            if (m.active)
                for (int c = 0; c < ch; ++c)
                    w[c][n] = m.apply (w[c][n]);
        }
    }

    const int rest = total - settled;
    if (rest <= 0)
        return;
    const auto& at = keptmodule<Module> (resting[(size_t) slot], type, block.rest);
    if (! at.active)
        return;

    if constexpr (blockmath::hasblock<Module>::value)
    {
        // A value at rest gives every sample the same coefficients, so each
        // channel can go through the module in one vectorised pass.
        if constexpr (std::is_same_v<Module, modules::zerocross>)
            if (at.mutes)
            {
                for (int c = 0; c < ch; ++c)
                    juce::FloatVectorOperations::clear (w[c] + settled, rest);
                return;
            }
        const auto& k = blockmath::bestkernels();
        for (int c = 0; c < ch; ++c)
            blockmath::run (k, at, w[c] + settled, rest);
    }
    else
    {
        // The same per-sample maths, one channel at a time, which the
        // compiler can vectorise.
        for (int c = 0; c < ch; ++c)
        {
            float* x = w[c] + settled;
            for (int n = 0; n < rest; ++n)
                x[n] = at.apply (x[n]);
        }
    }
}

template <typename Module>
void engine::runframe (int slot, int type, int total)
{
    const int ch = channels.load (std::memory_order_relaxed);
    if (! Module::runs (ch) || total <= 0)
        return;

    const auto block = advance (values[slot], livepreset().val[slot], valuebuffer.data(), total);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    float* frame = framebuffer.data();

    Module m;
    valuetracker tracker;
    for (int n = 0; n < block.settled; ++n)
    {
        if (tracker.moved (block.values[n]))
            m.set (block.values[n]);
        if (! m.active)
            continue;
        for (int c = 0; c < ch; ++c)
            frame[c] = w[c][n];
        m.apply (frame, ch);
        for (int c = 0; c < ch; ++c)
            w[c][n] = frame[c];
    }
    keptmodule<Module> (resting[(size_t) slot], type, block.rest).applyrange (w, ch, block.settled, total, frame);
}

// The runner of each type, indexed by type number: the stateless
// per-channel shapers and the frame-wise stereo modules share one runner
// each, the types with state of their own have theirs.
void engine::runslot (int slot, int type, int total)
{
    static constexpr runner runners[] = {
        nullptr, // Off
        &engine::runperchannel<modules::softclip>,
        &engine::runperchannel<modules::hardclip>,
        &engine::runperchannel<modules::heavy>,
        &engine::runperchannel<modules::asym>,
        &engine::runperchannel<modules::rectify>,
        &engine::runperchannel<modules::fold>,
        &engine::runperchannel<modules::sinefold>,
        &engine::runperchannel<modules::zerocross>,
        &engine::runperchannel<modules::bitcrush>,
        &engine::runsampledivide,
        &engine::runperchannel<modules::dc>,
        &engine::runframe<modules::width>,
        &engine::runperchannel<modules::gain>,
        &engine::runframe<modules::pan>,
        &engine::runfilter, // Lowpass
        &engine::runfilter, // Highpass
        &engine::runpeak,
        &engine::rundrywet,
        &engine::runframe<modules::stereorectify>,
        &engine::runframe<modules::stereodc>,
        &engine::runringmod,
    };
    static_assert (std::size (runners) == numtypes, "one runner per module type, in type order");

    if (validtype (type) && runners[type] != nullptr)
        (this->*runners[type]) (slot, type, total);
}

void engine::rundrywet (int slot, int, int total)
{
    const int ch = channels.load (std::memory_order_relaxed);
    if (total <= 0)
        return;
    const auto block = advance (values[slot], livepreset().val[slot], valuebuffer.data(), total);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    const auto* const* d = drybuffer.getArrayOfReadPointers();
    modules::drywet m;
    for (int n = 0; n < block.settled; ++n)
    {
        m.set (block.values[n]);
        if (m.active)
            for (int c = 0; c < ch; ++c)
                w[c][n] = m.apply (w[c][n], d[c][n]);
    }
    m.set (block.rest);
    if (m.active)
        for (int c = 0; c < ch; ++c)
        {
            float* x = w[c];
            const float* dry = d[c];
            for (int n = block.settled; n < total; ++n)
                x[n] = m.apply (x[n], dry[n]);
        }
}

void engine::runsampledivide (int slot, int type, int total)
{
    const int ch = channels.load (std::memory_order_relaxed);
    if (total <= 0)
        return;
    const auto block = advance (values[slot], livepreset().val[slot], valuebuffer.data(), total);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    const double rate = processingrate();

    // The counter first, the same for every channel: for each sample the
    // weight of the held sample and whether this sample is captured
    // (modules::sampledivide::step, one frame at a time).
    float* weight = weightbuffer.data();
    unsigned char* capture = flagbuffer.data();
    modules::sampledivide m;
    valuetracker tracker;
    float counter = divcounters[(size_t) slot];
    for (int n = 0; n < total; ++n)
    {
        const float v = block.at (n);
        if (tracker.moved (v))
            m = keptmodule<decltype (m)> (resting[(size_t) slot], type, v, rate);
        if (! m.active)
        {
            capture[n] = leavealone;
            continue;
        }
        weight[n] = std::clamp (counter, 0.0f, 1.0f);
        counter += 1.0f;
        const bool captured = static_cast<double> (counter) >= m.period;
        capture[n] = captured ? 1 : 0;
        if (captured)
            counter = static_cast<float> (modules::wrapbelow (static_cast<double> (counter), m.period));
    }
    divcounters[(size_t) slot] = counter;

    // Then each channel with its held sample.
    for (int c = 0; c < ch; ++c)
    {
        float* x = w[c];
        float& held = holdvalues[(size_t) (c * numslots + slot)];
        float h = held;
        for (int n = 0; n < total; ++n)
        {
            if (capture[n] == leavealone)
                continue;
            const float in = x[n];
            const double a = weight[n];
            x[n] = static_cast<float> (static_cast<double> (in) * (1.0 - a) + static_cast<double> (h) * a);
            if (capture[n] != 0)
                h = in;
        }
        held = h;
    }
}

void engine::runringmod (int slot, int type, int total)
{
    const int ch = channels.load (std::memory_order_relaxed);
    if (total <= 0)
        return;
    const auto block = advance (values[slot], livepreset().val[slot], valuebuffer.data(), total);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    const double rate = processingrate();

    // The oscillator's phase for every sample (modules::ringmod::step), then
    // its carrier times every channel's sample.
    float* phases = weightbuffer.data();
    modules::ringmod m;
    valuetracker tracker;
    float phase = ringphases[(size_t) slot];
    for (int n = 0; n < total; ++n)
    {
        const float v = block.at (n);
        if (tracker.moved (v))
            m = keptmodule<decltype (m)> (resting[(size_t) slot], type, v, rate);
        phase = static_cast<float> (modules::wrapbelow (static_cast<double> (phase) + m.increment, 1.0));
        phases[n] = phase;
    }
    ringphases[(size_t) slot] = phase;

#if ZORVATH_BLOCKMATH
    blockmath::ringmod (blockmath::bestkernels(), phases, w, ch, total, carrierbuffer.data(), flagbuffer.data());
#else
    for (int n = 0; n < total; ++n)
    {
        const double carrier = modules::ringmod::carrier (phases[n]);
        for (int c = 0; c < ch; ++c)
            w[c][n] = modules::ringmod::apply (w[c][n], carrier);
    }
#endif
}

void engine::runfilter (int slot, int type, int total)
{
    const int ch = channels.load (std::memory_order_relaxed);
    if (total <= 0)
        return;
    const auto block = advance (values[slot], livepreset().val[slot], valuebuffer.data(), total);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    const double rate = processingrate();
    auto& filter = filters[(size_t) slot];
    const bool lowpass = type == type_lowpass;
    const auto cutoffof = [&] (float v)
    { return filters::belownyquist (filters::filtercutoff (lowpass ? 1.0f - v : v), rate); };

    // JUCE's filter keeps the type, resonance and the cutoff reached (the
    // tests look there); the steps run here on states held in registers, two
    // channels at a time, with the coefficients the filter would make and
    // its arithmetic.
    const float resonance = filter.getResonance();
    valuetracker tracker;
    filters::svfcoefficients k {};
    auto* states = svfstates.data() + (size_t) slot * (size_t) ch;
    for (int n = 0; n < block.settled; ++n)
    {
        if (tracker.moved (block.values[n]))
            k = filters::svfcoefficients::of (cutoffof (block.values[n]), resonance, rate);
        for (int c = 0; c < ch; ++c)
        {
            float x = w[c][n];
            w[c][n] = k.step (states[c], isfinite (x) ? x : 0.0f, lowpass);
        }
    }
    // The ramp's last value differs from the rest value by definition, so
    // the cutoff moves here, as the per-sample loop would move it (JUCE's
    // filter works its own coefficients out again only for a new cutoff).
    struct restfilter
    {
        float cutoff;
        filters::svfcoefficients k;
    };
    const auto& atrest = kept<restfilter> (resting[(size_t) slot], type, block.rest, rate, resonance, [&]
                                           {
                                               const float cutoff = cutoffof (block.rest);
                                               return restfilter { cutoff, filters::svfcoefficients::of (cutoff, resonance, rate) }; });
    if (filter.getCutoffFrequency() != atrest.cutoff)
        filter.setCutoffFrequency (atrest.cutoff);
    if (block.settled == total)
        return;
    k = atrest.k;
    for (int c = 0; c < ch; c += 2)
    {
        const int d = juce::jmin (c + 1, ch - 1);
        auto sc = states[c];
        auto sd = states[d];
        float* xc = w[c];
        float* xd = w[d];
        if (d == c)
        {
            for (int i = block.settled; i < total; ++i)
                xc[i] = k.step (sc, isfinite (xc[i]) ? xc[i] : 0.0f, lowpass);
        }
        else
        {
            for (int i = block.settled; i < total; ++i)
            {
                xc[i] = k.step (sc, isfinite (xc[i]) ? xc[i] : 0.0f, lowpass);
                xd[i] = k.step (sd, isfinite (xd[i]) ? xd[i] : 0.0f, lowpass);
            }
            states[d] = sd;
        }
        states[c] = sc;
    }
}

void engine::runpeak (int slot, int, int total)
{
    const int ch = channels.load (std::memory_order_relaxed);
    auto& sm = values[slot];
    auto& live = livepreset();
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    auto& sm2 = values2[slot];
    // The second value's heading is taken here, when the slot runs, so that
    // a glide starts where the slot is heard.
    const float requested = targets.value2[(size_t) slot].load (std::memory_order_relaxed);
    if (requested != sm2.getTargetValue())
        sm2.setTargetValue (requested);

    // Sample by sample while either value glides (the coefficients follow
    // it); the first sample always, since the live values may have been
    // set from outside. The record takes the last values once, afterwards.
    float before = live.val[slot].load();
    float before2 = live.val2[slot].load();
    int n = 0;
    for (; n < total && (n == 0 || sm.isSmoothing() || sm2.isSmoothing()); ++n)
    {
        const float f = sm.getNextValue();
        const float g = sm2.getNextValue();
        if (f != before || g != before2)
            setpeakcoefficients (slot, f, g);
        before = f;
        before2 = g;

        for (int c = 0; c < ch; ++c)
        {
            float x = w[c][n];
            if (! isfinite (x))
                x = 0.0f;
            w[c][n] = peakstep (peakcoefficients (slot, c), peakstates[(size_t) (c * numslots + slot)], x);
        }
    }
    if (n > 0)
    {
        live.val[slot].store (before);
        live.val2[slot].store (before2);
    }

    runpeaksettled (slot, n, total);
}

// Both values at rest from sample `from` on: the same coefficients for the
// rest of the block. Two channels at a time, so that their feedback loops
// overlap.
void engine::runpeaksettled (int slot, int from, int total) noexcept
{
    const int ch = channels.load (std::memory_order_relaxed);
    auto* const* w = wetbuffer.getArrayOfWritePointers();
    for (int c = 0; c < ch && from < total; c += 2)
    {
        const int d = juce::jmin (c + 1, ch - 1);
        const float* kc = peakcoefficients (slot, c);
        const float* kd = peakcoefficients (slot, d);
        auto sc = peakstates[(size_t) (c * numslots + slot)];
        auto sd = peakstates[(size_t) (d * numslots + slot)];
        float* xc = w[c];
        float* xd = w[d];
        if (d == c)
        {
            for (int i = from; i < total; ++i)
                xc[i] = peakstep (kc, sc, isfinite (xc[i]) ? xc[i] : 0.0f);
        }
        else
        {
            for (int i = from; i < total; ++i)
            {
                xc[i] = peakstep (kc, sc, isfinite (xc[i]) ? xc[i] : 0.0f);
                xd[i] = peakstep (kd, sd, isfinite (xd[i]) ? xd[i] : 0.0f);
            }
            peakstates[(size_t) (d * numslots + slot)] = sd;
        }
        peakstates[(size_t) (c * numslots + slot)] = sc;
    }
}

} // namespace zorvath
