// The editor's root: the processor builds the editor, so this one file may include it.
// Not compiled.
#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/ToviraAudioProcessor.h"
