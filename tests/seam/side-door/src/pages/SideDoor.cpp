// A page that reaches past the bridge: it includes the port control, the host parameters and
// the whole object set, and reads a channel program copy that the MIDI input thread replaces,
// without the engine's lock. The seam check must name each of these. Not compiled.
#include "bridge/EditorBridge.h"
#include "engine/HostParameters.h"
#include "engine/MIDI_PORTS_Control.h"
#include "objects/QN6Class.h"

int firstProgramByte (EditorBridge& bridge)
{
    const auto& bytes = bridge.objects().channelPrograms[0]->programBytes;
    return bytes.isEmpty() ? 0 : bytes[0];
}
