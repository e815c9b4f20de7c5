// The editor bridge's entries for the shell: ports, identity, keyboard, latency and the transfer panel.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"
