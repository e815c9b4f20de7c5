#pragma once

#include <juce_core/juce_core.h>

/** The object lists whose names the value texts show. The numbers are the hundreds of the
    object-name display formats (2100..2999): formats 2200 and 2201 read the FX-chain list, and so on. */
enum class ObjectList
{
    programs = 21,
    fxChains = 22,
    songs = 23,
    shiftPatterns = 24,
    velocityPatterns = 25,
    intonationTables = 26,
    keymaps = 27,
    setups = 28,
    arpeggiators = 29
};

/** Where the value texts read object names. The engine's object set answers through
    QN6ObjectNames; tests hand in small stores of their own. A name is whatever the store
    gives for the record: an absent or too-short object yields an empty text. */
class ObjectNameSource
{
public:
    virtual ~ObjectNameSource() = default;
    virtual juce::String objectName (ObjectList list, int record) const = 0;
};

/** A name source with no objects at all: every name is empty. */
class NoObjectNames final : public ObjectNameSource
{
public:
    juce::String objectName (ObjectList, int) const override { return {}; }
};
