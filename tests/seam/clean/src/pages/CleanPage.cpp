// A page that goes through the bridge and includes only pure type headers. Its own member
// named like the object set is no call into it. Not compiled.
#include "bridge/EditorBridge.h"
#include "engine/EngineTypes.h"
#include "objects/ObjectStore.h"
#include "parameters/ValueTexts.h"

// The engine's object set (bridge.objects()) is not read here: only the bridge's stores.
int storedPrograms (EditorBridge& bridge, const PageList& list)
{
    return bridge.programStore().objectLength (1) + list.objectsShown();
}
