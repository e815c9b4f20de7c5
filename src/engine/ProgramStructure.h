#pragma once

#include "objects/ProgramObject.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** The engine's reading of a channel's program: the parameter name list and the virtual
    parameter table (VPT) behind the program's layers, and the name lists of its FX chains,
    into the channel's ProgramStructure. A program object is a 250-byte header, L layers of
    318 bytes, the parameter name block and the VPT block (ProgramLayout).

    The counts in these blocks come from the instrument or from a file: every walk ends with
    the data it walks, whatever a count claims. Lists are overwritten in place and never
    shrink; entries at or beyond a count are left over and not valid. The walks that read only
    the bytes handed in are in objects/ProgramLayout.h. */
namespace ProgramBlocks
{
/** The program's own name list and its VPT, each replaced only when it can be read (a
    list of 20 bytes or more, a VPT of four entries or more). */
void readProgramLists (ProgramStructure& structure, const ObjProgramEditClass& copy);
} // namespace ProgramBlocks
