// A header of the door that hands the editor the engine's program copies. Not compiled.
#pragma once

#include "objects/ProgramObject.h"
