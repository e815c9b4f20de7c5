#pragma once

#include "library/ArrangementRowList.h"

class EditorBridge;

/** The 64 arrangement slots of the plug-in's bank as a list, and the reading and writing of
    bank files (".fxb", or a bare bank image). */
class Plugin_File : public ArrangementRowList
{
public:
    explicit Plugin_File (EditorBridge& editorBridge);

    /** Loads a bank file into the plug-in's bank: only a file holding the whole bank image
        (its tag in the first 200 bytes) whose 64 records all hold values their rows take
        replaces the 64 slots; false otherwise, with the reason in problem when given. */
    bool loadBankFile (const juce::File& file, juce::String* problem = nullptr);
    /** Writes the whole bank as a bank file through a temporary file; a failure keeps the old
        file and `modified` (false), with the reason in problem when given. */
    bool saveBankFile (const juce::File& file, juce::String* problem = nullptr);

    /** Sets `modified` and the bank's own record of it (which outlives this list). */
    void setModified (bool edited);

    /** The slots' names or contents changed: the rows are drawn again. */
    void bankChanged();

    EditorBridge& bridge;
    juce::Array<int> rowArrangements;
    int selectedArrangement = -1;
    bool modified = false;

protected:
    juce::String rowName (int row) const override;
    void rowSelected (int row) override;
    int selectedIndex() const override { return selectedArrangement; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plugin_File)
};
