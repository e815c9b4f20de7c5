#pragma once

#include <juce_graphics/juce_graphics.h>

/** The skin picture embedded under this file name (e.g. "knob_strip_lit.png"), decoded once
    per process and kept, or an empty image when the plug-in carries no such file. The one place where skin images are
   decoded. Message thread (or a thread holding its lock). */
juce::Image skinImage (const char* fileName);
