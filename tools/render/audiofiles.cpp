/*
 * Sorts files by extension, opens readers for them, saves an input stream to disk, corrects the
 * sizes in a WAV header, and writes rendered audio as WAV, AIFF or FLAC. The reading functions
 * share no open files or readers; each builds its own format manager. For output,
 * samplewriter::make prepares the encoder and, for integer formats, a dither generator and a
 * scratch block per channel. Write quantises into those blocks and passes them on. Finish comes
 * last and once, since it closes both encoder and file.
 */
#include "tools/render/audiofiles.h"

#include <cmath>

namespace zorvath::render
{
//==============================================================================
namespace
{
// The extensions of the formats this build reads, lower case with the dot.
const juce::StringArray& readableextensions()
{
    static const juce::StringArray extensions = []
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::StringArray list;
        for (auto* format : formats)
            for (const auto& e : format->getFileExtensions())
                list.addIfNotAlreadyThere (e.toLowerCase());
        return list;
    }();
    return extensions;
}

// Audio formats found in sample libraries that this build may not read:
// named when a folder holds them, so that nothing is left out unsaid.
const juce::StringArray& audioextensions()
{
    static const juce::StringArray extensions { ".wav", ".bwf", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".opus", ".mp3", ".mp2", ".m4a", ".aac", ".wma", ".caf", ".w64", ".rf64", ".wv", ".ape" };
    return extensions;
}
} // namespace

// Goes by the name alone. The readable list must be asked first: the other list also holds
// extensions this build reads, such as .wav, which would otherwise come back as unreadable.
audioname classify (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (readableextensions().contains (extension))
        return audioname::readable;
    if (audioextensions().contains (extension))
        return audioname::unreadable;
    return audioname::other;
}

juce::String unreadablereason (const juce::File& file)
{
    return "this build does not read " + file.getFileExtension().substring (1).toUpperCase() + " files, only " ZORVATH_INPUT_FORMATS;
}

// The first attempt chooses the format by extension, the second by content, so a WAV file with a
// misleading name still opens. Null when no format recognises the data.
std::unique_ptr<juce::AudioFormatReader> openreader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    if (std::unique_ptr<juce::AudioFormatReader> byname { formats.createReaderFor (file) })
        return byname;
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file.createInputStream()));
}

// An empty result means the count is unknown, not zero: the format offers no memory mapping, or
// mapping this file failed.
std::optional<juce::int64> heldframes (const juce::File& file, const juce::AudioFormatReader& reader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (auto* format : formats)
    {
        if (format->getFormatName() != reader.getFormatName())
            continue;
        // A mapping covers the samples the header claims as far as the file
        // has them: where it ends is the last frame there is.
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped != nullptr && mapped->mapEntireFile())
            return mapped->getMappedSection().getEnd();
    }
    return {};
}

// Returns an empty string on success, otherwise the message to show. The target should be new or
// empty, because FileOutputStream starts at the end of an existing file.
juce::String spool (std::istream& in, const juce::File& target)
{
    juce::FileOutputStream out (target);
    if (! out.openedOk())
        return out.getStatus().getErrorMessage();
    std::vector<char> chunk (1 << 16);
    while (in)
    {
        // The last read usually comes up short and sets the fail bit, yet its bytes count: 100000
        // bytes arrive as 65536 and then 34464.
        in.read (chunk.data(), (std::streamsize) chunk.size());
        if (in.gcount() > 0 && ! out.write (chunk.data(), (size_t) in.gcount()))
            return "could not keep it in " + target.getFullPathName() + " (disk full?)";
    }
    if (in.bad() || ! in.eof())
        return "reading it failed";
    // Buffered bytes may reach the disk only here, so the status is checked after the flush.
    out.flush();
    if (out.getStatus().failed())
        return out.getStatus().getErrorMessage();
    return {};
}

// Acts only when the data chunk claims more bytes than follow it; other files stay untouched. With
// a 44-byte header, 1000 bytes of samples and a claimed size of 0xffffffff, it writes 1036 at
// offset 4 and 1000 at offset 40.
void fitstreamsizes (const juce::File& file)
{
    const auto total = file.getSize();
    juce::int64 datasizeat = -1, available = 0;
    {
        // The enclosing block closes this stream before the same file is opened for writing.
        juce::FileInputStream in (file);
        if (! in.openedOk() || total < 12)
            return;
        char riff[4], wave[4];
        in.read (riff, 4);
        in.readInt();
        in.read (wave, 4);
        if (juce::String (riff, 4) != "RIFF" || juce::String (wave, 4) != "WAVE")
            return;
        for (juce::int64 position = 12; position + 8 <= total;)
        {
            in.setPosition (position);
            char id[4];
            in.read (id, 4);
            // Read as unsigned: a size of 0xffffffff taken as -1 would never exceed what is
            // available, and would move the walk backwards.
            const auto size = (juce::int64) (uint32_t) in.readInt();
            if (juce::String (id, 4) == "data")
            {
                available = total - (position + 8);
                if (size > available)
                    datasizeat = position + 4;
                break;
            }
            // RIFF chunks are padded to an even length, so a 5-byte chunk advances by 8 + 5 + 1 =
            // 14.
            position += 8 + size + (size & 1);
        }
    }
    if (datasizeat < 0)
        return;

    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return;
    const auto clamp32 = [] (juce::int64 v)
    { return (int) (uint32_t) juce::jmin (v, (juce::int64) 0xffffffff); };
    out.setPosition (4);
    out.writeInt (clamp32 (total - 8));
    out.setPosition (datasizeat);
    out.writeInt (clamp32 (available));
    out.flush();
}

//==============================================================================
std::vector<container> writablecontainers()
{
#if JUCE_USE_FLAC
    return { container::wav, container::aiff, container::flac };
#else
    return { container::wav, container::aiff };
#endif
}

const char* containername (container kind)
{
    switch (kind)
    {
        case container::aiff:
            return "aiff";
        case container::flac:
            return "flac";
        case container::wav:
            break;
    }
    return "wav";
}

juce::String containertitle (container kind)
{
    return juce::String (containername (kind)).toUpperCase();
}

std::vector<int> possiblebits (container kind)
{
    // JUCE's AIFF and FLAC writers hold integers only.
    if (kind == container::wav)
        return { 16, 24, 32 };
    return { 16, 24 };
}

int defaultbits (container kind)
{
    return kind == container::wav ? 32 : 24;
}

// 32 bits is offered for WAV alone and means float samples there, hence the suffix.
juce::String bitsname (int bits)
{
    return bits == 32 ? juce::String ("32f") : juce::String (bits);
}

//==============================================================================
namespace
{
// A JUCE writer deletes the stream it is given. This wrapper can be deleted in its place, leaving
// the file open for samplewriter::finish to flush and check. The target must outlive it.
struct forwardingstream final : juce::OutputStream
{
    explicit forwardingstream (juce::OutputStream& to) :
        target (to) {}
    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return target.setPosition (position); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t bytes) override { return target.write (data, bytes); }

    juce::OutputStream& target;
};

std::unique_ptr<juce::AudioFormat> makeformat (container kind)
{
    switch (kind)
    {
        case container::aiff:
            return std::make_unique<juce::AiffAudioFormat>();
        case container::flac:
#if JUCE_USE_FLAC
            return std::make_unique<juce::FlacAudioFormat>();
#else
            break;
#endif
        case container::wav:
            break;
    }
    return std::make_unique<juce::WavAudioFormat>();
}
} // namespace

// Takes over the file, even on failure, when it returns null and sets problem. For integer formats
// maxblock is the largest count that write may be given, as the scratch blocks are never enlarged.
std::unique_ptr<samplewriter> samplewriter::make (std::unique_ptr<juce::FileOutputStream> file, const outputformat& format, double rate, int channels, int maxblock, juce::String& problem)
{
    auto audioformat = makeformat (format.kind);
    auto stream = std::make_unique<forwardingstream> (*file);
    // 32 bits makes JUCE's WAV writer store IEEE float samples, so nothing
    // the plug-in produces is clipped or dithered on the way out. FLAC's
    // best compression costs little next to the plug-in's own work.
    const int quality = format.kind == container::flac ? audioformat->getQualityOptions().size() - 1 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioformat->createWriterFor (stream.get(), rate, (unsigned int) channels, format.bits, {}, juce::jmax (0, quality)));
    if (writer == nullptr)
    {
        problem = containertitle (format.kind) + " cannot hold " + juce::String (channels) + " channels at "
                  + juce::String (rate) + " Hz";
        return nullptr;
    }
    // Released only after the null check, because JUCE leaves the stream with the caller when it
    // creates no writer.
    stream.release(); // the writer owns it now

    std::unique_ptr<samplewriter> made (new samplewriter());
    made->file = std::move (file);
    made->writer = std::move (writer);
    made->format = format;
    if (! format.floatingpoint())
    {
        for (int c = 0; c < channels; ++c)
        {
            // Any fixed, different, non-zero seeds (splitmix64 of the channel).
            uint64_t z = 0x9e3779b97f4a7c15ull * (uint64_t) (c + 1);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            // The final | 1 rules out a zero state, from which the xorshift in uniform would never
            // leave zero.
            made->noise.push_back ({ (z ^ (z >> 31)) | 1 });
            made->integers.emplace_back ((size_t) maxblock);
        }
        for (auto& channel : made->integers)
            made->pointers.push_back (channel.data());
        // JUCE's writers expect the array of channel pointers to end with a null.
        made->pointers.push_back (nullptr);
    }
    return made;
}

// One xorshift step, whose top 53 bits are scaled to a double from 0 up to but not including 1.
double samplewriter::tpdf::uniform()
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (double) (state >> 11) * 0x1.0p-53;
}

// The noise is in steps of the target format and is added before rounding to the nearest step. At
// 16 bits without noise, 0.5 gives 16384, while 1.0 gives 32768 and is limited to 32767.
int samplewriter::quantise (float sample, int bits, double noise)
{
    // JUCE reads an integer sample as value / 2^(bits-1), so full scale is
    // 2^(bits-1) steps; the top step is one short of it.
    const double scale = std::ldexp (1.0, bits - 1);
    const double stepped = std::floor ((double) sample * scale + noise + 0.5);
    return (int) juce::jlimit (-scale, scale - 1.0, stepped);
}

// Float formats pass straight through; clippedsamples and largest change only on the integer path.
bool samplewriter::write (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    if (format.floatingpoint())
        return writer->writeFromAudioSampleBuffer (buffer, start, count);

    // JUCE's writers take integers left-justified in 32 bits.
    const int shift = 32 - format.bits;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* in = buffer.getReadPointer (c, start);
        int* out = integers[(size_t) c].data();
        auto& dither = noise[(size_t) c];
        for (int n = 0; n < count; ++n)
        {
            float x = in[n];
            const float magnitude = std::abs (x);
            if (! (magnitude <= 1.0f)) // also NaN, which is written as silence
            {
                ++clippedsamples;
                if (std::isnan (x))
                    x = 0.0f;
            }
            // For NaN, magnitude is still NaN and the comparison is false, so it never becomes the
            // peak; infinity does.
            if (magnitude > largest)
                largest = magnitude;
            // Shifted as unsigned so that negative values keep their bit pattern: at 16 bits, -1
            // becomes 0xffff0000.
            out[n] = (int) ((uint32_t) quantise (x, format.bits, dither.next()) << shift);
        }
    }
    return writer->write (pointers.data(), count);
}

bool samplewriter::finish()
{
    // Deleting the writer completes the header.
    writer.reset();
    // The header just written may still be buffered, so the flush comes before the status, and the
    // status before the stream is destroyed.
    file->flush();
    const bool ok = ! file->getStatus().failed();
    file.reset();
    return ok;
}
} // namespace zorvath::render
