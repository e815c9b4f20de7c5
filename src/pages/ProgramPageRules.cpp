/*
 * Works out, as plain data, what a channel's program page shows: the texts for a program, the
 * quick controls with their rows and places, and the list filter behind a chooser button.
 * PrgSelClass passes the organ flag from describeProgram to buildQuickControls, which lists the
 * mixer controls first, then an organ's drawbars and switches, then the assigned controllers. A
 * control's position in that list is its index on the page and also picks its grid cell, so the
 * order of the steps matters. Nothing is kept between calls.
 */
#include "pages/ProgramPageRules.h"

#include "files/BlockRead.h"
#include "objects/ProgramRecords.h"
#include "parameters/AutomationParamTable.h"

namespace ProgramPageRules
{
namespace
{
    // Header bytes of a program object.
    constexpr int categoryByte = 30;
    constexpr int subCategoryByte = 31;
    constexpr int architectureByte = 157;
    constexpr char organMark = 'x';
    constexpr int minimumHeaderBytes = 50;

    // The organ switches, left to right: vibrato and chorus, then the percussion group.
    constexpr int organSwitchControllers[] = { 80, 81, 82, 83, 85, 86, 87, 89, 90 };
    // Drawbar handles as on a tonewheel organ: brown sub-octaves, white octaves, black mutations.
    const char* const drawbarHandles[] = { "drawbar_brown.png", "drawbar_brown.png", "drawbar_white.png",
                                           "drawbar_white.png", "drawbar_black.png", "drawbar_white.png",
                                           "drawbar_black.png", "drawbar_black.png", "drawbar_white.png" };

    // One fixed place on the panel, in the page's own pixels. The row comes from k, not from the
    // order of the entries, so the two layouts below may list the same controls in different
    // orders.
    struct MixerPlace
    {
        const char* label;
        int k; // the mixer row within the channel
        int x, y, width, height, style;
    };

    // These numbers reach StsCont::configure unchanged, so a new value here needs a control that
    // knows it.
    constexpr int styleMenuBar = 0, styleKnob = 3, styleFader = 4, styleToggle = 13, styleDrawbar = 77;

    // The lowest of these controls end at y 195 (115 + 80), just above the band that PrgSelClass
    // draws from y 198.
    const MixerPlace synthMixer[numMixerControls] = {
        { "Level", AutomationParamTable::MixerLevel, 320, 10, 50, 180, styleFader },
        { "Pan", AutomationParamTable::MixerPan, 390, 115, 60, 80, styleKnob },
        { "Insert", AutomationParamTable::MixerInsertChain, 480, 10, 140, 36, styleMenuBar },
        { "Aux 1 FX", AutomationParamTable::MixerAux1Chain, 480, 65, 140, 36, styleMenuBar },
        { "Aux 1 Send", AutomationParamTable::MixerAux1Level, 520, 115, 60, 80, styleKnob },
        { "Aux 2 FX", AutomationParamTable::MixerAux2Chain, 650, 65, 140, 36, styleMenuBar },
        { "Aux 2 Send", AutomationParamTable::MixerAux2Level, 690, 115, 60, 80, styleKnob },
    };

    const MixerPlace organMixer[numMixerControls] = {
        { "Level", AutomationParamTable::MixerLevel, 10, 200, 50, 180, styleFader },
        { "Pan", AutomationParamTable::MixerPan, 5, 400, 60, 80, styleKnob },
        { "Insert", AutomationParamTable::MixerInsertChain, 90, 200, 140, 36, styleMenuBar },
        { "Aux 1 FX", AutomationParamTable::MixerAux1Chain, 90, 260, 140, 36, styleMenuBar },
        { "Aux 2 FX", AutomationParamTable::MixerAux2Chain, 90, 320, 140, 36, styleMenuBar },
        { "Aux 1 Send", AutomationParamTable::MixerAux1Level, 90, 400, 60, 80, styleKnob },
        { "Aux 2 Send", AutomationParamTable::MixerAux2Level, 170, 400, 60, 80, styleKnob },
    };

    // Runs before any other controls are added: the page turns pointer reports off for its first
    // numMixerControls controls by index alone. The array is taken by reference, so a layout of
    // another size does not compile.
    void addMixerControls (const AutomationParamTable& table, int channel, const MixerPlace (&places)[numMixerControls],
                           QuickControlPanel& panel)
    {
        for (const auto& place : places)
        {
            QuickControl c;
            c.label = place.label;
            c.row = AutomationParamTable::mixerRow (channel, place.k);
            c.nameKind = AutomationParamTable::entryOf (table.paramNameKind, c.row);
            c.x = place.x;
            c.y = place.y;
            c.width = place.width;
            c.height = place.height;
            // Mixer rows take their range from the table, where the assigned controllers below use
            // a fixed 0 to 127.
            c.minValue = AutomationParamTable::entryOf (table.paramMin, c.row);
            c.maxValue = AutomationParamTable::entryOf (table.paramMax, c.row);
            c.style = place.style;
            c.knobLit = place.k == AutomationParamTable::MixerPan;
            panel.controls.push_back (c);
        }
    }

    void addAssignedControllers (const AutomationParamTable& table, const EditorBridge::AssignedControls& assigned,
                                 int channel, bool organ, QuickControlPanel& panel)
    {
        // The labels are the parameter codes the structure reader wrote with the lists; the
        // bridge copied both in one go.
        for (int controller : assignedControllers (assigned.tables, channel))
        {
            // The page owns just maxControls controls and fetches them by index without a check,
            // so further controllers are dropped here.
            if ((int) panel.controls.size() >= maxControls)
                break;
            // Drops the whole switch set from the organ grid, including 12, 13 and 22 to 28, which
            // are not among the organ switches' controllers.
            if (organ && isSwitchControl (controller))
                continue;
            // Counted from the controls already added, not from the loop, so a skipped controller
            // leaves no gap in the grid.
            const int position = (int) panel.controls.size();
            const auto area = organ ? organGridPosition (position) : synthGridPosition (position);
            QuickControl c;
            c.row = AutomationParamTable::controllerRow (channel, controller);
            c.label = assigned.controllerCodes[controller];
            c.nameKind = AutomationParamTable::entryOf (table.paramNameKind, c.row);
            c.style = controllerStyle (controller);
            c.x = area.getX();
            c.y = area.getY();
            c.width = area.getWidth();
            // A toggle is 50 high in a cell of 80; it keeps the top of the cell and the pitch of
            // the rows stays the same.
            c.height = c.style == styleToggle ? 50 : area.getHeight();
            c.minValue = 0;
            c.maxValue = 127;
            c.reportsPointer = true;
            panel.controls.push_back (c);
        }
    }
} // namespace

ProgramDisplay describeProgram (const ObjectStore& programs, int channel, int program)
{
    ProgramDisplay d;
    d.number = program;
    // A record of under 50 bytes holds no whole header: uncategorised, a synth program. The
    // header is read from one consistent copy of the object.
    const auto bytes =
        programs.objectLength (program) >= minimumHeaderBytes ? programs.readableBytes (program) : juce::MemoryBlock();
    d.category = BlockRead::u8 (bytes, categoryByte);
    d.subCategory = BlockRead::u8 (bytes, subCategoryByte);
    // The size test keeps a record without a whole header from counting as an organ. This flag
    // picks the page's layout, its picture and the architecture text together.
    d.organ = bytes.getSize() > 0 && BlockRead::u8 (bytes, architectureByte) == (int) organMark;
    d.name = ProgramRecords::programName (programs, program);
    d.categoryName = programCategoryName (d.category);
    d.channelText = "Ch. " + juce::String (channel + 1);
    d.architecture = d.organ ? "TW5" : "ZEMA";
    return d;
}

bool isSwitchControl (int controller) noexcept
{
    switch (controller)
    {
    case 12:
    case 13:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 80:
    case 81:
    case 82:
    case 83:
    case 85:
    case 86:
    case 87:
    case 89:
    case 90:
        return true;
    default:
        return false;
    }
}

int controllerStyle (int controller) noexcept
{
    switch (controller)
    {
    case 29:
    case 64:
    case 66:
    case 80:
    case 81:
    case 82:
    case 83:
    case 85:
    case 86:
    case 87:
    case 89:
    case 90:
        return styleToggle;
    default:
        return styleKnob;
    }
}

// Joins the channel's lists from four blocks, in the order 0, 3, 1, 2, which becomes the order on
// the page. Duplicates stay, so a controller listed twice gets two controls. A channel outside 0
// to 15 gives an empty list.
juce::Array<int> assignedControllers (const StructureTables& tables, int channel)
{
    juce::Array<int> out;
    if (! juce::isPositiveAndBelow (channel, 16))
        return out;
    for (int block : { 0, 3, 1, 2 })
    {
        // Each channel has 128 bytes in a block, so a larger count would run into the next
        // channel's list. For channel 2, entry 5 is byte 2 * 128 + 5 = 261.
        const int count = juce::jmin (128, BlockRead::u8 (tables.counts[block], channel));
        for (int i = 0; i < count; ++i)
            out.add (BlockRead::u8 (tables.tables[block], channel * 128 + i));
    }
    return out;
}

juce::Rectangle<int> synthGridPosition (int position) noexcept
{
    // Eleven to a row from x 20 at a pitch of 88, rows 90 apart from y 230.
    const int index = juce::jmax (0, position - numMixerControls);
    // Eleven places after the first, index 11 gives column 0 of row 1: x 20, y 320. The first
    // row's y of 230 clears the page's band, which ends at 222.
    return { 20 + 88 * (index % 11), 230 + 90 * (index / 11), 74, 80 };
}

juce::Rectangle<int> organGridPosition (int position) noexcept
{
    // Six beside the switches' bracket above the drawbars, then rows of seven under them.
    constexpr int firstFree = 25;
    // The 25 controls before the grid are 7 mixer controls, 9 drawbars and 9 switches; a change to
    // any of these groups must change firstFree too.
    const int index = juce::jmax (0, position - firstFree);
    if (index < 6)
        return { 372 + 92 * index, 36, 74, 80 };
    // Position 31 has index 6 and so rest 0, which starts the lower rows at 312, 416; position 38
    // starts the next one at 312, 502.
    const int rest = index - 6;
    return { 312 + 92 * (rest % 7), 416 + 86 * (rest / 7), 74, 80 };
}

QuickControlPanel buildQuickControls (const AutomationParamTable& table, const EditorBridge::AssignedControls& assigned,
                                      bool organ)
{
    QuickControlPanel panel;
    panel.organ = organ;
    panel.controls.reserve (maxControls);
    const int channel = juce::jlimit (0, 15, assigned.channel.index());

    if (! organ)
    {
        addMixerControls (table, channel, synthMixer, panel);
        addAssignedControllers (table, assigned, channel, false, panel);
        return panel;
    }

    addMixerControls (table, channel, organMixer, panel);
    for (int i = 0; i < 9; ++i)
    {
        QuickControl c;
        // The table holds these rows for channel 0, and each channel lies 128 rows further on:
        // channel 2 adds 256.
        c.row = table.controlPanelRows[i] + channel * 128;
        c.nameKind = AutomationParamTable::entryOf (table.paramNameKind, c.row);
        // PrgSelClass draws the footage from the same start, pitch, top and height (360, 66, 212,
        // 178), so both must move together.
        c.x = 360 + 66 * i;
        c.y = 212;
        c.width = 35;
        c.height = 178;
        c.maxValue = 127;
        c.style = styleDrawbar;
        c.handleImage = drawbarHandles[i];
        c.reportsPointer = true;
        panel.controls.push_back (c);
    }
    panel.firstSwitchControl = (int) panel.controls.size();
    for (int i = 0; i < 9; ++i)
    {
        QuickControl c;
        // The index also picks the name from ControlsRules::organSwitchNames that the page draws
        // over the switch, so the controllers and names must keep one order.
        c.row = AutomationParamTable::controllerRow (channel, organSwitchControllers[i]);
        c.nameKind = AutomationParamTable::entryOf (table.paramNameKind, c.row);
        c.x = 350 + 66 * i;
        c.y = 130;
        c.width = 52;
        c.height = 34;
        c.maxValue = 127;
        c.style = styleToggle;
        c.switchColourMode = 1;
        c.reportsPointer = true;
        panel.controls.push_back (c);
    }
    addAssignedControllers (table, assigned, channel, true, panel);
    return panel;
}

// Ids 0 to 99 become the argument of mode 1, so 37 gives { 1, 37 }, and 200 gives { 4, 0 }. For
// other ids out is left untouched, and on false the page keeps the filter it had.
bool filterForBankButton (int buttonId, FilterChoice& out) noexcept
{
    if (juce::isPositiveAndBelow (buttonId, 100))
    {
        out = { 1, buttonId };
        return true;
    }
    if (buttonId == 200)
    {
        out = { 4, 0 };
        return true;
    }
    return false;
}

// Category ids start at 100, so 103 gives { 2, 3 }. The id is not checked here; the page calls
// this only for a button it found among the category buttons.
FilterChoice filterForCategoryButton (int buttonId) noexcept
{
    return { 2, buttonId - 100 };
}
} // namespace ProgramPageRules
