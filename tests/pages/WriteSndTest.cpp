// The write dialog: its layout and proposals, the category menus and the rename box, a name
// write with the read-back that brings the written object into the library (program and
// setup, through the parameter table's buttons and the editor), SEND's edit-data messages,
// and what happens when the read-back fails, a stale transfer end arrives or the dialog goes.

#include "pages/WriteSnd.h"
#include "pages/WriteRules.h"

#include "editor/MainComp.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/EngineTypes.h"
#include "engine/ToviraAudioProcessor.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectType.h"
#include "objects/SysexPacking.h"
#include "pages/VinfoPclass.h"
#include "parameters/AutomationParamTable.h"
#include "selectors/StpSelClass.h"
#include "support/ControllerSequence.h"
#include "support/HeadlessProcessor.h"
#include "support/MouseEvents.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "support/SimulatedT4816Objects.h"
#include "widgets/FeelAndLook.h"
#include "widgets/LCD_Comp.h"
#include "widgets/ProgBar.h"
#include "widgets/RenameCnt.h"
#include "widgets/StsGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

const juce::Rectangle<int> pageArea996 { 16, 64, 996, 600 };

void press (juce::Component& c)
{
    c.mouseDown (mouseAt (c, 10.0f, 10.0f));
    c.mouseUp (mouseAt (c, 10.0f, 10.0f));
}

/** Puts the menu presenter in place for a scope: it records each menu's items and answers
    with the next id of `answers` (0: dismissed). */
struct ScriptedMenus
{
    explicit ScriptedMenus (std::vector<int> ids) : answers (std::move (ids))
    {
        WriteSnd::presentMenu = [this] (const juce::PopupMenu& menu)
        {
            std::vector<std::pair<int, juce::String>> items;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                items.emplace_back (it.getItem().itemID, it.getItem().text);
            shown.push_back (items);
            return next < answers.size() ? answers[next++] : 0;
        };
    }
    ~ScriptedMenus() { WriteSnd::presentMenu = showMenuModally; }

    std::vector<int> answers;
    size_t next = 0;
    std::vector<std::vector<std::pair<int, juce::String>>> shown;
};

/** A program with a 250-byte head (name "Write Test" and the category bytes of the factory
    programs), no layers, a controller-name block of two entries and a table whose entry
    count says declaredCount while it holds four entries. */
juce::MemoryBlock craftedProgram (int declaredCount)
{
    Bytes b (250, 0);
    const char* name = "Write Test";
    for (int i = 0; name[i] != 0; ++i)
        b[(size_t) i] = (juce::uint8) name[i];
    for (int i = 20; i < 250; ++i)
        if (i != 60)
            b[(size_t) i] = (juce::uint8) (i * 7 + 3);
    b[60] = 0; // no layers
    b.insert (b.end(), { 0, 0, 0, 2 });
    for (int i = 0; i < 2; ++i)
    {
        b.insert (b.end(), { 0, 0, 0, (juce::uint8) (10 + i), 0, 0, 0, 5 });
        for (char c : std::string ("Name") + (char) ('A' + i))
            b.push_back ((juce::uint8) c);
    }
    b.insert (b.end(), { 0, 0, (juce::uint8) (declaredCount >> 8), (juce::uint8) declaredCount });
    for (int i = 0; i < 4; ++i)
        b.insert (b.end(), { 1, (juce::uint8) (10 + i), (juce::uint8) i, 0x47 });
    return juce::MemoryBlock (b.data(), b.size());
}

void putObject (ObjectStore& store, int n, const juce::MemoryBlock& object)
{
    ASSERT_GE (object.getSize(), 20u);
    const juce::MemoryBlock body (static_cast<const char*> (object.getData()) + 20, object.getSize() - 20);
    ASSERT_TRUE (store.replaceObject (n, body, object.getData(), 20)) << n;
}

/** The plug-in with its editor, linked to a simulated T4816 whose object memory answers
    the read-back. Like the instrument, it stores its edit object when it receives a name
    message: the channel's program (here factory program 1) or the multi under the name
    and at the position the message gives. */
struct WriteRig
{
    HeadlessProcessor plugin;
    SimulatedT4816Objects objects { plugin.instrument };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    MainComp* main = nullptr;
    bool instrumentStoresOnName = true;
    juce::MemoryBlock editProgram, editSetup;

    WriteRig()
    {
        editProgram = engine().objectSet.programBank.store.readableBytes (1);
        editSetup = SimulatedT4816Objects::patternBody (2100, 7);
        plugin.instrument.addResponder (
            [this] (const SimulatedT4816::Received& m, SimulatedT4816&)
            {
                const auto& b = m.bytes;
                if (! instrumentStoresOnName || b.size() != 31 || b[0] != 0xF0 || b[2] != 0x46 || b[11] != 0x11)
                    return;
                juce::String name;
                for (int i = 12; i < 28; ++i)
                    name += juce::String::charToString ((juce::juce_wchar) b[(size_t) i]);
                const int number = b[6] * 128 + b[7];
                if (b[5] == 0x02)
                    objects.put (ObjectType::Program, number, name,
                                 juce::MemoryBlock (static_cast<const char*> (editProgram.getData()) + 20,
                                                    editProgram.getSize() - 20));
                else if (b[5] == 0x0B)
                    objects.put (ObjectType::Setup, number, name, editSetup);
            });
        editor.reset (plugin.processor->createEditor());
        main = &dynamic_cast<ToviraAudioProcessorEditor&> (*editor).getMainComp();
        plugin.instrument.deliverReplies();
        pump();
    }

    ~WriteRig()
    {
        plugin.processor->editorBeingDeleted (editor.get());
        editor.reset();
        plugin.processor.reset(); // before the object memory the instrument answers from
    }

    MidiCntrState& engine() { return plugin.engine(); }
    EditorBridge* bridge() { return &plugin.processor->editorBridge; }
    ObjectStore& programs() { return engine().objectSet.programBank.store; }
    ObjectStore& setups() { return engine().objectSet.setupBank.store; }
    WriteSnd* dialog() { return main->writeDialog.get(); }
    void pump (int ms = 5)
    {
        PumpUntil::messagesDelivered();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** Lets the instrument answer until the transfer has ended and `settled` holds (the dialog
        has reacted to the end). */
    template <typename Condition> void runReadBack (Condition&& settled)
    {
        auto& fifo = engine().objectSet.fifo;
        EXPECT_TRUE (PumpUntil::messagesUntil (
            [&]
            {
                plugin.instrument.deliverReplies();
                return ! fifo.isActive() && settled();
            }))
            << "the read-back did not end";
    }

    /** The maker messages the instrument received since the last call. */
    std::vector<Bytes> takeSysex()
    {
        std::vector<Bytes> out;
        for (auto& m : plugin.instrument.receivedBytes())
            if (! m.empty() && m[0] == 0xF0)
                out.push_back (m);
        plugin.instrument.clearReceived();
        return out;
    }

    /** The controller messages the instrument received since the last call. */
    std::vector<Bytes> takeControllers()
    {
        std::vector<Bytes> out;
        for (auto& m : plugin.instrument.receivedBytes())
            if (m.size() == 3 && (m[0] & 0xF0) == 0xB0)
                out.push_back (m);
        plugin.instrument.clearReceived();
        return out;
    }

    int deviceId() { return engine().ports->deviceId; }
};

Bytes nameMessage (int deviceId, int command, int number, int slot, const std::string& sixteen)
{
    Bytes m { 0xF0,
              0x07,
              0x46,
              0x02,
              (juce::uint8) deviceId,
              (juce::uint8) command,
              (juce::uint8) (number / 128),
              (juce::uint8) (number % 128),
              (juce::uint8) slot,
              0x00,
              0x00,
              0x11 };
    for (char c : sixteen)
        m.push_back ((juce::uint8) c);
    m.insert (m.end(), { 0x00, 0x00, 0xF7 });
    return m;
}

Bytes editDataMessage (int deviceId, int slot, int subType, int operation, const Bytes& payload)
{
    Bytes m { 0xF0,
              0x07,
              0x46,
              0x02,
              (juce::uint8) deviceId,
              0x02,
              0x00,
              0x00,
              (juce::uint8) slot,
              (juce::uint8) subType,
              0x00,
              (juce::uint8) operation };
    juce::MemoryBlock packed;
    packBytes7Bit (payload.data(), payload.size(), packed);
    auto* p = static_cast<const juce::uint8*> (packed.getData());
    m.insert (m.end(), p, p + packed.getSize());
    m.push_back (0xF7);
    return m;
}

Bytes slice (const juce::MemoryBlock& b, size_t from, size_t to)
{
    auto* p = static_cast<const juce::uint8*> (b.getData());
    return Bytes (p + from, p + to);
}
} // namespace

TEST (WriteSnd, PlacesItsPartsForThePageWidth)
{
    WriteRig rig;
    const struct
    {
        int width;
        juce::Point<int> write, cancel, rename, mainCategory, subCategory, display;
        juce::Rectangle<int> list;
    } cases[] = {
        { 996,
          { 745, 464 },
          { 745, 414 },
          { 135, 228 },
          { 245, 228 },
          { 245, 268 },
          { 121, 120 },
          { 431, 88, 274, 612 } },
        // Too narrow for the row: one column, the list centred, CANCEL and WRITE under it.
        { 453,
          { 283, 638 },
          { 183, 638 },
          { 118, 176 },
          { 228, 176 },
          { 228, 216 },
          { 118, 96 },
          { 89, 286, 274, 340 } },
    };
    for (const auto& c : cases)
    {
        WriteSnd dialog (rig.bridge(), WriteRules::programKind, 0, 1);
        dialog.place ({ 16, 64, c.width, 600 }, WriteRules::writeNameMode);
        EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (16, 0, c.width, 768)) << c.width;
        EXPECT_EQ (dialog.button (WriteRules::WriteButton)->getBounds(),
                   juce::Rectangle<int> (c.write.x, c.write.y, 80, 36));
        EXPECT_EQ (dialog.button (WriteRules::CancelButton)->getPosition(), c.cancel) << c.width;
        EXPECT_EQ (dialog.button (WriteRules::RenameButton)->getBounds(),
                   juce::Rectangle<int> (c.rename.x, c.rename.y, 76, 36));
        EXPECT_EQ (dialog.button (WriteRules::MainCategoryButton)->getBounds(),
                   juce::Rectangle<int> (c.mainCategory.x, c.mainCategory.y, 106, 36));
        EXPECT_EQ (dialog.button (WriteRules::SubCategoryButton)->getPosition(), c.subCategory) << c.width;
        EXPECT_EQ (dialog.display->getBounds(), juce::Rectangle<int> (c.display.x, c.display.y, 216, 48));
        EXPECT_EQ (dialog.destinationList->getBounds(), c.list) << c.width;
    }

    // At any width, in an editor from its usual height down to a low one, every part lies
    // inside the frame, clear of the others, and the list shows three rows at least.
    for (int width : { 420, 453, 700, 981, 982, 996, 1201 })
        for (int height : { 768, 730, 600, 530, 460 })
        {
            juce::Component editorStandIn;
            editorStandIn.setSize (width + 32, height);
            WriteSnd dialog (rig.bridge(), WriteRules::programKind, 0, 1);
            editorStandIn.addChildComponent (dialog);
            dialog.place ({ 16, 64, width, height - 84 }, WriteRules::writeNameMode);
            const auto where = juce::String (width) + " x " + juce::String (height) + ": ";
            // Down to the footer's top; an editor too low for every part shows it scaled.
            ASSERT_EQ (dialog.getBoundsInParent().getBottom(), juce::jmin (768, height - 24));
            const auto frame = WriteRules::frameFor (dialog.getWidth(), dialog.getHeight());
            std::vector<std::pair<juce::String, juce::Rectangle<int>>> parts {
                { "display", dialog.display->getBounds() }, { "list", dialog.destinationList->getBounds() }
            };
            for (auto* b : dialog.buttons)
                parts.emplace_back (b->text, b->getBounds());
            for (size_t i = 0; i < parts.size(); ++i)
            {
                EXPECT_TRUE (frame.reduced (8).contains (parts[i].second))
                    << where << parts[i].first << " " << parts[i].second.toString();
                for (size_t j = i + 1; j < parts.size(); ++j)
                {
                    EXPECT_FALSE (parts[i].second.intersects (parts[j].second))
                        << where << parts[i].first << " and " << parts[j].first;
                }
            }
            EXPECT_GE (dialog.destinationList->getHeight(), 3 * 34) << where;
        }

    // A setup has no categories.
    WriteSnd setup (rig.bridge(), WriteRules::setupKind, 0, 1);
    EXPECT_EQ (setup.button (WriteRules::MainCategoryButton), nullptr);
    EXPECT_EQ (setup.button (WriteRules::SubCategoryButton), nullptr);
}

TEST (WriteSnd, ReadBackPanelKeepsClearOfEveryButton)
{
    WriteRig rig;
    rig.engine().storeValue (AutomationParamTable::programRow (0), 1);
    rig.objects.faults.dropReplies = 100; // the read-back stays under way
    auto& editor = *rig.editor;
    // The editor's page area is 32 narrower and 84 lower than the editor; the dialog is as high
    // as the editor, at most 768. 150 is the editor's least height.
    const struct
    {
        int pageWidth, editorHeight;
    } sizes[] = { { 996, 852 }, { 996, 730 }, { 996, 150 }, { 453, 852 }, { 453, 730 }, { 453, 150 }, { 700, 600 } };

    editor.setSize (996 + 32, 730);
    rig.main->showWriteDialog (true, WriteRules::programKind, 0, 1, WriteRules::writeNameMode);
    auto* dialog = rig.dialog();
    ASSERT_NE (dialog, nullptr);
    press (*dialog->button (WriteRules::WriteButton));
    dialog->timerCallback();
    ASSERT_TRUE (dialog->readBackRunning());
    ASSERT_NE (dialog->progressPanel, nullptr);
    auto& panel = *dialog->progressPanel;

    // The editor is resized while the read-back runs: the panel moves with the dialog.
    for (const auto& size : sizes)
    {
        editor.setSize (size.pageWidth + 32, size.editorHeight);
        const auto where = juce::String (size.pageWidth) + " x " + juce::String (size.editorHeight);
        ASSERT_NEAR (dialog->getBoundsInParent().getWidth(), size.pageWidth, 1) << where;
        const auto seen = dialog->getLocalBounds();
        const auto box = panel.getBounds();
        EXPECT_TRUE (panel.isVisible()) << where;
        EXPECT_TRUE (seen.contains (box)) << where << ": " << box.toString();
        for (auto* b : dialog->buttons)
        {
            if (b->isVisible() && seen.intersects (b->getBounds()))
                EXPECT_FALSE (box.intersects (b->getBounds())) << where << ": " << b->text;
        }

        // The title and the bar lie whole inside the panel.
        const auto inside = panel.getLocalBounds();
        EXPECT_TRUE (inside.contains (panel.titleLabel().getBounds())) << where;
        EXPECT_TRUE (inside.contains (panel.progressTrack().getBounds())) << where;
        EXPECT_TRUE (panel.progressTrack().getBounds().contains (panel.progressFill().getBounds())) << where;
        if (panel.statusLabel().isVisible())
        {
            EXPECT_TRUE (inside.contains (panel.statusLabel().getBounds())) << where;
        }

        // A click on the panel stays there instead of picking a list row behind it; CANCEL,
        // where the page shows it, takes its click.
        auto* hit = dialog->getComponentAt (box.getCentre());
        EXPECT_TRUE (hit == &panel || panel.isParentOf (hit)) << where;
        auto* cancel = dialog->button (WriteRules::CancelButton);
        if (seen.contains (cancel->getBounds().getCentre()))
        {
            EXPECT_EQ (dialog->getComponentAt (cancel->getBounds().getCentre()), cancel) << where;
        }
    }
}

TEST (WriteSnd, ReadBackBarFillsAsTheProgramArrives)
{
    WriteRig rig;
    rig.objects.faults.holdReplies = 100; // every answer waits for releaseHeld()
    WriteSnd dialog (rig.bridge(), WriteRules::programKind, 0, 1);
    dialog.place (pageArea996, WriteRules::writeNameMode);
    press (*dialog.button (WriteRules::WriteButton));
    dialog.timerCallback();
    ASSERT_NE (dialog.progressPanel, nullptr);
    const auto& fill = dialog.progressPanel->progressFill();
    const int full = dialog.progressPanel->progressTrack().getWidth();
    EXPECT_EQ (fill.getWidth(), 0);

    // Factory program 1 comes in chunks of 2048 bytes: the bar grows with each, never past its
    // track, until the read-back has stored the program.
    auto& fifo = rig.engine().objectSet.fifo;
    std::vector<int> widths;
    while (dialog.readBackRunning() && widths.size() < 20)
    {
        // Each answer taken brings the next request, or the end.
        const auto asked = rig.objects.requests().size();
        ASSERT_GT (rig.objects.releaseHeld(), 0);
        rig.plugin.instrument.deliverReplies();
        ASSERT_TRUE (
            PumpUntil::messagesUntil ([&] { return rig.objects.requests().size() > asked || ! fifo.isActive(); }));
        fifo.dispatchPendingMessages(); // the step's change message reaches the panel
        widths.push_back (fill.getWidth());
    }
    EXPECT_FALSE (dialog.readBackRunning());
    ASSERT_FALSE (dialog.events.isEmpty()) << "the program was stored";
    ASSERT_GE (widths.size(), 3u);
    EXPECT_TRUE (std::is_sorted (widths.begin(), widths.end())) << ::testing::PrintToString (widths);
    EXPECT_GT (widths[1], 0);
    EXPECT_LT (widths[widths.size() - 2], full);
    EXPECT_LE (widths.back(), full);
}

TEST (WriteSnd, ProposesAFreeUserPositionOrTheProgramToSend)
{
    WriteRig rig;
    auto& programs = rig.programs();
    const auto factoryOne = programs.readableBytes (1);
    ASSERT_GT (programs.objectLength (1), 20);
    for (int n : { 4096, 4097, 4098 })
        ASSERT_LE (programs.objectLength (n), 20) << "the factory bank leaves user position " << n << " empty";

    putObject (programs, 4096, factoryOne);
    putObject (programs, 4097, factoryOne);

    const auto proposal = [&rig] (int mode, int opening)
    {
        WriteSnd dialog (rig.bridge(), WriteRules::programKind, 3, opening);
        dialog.place (pageArea996, mode);
        dialog.destinationList->dispatchPendingMessages();
        // The list selects the proposal too, and the display follows the list.
        EXPECT_EQ (dialog.destinationList->selectedId, dialog.shownNumber());
        return dialog.shownNumber();
    };
    EXPECT_EQ (proposal (WriteRules::writeNameMode, 1), 4098);
    // SEND proposes the program it was opened with, and lists only programs that exist.
    EXPECT_EQ (proposal (WriteRules::sendProgramMode, 4097), 4097);
    EXPECT_EQ (proposal (WriteRules::sendProgramMode, 4098), 1) << "an empty opening position is never proposed";
    {
        WriteSnd dialog (rig.bridge(), WriteRules::programKind, 3, 1);
        dialog.place (pageArea996, WriteRules::sendProgramMode);
        EXPECT_FALSE (dialog.destinationList->visibleIds.contains (4098));
        EXPECT_TRUE (dialog.destinationList->visibleIds.contains (4097));
    }
    {
        // A click on a row of the list changes the number to write, and only the number.
        WriteSnd dialog (rig.bridge(), WriteRules::programKind, 3, 1);
        dialog.place (pageArea996, WriteRules::writeNameMode);
        auto& list = *dialog.destinationList;
        list.dispatchPendingMessages();
        const int clicked = list.visibleIds[list.topRow + 1];
        list.mouseDown (mouseAt (list, 100, 34 + 10));
        list.mouseUp (mouseAt (list, 100, 34 + 10));
        list.dispatchPendingMessages();
        EXPECT_EQ (dialog.shownNumber(), clicked);
        EXPECT_NE (clicked, 4098);
        EXPECT_EQ (dialog.shownName(), rig.programs().objectName (1));
    }

    // Every user position taken: 4096 is proposed.
    for (int n = 4098; n <= WriteRules::lastUserNumber; ++n)
        putObject (programs, n, factoryOne);
    EXPECT_EQ (proposal (WriteRules::writeNameMode, 1), 4096);
}

TEST (WriteSnd, CategoryMenusSetTheDisplayAndSendTheChoice)
{
    WriteRig rig;
    WriteSnd dialog (rig.bridge(), WriteRules::programKind, 5, 1);
    dialog.place (pageArea996, WriteRules::writeNameMode);
    rig.takeControllers();

    const struct
    {
        const char* name;
        int buttonId, answer;
        int mainCategory, subCategory;
        juce::String categoryText;
        std::vector<Bytes> sent;
    } steps[] = {
        { "DRUM / PERC", WriteRules::MainCategoryButton, 13, 12, -1, "DRUM / PERC",
          controllerSequence (0xB5, { 1, 0, 0, 0, 0, 64, 12 }) },
        { "a number past FM", WriteRules::MainCategoryButton, 18, 17, -1, "17",
          controllerSequence (0xB5, { 1, 0, 0, 0, 0, 64, 17 }) },
        { "main menu dismissed", WriteRules::MainCategoryButton, 0, 17, -1, "17", {} },
        { "no sub-categories under 17", WriteRules::SubCategoryButton, 3, 17, -1, "17", {} },
        { "ORGAN", WriteRules::MainCategoryButton, 5, 4, -1, "ORGAN",
          controllerSequence (0xB5, { 1, 0, 0, 0, 0, 64, 4 }) },
        { "Vox", WriteRules::SubCategoryButton, 4, 4, 3, "ORGAN: Vox",
          controllerSequence (0xB5, { 1, 0, 0, 0, 1, 64, 3 }) },
        { "sub menu dismissed", WriteRules::SubCategoryButton, 0, 4, 3, "ORGAN: Vox", {} },
    };
    for (const auto& s : steps)
    {
        ScriptedMenus menus ({ s.answer });
        press (*dialog.button (s.buttonId));
        EXPECT_EQ (dialog.display->mainCategory, s.mainCategory) << s.name;
        if (s.subCategory >= 0)
            EXPECT_EQ (dialog.display->subCategory, s.subCategory) << s.name;
        EXPECT_EQ (dialog.display->categoryText, s.categoryText) << s.name;
        EXPECT_EQ (rig.takeControllers(), s.sent) << s.name;
        if (juce::String (s.name) == "no sub-categories under 17")
            EXPECT_TRUE (menus.shown.empty()) << "no menu without sub-categories";
        if (juce::String (s.name) == "Vox")
        {
            ASSERT_EQ (menus.shown.size(), 1u);
            EXPECT_EQ (menus.shown[0], (std::vector<std::pair<int, juce::String>> {
                                           { 2, "B3" }, { 3, "Farsifa" }, { 4, "Vox" }, { 5, "Pipe" } }));
        }
        if (juce::String (s.name) == "DRUM / PERC")
        {
            ASSERT_EQ (menus.shown.size(), 1u);
            ASSERT_EQ (menus.shown[0].size(), 20u);
            EXPECT_EQ (menus.shown[0][13], (std::pair<int, juce::String> { 15, "FM" }));
            EXPECT_EQ (menus.shown[0][19], (std::pair<int, juce::String> { 21, "20" }));
        }
    }

    // A press on the display's category opens the same menu (its release follows before the
    // change message is delivered); on a setup it opens nothing.
    {
        ScriptedMenus menus ({ 2 });
        dialog.display->mouseDown (mouseAt (*dialog.display, 100, 10));
        dialog.display->mouseUp (mouseAt (*dialog.display, 100, 10));
        dialog.display->dispatchPendingMessages();
        EXPECT_EQ (menus.shown.size(), 1u);
        EXPECT_EQ (dialog.display->mainCategory, 1);
    }
    WriteSnd setup (rig.bridge(), WriteRules::setupKind, 0, 1);
    setup.place (pageArea996, WriteRules::writeNameMode);
    {
        ScriptedMenus menus ({ 2 });
        setup.display->mouseDown (mouseAt (*setup.display, 100, 10));
        setup.display->mouseUp (mouseAt (*setup.display, 100, 10));
        setup.display->dispatchPendingMessages();
        EXPECT_TRUE (menus.shown.empty());
    }
}

TEST (WriteSnd, RenameBoxTakesSixteenCharactersAndOkOrCancel)
{
    WriteRig rig;
    WriteSnd dialog (rig.bridge(), WriteRules::programKind, 0, 1);
    dialog.place (pageArea996, WriteRules::writeNameMode);
    dialog.display->name = "ABCDEFGHIJKLMNOPQRST"; // a 20-character name

    // A press on the display's name line opens the box over the display.
    dialog.display->mouseDown (mouseAt (*dialog.display, 100, 40));
    dialog.display->mouseUp (mouseAt (*dialog.display, 100, 40));
    dialog.display->dispatchPendingMessages();
    ASSERT_TRUE (dialog.renameOpen);
    ASSERT_NE (dialog.renameBox, nullptr);
    auto* editor = dialog.renameBox->editor;
    EXPECT_EQ (editor->getText(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ (dialog.renameBox->getBounds(), dialog.display->getBounds()) << "the box covers the display whole";

    // Typing more than 16 characters keeps 16.
    editor->selectAll();
    editor->insertTextAtCaret ("0123456789abcdefXYZ");
    EXPECT_EQ (editor->getText(), "0123456789abcdef");

    // Cancel leaves the name as it was.
    press (*dialog.renameBox->cancelButton);
    EXPECT_FALSE (dialog.renameOpen);
    EXPECT_EQ (dialog.renameBox, nullptr);
    EXPECT_EQ (dialog.shownName(), "ABCDEFGHIJKLMNOPQRST");

    // RENAME opens it again; OK takes exactly what was typed.
    press (*dialog.button (WriteRules::RenameButton));
    ASSERT_TRUE (dialog.renameOpen);
    dialog.renameBox->editor->selectAll();
    dialog.renameBox->editor->insertTextAtCaret ("Velvet");
    press (*dialog.renameBox->okButton);
    EXPECT_FALSE (dialog.renameOpen);
    EXPECT_EQ (dialog.shownName(), "Velvet");

    // Return in the editor is OK as well.
    press (*dialog.button (WriteRules::RenameButton));
    dialog.renameBox->editor->selectAll();
    dialog.renameBox->editor->insertTextAtCaret ("Keys");
    dialog.renameBox->editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The editor reports Return on the message loop.
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return ! dialog.renameOpen; }));
    EXPECT_FALSE (dialog.renameOpen);
    EXPECT_EQ (dialog.shownName(), "Keys");
}

TEST (WriteSnd, TheRenameFieldShowsTheNameAsTheInstrumentWillStoreIt)
{
    // Keys typed into the rename field: a character the name message cannot carry shows, as
    // it is typed, as the blank that will be written in its place, and OK and WRITE send
    // exactly what the field showed.
    WriteRig rig;
    constexpr int channel = 2;
    rig.main->showWriteDialog (true, WriteRules::programKind, channel, 1, WriteRules::writeNameMode);
    auto* dialog = rig.dialog();
    ASSERT_NE (dialog, nullptr);
    press (*dialog->button (WriteRules::RenameButton));
    ASSERT_TRUE (dialog->renameOpen);
    auto& field = *dialog->renameBox->editor;

    // Each key as the window hands it to the focused field; the field is read after every one.
    auto typeInto = [&] (const juce::String& keys)
    {
        juce::StringArray shown;
        for (auto p = keys.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            field.keyPressed (juce::KeyPress ((int) c, {}, c));
            shown.add (field.getText());
        }
        return shown;
    };

    const struct
    {
        const char* what;
        const char* typed; // UTF-8
        const char* shown;
    } cases[] = {
        { "umlaut and euro signs", "My Str\xc3\xbcngs \xe2\x82\xac\xe2\x82\xac wa", "My Str ngs    wa" },
        { "accents in French",
          "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
          "e",
          "Cr me br l e" },
        { "every printable ASCII character stays", "Pad #2 (soft)~|@", "Pad #2 (soft)~|@" },
        { "sixteen at most, counted as written", "\xc3\x96lige Streicher Nr. 2", " lige Streicher " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        field.selectAll();
        const auto typed = juce::String::fromUTF8 (c.typed);
        const auto steps = typeInto (typed);
        EXPECT_EQ (field.getText(), c.shown);
        // While typing too: after each key the field holds what the name will be so far.
        const auto expected = juce::String (c.shown);
        for (int i = 0; i < steps.size(); ++i)
            EXPECT_EQ (steps[i], expected.substring (0, juce::jmin (i + 1, expected.length()))) << "key " << i;
    }

    // Pasted text is taken the same way.
    field.selectAll();
    juce::SystemClipboard::copyTextToClipboard (juce::String::fromUTF8 ("Na\xc3\xafve \xc2\xb5Pad"));
    if (juce::SystemClipboard::getTextFromClipboard().isNotEmpty())
    {
        field.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
        EXPECT_EQ (field.getText(), "Na ve  Pad");
    }

    // The name of the issue's user: typed, shown on the dialog for a person to look at, then
    // taken by OK and written as the field showed it.
    field.selectAll();
    typeInto (juce::String::fromUTF8 (cases[0].typed));
    EXPECT_TRUE (Screenshots::save (*dialog, "43-write-dialog-name-as-written").existsAsFile());
    press (*dialog->renameBox->okButton);
    EXPECT_EQ (dialog->shownName(), "My Str ngs    wa");
    rig.takeSysex();
    press (*dialog->button (WriteRules::WriteButton));
    EXPECT_EQ (rig.takeSysex(), (std::vector<Bytes> { nameMessage (rig.deviceId(), 0x02, dialog->shownNumber(), channel,
                                                                   "My Str ngs    wa") }));
    rig.main->showWriteDialog (false, 0, 0, 0, 0);
    rig.pump();
}

TEST (WriteSnd, WritingAProgramFromTheParameterTableReadsItBackIntoTheLibrary)
{
    WriteRig rig;
    auto& engine = rig.engine();
    auto& main = *rig.main;
    constexpr int channel = 2;
    engine.storeValue (AutomationParamTable::programRow (channel), 1);
    const auto factoryOne = rig.programs().readableBytes (1);
    putObject (rig.programs(), 4096, factoryOne);
    putObject (rig.programs(), 4097, factoryOne);

    // WRITE on the parameter table of the channel opens the dialog in its place.
    main.showVptPopup (true, channel);
    auto* popup = main.vptPopup.get();
    ASSERT_TRUE (popup->buttons[1]->isVisible());
    EXPECT_EQ (popup->buttons[1]->text, "WRITE");
    press (*popup->buttons[1]);
    popup->dispatchPendingMessages();
    EXPECT_FALSE (popup->isVisible());
    auto* dialog = rig.dialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->channel, channel);
    EXPECT_EQ (dialog->writeMode, WriteRules::writeNameMode);
    EXPECT_EQ (dialog->shownNumber(), 4098);
    EXPECT_EQ (dialog->shownName(), rig.programs().objectName (1));

    // Renamed to six letters and written: the name goes out padded with ten blanks, at the
    // position shown, with the channel.
    press (*dialog->button (WriteRules::RenameButton));
    dialog->renameBox->editor->selectAll();
    dialog->renameBox->editor->insertTextAtCaret ("Velvet");
    press (*dialog->renameBox->okButton);
    rig.takeSysex();
    press (*dialog->button (WriteRules::WriteButton));
    EXPECT_EQ (rig.takeSysex(),
               (std::vector<Bytes> { nameMessage (rig.deviceId(), 0x02, 4098, channel, "Velvet          ") }));

    // A second WRITE while the first is on its way sends nothing.
    press (*dialog->button (WriteRules::WriteButton));
    EXPECT_TRUE (rig.takeSysex().empty());

    // 200 ms later the position is asked for, with the transfer flag up and the progress shown.
    EXPECT_TRUE (dialog->isTimerRunning());
    dialog->timerCallback();
    EXPECT_EQ (rig.objects.requests(), (std::vector<SimulatedT4816Objects::Request> {
                                           SimulatedT4816Objects::info (ObjectType::Program, 4098) }));
    EXPECT_TRUE (engine.transferActive);
    ASSERT_NE (dialog->progressPanel, nullptr);
    EXPECT_TRUE (dialog->progressPanel->isVisible());

    // The instrument answers; the library holds the written program, on disk too, and the
    // editor has closed the dialog.
    juce::Component::SafePointer<WriteSnd> watched (dialog);
    rig.runReadBack ([&] { return watched.getComponent() == nullptr; });
    EXPECT_EQ (rig.dialog(), nullptr);
    EXPECT_EQ (watched.getComponent(), nullptr) << "deleted after the change message that asked for it";
    EXPECT_FALSE (engine.transferActive);
    EXPECT_EQ (rig.programs().objectName (4098).trimEnd(), "Velvet");
    EXPECT_EQ (rig.programs().objectBytesAt (4098), rig.objects.storedForm (ObjectType::Program, 4098));
    EXPECT_EQ (engine.currentValue (AutomationParamTable::RowPlayingMode), 1) << "a program write changes no mode";
    const auto cache = engine.objectSet.programCache.file();
    ASSERT_TRUE (cache.existsAsFile());
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (cache.loadFileAsData (onDisk));
    const std::string text (static_cast<const char*> (onDisk.getData()), onDisk.getSize());
    EXPECT_NE (text.find ("Velvet"), std::string::npos) << cache.getFullPathName();
}

TEST (WriteSnd, WritingASetupSelectsTheMultiMode)
{
    WriteRig rig;
    auto& engine = rig.engine();
    engine.objectSet.currentSetup = 3;
    const auto setupName = rig.setups().objectName (3);

    // The setup page's WRITE opens the dialog on the setup being edited.
    rig.main->showSetupSelector (true, 0);
    auto* page = rig.main->setupPage.get();
    ASSERT_NE (page, nullptr);
    press (*page->writeButton);
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return rig.dialog() != nullptr; }));
    auto* dialog = rig.dialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->shownName(), setupName);
    const int number = dialog->shownNumber();
    EXPECT_GE (number, WriteRules::firstUserNumber);
    EXPECT_LE (rig.setups().objectLength (number), 20);

    rig.takeSysex();
    press (*dialog->button (WriteRules::WriteButton));
    const auto name = setupName.substring (0, 16).paddedRight (' ', 16);
    EXPECT_EQ (rig.takeSysex(),
               (std::vector<Bytes> { nameMessage (rig.deviceId(), 0x0B, number, 0, name.toStdString()) }));
    dialog->timerCallback();
    EXPECT_EQ (rig.objects.requests(), (std::vector<SimulatedT4816Objects::Request> {
                                           SimulatedT4816Objects::info (ObjectType::Setup, number) }));

    rig.runReadBack ([&] { return rig.dialog() == nullptr; });
    EXPECT_EQ (rig.setups().objectBytesAt (number), rig.objects.storedForm (ObjectType::Setup, number));
    EXPECT_EQ (engine.currentValue (AutomationParamTable::RowPlayingMode), 2);
    // The setup page lists the new setup and shows it.
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return page->list->selectedId == number; }));
    EXPECT_EQ (page->list->selectedId, number);
    EXPECT_EQ (engine.objectSet.currentSetup, number);

    // SEND has nothing to send for a setup.
    rig.main->showWriteDialog (true, WriteRules::setupKind, 0, 1, WriteRules::sendProgramMode);
    rig.takeSysex();
    press (*rig.dialog()->button (WriteRules::WriteButton));
    EXPECT_TRUE (rig.takeSysex().empty());
}

TEST (WriteSnd, SendPutsAStoredProgramIntoTheChannelsEditSlot)
{
    WriteRig rig;
    constexpr int channel = 6;
    // The table's count says 65535 entries; the object ends after four.
    const auto program = craftedProgram (0xffff);
    putObject (rig.programs(), 4100, program);
    ASSERT_LE (rig.programs().objectLength (4101), 20);
    rig.engine().storeValue (AutomationParamTable::programRow (channel), 4100);

    // SEND on the parameter table opens the dialog on the channel's program.
    rig.main->showVptPopup (true, channel);
    auto* popup = rig.main->vptPopup.get();
    EXPECT_EQ (popup->buttons[0]->text, "SEND");
    press (*popup->buttons[0]);
    popup->dispatchPendingMessages();
    auto* dialog = rig.dialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->writeMode, WriteRules::sendProgramMode);
    EXPECT_EQ (dialog->shownNumber(), 4100);
    EXPECT_EQ (dialog->shownName().trimEnd(), "Write Test");

    rig.takeSysex();
    press (*dialog->button (WriteRules::WriteButton));
    const int id = rig.deviceId();
    // The controller-name block (bytes 250-279), the table from 280 to the object's end, and
    // the common data (bytes 25-157) with the stored name.
    Bytes common = slice (program, 25, 158);
    const auto name = slice (program, 0, 20);
    common.insert (common.end(), name.begin(), name.end());
    EXPECT_EQ (rig.takeSysex(),
               (std::vector<Bytes> { editDataMessage (id, channel, 4, 3, slice (program, 250, 280)),
                                     editDataMessage (id, channel, 5, 3, slice (program, 280, program.getSize())),
                                     editDataMessage (id, channel, 0, 1, common) }));
    EXPECT_FALSE (dialog->isTimerRunning()) << "nothing is read back";
    EXPECT_EQ (rig.dialog(), dialog) << "the dialog stays for another SEND";

    // A position without a program sends nothing.
    dialog->display->setNumber (4101);
    press (*dialog->button (WriteRules::WriteButton));
    EXPECT_TRUE (rig.takeSysex().empty());

    // CANCEL closes it.
    juce::Component::SafePointer<WriteSnd> watched (dialog);
    press (*dialog->button (WriteRules::CancelButton));
    dialog->dispatchPendingMessages();
    EXPECT_EQ (rig.dialog(), nullptr);
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return watched.getComponent() == nullptr; }));
}

TEST (WriteSnd, OnlyItsOwnReadBackEndsTheDialog)
{
    WriteRig rig;
    auto& engine = rig.engine();
    auto& fifo = engine.objectSet.fifo;

    // A transfer that ended before the dialog opened leaves its "ended" message behind.
    fifo.startSingleTransfer (ObjectType::Program, 5);
    ASSERT_TRUE (fifo.isActive());
    rig.plugin.instrument.deliverReplies();
    fifo.processPending();
    ASSERT_FALSE (fifo.isActive());
    ASSERT_EQ (fifo.transferEventCode, TransferEventCode::TransferEnded);

    WriteSnd dialog (rig.bridge(), WriteRules::programKind, 0, 1);
    dialog.place (pageArea996, WriteRules::writeNameMode);
    fifo.dispatchPendingMessages();
    rig.pump (20); // nothing to wait for: whatever else is queued gets its turn
    EXPECT_TRUE (dialog.events.isEmpty()) << "a stale end is not this dialog's";

    // The instrument did not store the name: the read-back finds nothing there, and the
    // dialog says so instead of closing as if it had written.
    rig.instrumentStoresOnName = false;
    press (*dialog.button (WriteRules::WriteButton));
    dialog.timerCallback();
    ASSERT_TRUE (fifo.isActive());
    rig.runReadBack ([&] { return ! dialog.readBackRunning(); });
    EXPECT_TRUE (dialog.events.isEmpty());
    EXPECT_FALSE (dialog.readBackRunning());
    EXPECT_FALSE (engine.transferActive);
    ASSERT_NE (dialog.progressPanel, nullptr);
    EXPECT_TRUE (dialog.progressPanel->titleLabel().getText().contains ("failed"));

    // Another WRITE can try again; closing the dialog mid-read-back ends it and lowers the flag.
    rig.instrumentStoresOnName = true;
    rig.objects.faults.dropReplies = 1;
    auto second = std::make_unique<WriteSnd> (rig.bridge(), WriteRules::programKind, 0, 1);
    second->place (pageArea996, WriteRules::writeNameMode);
    press (*second->button (WriteRules::WriteButton));
    second->timerCallback();
    EXPECT_TRUE (engine.transferActive);
    EXPECT_TRUE (fifo.isActive());
    second.reset();
    EXPECT_FALSE (engine.transferActive);
    EXPECT_FALSE (fifo.isActive());
}

TEST (WriteSnd, Screenshots)
{
    WriteRig rig;
    rig.engine().storeValue (AutomationParamTable::programRow (0), 1);
    for (const auto& [width, name] :
         { std::pair { 996, "20-write-dialog" }, std::pair { 453, "20-write-dialog-small" } })
    {
        WriteSnd dialog (rig.bridge(), WriteRules::programKind, 0, 1);
        dialog.place ({ 16, 64, width, 600 }, WriteRules::writeNameMode);
        dialog.destinationList->dispatchPendingMessages();
        press (*dialog.button (WriteRules::RenameButton));
        EXPECT_TRUE (Screenshots::save (dialog, name).existsAsFile());
    }
    {
        rig.engine().objectSet.currentSetup = 2;
        WriteSnd dialog (rig.bridge(), WriteRules::setupKind, 0, 1);
        dialog.place ({ 16, 64, 996, 600 }, WriteRules::writeNameMode);
        dialog.destinationList->dispatchPendingMessages();
        EXPECT_TRUE (Screenshots::save (dialog, "20-write-dialog-setup").existsAsFile());
    }
    // The read-back under way at the default width and at a small one, then failed.
    for (const auto& [width, name] :
         { std::pair { 996, "20-write-dialog-readback" }, std::pair { 453, "20-write-dialog-readback-small" } })
    {
        WriteSnd dialog (rig.bridge(), WriteRules::programKind, 0, 1);
        dialog.place ({ 16, 64, width, 600 }, WriteRules::writeNameMode);
        dialog.destinationList->dispatchPendingMessages();
        rig.objects.faults.holdReplies = 1;
        press (*dialog.button (WriteRules::WriteButton));
        dialog.timerCallback();
        EXPECT_TRUE (Screenshots::save (dialog, name).existsAsFile());
        rig.objects.faults.holdReplies = 0;
        rig.objects.releaseHeld();
        rig.runReadBack ([&] { return ! dialog.readBackRunning(); });
    }
    {
        // The instrument did not store it: the read-back finds nothing at that position.
        rig.instrumentStoresOnName = false;
        WriteSnd dialog (rig.bridge(), WriteRules::programKind, 0, 1);
        dialog.place ({ 16, 64, 996, 600 }, WriteRules::writeNameMode);
        dialog.destinationList->dispatchPendingMessages();
        press (*dialog.button (WriteRules::WriteButton));
        dialog.timerCallback();
        rig.runReadBack ([&] { return ! dialog.readBackRunning(); });
        EXPECT_TRUE (Screenshots::save (dialog, "20-write-dialog-readback-failed").existsAsFile());
        rig.instrumentStoresOnName = true;
    }
    // Over the editor, which is shorter than the dialog: the frame stays whole, and the
    // footer's status shows under it.
    rig.main->showWriteDialog (true, WriteRules::programKind, 0, 1, WriteRules::writeNameMode);
    ASSERT_NE (rig.dialog(), nullptr);
    EXPECT_EQ (rig.dialog()->getHeight(), rig.main->getHeight() - 24);
    EXPECT_TRUE (Screenshots::save (*rig.editor, "20-write-dialog-editor").existsAsFile());

    // The editor at a small width, reading back.
    rig.editor->setSize (453 + 32, 730);
    rig.objects.faults.dropReplies = 1;
    press (*rig.dialog()->button (WriteRules::WriteButton));
    rig.dialog()->timerCallback();
    EXPECT_TRUE (Screenshots::save (*rig.editor, "20-write-dialog-editor-small").existsAsFile());
}
