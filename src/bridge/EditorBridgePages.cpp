// The editor bridge's entries for the pages: mixer, CONTROLS, program page, parameter table and write dialog.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"
