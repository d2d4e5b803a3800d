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

#include "state/chainstate.h"

#include <array>
#include <exception>
#include <optional>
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
// The host state: the version, A/B, the current program, both working
// presets, the quality switch, every program, then the oversampling factor,
// filter and render factor, and the level matching (a state without them
// reads as the defaults: 2x, low latency, the same for renders, matching
// off). Written from the state as
// given (the caller passes the live preset as it is heading, not its
// smoothed values).
// Without the choice (`withchoice` false), three zeros stand in its place:
// a state that, read, leaves the instance's own choice as it is, as a
// sound from a host's preset list should.
std::string writestate (int version, const chainstate& state, bool withchoice = true);

// What reading a state gave: how many slots each of its blocks held (4
// before version 2), and, when a field did not read, why ("Error loading
// saved data: ...").
struct statereading
{
    int slotcount = numslots;
    juce::String error;
};

// Reads a state text into `into`, field by field in the order the state
// holds them, storing each as soon as it is read: a field that does not read
// ends the read, and every field after it keeps what `into` held. A current
// program outside the twenty does not read; the current program's own block
// is read past without being stored.
statereading readstate (const juce::String& text, chainstate& into);

// The A/B switch a state text holds (its second field), when the text reads
// that far: 0 for A, 1 for B.
std::optional<int> readab (const juce::String& text);

// The text of a host's state blob: any bytes, UTF-8 or UTF-16 with a
// byte-order mark, as juce::String::createStringFromData takes them.
juce::String statetext (const void* data, int size);

// "Error loading saved data", and what the exception says.
juce::String errormessage (std::exception_ptr error);
} // namespace zorvath::codec
