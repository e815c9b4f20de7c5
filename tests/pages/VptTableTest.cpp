// The virtual parameter table popup: where the table sits in a program copy, the texts of its
// cells, the grid's rows and scrolling, and edits through the value field, checked in the
// program copy and in what the simulated instrument receives.

#include "pages/VptTable.h"
#include "pages/VinfoPclass.h"
#include "pages/vptGrid.h"
#include "support/BridgeOverEngine.h"

#include "objects/ProgramObject.h"

#include "editor/MainComp.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/EngineTypes.h"
#include "engine/ToviraAudioProcessor.h"
#include "pages/PrgSelClass.h"
#include "parameters/AutomationParamTable.h"
#include "support/HeadlessEngine.h"
#include "support/HeadlessProcessor.h"
#include "support/MouseEvents.h"
#include "support/Screenshots.h"
#include "support/TempHome.h"
#include "widgets/StsCont.h"
#include "widgets/ValueMenuPresenter.h"
#include "widgets/VelCont.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
struct Entry
{
    int subSystem, id, value, controller;
};

/** A program copy: the 250-byte header with a layer count, the layers, a controller-name
    block of nameEntries entries (each with a 5-letter name) and the table block. */
juce::MemoryBlock craftedProgram (const std::vector<Entry>& entries, int layerCount = 0, int nameEntries = 2,
                                  int declaredCount = -1)
{
    std::vector<juce::uint8> b (250, 0);
    const char* name = "Table Test";
    for (int i = 0; name[i] != 0; ++i)
        b[(size_t) i] = (juce::uint8) name[i];
    b[60] = (juce::uint8) layerCount;
    b.resize ((size_t) juce::jmax (250, ProgramLayout::layerEnd (layerCount)), 0);
    // Controller-name block: a 4-byte head with the count, then per entry 8 bytes (id in
    // bytes 2-3, text length in bytes 6-7) and the text.
    b.insert (b.end(), { 0, 0, 0, (juce::uint8) nameEntries });
    for (int i = 0; i < nameEntries; ++i)
    {
        b.insert (b.end(), { 0, 0, 0, (juce::uint8) (10 + i), 0, 0, 0, 5 });
        for (char c : std::string ("Name") + (char) ('A' + i))
            b.push_back ((juce::uint8) c);
    }
    const int count = declaredCount >= 0 ? declaredCount : (int) entries.size();
    b.insert (b.end(), { 0, 0, (juce::uint8) (count >> 8), (juce::uint8) count });
    for (auto& e : entries)
        b.insert (b.end(),
                  { (juce::uint8) e.subSystem, (juce::uint8) e.id, (juce::uint8) e.value, (juce::uint8) e.controller });
    return juce::MemoryBlock (b.data(), b.size());
}

std::vector<Entry> plainEntries (int n)
{
    std::vector<Entry> e;
    for (int i = 0; i < n; ++i)
        e.push_back ({ 1, 10 + (i % 5), i, 71 });
    return e;
}

/** Puts a crafted copy on a channel and lets the engine read its structure, as it does when
    a program arrives. */
void putProgram (MidiCntrState& engine, int channel, const juce::MemoryBlock& bytes)
{
    {
        const juce::ScopedLock sl (engine.lock);
        engine.objectSet.channelPrograms[channel]->programBytes = bytes;
    }
    engine.readProgramStructure (channel, 0, 0, 0);
}

/** One parameter edit as the instrument received it (controllers 110-114, value 118/119). */
std::vector<std::vector<int>> takeEdits (SimulatedT4816& instrument)
{
    std::vector<std::vector<juce::uint8>> cc;
    for (auto& m : instrument.receivedBytes())
        if (m.size() == 3 && (m[0] & 0xF0) == 0xB0)
            cc.push_back (m);
    instrument.clearReceived();
    std::vector<std::vector<int>> edits;
    for (size_t i = 0; i + 7 <= cc.size(); i += 7)
        edits.push_back ({ cc[i][0] & 0x0F, cc[i][2], cc[i + 1][2], cc[i + 2][2], cc[i + 3][2], cc[i + 4][2],
                           cc[i + 5][2] * 128 + cc[i + 6][2] - 8192 });
    return edits;
}

int entryByte (MidiCntrState& engine, int channel, int row, int offset)
{
    const juce::ScopedLock sl (engine.lock);
    const auto& bytes = engine.objectSet.channelPrograms[channel]->programBytes;
    const auto where = VptTable::locate (bytes);
    return static_cast<const juce::uint8*> (bytes.getData())[where.start + 4 + 4 * row + offset];
}
} // namespace

TEST (VptTable, TheTableIsFoundBehindTheLayersAndTheNameBlock)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        int start, count;
    } cases[] = {
        { "no layers", craftedProgram (plainEntries (4)), 250 + 30, 4 },
        { "one layer", craftedProgram (plainEntries (5), 1), 250 + 318 + 30, 5 },
        { "32 layers end where the instrument puts them", craftedProgram (plainEntries (4), 32), 10425 + 30, 4 },
        { "empty name block", craftedProgram (plainEntries (4), 0, 0), 254, 4 },
        { "three entries are no table", craftedProgram (plainEntries (3)), -1, 0 },
        { "layer count 0x80 is no table", craftedProgram (plainEntries (4), 0x80), -1, 0 },
        { "count past the copy's end: the whole entries", craftedProgram (plainEntries (6), 0, 2, 300), 280, 6 },
        { "copy ends inside the table's head", juce::MemoryBlock (252, true), -1, 0 },
    };
    for (const auto& c : cases)
    {
        const auto where = VptTable::locate (c.bytes);
        EXPECT_EQ (where.start, c.start) << c.name;
        EXPECT_EQ (where.count, c.count) << c.name;
    }
}

TEST (VptTable, CellTextsFollowTheEntryBytes)
{
    HeadlessEngine rig (false);
    auto& engine = *rig.engine;
    BridgeOverEngine door (engine);
    putProgram (
        engine, 0,
        craftedProgram (
            { { 1, 12, 5, 0x47 }, { 2, 2, 0xff, 0x7f }, { 13, 3, 100, 0x90 }, { 12, 0xfe, 0, 12 }, { 0, 10, 1, 69 } }));
    const auto s = VptTable::take (door.bridge.channelProgram (Channel::fromIndex (0)));
    ASSERT_EQ (s.count, 5);
    const struct
    {
        int row, column;
        const char* text;
    } cases[] = {
        { 0, 0, "12" },       { 0, 2, "Synth" }, { 0, 3, "KNOB 1" }, { 0, 4, "# 71" },           { 0, 5, "5" },
        { 1, 3, "BREATH" },   { 1, 4, "# 127" }, { 1, 5, "---" },    { 1, 2, "Aux 1" },          { 2, 3, "NONE" },
        { 2, 4, "# -112" },   { 2, 2, "" },      { 3, 0, "-2" },     { 3, 2, "Layer Insert 8" }, { 3, 3, "SLIDER 1" },
        { 4, 3, "SWITCH 4" }, { 4, 6, "" },      { 5, 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VptTable::cellText (s, c.row, c.column), juce::String (c.text)) << c.row << "," << c.column;

    EXPECT_EQ (VptTable::controllerName (5), "CONTROLLER #5");
    EXPECT_EQ (VptTable::controllerName (128), "Description");
    EXPECT_EQ (VptTable::controllerName (200), "CC# 200");

    // A new program without a table shows empty rows, whatever the lists still hold.
    putProgram (engine, 0, craftedProgram (plainEntries (3)));
    const auto empty = VptTable::take (door.bridge.channelProgram (Channel::fromIndex (0)));
    EXPECT_EQ (empty.count, 0);
    EXPECT_EQ (VptTable::cellText (empty, 0, 0), "");
}

TEST (ChannelProgramCopy, IsOneWholeProgramWhileTheInputThreadReplacesIt)
{
    // The MIDI input thread replaces a channel's program copy under the engine's lock when the
    // instrument sends one. Each copy the bridge hands the table or a mixer strip is one
    // program: its bytes, size and change code from the same program, never a mix of two.
    HeadlessEngine rig (false);
    auto& engine = *rig.engine;
    BridgeOverEngine door (engine);
    // Program n: 31 + 900 * (n % 7) bytes, every one of them and the change code 1 + n % 200.
    const auto receive = [&engine] (int n)
    {
        const auto fill = (juce::uint8) (1 + n % 200);
        juce::MemoryBlock bytes ((size_t) (31 + (n % 7) * 900));
        bytes.fillWith (fill);
        const juce::ScopedLock sl (engine.lock);
        auto& copy = *engine.objectSet.channelPrograms[3];
        copy.programBytes = std::move (bytes);
        copy.changeCode = fill;
    };
    receive (0);
    std::atomic<bool> stop { false };
    std::thread input (
        [&]
        {
            for (int n = 1; ! stop.load(); ++n)
                receive (n);
        });

    int mixedCopies = 0, mixedHeads = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const auto program = door.bridge.channelProgram (Channel::fromIndex (3));
        const auto* bytes = static_cast<const juce::uint8*> (program.programBytes.getData());
        const auto size = program.programBytes.getSize();
        bool whole = size >= 31 && (size - 31) % 900 == 0;
        for (size_t b = 0; b < size && whole; ++b)
            whole = bytes[b] == program.changeCode;
        mixedCopies += whole ? 0 : 1;

        const auto head = door.bridge.channelProgramHead (Channel::fromIndex (3));
        for (int b = 1; b < head.size; ++b)
            if (head.bytes[b] != head.bytes[0])
            {
                ++mixedHeads;
                break;
            }
    }
    stop = true;
    input.join();
    EXPECT_EQ (mixedCopies, 0);
    EXPECT_EQ (mixedHeads, 0);
}

TEST (VptGrid, RowsScrollingAndPresses)
{
    HeadlessEngine rig (false);
    auto& engine = *rig.engine;
    putProgram (engine, 1, craftedProgram (plainEntries (39)));

    BridgeOverEngine door (engine);
    vptGrid grid (&door.bridge);
    grid.setBounds (84, 56, 810, 540);
    grid.setChannel (1);
    EXPECT_EQ (grid.visibleRows(), 15);
    EXPECT_EQ (grid.maxFirstRow(), 24);
    EXPECT_EQ (grid.thumbTop(), 0);

    // The wheel: one row per step, and never past the last full page.
    const juce::MouseWheelDetails down { 0.0f, -1.0f, false, false, false };
    grid.mouseWheelMove (mouseAt (grid, 100, 100), down);
    EXPECT_EQ (grid.firstRow, 1);
    for (int i = 0; i < 30; ++i)
        grid.mouseWheelMove (mouseAt (grid, 100, 100), down);
    EXPECT_EQ (grid.firstRow, 24);
    EXPECT_EQ (grid.thumbTop(), 497);
    grid.scrollStep (-24);
    EXPECT_EQ (grid.firstRow, 0);

    // Presses: column borders are strict, and only cells 4 and 5 of an entry ask for an edit.
    struct Press
    {
        int x, y, row, column, words;
    };
    const Press presses[] = {
        { 50, 40, 1, 1, 0 }, { 650, 40, 1, 4, 1 },       { 710, 40, 1, 5, 1 },
        { 45, 40, 1, 0, 0 }, { 650, 39 * 36, 38, 4, 1 },
    };
    for (const auto& p : presses)
    {
        grid.events.clearQuick();
        grid.mouseDown (mouseAt (grid, (float) p.x, (float) p.y));
        grid.mouseUp (mouseAt (grid, (float) p.x, (float) p.y));
        EXPECT_EQ (grid.selectedRow, p.row) << p.x << "," << p.y;
        EXPECT_EQ (grid.selectedColumn, p.column) << p.x << "," << p.y;
        EXPECT_EQ (grid.events.size(), p.words) << p.x << "," << p.y;
        if (p.words > 0)
            EXPECT_EQ (grid.events[0], (juce::uint64) vptGrid::cellPressed);
    }

    // A press below the thumb scrolls one row at once and one more per timer tick.
    grid.mouseDown (mouseAt (grid, 790, 300));
    EXPECT_EQ (grid.firstRow, 1);
    grid.timerCallback();
    EXPECT_EQ (grid.firstRow, 2);
    grid.mouseUp (mouseAt (grid, 790, 300));

    // A table of 41 entries has 41 rows: the last is reachable and can be edited.
    putProgram (engine, 1, craftedProgram (plainEntries (41)));
    grid.refresh();
    EXPECT_EQ (grid.maxFirstRow(), 26);
    grid.scrollStep (100);
    EXPECT_EQ (grid.firstRow, 26);
    grid.events.clearQuick();
    grid.mouseDown (mouseAt (grid, 650, 14 * 36 + 5));
    EXPECT_EQ (grid.selectedRow, 40);
    EXPECT_EQ (grid.events.size(), 1);
    EXPECT_EQ (grid.cellText (40, 5), "40");

    // Rows past the entries are empty and ask for nothing.
    putProgram (engine, 1, craftedProgram (plainEntries (4)));
    grid.refresh();
    EXPECT_EQ (grid.firstRow, 24);
    grid.scrollStep (-100);
    grid.events.clearQuick();
    grid.mouseDown (mouseAt (grid, 650, 5 * 36 + 5));
    EXPECT_EQ (grid.selectedRow, 5);
    EXPECT_TRUE (grid.events.isEmpty());
}

namespace
{
/** The popup over an engine linked to the simulated instrument, with channel 2 (index 1)
    holding a crafted table. */
struct PopupRig
{
    PopupRig()
    {
        putProgram (engine(), 1,
                    craftedProgram ({ { 1, 10, 5, 71 }, { 1, 11, 0, 72 }, { 2, 12, 20, 1 }, { 4, 13, -1, 0x90 } }));
        putProgram (engine(), 4, craftedProgram (plainEntries (8)));
        popup.setBounds (0, 0, 984, 678);
        popup.showChannel (1);
        rig.instrument.clearReceived();
    }

    MidiCntrState& engine() { return *rig.engine; }

    /** Presses a cell of the table and lets the popup hear it. */
    void pressCell (int row, int column)
    {
        auto& grid = *popup.table;
        const int x = vptGrid::columnX[column] + 10;
        grid.mouseDown (mouseAt (grid, (float) x, (float) ((row - grid.firstRow) * 36 + 5)));
        grid.mouseUp (mouseAt (grid, (float) x, (float) ((row - grid.firstRow) * 36 + 5)));
        grid.dispatchPendingMessages();
    }

    void wheel (float deltaY)
    {
        auto& field = *popup.valueControl;
        field.mouseWheelMove (mouseAt (field, 20, 20), { 0.0f, deltaY, false, false, false });
        field.dispatchPendingMessages();
    }

    HeadlessEngine rig;
    BridgeOverEngine door { *rig.engine };
    VinfoPclass popup { &door.bridge };
};
} // namespace

TEST (VinfoPclass, EditsReachTheCopyTheTableAndTheInstrument)
{
    PopupRig r;
    auto& engine = r.engine();

    // The controller cell of row 0 edits from what it shows: one wheel step up writes 72,
    // sends it with the address 1, 0, 9, 0, 2 on the channel, and the table shows it.
    r.pressCell (0, VptTable::ControllerNumber);
    EXPECT_EQ (r.popup.valueControl->value, 71);
    r.wheel (1.0f);
    EXPECT_EQ (entryByte (engine, 1, 0, 3), 72);
    EXPECT_EQ (takeEdits (r.rig.instrument), (std::vector<std::vector<int>> { { 1, 1, 0, 9, 0, 2, 72 } }));
    EXPECT_EQ (r.popup.table->cellText (0, VptTable::ControllerNumber), "# 72");
    EXPECT_EQ (r.popup.table->cellText (0, VptTable::ControllerName), "KNOB 3");

    // Row 2's controller holds 1: up gives 2.
    r.pressCell (2, VptTable::ControllerNumber);
    r.wheel (1.0f);
    EXPECT_EQ (entryByte (engine, 1, 2, 3), 2);
    EXPECT_EQ (takeEdits (r.rig.instrument), (std::vector<std::vector<int>> { { 1, 1, 0, 9, 2, 2, 2 } }));

    // The entry value of row 1 down from 0 is -1, written as 0xff and shown as "---".
    r.pressCell (1, VptTable::EntryValue);
    r.wheel (-1.0f);
    EXPECT_EQ (entryByte (engine, 1, 1, 2), 0xff);
    EXPECT_EQ (r.popup.table->cellText (1, VptTable::EntryValue), "---");
    EXPECT_EQ (takeEdits (r.rig.instrument), (std::vector<std::vector<int>> { { 1, 1, 0, 9, 1, 1, -1 } }));

    // A value chosen from the menu is written and sent like a wheel step.
    r.pressCell (2, VptTable::EntryValue);
    {
        ScopedValueMenuPresenter pick ([] (juce::PopupMenu&) { return 64 + 1000; });
        auto& field = *r.popup.valueControl;
        field.mouseDown (mouseAt (field, 20, 30));
        field.mouseUp (mouseAt (field, 20, 30));
        field.dispatchPendingMessages();
    }
    EXPECT_EQ (entryByte (engine, 1, 2, 2), 64);
    EXPECT_EQ (takeEdits (r.rig.instrument), (std::vector<std::vector<int>> { { 1, 1, 0, 9, 2, 1, 64 } }));

    // Shown for another channel, the field edits nothing until a cell of that table is pressed.
    r.popup.showChannel (4);
    EXPECT_FALSE (r.popup.valueControl->isVisible());
    r.wheel (1.0f);
    EXPECT_TRUE (takeEdits (r.rig.instrument).empty());
    EXPECT_EQ (entryByte (engine, 4, 2, 2), 2);
    EXPECT_EQ (entryByte (engine, 1, 2, 2), 64);

    // Presses on other columns arm nothing.
    r.pressCell (3, VptTable::SubSystem);
    EXPECT_FALSE (r.popup.editArmed());
}

TEST (VinfoPclass, ButtonsAskTheEditorWithTheChannelsProgram)
{
    PopupRig r;
    // SEND, WRITE and CLOSE, in this order, all shown.
    const struct
    {
        int button, id, kind;
        const char* text;
    } buttons[] = { { 0, VinfoPclass::sendButtonId, UiEventKind::WriteEditsRequested, "SEND" },
                    { 1, VinfoPclass::writeButtonId, UiEventKind::WriteNameRequested, "WRITE" },
                    { 2, VinfoPclass::closeButtonId, UiEventKind::SelectorClosed, "CLOSE" } };
    const struct
    {
        int program, posted;
    } programs[] = { { 0, 1 }, { 300, 300 } };
    for (const auto& b : buttons)
    {
        EXPECT_TRUE (r.popup.buttons[b.button]->isVisible()) << b.text;
        EXPECT_EQ (r.popup.buttons[b.button]->text, b.text);
        for (const auto& c : programs)
        {
            r.engine().storeValue (AutomationParamTable::programRow (1), c.program);
            r.popup.events.clearQuick();
            r.popup.stsbutClicked (r.popup.buttons[b.button], b.id);
            ASSERT_EQ (r.popup.events.size(), 1);
            const auto w = r.popup.events[0];
            EXPECT_EQ (UiEventWord::kind (w), b.kind) << b.text;
            EXPECT_EQ (UiEventWord::channel (w), 1);
            EXPECT_EQ (UiEventWord::subKind (w), 11);
            EXPECT_EQ (UiEventWord::value (w), c.posted) << b.text << " " << c.program;
        }
    }
}

TEST (VinfoPclass, Screenshot)
{
    // Factory program 1 on the shown channel, its second entry's value being edited.
    PopupRig r;
    putProgram (r.engine(), 1, r.engine().objectSet.programBank.store.readableBytes (1));
    r.popup.showChannel (1);
    ASSERT_EQ (r.popup.table->entryCount(), 41);
    r.pressCell (1, VptTable::EntryValue);
    const auto file = Screenshots::save (r.popup, "20-parameter-table");
    EXPECT_TRUE (file.existsAsFile());
}

TEST (VinfoPclass, TheEditorShowsItOverThePageAndHidesItOnClose)
{
    TempHome home;
    ToviraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& main = dynamic_cast<ToviraAudioProcessorEditor&> (*editor).getMainComp();

    for (int round = 0; round < 2; ++round)
    {
        main.showVptPopup (true, 2);
        auto* popup = main.vptPopup.get();
        ASSERT_NE (popup, nullptr);
        EXPECT_TRUE (popup->isVisible());
        EXPECT_TRUE (popup->isOpen);
        EXPECT_EQ (popup->channel, 2);
        EXPECT_EQ (popup->table->channel, 2);
        EXPECT_EQ (popup->getBounds(), main.pageArea());

        popup->stsbutClicked (popup->buttons[2], VinfoPclass::closeButtonId);
        popup->dispatchPendingMessages();
        EXPECT_FALSE (popup->isVisible());
        EXPECT_FALSE (popup->isOpen);
        EXPECT_EQ (popup->getPosition(), juce::Point<int> (-4000, -3000));
        EXPECT_EQ (popup->savedBounds, main.pageArea());
        EXPECT_EQ (main.vptPopup.get(), popup); // kept for the next opening
    }
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

TEST (VinfoPclass, AnEditedEntryValueShowsOnTheProgramPagesKnob)
{
    HeadlessProcessor plugin;
    auto& engine = plugin.engine();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.processor->createEditor());
    auto& main = dynamic_cast<ToviraAudioProcessorEditor&> (*editor).getMainComp();
    auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (120); };

    // The program page of channel 1 on factory program 1, as the PROGRAM tab opens it.
    main.selectPlayMode (1);
    pump();
    auto& page = *main.programPage;
    ASSERT_EQ (page.program, 1);

    // An entry the page shows as a knob: the first to claim its controller, with a value.
    const auto structure = [&]
    {
        const juce::ScopedLock sl (engine.lock);
        return engine.objectSet.channelPrograms[0]->structure;
    }();
    int entry = -1, row = -1;
    StsCont* knob = nullptr;
    std::set<int> claimed;
    for (int j = 0; j < structure.vptCount && knob == nullptr; ++j)
    {
        const int controller = structure.vptAssigned[j];
        if (controller < 1 || controller > 127 || controller == 32 || ! claimed.insert (controller).second)
            continue;
        const int value = structure.vptValues[j];
        if (value < 0 || value >= 127)
            continue;
        const int r = AutomationParamTable::controllerRow (0, controller);
        for (int i = 0; i < page.controlCount; ++i)
            if (page.controls[i]->controlId == r && page.controls[i]->isVisible())
            {
                entry = j;
                row = r;
                knob = page.controls[i];
            }
    }
    ASSERT_NE (knob, nullptr) << "program 1 shows no knob of a table entry";
    const int before = knob->value;
    ASSERT_EQ (before, structure.vptValues[entry]);

    // PARAMETERS, the entry value's cell, one wheel step up, CLOSE.
    page.stsbutClicked (page.parameterTableButton.get(), PrgSelClass::parameterTableButtonId);
    ASSERT_TRUE (main.vptPopupOpen);
    auto& popup = *main.vptPopup;
    auto& grid = *popup.table;
    grid.scrollStep (entry - grid.firstRow);
    const int x = vptGrid::columnX[VptTable::EntryValue] + 10, y = (entry - grid.firstRow) * 36 + 5;
    grid.mouseDown (mouseAt (grid, (float) x, (float) y));
    grid.mouseUp (mouseAt (grid, (float) x, (float) y));
    grid.dispatchPendingMessages();
    ASSERT_TRUE (popup.editArmed());
    auto& field = *popup.valueControl;
    field.mouseWheelMove (mouseAt (field, 20, 20), { 0.0f, 1.0f, false, false, false });
    field.dispatchPendingMessages();
    popup.dispatchPendingMessages();

    EXPECT_EQ (engine.currentValue (row), before + 1);
    EXPECT_EQ (knob->value, before + 1) << "the knob behind the table shows the new value";
    popup.stsbutClicked (popup.buttons[2], VinfoPclass::closeButtonId);
    popup.dispatchPendingMessages();
    EXPECT_EQ (knob->value, before + 1);

    plugin.processor->editorBeingDeleted (editor.get());
    editor.reset();
}
