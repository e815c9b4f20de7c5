#pragma once

#include "objects/ObjectStore.h"

#include <juce_core/juce_core.h>

/** Reads of a stored program record that need nothing but the program store: the name, the
    part written back to the instrument and its controller-name block. Each read takes one
    copy of the record under the store's own lock, so they run on any thread. */
namespace ProgramRecords
{
/** Header bytes of a program record holding its main category and sub-category. */
constexpr int categoryByte = 30, subCategoryByte = 31;

/** The name of program n (20 characters, trailing spaces kept). */
juce::String programName (const ObjectStore& programs, int n);

/** Bytes from the start of program n to the end of its controller-name block. */
int programWriteSize (const ObjectStore& programs, int n);

/** Program n's controller-name block, the part written back to the instrument; empty
    when the program is missing or has no blocks. */
juce::MemoryBlock controllerNameBlock (const ObjectStore& programs, int n);
} // namespace ProgramRecords
