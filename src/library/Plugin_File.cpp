#include "library/Plugin_File.h"

#include "bridge/EditorBridge.h"
#include "files/ArrangementFiles.h"
#include "files/DataFolder.h"
#include "files/PlugBank.h"

namespace
{
// A bank file is 19,387 bytes; anything far bigger is not one.
constexpr int64_t largestBankFile = (int64_t) 1 << 20;
} // namespace

Plugin_File::Plugin_File (EditorBridge& editorBridge) : bridge (editorBridge)
{
    rowCount = PlugBank::numRecords;
    for (int i = 0; i < PlugBank::numRecords; ++i)
        rowArrangements.add (i);
    // Edits made before this view was built (in an earlier view or window) still count.
    modified = bridge.arrangementBankEdited();
}

void Plugin_File::setModified (bool edited)
{
    modified = edited;
    bridge.setArrangementBankEdited (edited);
}

bool Plugin_File::loadBankFile (const juce::File& file, juce::String* problem)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto fail = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return false;
    };
    if (file == juce::File())
        return fail ("no file");
    juce::MemoryBlock content, image;
    const auto read = DataFolder::readFile (file, content, largestBankFile);
    if (read != DataFolder::ReadResult::Read)
        return fail (DataFolder::describe (read, file));
    juce::String why;
    if (! ArrangementFiles::findBankImage (content, image, &why))
        return fail (why);
    // Values no row takes would go to the instrument as they stand: the whole file is refused.
    why = ArrangementFiles::recordsProblem (static_cast<const char*> (image.getData()) + PlugBank::bankHeaderSize,
                                            PlugBank::numRecords);
    if (why.isNotEmpty())
        return fail ("its " + why);
    bridge.loadArrangementBank (image);
    setModified (false);
    bankChanged();
    return true;
}

bool Plugin_File::saveBankFile (const juce::File& file, juce::String* problem)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // The bank alone: the host's state also carries the session, which a bank file does not.
    if (! DataFolder::replaceFileContent (file, ArrangementFiles::buildBankFile (bridge.arrangementBankImage()),
                                          problem))
        return false;
    setModified (false);
    return true;
}

void Plugin_File::bankChanged()
{
    invalidateRows();
}

juce::String Plugin_File::rowName (int row) const
{
    return bridge.arrangementName (rowArrangements[row]);
}

void Plugin_File::rowSelected (int row)
{
    selectedArrangement = rowArrangements[row];
}
