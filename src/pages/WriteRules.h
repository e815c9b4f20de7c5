#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class ObjectStore;

/** What the write dialog decides without drawing anything: where its parts go for a page
    width, which store position it proposes, the category menus' texts, and the edit-data
    messages with which SEND puts a stored program into a channel's edit slot. */
namespace WriteRules
{
/** Object kinds (page codes) the dialog writes. */
constexpr int programKind = 11, setupKind = 114;
/** Write modes: a name (the instrument stores its edit object under it, the plug-in reads it
    back), or a stored program sent to the channel's edit slot. */
constexpr int writeNameMode = 20, sendProgramMode = 21;
/** The instrument's user positions. */
constexpr int firstUserNumber = 4096, lastUserNumber = 8191;
/** A store record of this length or less holds no object. */
constexpr int emptyObjectLength = 20;

/** Button ids of the dialog. */
enum ButtonId
{
    WriteButton = 1111,
    CancelButton = 1113,
    RenameButton = 502,
    MainCategoryButton = 503,
    SubCategoryButton = 505
};

/** The dialog's parts for a page area of this width (the dialog spans the whole width).

    A page wide enough for the display's box, the list and the buttons side by side inside the
    dialog's frame (982 and more) has them in a row, centred by the offset L. A narrower page
    stacks them in one column as wide as the list: the display's box, the rename and category
    buttons, the list, and CANCEL and WRITE under it, so that nothing leaves the frame. In a
    dialog lower than the editor's usual height the list gets shorter to end inside the
    frame (three rows at least); in the column CANCEL and WRITE move up with it. */
struct Layout
{
    int offset = 0; // L: the centring offset
    bool stacked = false;
    juce::Point<int> write, cancel, rename, mainCategory, subCategory, display;
    juce::Rectangle<int> list;
    /** The black box the display sits in the middle of. */
    juce::Rectangle<int> displayBox;
};
Layout layoutFor (int areaWidth, int dialogHeight = 768);

/** The dialog's frame for a dialog of this size: 50 pixels in from the sides and the top, at
    most 690 high, keeping a margin of 10 at the bottom of a dialog shorter than 750. */
juce::Rectangle<int> frameFor (int dialogWidth, int dialogHeight);

/** Where the read-back's progress panel (its bezel included) goes in a dialog of this size,
    clear of every button: under the display's box and as wide as it when that lies inside the
    frame, else over the destination list, in the middle of what can be seen of it. At most
    150 high; as low as the frame leaves room for in a short dialog. */
juce::Rectangle<int> progressPanelFor (const Layout& layout, int dialogWidth, int dialogHeight);

/** The first empty user position of the store, or 4096 when every one holds an object. */
int firstFreePosition (const ObjectStore& store);

/** The position the dialog proposes: for a name write the first free user position; for a
    SEND the program it was opened with when it holds one, else the first that does (0 when
    the store holds none). */
int proposedDestination (const ObjectStore& store, int mode, int openingNumber);

/** The main-category menu's text of a code 1..20 ("PIANO" .. "FM", then the number). */
juce::String mainCategoryText (int code);
/** The sub-category names of a main category, sub-category n at index n - 1. */
juce::StringArray subCategoryNames (int mainCategory);

/** The longest name a name write stores. */
constexpr int writtenNameLength = 16;
/** A name as the instrument will store it, character for character: each character the
    name message cannot carry becomes the blank sent in its place. The length is kept. */
juce::String nameAsWritten (const juce::String& name);

/** The value a list word carries: bits 0-15, read as 0..32769 and above that as negative. */
int listWordValue (juce::uint64 word) noexcept;

/** The edit-data messages (bodies for EditorBridge::sendSysexBody) that put stored
    program `number` into the edit slot of `channel`: the controller-name block, the virtual
    parameter table and the common data with the stored name, in this order. A message whose
    payload would be empty is left out, so an empty position gives none. The table's size
    comes from its own entry count and is cut to what the object holds. */
std::vector<juce::MemoryBlock> sendProgramMessages (const ObjectStore& programs, int number, int channel);
} // namespace WriteRules
