#pragma once

// The two text formats of a setting: the preset text (one program, the
// clipboard's line of numbers) and the host state blob (both working
// presets, the switches and all twenty programs).
//
// Both are sequences of numbers, each followed by one separator (',' in
// preset text, '\n' in the state). Reading goes field by field and stores
// each field as soon as it is read; the first field that does not read
// throws (std::invalid_argument or std::out_of_range, as the standard
// conversions do) and what was read before stays. Values are kept in their
// ranges as they are stored: types 0 ... 21, module counts 1 ... 8, values
// 0 ... 1; a number that is not finite counts as unreadable. So no text,
// however malformed, can put a value into a record that the audio path
// would choke on.

#include "state/records.h"

#include <array>
#include <exception>
#include <string>

namespace zorvath::codec
{
// The format version this build writes.
constexpr int formatversion = 2;

//==============================================================================
// Preset text: the version, then per slot value, type and (for a type with a
// second value) that value, then gain, wet and module count.
std::string writepreset (const pluginpreset& preset, int version, char separator);

// Reads `text` (already trimmed) into `target`. Returns how many slots the
// text carried (4 before version 2, else 8); throws on the first unreadable
// field.
int readpreset (const juce::String& text, char separator, pluginpreset& target);

//==============================================================================
// The host state, written from the records as given (the caller passes the
// live working preset as it is heading, not its smoothed values).
std::string writestate (int version, int ab, int currentprogram, const std::array<pluginpreset, 2>& presets, bool oversampling, const std::array<pluginpreset, numprograms>& programs);

// What reading a state does, in the order the state holds it. A reader that
// throws from here ends the read like an unreadable field.
struct statesink
{
    virtual ~statesink() = default;
    virtual void version (int version) = 0;
    virtual void ab (int ab) = 0;
    virtual void currentprogram (int index) = 0;
    // Where working preset A (0) or B (1) is read to.
    virtual pluginpreset& preset (int which) = 0;
    virtual void oversampling (float on) = 0;
    // Where program p is read to; nullptr reads it without storing it.
    virtual pluginpreset* program (int p) = 0;
};

// Reads a state text, telling the sink each part as it is read; throws on
// the first unreadable field.
void readstate (const juce::String& text, statesink& sink);

// The text of a host's state blob: any bytes, UTF-8 or UTF-16 with a
// byte-order mark, as juce::String::createStringFromData takes them.
juce::String statetext (const void* data, int size);

// "Error loading saved data", and what the exception says.
juce::String errormessage (std::exception_ptr error);
} // namespace zorvath::codec
