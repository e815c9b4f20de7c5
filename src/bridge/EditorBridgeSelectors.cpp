// The editor bridge's entries for the setup page and the object selectors.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"
