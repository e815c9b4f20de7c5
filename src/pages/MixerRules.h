#pragma once

#include <juce_core/juce_core.h>

struct AutomationParamTable;

/** What the MIXER page computes without drawing anything: where its strips sit, how a
    program row reads on a channel button, which part of the page shows a parameter row and
    what a control's word asks of the bridge. The page and the editor shell share these
    so that both route a row the same way. Message thread. */
namespace MixerRules
{
/** Geometry of the page: 16 strips 58 wide at a pitch of 61 under a 62-pixel header. */
constexpr int numStrips = 16;
constexpr int stripWidth = 58;
constexpr int stripPitch = 61;
constexpr int stripHeight = 582;
constexpr int headerHeight = 62;
/** Mixer rows 0..10 have a control on a strip; 11 is the program row the header shows. */
constexpr int numStripControls = 11;

/** The horizontal offset that centres the row of strips (973 pixels) in a page this wide:
    0 below 973, else (width - 974) / 2. */
int leftMarginFor (int pageWidth) noexcept;

/** A program row's value as the channel button's number line: at least four digits, so
    program 1 reads "0001" and 8191 "8191". */
juce::String programNumberText (int value);

/** The two lines of a channel button. A name of up to nine characters, or one without a
    space, stays on the first line; otherwise it breaks at the first space, unless the first
    word is shorter than five characters, when the break moves to the second space. Nothing
    is trimmed. */
struct NameLines
{
    juce::String line1, line2;
};
NameLines splitProgramName (const juce::String& name);

/** Name and category code of a channel's program as its copy's bytes give them: the name is
    bytes 0..19 with every byte outside 1..127 dropped (zero padding, and bytes the
    instrument's character set has no ASCII for); the category is byte 30 read signed, 0 when
    the copy is shorter than 31 bytes. */
struct ProgramLabel
{
    juce::String name;
    int categoryCode = 0;
};
ProgramLabel programLabelOf (const void* bytes, size_t size);

/** Where the page shows a parameter row: the program row of a channel redraws the channel's
    button, label and every control; rows 0..10 set one control; every other row (solo, mute,
    bank and program number, anything that is not a mixer row) shows nowhere. */
enum class RowRoute
{
    nothing,
    channelStrip,
    controlText
};
RowRoute routeOf (const AutomationParamTable& table, int row) noexcept;

/** What one word from a strip's control asks for. Drags (kind 1), committed steps (7) and
    toggle clicks (6) set the row; an FX-chain box additionally asks the shell to make its
    channel current and to open the FX-chain chooser for its slot, whatever the word's kind. */
struct ControlAction
{
    int row = -1;         // the table row, -1 when the word sets nothing
    int value = 0;        // its new value
    int fxChainSlot = -1; // 0, 3 or 6 when the word came from an FX-chain box
    int channel = 0;
};
ControlAction actionFor (uint64_t word) noexcept;

/** True for the mixer rows that hold a channel's insert, aux 1 and aux 2 FX-chain numbers. */
constexpr bool isFxChainRow (int k) noexcept
{
    return k == 0 || k == 3 || k == 6;
}
} // namespace MixerRules
