#pragma once

// The renderer's audio files: which ones it reads, how it opens them (from
// disk, or a WAV stream from standard input), the formats it writes, and
// the writer that turns the plug-in's float samples into them (TPDF dither
// and a count of clipped samples for integer output).

#include "tools/render/basics.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <vector>

// What registerBasicFormats() reads and what the writers below can write:
// the Windows build has no FLAC or Ogg Vorbis. (Macros, so that they join
// the help text's literals.)
#if JUCE_USE_FLAC && JUCE_USE_OGGVORBIS
#    define ZORVATH_INPUT_FORMATS "WAV, AIFF, FLAC or Ogg Vorbis"
#    define ZORVATH_OUTPUT_FORMATS "wav|aiff|flac"
#else
#    define ZORVATH_INPUT_FORMATS "WAV or AIFF"
#    define ZORVATH_OUTPUT_FORMATS "wav|aiff"
#endif

namespace zorvath::render
{
//==============================================================================
// Reading.

// What a file's name says about it, for the files found in folders: audio
// this build reads, audio in a format it does not read (named, with the
// reason, and not rendered), or no audio at all (left alone).
enum class audioname
{
    readable,
    unreadable,
    other
};
audioname classify (const juce::File& file);
// Why a file of the `unreadable` kind is not rendered.
juce::String unreadablereason (const juce::File& file);

// A reader for `file`: by its extension first, then by its contents, so
// that a file whose name does not say what it holds is still read. Null
// for anything that is not audio this build reads.
std::unique_ptr<juce::AudioFormatReader> openreader (const juce::File& file);

// How many of the frames `reader` says `file` has the file really holds,
// for the formats that store their samples as they are (WAV, AIFF): JUCE's
// readers take the length from the header and read zeros past the end of a
// file cut short. None for the other formats, or when it cannot be told.
std::optional<juce::int64> heldframes (const juce::File& file, const juce::AudioFormatReader& reader);

// Copies the WAV stream on `in` into `spool` whole (a reader needs to seek)
// and puts the sizes a writer that could not seek back left open (0 or
// 0xFFFFFFFF, "up to the end") right. Empty, or what went wrong.
juce::String spool (std::istream& in, const juce::File& spool);
// The data chunk and RIFF sizes of a WAV file whose header says more than
// the file holds, made to say what it holds. Any other file is left as it is.
void fitstreamsizes (const juce::File& file);

//==============================================================================
// Writing.

enum class container
{
    wav,
    aiff,
    flac
};

struct outputformat
{
    container kind = container::wav;
    // 16 or 24 (integer, dithered) or 32 (IEEE float, as the plug-in made it).
    int bits = 32;

    bool floatingpoint() const { return bits == 32; }
    bool operator== (const outputformat& other) const { return kind == other.kind && bits == other.bits; }
};

// The containers this build writes, in the order help lists them.
std::vector<container> writablecontainers();
// "wav", "aiff", "flac": the --format name and the file extension.
const char* containername (container kind);
// "WAV", "AIFF", "FLAC": for messages.
juce::String containertitle (container kind);
// The bit depths a container holds, 32 meaning float.
std::vector<int> possiblebits (container kind);
// The depth a container gets when --bits is not given: the float that the
// plug-in makes where the container holds it (WAV), else 24 bits.
int defaultbits (container kind);
// "16", "24", "32f".
juce::String bitsname (int bits);

// Writes blocks of the plug-in's output into a file of `format`. Integer
// output is quantised with TPDF dither (one triangular noise of +-1 step per
// sample, from a generator per channel with a fixed seed, so a file renders
// to the same bytes every time and whatever the block size); samples beyond
// full scale are clipped and counted. Float output is written as it is.
class samplewriter
{
public:
    // Writes into `file`; null with `problem` set when the format cannot
    // hold this rate or channel count.
    static std::unique_ptr<samplewriter> make (std::unique_ptr<juce::FileOutputStream> file, const outputformat& format, double rate, int channels, int maxblock, juce::String& problem);

    // Frames [start, start + count) of `buffer`.
    bool write (const juce::AudioBuffer<float>& buffer, int start, int count);
    // Completes the file (its header says the final length) and closes it;
    // false when anything written since make() failed to reach the disk.
    bool finish();

    // Integer output only: samples beyond full scale (clipped) so far, and
    // the largest magnitude seen.
    juce::int64 clipped() const { return clippedsamples; }
    float peak() const { return largest; }

    // One sample quantised to a `bits`-bit integer step with dither `noise`
    // (in steps), clipped to the integer range: what reads back as
    // result / 2^(bits - 1). For tests of the maths alone.
    static int quantise (float sample, int bits, double noise);

private:
    samplewriter() = default;

    // Triangular noise on (-1, 1) steps: the difference of two uniform
    // numbers from a xorshift64 generator.
    struct tpdf
    {
        uint64_t state;
        double uniform();
        double next() { return uniform() - uniform(); }
    };

    // JUCE's writers own and delete their stream, and with it any sign that
    // the last write failed; they get a stream that passes everything on to
    // `file`, which stays here to be asked.
    std::unique_ptr<juce::FileOutputStream> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    outputformat format;
    std::vector<tpdf> noise;
    std::vector<std::vector<int>> integers;
    std::vector<const int*> pointers; // one per channel and a null, as JUCE's writers want
    juce::int64 clippedsamples = 0;
    float largest = 0.0f;
};
} // namespace zorvath::render
