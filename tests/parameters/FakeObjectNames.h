#pragma once

#include "parameters/ObjectNameSource.h"

#include <map>
#include <utility>

/** A tiny object store for the value texts: only the records put in have names; every other
    record reads as an empty name, as a missing or too-short object does. */
class FakeObjectNames final : public ObjectNameSource
{
public:
    FakeObjectNames& with (ObjectList list, int record, const juce::String& name)
    {
        names[{ list, record }] = name;
        return *this;
    }

    juce::String objectName (ObjectList list, int record) const override
    {
        ++reads;
        const auto found = names.find ({ list, record });
        return found == names.end() ? juce::String() : found->second;
    }

    mutable int reads = 0;

private:
    std::map<std::pair<ObjectList, int>, juce::String> names;
};
