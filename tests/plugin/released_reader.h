#pragma once

// The state reader of the release before the oversampling choice existed.

#include "state/presetcodec.h"

namespace zorvath::released
{
codec::statereading readstate (const juce::String& text, chainstate& into);
}
