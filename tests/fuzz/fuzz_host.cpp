// The whole processor played by a host that does everything hosts do, and
// the odd things some of them do: the input is a script of host calls on one
// processor (no editor), each with its arguments drawn from the input, and
// after every call the checks below must hold. A failed check aborts, which
// libFuzzer reports as a crash with the script saved.
//
// Checks after every step:
// * no sanitizer report (AddressSanitizer, UBSan) and no JUCE assertion;
// * every output sample finite and within `outputbound` (see there);
// * the reported latency is what the latency rule gives for the switch and
//   the build: the oversampler's whole-sample latency while oversampling is
//   on and the engine is built, else 0;
// * every record (both working presets, the twenty programs) in range;
// * a state blob the processor wrote, restored, writes the same bytes back;
// * processBlock allocates nothing once the processor is prepared for the
//   block's channel count (the allocation counter of the test suites).

#include "allocations.h"
#include "dsp/oversampler.h"
#include "fuzz_harness.h"
#include "plugin/processor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };

// The largest output sample a legitimate run can give for input samples of
// at most 1 in size. The chain's result is limited to +-100 by the output
// stage, which scales it by at most (2 * gain)^2 = 4 and adds the dry signal
// scaled by at most 1, so at the processing rate a sample is at most
// 400 + (the largest dry sample). With oversampling the dry signal is the
// up-sampled input and the sum goes through the down-sampler, and a linear
// filter's output is at most the sum of its impulse response's magnitudes
// times its largest input: bound = L1(down) * (400 + L1(up)). The bypass
// fade mixes the delayed input with that output, weights summing to 1.
// Anything beyond is growth a fault made (an unstable filter, a runaway
// smoother), not sound.
double outputbound()
{
    static const double bound = []
    {
        constexpr int n = 4096;
        zorvath::oversampler2x os;
        os.prepare (1, n);

        // Up: an impulse in, the two output phases' impulse responses.
        std::vector<float> in ((size_t) n, 0.0f);
        in[0] = 1.0f;
        const float* up[] = { in.data() };
        os.up (up, 0, n);
        double even = 0.0, odd = 0.0;
        for (int i = 0; i < 2 * n; ++i)
            (i % 2 == 0 ? even : odd) += std::abs ((double) os.upsampled()[0][i]);
        const double l1up = std::max (even, odd);

        // Down: impulses at an even and an odd position of the 2x signal.
        double l1down = 0.0;
        for (int phase = 0; phase < 2; ++phase)
        {
            os.reset();
            std::vector<float> twice ((size_t) (2 * n), 0.0f), out ((size_t) n, 0.0f);
            twice[(size_t) phase] = 1.0f;
            const float* from[] = { twice.data() };
            float* to[] = { out.data() };
            os.down (from, to, 0, n);
            for (float x : out)
                l1down += std::abs ((double) x);
        }
        return l1down * (400.0 + l1up) * 1.0001;
    }();
    return bound;
}

float specialfloat (FuzzedDataProvider& in)
{
    const float table[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 0.0f, 1.0f, 0.5f, std::numeric_limits<float>::denorm_min(), -0.0f, 1.0e30f };
    return in.ConsumeBool() ? table[in.ConsumeIntegralInRange<size_t> (0, std::size (table) - 1)]
                            : in.ConsumeFloatingPoint<float>();
}

juce::String text (FuzzedDataProvider& in, size_t most)
{
    // Hosts hand over juce::Strings, which hold UTF-8; other bytes could
    // never arrive (and String::fromUTF8 asserts on them).
    const auto bytes = in.ConsumeRandomLengthString (most);
    if (! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return {};
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// One audio sample of the kind asked for; every finite one is at most 1 in
// size, as `outputbound` assumes.
float sample (int kind, int n, int c, juce::Random& random)
{
    switch (kind)
    {
        case 0: return 0.0f;
        case 1: return 0.8f * std::sin (0.05f * (float) n + (float) c);
        case 2: return (n / 37) % 2 == 0 ? 1.0f : -1.0f; // full-scale square
        case 3: return random.nextFloat() * 2.0f - 1.0f;
        case 4: return std::numeric_limits<float>::denorm_min() * (float) (n % 5);
        default:
        {
            const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.0f, -1.0f, 1.0e-40f };
            return bad[(size_t) random.nextInt (6)];
        }
    }
}

struct host
{
    TesselAudioProcessor p;
    bool prepared = false;
    int preparedblock = 0;
    juce::MemoryBlock lastblob;
    juce::MidiBuffer midi;

    void checkrecords()
    {
        for (int i = 0; i < 2; ++i)
            zorvath_fuzz::checkrecord (p.model.records().presets[(size_t) i], 1000 + i);
        for (int i = 0; i < zorvath::numprograms; ++i)
            zorvath_fuzz::checkrecord (p.model.records().programs[(size_t) i], i);
        const int current = p.getCurrentProgram();
        if (current < 0 || current >= zorvath::numprograms)
            zorvath_fuzz::fail ("current program out of 0...19", 0, current);
    }

    void checklatency()
    {
        const int wanted = p.model.dsp().isprepared() && p.model.dsp().oversampling() ? p.model.dsp().oversamplinglatency() : 0;
        if (p.getLatencySamples() != wanted)
            zorvath_fuzz::fail ("reported latency is not the latency rule's", wanted, p.getLatencySamples());
    }

    void prepare (FuzzedDataProvider& in)
    {
        const double rate = rates[in.ConsumeIntegralInRange<size_t> (0, std::size (rates) - 1)];
        const int block = in.ConsumeIntegralInRange (1, 8192);
        if (in.ConsumeBool())
        {
            // Any layout the processor accepts: the same set in and out.
            const int channels = in.ConsumeIntegralInRange (1, 8);
            const auto set = channels == 1 ? juce::AudioChannelSet::mono()
                                           : (channels == 2 ? juce::AudioChannelSet::stereo()
                                                            : juce::AudioChannelSet::discreteChannels (channels));
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            p.setBusesLayout (layout);
        }
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
        prepared = true;
        preparedblock = block;
    }

    void process (FuzzedDataProvider& in, bool bypassed)
    {
        const int most = prepared ? preparedblock : 512;
        int length = 0;
        switch (in.ConsumeIntegralInRange (0, 4))
        {
            case 0: length = 0; break;
            case 1: length = in.ConsumeIntegralInRange (1, most); break;
            case 2: length = most; break;
            // Longer than prepared, as some hosts send: the engine runs it in
            // pieces no longer than the prepared size, so no buffer grows.
            case 3: length = in.ConsumeIntegralInRange (most + 1, 2 * most + 7); break;
            default: length = in.ConsumeIntegralInRange (1, 16); break;
        }
        // Now and then a host that sends another channel count than its
        // layout.
        const int layoutchannels = juce::jmax (1, p.getTotalNumInputChannels());
        const bool otherchannels = in.ConsumeIntegralInRange (0, 15) == 0;
        const int channels = otherchannels ? in.ConsumeIntegralInRange (0, 8) : layoutchannels;

        juce::AudioBuffer<float> buffer (channels, length);
        const int kind = in.ConsumeIntegralInRange (0, 5);
        juce::Random random (in.ConsumeIntegral<int>());
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < length; ++n)
                buffer.setSample (c, n, sample (kind, n, c, random));

        // A block with another channel count than the engine is built for
        // rebuilds first (allocating, by design); every other block of a
        // prepared processor allocates nothing.
        const bool built = p.model.dsp().isprepared() && p.model.dsp().channelcount() == channels;
        const long allocations = testsupport::allocationsduring ([&]
                                                                 {
            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi); });
        if (built && allocations != 0)
            zorvath_fuzz::fail ("processBlock allocated", length, (double) allocations);

        const double bound = outputbound();
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < length; ++n)
            {
                const float x = buffer.getSample (c, n);
                if (! std::isfinite (x) || std::abs ((double) x) > bound)
                    zorvath_fuzz::fail ("output sample not finite or beyond the bound", c * 100000 + n, x);
            }
    }

    void setparameter (FuzzedDataProvider& in)
    {
        const auto& parameters = p.getParameters();
        auto* parameter = parameters[in.ConsumeIntegralInRange (0, parameters.size() - 1)];
        const float value = specialfloat (in);
        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0: parameter->setValueNotifyingHost (value); break;
            case 1: parameter->setValue (value); break; // a wrapper's path
            case 2: parameter->beginChangeGesture(); break; // and maybe never ended
            default: parameter->endChangeGesture(); break;
        }
    }

    void restore (const juce::MemoryBlock& blob)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    void step (FuzzedDataProvider& in)
    {
        const int op = in.ConsumeIntegralInRange (0, 16);
        // ZORVATH_FUZZ_TRACE=1 names the steps a script takes, to see that
        // the seed corpus reaches every one.
        static const bool trace = std::getenv ("ZORVATH_FUZZ_TRACE") != nullptr;
        if (trace)
            std::fprintf (stderr, "step %d\n", op);
        switch (op)
        {
            case 0: prepare (in); break;
            case 1: process (in, false); break;
            case 2: process (in, true); break;
            case 3: setparameter (in); break;
            case 4: p.setCurrentProgram (in.ConsumeIntegralInRange (-3, 24)); break;
            case 5:
            {
                const int index = in.ConsumeIntegralInRange (-3, 24);
                p.changeProgramName (index, text (in, 40));
                break;
            }
            case 6:
            {
                // A blob the processor wrote reads back to the same bytes.
                p.getStateInformation (lastblob);
                restore (lastblob);
                juce::MemoryBlock again;
                p.getStateInformation (again);
                if (again != lastblob && trace)
                {
                    juce::File ("/tmp/fuzz_host-written.txt").replaceWithData (lastblob.getData(), lastblob.getSize());
                    juce::File ("/tmp/fuzz_host-again.txt").replaceWithData (again.getData(), again.getSize());
                }
                if (again != lastblob)
                    zorvath_fuzz::fail ("a restored state does not write the same bytes", (int) lastblob.getSize(), (double) again.getSize());
                break;
            }
            case 7:
            {
                // The last blob with some bytes changed.
                if (lastblob.getSize() == 0)
                    p.getStateInformation (lastblob);
                auto mutated = lastblob;
                for (int i = in.ConsumeIntegralInRange (1, 8); i > 0 && mutated.getSize() > 0; --i)
                    mutated[(int) in.ConsumeIntegralInRange<size_t> (0, mutated.getSize() - 1)] = (char) in.ConsumeIntegral<uint8_t>();
                restore (mutated);
                break;
            }
            case 8:
            {
                const auto bytes = in.ConsumeRandomLengthString (600);
                restore (juce::MemoryBlock (bytes.data(), bytes.size()));
                break;
            }
            case 9: p.set_preset (text (in, 200), p.getCurrentProgram(), ',', true); break;
            case 10: p.edits.switchab (in.ConsumeBool() ? 1 : 0); break;
            case 11: p.edits.copypreset (p.model.dsp().selected() != 0); break;
            case 12: p.reset(); break;
            case 13: p.releaseResources(); break;
            case 14: p.setNonRealtime (in.ConsumeBool()); break;
            case 15: in.ConsumeBool() ? p.edits.undo() : p.edits.redo(); break;
            default:
            {
                // Editor-side edits a script can reach without a window.
                const int slot = in.ConsumeIntegralInRange (0, zorvath::numslots - 1);
                switch (in.ConsumeIntegralInRange (0, 3))
                {
                    case 0: p.edits.settype (slot, in.ConsumeIntegralInRange (0, zorvath::maxtype)); break;
                    case 1: p.edits.setsecondvalue (slot, specialfloat (in)); break;
                    case 2: p.edits.swap (slot, in.ConsumeIntegralInRange (0, zorvath::numslots - 1)); break;
                    default: p.edits.setmodulecount (in.ConsumeIntegralInRange (-2, 10)); break;
                }
                break;
            }
        }
        checkrecords();
        checklatency();
    }
};
} // namespace

// Every JUCE assertion aborts, but one: a host that sets a parameter to a
// value outside 0...1 (or NaN) trips JUCE's own range check in the
// parameter class before any code of ours runs. That is the host's fault,
// reported where JUCE reports it; what the plug-in does with the value that
// arrives is what this target checks.
struct hostassertions final : juce::Logger
{
    hostassertions() { juce::Logger::setCurrentLogger (this); }

    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
            return;
        if (message.contains ("juce_NormalisableRange.h"))
            return;
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        std::abort();
    }
};

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter tree starts a timer, which needs a message manager.
    // JUCE is shut down by a handler registered after it started, so that
    // it runs before the destructors of JUCE's own statics.
    static auto* assertions = new hostassertions();
    juce::ignoreUnused (assertions);
    juce::initialiseJuce_GUI();
    // JUCE's list of objects to delete at shutdown is itself a static made
    // on first use; made now, it outlives the handler below.
    struct early final : juce::DeletedAtShutdown
    {
    };
    delete new early();
    std::atexit ([]
                 {
        juce::shutdownJuce_GUI();
        juce::Logger::setCurrentLogger (nullptr); });
    outputbound();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return -1;
    FuzzedDataProvider in (data, size);
    host h;
    for (int steps = 0; steps < 64 && in.remaining_bytes() > 0; ++steps)
        h.step (in);
    return 0;
}
