// A header of the door that hands on only pure type headers. Not compiled.
#pragma once

#include "engine/EngineTypes.h"
#include "objects/ProgramLayout.h"
