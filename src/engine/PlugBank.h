#pragma once

#include <juce_core/juce_core.h>

/** The 64 arrangements the host sees as programs, record i at byte i x 300, and the current record. */
class PlugBank
{
public:
    static constexpr int numRecords = 64;
    static constexpr int recordSize = 300;
    static constexpr int nameSize = 24;

    juce::String getArrangementName (int index) const;
    void renameArrangement (int index, const juce::String& name);

    /** Empties the bank and fills it with the default arrangements. */
    void buildDefaultBank();

    /** Grows the bank with default blank records until it holds 64 records. */
    void ensureFullBank();

    /** The ArrangementBankFile image: "T4816_Plugin_Bank", "Version100", the 64 records. */
    void appendBankImage (juce::MemoryBlock& dest) const;
    /** Loads a bank image; an image without the tag is ignored. Returns true when loaded. */
    bool loadBankImage (const void* data, int size);

    /** The ArrangementFile image of one record: "T4816PluginSettings", "Version100", the record. */
    static void appendArrangementImage (juce::MemoryBlock& dest, const juce::MemoryBlock& record);

    static constexpr int bankImageSize = 17 + 10 + numRecords * recordSize;
    static constexpr int arrangementImageSize = 19 + 10 + recordSize;

    juce::MemoryBlock bank;
    juce::MemoryBlock current;
};
