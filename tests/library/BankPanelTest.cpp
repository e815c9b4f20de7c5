// The PRESET BANK view as a user meets it: bank files in and out of the plug-in, slots
// renamed, stored and exchanged as program files, and the question before edited slots are
// replaced.

#include "engine/ToviraAudioProcessor.h"
#include "files/ArrangementFiles.h"
#include "library/LibraryTestSupport.h"
#include "library/Plugin_Bank.h"
#include "support/BridgeOverEngine.h"
#include "support/HeadlessEngine.h"
#include "support/HeadlessProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Holds one headless plug-in and one scripted user. A test queues files in person.answers, presses
// a button, then looks at the bank and the panel; a dialog that opens while the queue is empty
// counts as cancelled. Both members are built anew for each test, so edits to the bank do not pass
// from one test to another, but they do pass between the table cases inside one test.
struct BankPanelFixture : ::testing::Test
{
    HeadlessProcessor plugin { false };
    ScriptedChooser person;

    PlugBank& bank() { return plugin.engine().plugBank; }

    // The panel sits on the plug-in's own editor bridge, so its buttons work on the same bank that
    // bank() returns, and a test can prepare or check a slot from either side. No window lays it
    // out, so the size is set here by hand.
    std::unique_ptr<Plugin_Bank> open()
    {
        auto panel = std::make_unique<Plugin_Bank> (plugin.processor->editorBridge);
        panel->setSize (900, 528);
        return panel;
    }

    juce::File file (const char* name) { return plugin.home.home().getChildFile (name); }

    // Presses the prompt button that belongs to answerId; an id other than okAnswer or noAnswer
    // falls to cancel. With no prompt up, the ASSERT leaves this helper before the prompt is
    // dereferenced, but the calling test runs on, since a fatal assertion ends only the function
    // it stands in.
    void answer (Plugin_Bank& panel, int answerId)
    {
        ASSERT_TRUE (panel.promptShown());
        auto& p = *panel.prompt;
        press (answerId == TextInputCont::okAnswer
                   ? &p.okButton
                   : (answerId == TextInputCont::noAnswer ? &p.noButton : &p.cancelButton));
    }

    // The captions come in the order of panel.buttons, so comparing the result with a list checks
    // the order of the buttons as well as which of them are visible.
    juce::StringArray shownButtons (const Plugin_Bank& panel) const
    {
        juce::StringArray result;
        for (auto* b : panel.buttons)
            if (b->isVisible())
                result.add (b->caption);
        return result;
    }
};
} // namespace

TEST_F (BankPanelFixture, ASavedBankLoadsIntoASecondPluginRecordForRecord)
{
    auto panel = open();
    bank().renameArrangement (20, "Saved Slot");
    // The name is given without an extension and the save adds it, which is why the file is looked
    // for as mybank.fxb.
    person.answers.push_back (file ("mybank"));
    press (panel->button (Plugin_Bank::saveBankId));
    const auto saved = file ("mybank.fxb");
    ASSERT_TRUE (saved.existsAsFile());
    // The size is 160 bytes of file header, 27 bytes of image before the records, and 64 records
    // of 300 bytes: 160 + 27 + 19200 = 19387.
    EXPECT_EQ (saved.getSize(), 19387);

    // The second plug-in is built under a home folder of its own, so the first one's bank can
    // reach it through the saved file alone. The path in saved was taken before this and still
    // points into the first home.
    TempHome otherHome;
    ToviraAudioProcessor second;
    Plugin_Bank secondPanel (second.editorBridge);
    secondPanel.setSize (900, 528);
    person.answers.push_back (saved);
    press (secondPanel.button (Plugin_Bank::loadBankId));
    // Slot 20 was renamed before the save, so a load that did nothing would be found out at record
    // 20 at the latest.
    for (int i = 0; i < PlugBank::numRecords; ++i)
        ASSERT_EQ (second.engine.plugBank.getRecord (i), bank().getRecord (i)) << "record " << i;
    EXPECT_EQ (second.getCurrentProgram(), 0) << "loading a bank selects nothing";
}

TEST_F (BankPanelFixture, DamagedOrForeignBankFilesChangeNothing)
{
    auto panel = open();
    PlugBank reference;
    reference.buildDefaultBank();
    juce::MemoryBlock image;
    reference.appendBankImage (image);
    const auto whole = ArrangementFiles::buildBankFile (image);

    // The damaged files are cut from a default bank, so record 0 gets a name that none of them
    // holds. Had a load copied even the first record before it met the damage, the comparison with
    // before would show it.
    bank().renameArrangement (0, "Kept");
    bank().editedSinceBankFile = false; // as if saved: each load goes straight to the dialog
    const auto before = bank().getRecord (0);
    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
    };
    // 19000 bytes leave 18840 of the image, which is 62 whole records and 213 bytes of the next,
    // so a loader that copies while it reads would get far. 177 bytes end right behind the 17-byte
    // tag that starts at 160. The third file has the proper length but holds zeros, so length
    // alone must not let a file through.
    const Case cases[] = {
        { "cut inside the image", juce::MemoryBlock (whole.getData(), 19000) },
        { "cut right after the tag", juce::MemoryBlock (whole.getData(), 177) },
        { "no tag", juce::MemoryBlock (19387, true) },
        { "empty", juce::MemoryBlock() },
    };
    for (const auto& c : cases)
    {
        const auto f = file ("damaged.fxb");
        f.replaceWithData (c.content.getData(), c.content.getSize());
        person.answers.push_back (f);
        press (panel->button (Plugin_Bank::loadBankId));
        EXPECT_EQ (bank().getRecord (0), before) << c.name;
    }
    person.answers.push_back (file ("a folder"));
    file ("a folder").createDirectory();
    press (panel->button (Plugin_Bank::loadBankId));
    EXPECT_EQ (bank().getRecord (0), before) << "a folder";
}

TEST_F (BankPanelFixture, ButtonsAndDetailsFollowTheSelection)
{
    auto panel = open();
    EXPECT_EQ (shownButtons (*panel), juce::StringArray ({ "LOAD BANK", "SAVE BANK" }));
    EXPECT_FALSE (panel->preview->isVisible());

    // The two bank buttons need no selection. The five that act on a slot appear once a row has
    // been pressed, together with the preview.
    pressRow (*panel->list, 0);
    EXPECT_EQ (shownButtons (*panel), juce::StringArray ({ "LOAD BANK", "SAVE BANK", "APPLY", "RENAME", "SET CURRENT",
                                                           "LOAD PRESET", "SAVE PRESET" }));
    ASSERT_TRUE (panel->preview->isVisible());
    EXPECT_EQ (panel->preview->getBounds(), juce::Rectangle<int> (364, 10, 340, 520));
    EXPECT_EQ (panel->preview->title, bank().getArrangementName (0));
    // Program numbers are shown as four digits with leading zeros, so 42 reads 0042; the name next
    // to it is looked up with the plain number 42.
    EXPECT_EQ (panel->preview->programNumbers[0], "0042");
    EXPECT_EQ (panel->preview->programNumbers[5], "1373");
    EXPECT_EQ (panel->preview->programNames[0], plugin.engine().objectSet.programBank.programName (42));
    // Selecting a row also puts that slot's record into bank().current, so this copy moves with
    // the selection and does not wait for APPLY.
    EXPECT_EQ (bank().current, bank().getRecord (0)) << "the slot shown is the current record";

    // After a bank is saved the details stay hidden until the next press on a row.
    person.answers.push_back (file ("b.fxb"));
    press (panel->button (Plugin_Bank::saveBankId));
    EXPECT_FALSE (panel->preview->isVisible());
}

TEST_F (BankPanelFixture, EditsGoThroughTheBankAndMakeLoadBankAsk)
{
    // Each edit works on slot 0 of a default bank and must leave the list marked as modified; the
    // shared part below then tries LOAD BANK. The fixture is handed to the edits as an argument
    // because these lambdas capture nothing.
    struct Case
    {
        const char* name;
        std::function<void (BankPanelFixture&, Plugin_Bank&)> edit;
    };
    const Case cases[] = {
        { "RENAME",
          [] (BankPanelFixture& f, Plugin_Bank& p)
          {
              press (p.button (Plugin_Bank::renameId));
              // RENAME offers the name without its padding, while SET CURRENT below offers the
              // slot's full 24 characters. What is typed gets padded again when stored, hence the
              // trimEnd in the check.
              EXPECT_EQ (p.prompt->titleLabel.getText(), "Rename EDM:");
              EXPECT_EQ (p.prompt->editor.getText(), "EDM");
              p.prompt->editor.setText ("Club");
              f.answer (p, TextInputCont::okAnswer);
              EXPECT_EQ (f.bank().getArrangementName (0).trimEnd(), "Club");
          } },
        { "SET CURRENT",
          [] (BankPanelFixture& f, Plugin_Bank& p)
          {
              press (p.button (Plugin_Bank::setCurrentId));
              EXPECT_EQ (p.prompt->editor.getText(), f.bank().getArrangementName (0)) << "trailing spaces kept";
              // An emptied name is stored as Untitled, whose 8 letters and 16 spaces fill the
              // 24-character name field.
              p.prompt->editor.setText ("");
              f.answer (p, TextInputCont::okAnswer);
              EXPECT_EQ (f.bank().getArrangementName (0), "Untitled" + juce::String::repeatedString (" ", 16));
          } },
        { "LOAD PRESET",
          [] (BankPanelFixture& f, Plugin_Bank& p)
          {
              // Default record 2 is the one named Rock, so slot 0 turns from EDM into Rock and the
              // preview's title has to change with it.
              auto record = PlugBank::defaultRecord (2);
              const auto preset = f.file ("rock.fxp");
              const auto content = ArrangementFiles::buildProgramFile (record);
              preset.replaceWithData (content.getData(), content.getSize());
              f.person.answers.push_back (preset);
              press (p.button (Plugin_Bank::loadPresetId));
              EXPECT_EQ (f.bank().getRecord (0), record);
              EXPECT_EQ (p.preview->title.trimEnd(), "Rock") << "the details follow";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The bank outlives each case's panel, so it is put back to the defaults before the next
        // panel opens on it.
        bank().buildDefaultBank();
        auto panel = open();
        pressRow (*panel->list, 0);
        EXPECT_FALSE (panel->list->modified);
        c.edit (*this, *panel);
        EXPECT_TRUE (panel->list->modified);

        // LOAD BANK now asks; YES with a cancelled save loads nothing.
        const auto edited = bank().getRecord (0);
        // The LOAD PRESET case has opened a dialog of its own by now. Clearing the record leaves
        // just what LOAD BANK opens.
        person.asked.clear();
        press (panel->button (Plugin_Bank::loadBankId));
        ASSERT_TRUE (panel->promptShown());
        EXPECT_EQ (panel->prompt->titleLabel.getText(), "Save changes?");
        EXPECT_TRUE (person.asked.empty());
        // The prompt's okAnswer is the YES. It opens the save dialog, which finds no queued file
        // and is cancelled, and the load is given up with it: going on would drop the edits the
        // user had just asked to keep.
        answer (*panel, TextInputCont::okAnswer);
        EXPECT_EQ (person.titles(), juce::StringArray ({ "Save Arrangement Bank" }));
        EXPECT_EQ (bank().getRecord (0), edited);
        EXPECT_TRUE (panel->list->modified);

        // NO loads at once.
        PlugBank fresh;
        // This bank holds the defaults, and each edit above has changed record 0 away from them,
        // so equality after the load shows that the file really came in.
        fresh.buildDefaultBank();
        juce::MemoryBlock image;
        fresh.appendBankImage (image);
        const auto bankFile = file ("fresh.fxb");
        const auto content = ArrangementFiles::buildBankFile (image);
        bankFile.replaceWithData (content.getData(), content.getSize());
        person.asked.clear();
        person.answers.push_back (bankFile);
        press (panel->button (Plugin_Bank::loadBankId));
        answer (*panel, TextInputCont::noAnswer);
        EXPECT_EQ (person.titles(), juce::StringArray ({ "Load Arrangement Bank" }));
        EXPECT_EQ (bank().getRecord (0), fresh.getRecord (0));
        EXPECT_FALSE (panel->list->modified);
    }
}

TEST_F (BankPanelFixture, ProgramFilesInAndOutOfASlot)
{
    auto panel = open();
    pressRow (*panel->list, 0);
    const auto before = bank().getRecord (0);
    // Both values are noted before a preset is loaded, to show afterwards that filling a slot
    // touches neither of them.
    const int currentProgram = plugin.processor->getCurrentProgram();
    const int channel0 = plugin.engine().currentValue (AutomationParamTable::programRow (0));

    // Refused files: under 300 bytes, no tag, the tag with the record cut.
    const auto good = ArrangementFiles::buildProgramFile (PlugBank::defaultRecord (1));
    // A whole program file has 389 bytes. 299 lies just under the limit, 400 zero bytes are long
    // enough but carry no tag, and 388 have the tag but lack the record's last byte, which must
    // lead to a refusal and not to a filled-up record.
    const juce::MemoryBlock refused[] = { juce::MemoryBlock (good.getData(), 299), juce::MemoryBlock (400, true),
                                          juce::MemoryBlock (good.getData(), 388) };
    for (const auto& content : refused)
    {
        const auto f = file ("bad.fxp");
        f.replaceWithData (content.getData(), content.getSize());
        person.answers.push_back (f);
        press (panel->button (Plugin_Bank::loadPresetId));
        EXPECT_EQ (bank().getRecord (0), before);
        EXPECT_TRUE (panel->preview->isVisible()) << "the details are refreshed all the same";
    }
    EXPECT_FALSE (panel->list->modified);

    // A loaded preset changes the slot only: not the host's program, not the instrument.
    const auto f = file ("good.fxp");
    f.replaceWithData (good.getData(), good.getSize());
    person.answers.push_back (f);
    press (panel->button (Plugin_Bank::loadPresetId));
    EXPECT_EQ (bank().getRecord (0), PlugBank::defaultRecord (1));
    EXPECT_EQ (plugin.processor->getCurrentProgram(), currentProgram);
    EXPECT_EQ (plugin.engine().currentValue (AutomationParamTable::programRow (0)), channel0);

    // APPLY makes the slot the host's program and puts its programs in effect.
    pressRow (*panel->list, 2);
    press (panel->button (Plugin_Bank::applyId));
    EXPECT_EQ (plugin.processor->getCurrentProgram(), 2);
    EXPECT_EQ (plugin.engine().currentValue (AutomationParamTable::programRow (0)), 14);

    // SAVE PRESET offers a legal name made from the slot's name and writes 389 bytes.
    bank().renameArrangement (2, "../Rock/Live");
    person.asked.clear();
    person.answers.push_back (file ("out"));
    press (panel->button (Plugin_Bank::savePresetId));
    ASSERT_EQ (person.asked.size(), 1u);
    EXPECT_EQ (person.asked[0].initial.getFileName(), "RockLive.fxp");
    const auto written = fileBytes (file ("out.fxp"));
    EXPECT_EQ (written, ArrangementFiles::buildProgramFile (bank().getRecord (2)));

    // A save that fails says so (a file stands where the file's folder should be).
    file ("notes").replaceWithText ("a file, not a folder");
    const auto blocked = file ("notes/blocked.fxp");
    person.answers.push_back (blocked);
    press (panel->button (Plugin_Bank::savePresetId));
    ASSERT_TRUE (panel->promptShown());
    EXPECT_EQ (panel->prompt->titleLabel.getText(), "Could not save blocked.fxp");
}

TEST_F (BankPanelFixture, SetCurrentOffersUntitledForABlankSlotAndStoresTheEngineState)
{
    auto panel = open();
    // Slot 10 is blank in the default bank, and a blank slot's name is 24 dashes. The prompt
    // offers Untitled in their place, and cancelling stores nothing, so the dashes are still there
    // afterwards.
    pressRow (*panel->list, 10);
    press (panel->button (Plugin_Bank::setCurrentId));
    EXPECT_EQ (panel->prompt->titleLabel.getText(), "Arrangement name: ");
    EXPECT_EQ (panel->prompt->editor.getText(), "Untitled");
    press (&panel->prompt->cancelButton);
    EXPECT_FALSE (panel->promptShown());
    EXPECT_EQ (bank().getArrangementName (10), juce::String::repeatedString ("-", 24));

    // The value goes into the engine before SET CURRENT is pressed, so the record that is built
    // from the engine's rows has to contain it.
    plugin.engine().storeValue (AutomationParamTable::programRow (3), 777);
    press (panel->button (Plugin_Bank::setCurrentId));
    panel->prompt->editor.setText ("Stored");
    answer (*panel, TextInputCont::okAnswer);
    const auto record = bank().getRecord (10);
    EXPECT_EQ (bank().getArrangementName (10).trimEnd(), "Stored");
    // Programs follow the 24-byte name, two bytes each with the high byte first, so channel index
    // 3 sits at 24 + 2 * 3 = 30. The number 777 is stored as 3 and 9, since 3 * 256 + 9 = 777. The
    // casts keep a byte of 0x80 or more from turning negative where char is signed.
    EXPECT_EQ ((static_cast<const juce::uint8*> (record.getData())[30] << 8) |
                   static_cast<const juce::uint8*> (record.getData())[31],
               777);
    EXPECT_EQ (panel->preview->programNumbers[3], "0777");
}

TEST_F (BankPanelFixture, TheThumbDraggedToTheBottomShowsTheLastFourteenSlots)
{
    auto panel = open();
    auto& list = *panel->list;
    ASSERT_EQ (list.visibleRows(), 14);
    juce::Image canvas (juce::Image::ARGB, 334, 476, true);
    {
        juce::Graphics g (canvas);
        list.paint (g);
    }
    list.mouseDown (mouseAt (list, 310.0f, 20.0f)); // on the thumb at the top
    ASSERT_TRUE (list.draggingThumb);
    // The pointer goes far below the list, yet scrolling stops at 64 - 14 = 50, so no empty rows
    // appear under the last slot. Dragging above the top stops at 0 in the same way.
    list.mouseDrag (mouseAt (list, 310.0f, 600.0f));
    EXPECT_EQ (list.firstVisibleRow, 50) << "rows 51 to 64";
    list.mouseDrag (mouseAt (list, 310.0f, -50.0f));
    EXPECT_EQ (list.firstVisibleRow, 0);
    list.mouseUp (mouseAt (list, 310.0f, -50.0f));

    // A press exactly on the line between rows and scroll zone does nothing.
    list.mouseDown (mouseAt (list, (float) (list.rowsWidth - 30), 100.0f));
    EXPECT_EQ (list.selectedRow, -1);
    EXPECT_FALSE (list.isTimerRunning());
}

TEST_F (BankPanelFixture, ASlotTheHostRenamesIsDrawnWithItsNewName)
{
    auto panel = open();
    auto& list = *panel->list;
    // One list is painted twice with no press or resize in between, so a difference can only come
    // from the host's rename. A list that kept the names it was built with would give two equal
    // pictures.
    juce::Image before (juce::Image::ARGB, 334, 476, true), after (juce::Image::ARGB, 334, 476, true);
    {
        juce::Graphics g (before);
        list.paint (g);
    }
    plugin.processor->changeProgramName (0, "Renamed By Host");
    {
        juce::Graphics g (after);
        list.paint (g);
    }
    bool differs = false;
    for (int x = 44; x < 250 && ! differs; ++x)
        for (int y = 4; y < 30 && ! differs; ++y)
            differs = before.getPixelAt (x, y) != after.getPixelAt (x, y);
    EXPECT_TRUE (differs) << "the first row still shows the old name";
}

// The view over the editor's bridge alone, a recording host side in place of the processor:
// showing a slot reads the bank and leaves every row of the engine as it was (its programs go to
// the details, not to the instrument), and APPLY is the host's program change.
TEST (BankPanelOverTheBridge, ShowingASlotChangesNoRowAndApplyIsTheHostsProgramChange)
{
    HeadlessEngine rig (false);
    auto& engine = *rig.engine;
    engine.plugBank.buildDefaultBank();
    // All sixteen rows get 4321, which the slot's first program must not equal. If showing the
    // slot wrote its programs to the engine, rows would lose this value; if the preview read the
    // engine instead of the slot, it would show it.
    for (int channel = 0; channel < 16; ++channel)
        engine.storeValue (AutomationParamTable::programRow (channel), 4321);
    BridgeOverEngine door (engine);
    // The counter is static, so earlier tests in the same process may have raised it. It is
    // compared with its starting value and not with zero.
    const int wrongThreadBefore = EditorBridge::wrongThreadCalls();

    Plugin_Bank panel (door.bridge);
    panel.setSize (900, 528);
    // The rows are noted after the panel is built and sized, so the comparison judges the press on
    // row 1 and nothing before it.
    const auto rowsBefore = engine.paramValue;
    pressRow (*panel.list, 1);
    ASSERT_TRUE (panel.preview->isVisible());
    EXPECT_EQ (panel.preview->title, engine.plugBank.getArrangementName (1));
    EXPECT_NE (panel.preview->programNumbers[0], "4321") << "the slot's own programs are shown";
    EXPECT_EQ (engine.plugBank.current, engine.plugBank.getRecord (1)) << "the slot shown is the current record";
    EXPECT_TRUE (engine.paramValue == rowsBefore) << "showing a slot changed a row";
    EXPECT_TRUE (door.host.rows.empty());

    press (panel.button (Plugin_Bank::applyId));
    EXPECT_EQ (door.host.currentProgram, 1);
    EXPECT_EQ (EditorBridge::wrongThreadCalls(), wrongThreadBefore);
}
