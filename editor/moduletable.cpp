/*
 * Builds the editor's per-type table by merging four sources indexed by module type number: a
 * colour row, a help text, the movable knob pieces and the shared type table, which supplies the
 * name and the two-axis flag. The constant arrays are private to this source, and makemoduleinfo
 * is the one way to their contents. It walks the types in order, copies each row into a moduleinfo
 * and skips colours marked negative so that the struct's defaults stay. Position ties a row and a
 * text to their type, while a piece carries its type number.
 */
#include "editor/moduletable.h"

namespace
{
// Colours are given as 0 ... 255 integers and used divided by 256.
void setcolour (float* target, int r, int g, int b)
{
    // The target must hold three floats. Dividing by 256 makes 128 exactly 0.5 and 255 0.99609375,
    // so a colour from this table never quite reaches 1.0.
    target[0] = (float) r / 256.0f;
    target[1] = (float) g / 256.0f;
    target[2] = (float) b / 256.0f;
}

struct row
{
    // A negative first component means "keep the moduleinfo default"; the other two are not looked
    // at then.
    int bg[3];
    int tx[3];
    int kn[3];
    int ht[3]; // all -1: use the knob colour
    float hoverwidth;
    // Type whose face outline cuts the knob pieces, or -1 for none. It need not be the row's own
    // type: row 15 names 7.
    int maskid;
};

// Lets a highlight entry below read as "the knob colour"; it is the negative marker, not a colour
// component.
constexpr int kn = -1;

// The index is the type number, so a new type's row must stand at its own number. The meter shader
// repeats some of these colours as literals: row 15's background 83, 187, 180 is its .3242, .7305,
// .7031, and row 1's text colour is its yellow. A change here does not reach them.
const row rows[] = {
    { { -1, 0, 0 }, { -1, 0, 0 }, { 0, 0, 0 }, { 254, 254, 243 }, 1.0f, -1 },
    { { 158, 43, 69 }, { 236, 210, 67 }, { 74, 139, 172 }, { kn, kn, kn }, 0.4f, -1 },
    { { 253, 95, 4 }, { 32, 38, 44 }, { 230, 236, 229 }, { kn, kn, kn }, 0.4f, -1 },
    { { 255, 72, 34 }, { 241, 221, 188 }, { 254, 216, 19 }, { kn, kn, kn }, 0.4f, -1 },
    { { 190, 140, 99 }, { 242, 232, 117 }, { 54, 63, 51 }, { kn, kn, kn }, 0.4f, -1 },
    { { 64, 138, 59 }, { 240, 203, 48 }, { 235, 82, 139 }, { 197, 23, 88 }, 0.4f, -1 },
    { { 231, 218, 201 }, { 230, 13, 37 }, { 100, 92, 92 }, { kn, kn, kn }, 0.4f, -1 },
    { { 136, 95, 148 }, { 91, 217, 150 }, { 237, 49, 113 }, { 130, 24, 61 }, 0.4f, 7 },
    { { 236, 188, 28 }, { 30, 22, 105 }, { 204, 23, 43 }, { kn, kn, kn }, 0.4f, 8 },
    { { 29, 150, 232 }, { 253, 238, 58 }, { 218, 60, 122 }, { kn, kn, kn }, 0.4f, -1 },
    { { 255, 240, 56 }, { 42, 154, 231 }, { 226, 40, 38 }, { kn, kn, kn }, 0.4f, -1 },
    { { 165, 155, 151 }, { 255, 255, 255 }, { 251, 233, 52 }, { kn, kn, kn }, 0.4f, -1 },
    { { 55, 66, 50 }, { 231, 140, 0 }, { 156, 212, 9 }, { kn, kn, kn }, 0.4f, -1 },
    { { 84, 57, 177 }, { 245, 78, 173 }, { 210, 225, 238 }, { kn, kn, kn }, 0.4f, -1 },
    { { 240, 177, 105 }, { 185, 116, 93 }, { 249, 244, 143 }, { kn, kn, kn }, 0.3f, -1 },
    { { 83, 187, 180 }, { 253, 251, 129 }, { 243, 143, 180 }, { 235, 63, 134 }, 0.4f, 7 },
    { { 163, 98, 187 }, { 146, 255, 201 }, { 255, 146, 168 }, { kn, kn, kn }, 0.4f, -1 },
    { { 254, 253, 246 }, { 213, 53, 107 }, { 113, 148, 128 }, { kn, kn, kn }, 0.4f, -1 },
    { { 181, 209, 197 }, { 180, 25, 0 }, { 101, 140, 136 }, { kn, kn, kn }, 0.4f, -1 },
    { { 221, 138, 79 }, { 240, 235, 223 }, { 219, 63, 32 }, { kn, kn, kn }, 0.4f, -1 },
    { { 84, 65, 67 }, { 243, 226, 210 }, { 255, 104, 35 }, { kn, kn, kn }, 0.4f, -1 },
    { { 211, 209, 212 }, { 64, 65, 94 }, { 230, 56, 67 }, { kn, kn, kn }, 0.4f, -1 },
};

struct piece
{
    // Type number the piece belongs to. One outside the table's range would match nothing and be
    // dropped without an error.
    int type;
    subknob knob;
};

// The inner values follow subknob's field order: cell, rotation, rotation lag, radius, position
// lag, arc. A lag is the share of the remaining distance kept at each tick, so it must stay below
// 1: 0 follows at once, while 0.75 takes a piece from 0 towards 1 through 0.25 and then 0.4375.
// Cells may be shared, as 19, 20 and 21 are by types 15 and 21.
const piece pieces[] = {
    { 1, { 2, 0.8f, 0.4f, 0, 0, 0.8f } },
    { 2, { 3, 0.8f, 0.3f, 0, 0, 0.8f } },
    { 3, { 4, 0.8f, 0.5f, 0, 0, 0.8f } },
    { 4, { 5, 0.8f, 0.5f, 0, 0, 0.8f } },
    { 5, { 6, 0.8f, 0.4f, 0, 0, 0.8f } },
    { 6, { 7, 0.8f, 0.4f, 0, 0, 0.8f } },
    { 7, { 8, 0.8f, 0.4f, 0, 0, 0.8f } },
    { 8, { 9, -0.1f, 0.8f, 0, 0, 0.8f } },
    { 8, { 10, 0, 0, 22, 0, 0.8f } },
    { 9, { 11, 0.8f, 0.3f, 0, 0, 0.8f } },
    { 9, { 12, -0.8f, 0.75f, 25, 0.3f, 0.8f } },
    { 10, { 13, 0.8f, 0.3f, 0, 0, 0.8f } },
    { 11, { 14, 0.8f, 0.3f, 0, 0, 0.8f } },
    { 12, { 15, 0, 0, 10, 0, 0.8f } },
    { 12, { 16, -0.4f, 0.7f, -5, 0, 0.8f } },
    { 13, { 17, 0.8f, 0.5f, 0, 0, 0.8f } },
    { 14, { 18, 0.8f, 0.5f, 0, 0, 0.8f } },
    { 15, { 19, 0, 0, 8, 0, 0.8f } },
    { 15, { 20, 0, 0, 18, 0.55f, 0.8f } },
    { 15, { 21, 0, 0, 31, 0.7f, 0.8f } },
    { 16, { 22, 0.8f, 0.4f, 0, 0, 0.8f } },
    { 17, { 24, 0, 0, 49, 0.4f, 0.8f } },
    { 18, { 25, 0.8f, 0.4f, 0, 0, 0.8f } },
    { 19, { 26, 0.8f, 0.4f, 0, 0, 0.8f } },
    { 19, { 27, -0.8f, 0.8f, 0, 0, 0.8f } },
    { 20, { 28, 0.8f, 0.4f, 0, 0, 0.8f } },
    { 21, { 19, 0, 0, 27, 0.84f, 0.8f } },
    { 21, { 20, 0, 0, 27, 0.75f, 0.8f } },
    { 21, { 21, 0, 0, 27, 0.4f, 0.8f } },
    { 21, { 1, 0.8f, 0.4f, 0, 0, 0.8f } },
};

// Indexed by type number like the rows; the empty text keeps type 0's place.
const char* const descriptions[] = {
    "",
    "SOFT CLIP is a gentle saturation that adds odd harmonics and is effective at reducing dynamic range.",
    "HARD CLIP is a aggressive distortion with a digital sound that adds lots of odd harmonics by chopping the signal below and above a certain threshold.",
    "HEAVY is an aggressive distortion that significantly increases the noise floor of the signal and adds odd harmonics.",
    "ASYM is a distortion that operates differently on the positive and negative phases, creating even and odd harmonics.",
    "RECTIFY is a distortion that turns the negative phase into positive phase, and as a result adds even harmonics.\nSpicy when added before another type of distortion.",
    "FOLD is an aggressive digital distortion which adds odd harmonics by folding the signal.",
    "SINE FOLD is a gentler version of fold.",
    "ZERO CROSS is a gentle distortion which also can act as a gate, creating choppy sounds while adding odd harmonics.",
    "BIT CRUSH is a module that quantizes the signal, giving it a noisy and digital sound while adding inharmonics.",
    "SAMPLE DIVIDE is a module that downsamples the signal without an anti-aliasing filter, which adds inharmonics and aliasing, giving it a digital sound.",
    "DC is a module that offsets the signal.\nAlone it won't do much, but when applied before a distortion it adds even harmonics.\nThe DC offset is removed at the end of the module chain.",
    "WIDTH is a module which controls the gain of the side-channel, making the signal wider or narrower.\nIt has no effect on signals which are already mono.",
    "GAIN is a module that can increase or decrease the level without adding harmonics.",
    "PAN is a module which can make the signal more prominent in the left or right channel, using a 4.5dB pan law.",
    "LOW PASS is a 12dB/Octave filter that removes high frequencies.\nCan be used to tame a heavier distortion and give it a more interesting tone.",
    "HIGH PASS is a 12dB/Octave filter that removes low frequencies.",
    "PEAK is a bell shaped parametric equalizer with a fixed Q of 1.5 and amplification of up to 30dB.\nCan be applied before distortion to shape the tone.",
    "DRY WET blends between the original and processed signal.",
    "STEREO RECTIFY is a distortion that flattens the positive phase in the left channel, and flattens the negative phase in the right channel.\nAs a result it adds even harmonics and stereo width.\nSpicy when added before another type of distortion.",
    "STEREO DC adds negative DC offset to the left channel and positive DC offset to the right channel.\nAlone it won't do much, but when applied before a distortion it adds even harmonics and stereo width.\nThe DC offset is removed at the end of the module chain.",
    "RING MOD modulates the signal with a sine wave to produce inharmonics.\nKnob controls modulator frequency from 20Hz to 20kHz.\nBest used along with a Dry Wet module.",
};
// The array lengths come from their initialisers, so a forgotten row, or a lost comma that joins
// two texts, stops the build. Two entries in the wrong order still pass. The pieces have no such
// check because a type may have none or several.
static_assert (std::size (rows) == zorvath::numtypes, "one row per module type");
static_assert (std::size (descriptions) == zorvath::numtypes, "one description per module type");
} // namespace

std::array<moduleinfo, zorvath::numtypes> zorvath::makemoduleinfo()
{
    // Each element starts with its member defaults, which the skipped colours below rely on.
    std::array<moduleinfo, numtypes> table;
    for (int t = 0; t < numtypes; ++t)
    {
        const auto& r = rows[t];
        auto& m = table[(size_t) t];
        const auto& type = typeinfo (t);
        m.name = type.displayname;
        // The empty slot keeps the default background and text colours; its
        // face is drawn in the panel colours instead.
        if (r.bg[0] >= 0)
            setcolour (m.bgcolor, r.bg[0], r.bg[1], r.bg[2]);
        if (r.tx[0] >= 0)
            setcolour (m.txcolor, r.tx[0], r.tx[1], r.tx[2]);
        // Unlike the other colours this one has no marker, so each row must give a real knob
        // colour.
        setcolour (m.kncolor, r.kn[0], r.kn[1], r.kn[2]);
        // Skipping leaves the default -1, which tells readers to use the knob colour. Type 5 has
        // its own highlight: its red of 197 becomes 0.76953125.
        if (r.ht[0] >= 0)
            setcolour (m.htcolor, r.ht[0], r.ht[1], r.ht[2]);
        m.hoverwidth = r.hoverwidth;
        m.maskid = r.maskid;
        m.two_axis = type.secondvalue;
        // The wrapper makes JUCE decode the bytes as UTF-8, so a text may also hold characters
        // beyond ASCII.
        m.description = juce::CharPointer_UTF8 (descriptions[t]);
        // The whole list is scanned for each type, so pieces need not be grouped by type. Their
        // order within a type does count: piece j owns the three smoothed values from index 3 * j
        // in a slot, so type 21 with its four pieces needs twelve.
        for (const auto& p : pieces)
            if (p.type == t)
                m.subknobs.push_back (p.knob);
    }
    return table;
}
