// The editor bridge's entries for the library window: libraries, banks and presets.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"
