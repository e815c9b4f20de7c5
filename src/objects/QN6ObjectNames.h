#pragma once

#include "parameters/ObjectNameSource.h"

class QN6Class;

/** Object names read from the engine's object set: each object list of the value texts maps
    to the store of one bank or list class. The set is read, never changed. */
class QN6ObjectNames final : public ObjectNameSource
{
public:
    explicit QN6ObjectNames (const QN6Class& set) noexcept : objectSet (set) {}

    juce::String objectName (ObjectList list, int record) const override;

private:
    const QN6Class& objectSet;
};

/** The display text of value under the DisplayFormat code format, reading object names from
    the engine's object set (see formatParameterValue in parameters/ValueTexts.h). */
void formatParameterValue (juce::String& out, const QN6Class& objectSet, int format, int value);
