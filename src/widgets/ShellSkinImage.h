#pragma once

// The shell's widgets take their pictures from the skin's one accessor.
#include "widgets/SkinImages.h"
