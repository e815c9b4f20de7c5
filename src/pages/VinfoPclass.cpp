#include "pages/VinfoPclass.h"

#include "bridge/EditorBridge.h"
#include "engine/EngineTypes.h"
#include "pages/VptTable.h"
#include "pages/vptGrid.h"
#include "parameters/AutomationParamTable.h"
#include "parameters/DisplayFormat.h"
#include "widgets/FeelAndLook.h"
#include "widgets/VelCont.h"

VinfoPclass::VinfoPclass (EditorBridge* owner) : bridge (owner)
{
    table = std::make_unique<vptGrid> (bridge);
    table->setBounds (84, 56, 810, 540);
    addAndMakeVisible (*table);
    table->addChangeListener (this);

    const struct
    {
        const char* text;
        int id;
    } specs[] = { { "SEND", sendButtonId }, { "WRITE", writeButtonId }, { "CLOSE", closeButtonId } };
    for (int i = 0; i < 3; ++i)
    {
        auto* b = buttons.add (new StsBut (specs[i].text, specs[i].id, true, 20, 12.0f));
        b->setButtonBounds (685 + 95 * i, 620, 80, 32);
        b->addListener (this);
        addAndMakeVisible (b);
    }

    setOpaque (true);

    valueControl = std::make_unique<VelCont> (bridge);
    // The field sits under the table, left, and shows only while it edits a cell.
    valueControl->setLayout (fieldX, fieldTop, 86, 40, VelCont::MenuField);
    valueControl->passive = true;
    addChildComponent (*valueControl);
    valueControl->addChangeListener (this);
}

VinfoPclass::~VinfoPclass()
{
    valueControl->removeChangeListener (this);
    table->removeChangeListener (this);
}

void VinfoPclass::resized()
{
    // The table keeps its 15 rows where the popup has the height; a lower popup shows fewer
    // (the table scrolls), with the value field and the buttons right under it.
    constexpr int tableTop = 56, rowHeight = 36, below = 80;
    const int rows = juce::jlimit (leastRows, 15, (getHeight() - tableTop - below) / rowHeight);
    const int tableBottom = tableTop + rows * rowHeight;
    table->setBounds (84, tableTop, 810, rows * rowHeight);
    fieldTop = tableBottom + 20;
    valueControl->setBounds (fieldX, fieldTop, 86, 40);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setButtonBounds (685 + 95 * i, tableBottom + 24, 80, 32);
    repaint();
}

void VinfoPclass::showChannel (int newChannel)
{
    channel = juce::jlimit (0, 15, newChannel);
    armedRow = -1;
    armedMode = 0;
    valueControl->passive = true;
    valueControl->editKind = 0; // sends nothing until the next cell press
    valueControl->setVisible (false);
    table->setChannel (channel);
    repaint();
}

void VinfoPclass::refreshTable()
{
    table->refresh();
    // An entry that the new table no longer holds cannot stay armed.
    if (armedRow >= table->entryCount())
    {
        armedRow = -1;
        valueControl->passive = true;
        valueControl->editKind = 0;
        valueControl->setVisible (false);
        repaint();
    }
}

void VinfoPclass::armCell (int row, int column)
{
    const bool entryValue = column == VptTable::EntryValue;
    armedRow = row;
    armedMode = entryValue ? VptTable::EntryValueByte : VptTable::ControllerByte;

    auto& vc = *valueControl;
    vc.minimum = entryValue ? -1 : 1;
    vc.maximum = 127;
    vc.format = DisplayFormat::NumberOrNone;
    vc.eventIndex = 2;
    vc.channel = (juce::uint8) channel;
    vc.row = (juce::uint16) armedMode;
    vc.editKind = 1;
    vc.layer = 0;
    vc.editAddress[0] = 9;
    vc.editAddress[1] = row;
    vc.editAddress[2] = armedMode;
    vc.passive = false;
    // The field starts from the cell's present value, so the first step moves from what the
    // user sees.
    vc.setValue (VptTable::entryField (table->table(), row, armedMode));
    vc.setVisible (true);
    vc.repaint();
    repaint();
}

void VinfoPclass::applyValue (int value)
{
    if (armedRow < 0 || bridge == nullptr)
        return;
    const int row = armedRow, mode = armedMode;
    const bool written =
        bridge->writeChannelProgramBytes (Channel::fromIndex (channel), [row, mode, value] (juce::MemoryBlock& bytes)
                                          { return VptTable::writeEntryByte (bytes, row, mode, value); });
    if (written)
    {
        // Read the channel's structure again, with its own chains, so the texts follow.
        const int insertRow = AutomationParamTable::mixerRow (channel, AutomationParamTable::MixerInsertChain);
        bridge->readStructureWithChain (insertRow, bridge->rowValue (insertRow));
    }
    table->refresh();
    if (written)
    {
        // The entry values are the program's controller values: the page's knobs show them.
        events.add (UiEventWord::make (UiEventKind::ValueApplied, armedRow, 11, channel, armedMode));
        sendChangeMessage();
    }
}

void VinfoPclass::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == table.get())
    {
        const auto words = std::exchange (table->events, {});
        for (auto word : words)
            if (word == (juce::uint64) vptGrid::cellPressed)
            {
                const int column = table->selectedColumn;
                if (column == VptTable::ControllerNumber || column == VptTable::EntryValue)
                    armCell (table->selectedRow, column);
            }
        return;
    }
    if (source == valueControl.get())
    {
        const auto words = std::exchange (valueControl->events, {});
        for (auto word : words)
            if (UiEventWord::kind (word) == UiEventKind::ControlValueChanged)
                applyValue (UiEventWord::value (word));
    }
}

void VinfoPclass::stsbutClicked (StsBut* button, int buttonId)
{
    if (! buttons.contains (button))
        return;
    // CLOSE hides the popup; WRITE stores the channel's program at a user position under a
    // name, SEND puts a program of the library into the channel's edit slot (the write
    // dialog in its two modes). Each carries the channel and its program, at least 1.
    int kind = 0;
    switch (buttonId)
    {
    case closeButtonId:
        kind = UiEventKind::SelectorClosed;
        break;
    case writeButtonId:
        kind = UiEventKind::WriteNameRequested;
        break;
    case sendButtonId:
        kind = UiEventKind::WriteEditsRequested;
        break;
    default:
        return;
    }
    const int program = bridge != nullptr ? bridge->rowValue (AutomationParamTable::programRow (channel)) : 1;
    events.add (UiEventWord::make (kind, 0, 11, channel, juce::jmax (1, program)));
    sendChangeMessage();
}

void VinfoPclass::paint (juce::Graphics& g)
{
    if (bridge != nullptr)
        skin->drawBackground (g, getWidth(), getHeight(), juce::Colour (0xff000000));
    else
        g.fillAll (juce::Colours::black);

    g.setColour (juce::Colour (0xffdddddd));
    g.setFont (FeelAndLook::arial (14.0f * textScale, true));
    g.drawText ("Virtual Parameter Table", 44, 16, 200, 14, juce::Justification::centredLeft, false);

    g.setFont (FeelAndLook::arial (14.0f * textScale));
    const int tx = table->getX();
    const auto head = [&] (const char* text, int x, int width)
    { g.drawText (text, x, 36, width, 14, juce::Justification::centred, false); };
    // Wider than its column: centred over the ids below it.
    head ("Unique ID#", tx + vptGrid::columnX[0] + vptGrid::columnWidths[0] / 2 - 50, 100);
    head ("Virtual Parameter", tx + vptGrid::columnX[1], vptGrid::columnWidths[1]);
    head ("Sub System", tx + vptGrid::columnX[2], vptGrid::columnWidths[2]);
    head ("Assigned to:", tx + vptGrid::columnX[3], vptGrid::columnWidths[3] + vptGrid::columnWidths[4]);
    head ("Entry Value", tx + vptGrid::columnX[5] - 10, 80);

    if (armedRow >= 0)
    {
        const juce::String what = armedMode == VptTable::EntryValueByte ? "Entry Value" : "MIDI CC";
        g.drawText (what + " of entry " + juce::String (armedRow + 1), fieldX + 96, fieldTop, 300, 40,
                    juce::Justification::centredLeft, false);
    }
}
