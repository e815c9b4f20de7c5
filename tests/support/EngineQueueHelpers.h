#pragma once

#include "engine/MidiCntrState.h"

/** Empties the engine's four queues (editor events, parameter words, host pairs), so that a
    test sees only what its own step queues. */
inline void clearEngineQueues (MidiCntrState& engine)
{
    engine.discardQueues();
}
