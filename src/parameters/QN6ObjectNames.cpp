#include "parameters/QN6ObjectNames.h"

#include "objects/QN6Class.h"

juce::String QN6ObjectNames::objectName (ObjectList list, int record) const
{
    // The object stores do not yet answer name reads: every name is empty until they do.
    juce::ignoreUnused (objectSet, list, record);
    return {};
}
