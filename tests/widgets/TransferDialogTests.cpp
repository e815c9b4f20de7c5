// The transfer dialog: what it shows, what START and CANCEL do, and how it ends.

#include "files/DataFolder.h"
#include "objects/QN6Class.h"
#include "objects/TransferRig.h"
#include "support/BridgeOverEngine.h"
#include "support/FilePermissionChecks.h"
#include "widgets/ProgBar.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{
// Builds the expected request for one object, so a test can compare it with what the simulated
// instrument recorded.
Request info (int type, int id)
{
    return SimulatedT4816Objects::info (type, id);
}

/** The dialog's owner as the launcher panel is: it listens to CANCEL. */
struct Owner : stsbutListener
{
    // Counts instead of setting a flag, so that a test can tell one CANCEL from two: a range that
    // ends by itself must be heard exactly once.
    int cancelClicks = 0;
    void stsbutClicked (StsBut*, int id) override
    {
        // The owner tells its buttons apart by id alone. 999 is the one that counts as CANCEL, and
        // clicks of other buttons pass by unnoticed.
        if (id == 999)
            ++cancelClicks;
    }
};

// The order of construction matters: the base supplies the engine, the door is built over it, and
// the dialog takes the door's bridge. Destruction runs in reverse, so the dialog is gone before
// the bridge it uses. The dialog sits in a unique_ptr so that a test can close or replace it in
// the middle of a transfer.
struct DialogRig : TransferRig
{
    BridgeOverEngine door { engine() };
    std::unique_ptr<ProgBar> dialog = std::make_unique<ProgBar> (door.bridge, 1028, 666);
    Owner owner;

    // The owner is attached to this first dialog only. A test that puts another ProgBar in its
    // place has no cancelClicks to look at unless it adds the listener again.
    DialogRig() { dialog->cancelButton().addListener (&owner); }

    // Runs a receive as a user would: prepare, type both ends, press START. The same dialog may be
    // started again after a range has ended, which a later test relies on.
    void start (int type, const juce::String& from, const juce::String& to)
    {
        // This has to come first, because preparing writes the kind's usual range into both fields
        // and would overwrite texts set before it.
        dialog->prepareTransfer (type, TransferDirection::Receive, 0);
        dialog->fromField().setText (from, false);
        dialog->toField().setText (to, false);
        // Calls START's listeners directly, so no mouse event or visible window is needed.
        dialog->startButton().notifyListeners();
    }
};
} // namespace

// The ranges here are only the suggested ones. START accepts more than that: intonation tables are
// offered as 1 to 127, yet a later test has 1 to 16383 accepted. A kind without a title of its
// own, like the arpeggiator, leaves the bare direction word and gets the range 0 to 4096.
TEST (TransferDialog, PreparedForEachKindItShowsTitleRangeAndAnEmptyStatus)
{
    struct Case
    {
        int type, direction;
        const char* title;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        { ObjectType::Program, TransferDirection::Receive, "Receive Programs", "4096", "8191" },
        { ObjectType::Setup, TransferDirection::Receive, "Receive Multi", "4096", "8191" },
        { ObjectType::FxChain, TransferDirection::Receive, "Receive FX Chains", "4096", "8191" },
        { ObjectType::Algorithm, TransferDirection::Receive, "Receive Algs", "1", "2560" },
        { ObjectType::IntonationTable, TransferDirection::Receive, "Receive Intonation Table", "1", "127" },
        { ObjectType::FxPreset, TransferDirection::Receive, "Receive FX Presets", "0", "4096" },
        { ObjectType::Arpeggiator, TransferDirection::Receive, "Receive ", "0", "4096" },
        { ObjectType::Program, TransferDirection::Transmit, "Transmit Programs", "4096", "8191" },
    };
    for (const auto& c : cases)
    {
        // A new rig for each case, since the check of the untouched title below holds only before
        // the first prepareTransfer.
        DialogRig rig;
        EXPECT_EQ (rig.dialog->titleLabel().getText(), "label text");
        rig.dialog->prepareTransfer (c.type, c.direction, 0);
        EXPECT_EQ (rig.dialog->titleLabel().getText(), c.title);
        EXPECT_EQ (rig.dialog->fromField().getText(), c.from) << c.title;
        EXPECT_EQ (rig.dialog->toField().getText(), c.to) << c.title;
        EXPECT_EQ (rig.dialog->statusLabel().getText(), "") << c.title;
        // A current id below the range gives a fill of 1 pixel, not 0. The check is limited to
        // programs, whose range starts at 4096; a range starting at 0 would contain the id 0.
        if (c.direction == TransferDirection::Receive && c.type == ObjectType::Program)
            EXPECT_EQ (rig.dialog->progressFill().getWidth(), 1) << "current id 0 lies below the range";
    }
}

// The width is the distance from the first id over the distance from first to last, times 384,
// rounded down. For 6143 that is 2047 * 384 / 4095 = 191.95, so 191; for 6144 it is 192.05, so
// 192. Dividing by the number of ids (4096) instead would leave the last id at 383 and the bar
// never full.
TEST (TransferDialog, ProgressFillAndStatusFollowTheCurrentId)
{
    DialogRig rig;
    rig.dialog->prepareTransfer (ObjectType::Program, TransferDirection::Receive, 0);
    struct Case
    {
        int first, last, current, width;
    };
    // A range of one id has a distance of zero, so the division must be avoided: the id itself
    // gives 0 and an id below it gives the usual 1.
    const Case cases[] = {
        { 4096, 8191, 6143, 191 }, { 4096, 8191, 6144, 192 }, { 4096, 8191, 8191, 384 },
        { 4096, 8191, 4096, 0 },   { 4096, 8191, 9000, 384 }, // past the range: never wider than the bar
        { 4096, 8191, 12, 1 },     { 10, 10, 10, 0 },         { 10, 10, 9, 1 },
    };
    for (const auto& c : cases)
    {
        // The range is set straight on the dialog, without START, so the fill can be checked for
        // any range while no transfer runs.
        rig.dialog->firstId = c.first;
        rig.dialog->lastId = c.last;
        // Both the transfer's id and the argument are set, as the dialog reads the first for its
        // status text as well.
        rig.fifo().currentId = c.current;
        rig.dialog->showProgress (c.current);
        EXPECT_EQ (rig.dialog->progressFill().getWidth(), c.width) << c.current;
        // progressValue is held inside the range even when the current id is not: 12 counts as at
        // least 4096, and 9000 as at most 8191.
        EXPECT_GE (rig.dialog->progressValue, c.first);
        EXPECT_LE (rig.dialog->progressValue, c.last);
    }
    rig.fifo().currentId = 4100;
    // Names are passed on with their padding. "Pad 8ch" has 7 characters, so 13 blanks follow it
    // in the expected status.
    rig.dialog->objectName = juce::String ("Pad 8ch").paddedRight (' ', 20);
    rig.dialog->showProgress (4100);
    EXPECT_EQ (rig.dialog->statusLabel().getText(), "Receiving ID#: 4100 Pad 8ch             ");
    rig.dialog->objectName = {};
    // With no name yet the status changes to the checking text. The id it shows is the transfer's
    // current one, still 4100, and not the 4102 handed in.
    rig.dialog->showProgress (4102);
    EXPECT_EQ (rig.dialog->statusLabel().getText(), "Checking...  ID#: 4100");
}

// From is checked before To, and the order of the two last, so the user reads one message at a
// time: "abc" with an empty To complains about From alone. The whole text must be a number, blanks
// around it aside: "12x" is refused, not read as 12. A number too large for an int is refused as
// well and must not wrap round into the range.
TEST (TransferDialog, StartAcceptsARangeOfTheKindOrRefusesItAndSendsNothing)
{
    struct Case
    {
        int type;
        const char* from;
        const char* to;
        int first, last; // 0: refused
        const char* says;
    };
    // The upper limit depends on the kind: 8192 is refused for a program and accepted for an FX
    // chain. A From of 0 is read as 1 for FX presets, but refused for programs.
    const Case cases[] = {
        { ObjectType::Program, "4100", "4105", 4100, 4105, "" },
        { ObjectType::Program, " 8191 ", "8191", 8191, 8191, "" },
        { ObjectType::FxChain, "8192", "8192", 8192, 8192, "" },
        { ObjectType::FxPreset, "0", "3", 1, 3, "" }, // its usual range starts at 0: read as 1
        { ObjectType::IntonationTable, "1", "16383", 1, 16383, "" },
        { ObjectType::Program, "0", "0", 0, 0, "From ID# must be a number from 1 to 8191" },
        { ObjectType::Program, "9000", "9000", 0, 0, "From ID# must be a number from 1 to 8191" },
        { ObjectType::Program, "4096", "8192", 0, 0, "To ID# must be a number from 1 to 8191" },
        { ObjectType::Setup, "abc", "", 0, 0, "From ID# must be a number from 1 to 8191" },
        { ObjectType::Program, "12x", "7", 0, 0, "From ID# must be a number from 1 to 8191" },
        { ObjectType::Program, "4096", "", 0, 0, "To ID# must be a number from 1 to 8191" },
        { ObjectType::Program, "-5", "7", 0, 0, "From ID# must be a number from 1 to 8191" },
        { ObjectType::Program, "500", "499", 0, 0, "From ID# must not be above To ID#" },
        { ObjectType::IntonationTable, "99999999999", "99999999999", 0, 0,
          "From ID# must be a number from 1 to 16383" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " .. " + c.to);
        DialogRig rig;
        // Were this reply to arrive, the transfer would go on to its next request or end, and the
        // checks for exactly one request and locked fields would depend on timing.
        rig.objects.faults.dropReplies = 1; // keep it waiting for its first answer
        juce::Array<juce::Range<int>> accepted;
        rig.dialog->onRangeAccepted = [&accepted] (juce::Range<int> r) { accepted.add (r); };
        rig.start (c.type, c.from, c.to);
        // Zero can mark a refusal because no accepted range starts at 0.
        if (c.first == 0)
        {
            // Refused: said on the status line, the fields left to correct, nothing sent.
            EXPECT_EQ (rig.dialog->statusLabel().getText(), c.says);
            EXPECT_EQ (rig.dialog->statusLabel().findColour (juce::Label::textColourId),
                       juce::Colour (ProgBar::refusalColour));
            EXPECT_TRUE (rig.dialog->fromField().isEnabled());
            EXPECT_TRUE (rig.dialog->startButton().isVisible());
            EXPECT_TRUE (rig.objects.requests().empty());
            EXPECT_FALSE (rig.fifo().isActive());
            // The range is announced only once it is accepted, so a listener never hears of one
            // that was refused.
            EXPECT_TRUE (accepted.isEmpty());
            continue;
        }
        // The fields are rewritten with the numbers as understood: " 8191 " loses its blanks and
        // the preset's "0" becomes "1".
        EXPECT_EQ (rig.dialog->fromField().getText(), juce::String (c.first));
        EXPECT_EQ (rig.dialog->toField().getText(), juce::String (c.last));
        EXPECT_FALSE (rig.dialog->fromField().isEnabled());
        EXPECT_FALSE (rig.dialog->startButton().isVisible());
        // CANCEL stays in its own place: a second click on START's place never cancels.
        EXPECT_EQ (rig.dialog->cancelButton().getBounds(), juce::Rectangle<int> (580, 340, 90, 30));
        EXPECT_FALSE (rig.dialog->cancelButton().getBounds().intersects (rig.dialog->startButton().getBounds()));
        // One request at a time: even for a range of several ids, just the first is asked for
        // until its answer is in.
        ASSERT_EQ (rig.objects.requests().size(), 1u);
        EXPECT_EQ (rig.objects.requests()[0], info (c.type, c.first));
        EXPECT_EQ (rig.fifo().lastId, c.last);
        ASSERT_EQ (accepted.size(), 1);
        // The end of this range is the last id itself, unlike the usual JUCE meaning of one past
        // the end. For 8191 to 8191 the range is empty by JUCE's rules, so its length is not the
        // number of objects.
        EXPECT_EQ (accepted[0], juce::Range<int> (c.first, c.last));
    }

    // In the transmit direction START sends nothing.
    DialogRig transmit;
    transmit.dialog->prepareTransfer (ObjectType::Program, TransferDirection::Transmit, 0);
    transmit.dialog->startButton().notifyListeners();
    EXPECT_TRUE (transmit.objects.requests().empty());
    EXPECT_FALSE (transmit.fifo().isActive());
}

// The dialog does not close itself. It sends the owner the same click as CANCEL, so the owner
// needs a single way of closing it, whether the user or the end of the range asked for it.
TEST (TransferDialog, AtTheEndOfTheRangeTheOwnerHearsCancelAsIfClicked)
{
    DialogRig rig;
    rig.objects.put (ObjectType::Program, 4096, "First", 100);
    rig.objects.put (ObjectType::Program, 4097, "Second", 100);
    rig.start (ObjectType::Program, "4096", "4097");
    rig.runToEnd();
    // The click may come after the transfer itself has ended, so messages are pumped until it is
    // heard.
    pumpUntil ([&] { return rig.owner.cancelClicks > 0; }, 1000);
    EXPECT_EQ (rig.owner.cancelClicks, 1);
    EXPECT_EQ (recordOf (rig.programs(), 4096), rig.objects.storedForm (ObjectType::Program, 4096));
}

TEST (TransferDialog, ARangeThatEmptiedCopiesStaysOpenAndSaysWhich)
{
    // 4097 and 4098 are not on the instrument: the editor's copies are emptied, as the
    // instrument holds them, and the user reads which before closing the dialog.
    DialogRig rig;
    rig.objects.put (ObjectType::Program, 4096, "First", 100);
    rig.start (ObjectType::Program, "4096", "4098");
    rig.runToEnd();
    // The condition is never true, so the whole wait is used: a closing click that came late would
    // still be caught by the next check.
    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (rig.owner.cancelClicks, 0);
    // Neighbouring ids are joined into one span, 4097-4098, while 4096, which did arrive, is not
    // mentioned.
    EXPECT_EQ (rig.dialog->detailLabel().getText(), "Emptied here (not on the instrument): 4097-4098");
}

TEST (TransferDialog, CancelAndClosingEndTheTransferSoLateRepliesChangeNothing)
{
    // Pressing CANCEL and destroying the dialog must both stop the transfer, and with the same end
    // reason.
    for (bool closeInstead : { false, true })
    {
        DialogRig rig;
        rig.objects.put (ObjectType::Program, 4096, "Late", 3000);
        // The answer is on its way but held back, so the transfer is certain to be waiting when it
        // is ended.
        rig.objects.faults.holdReplies = 1;
        // Taken before START, to prove that neither the start nor the late reply touches the
        // stored record.
        const auto before = recordOf (rig.programs(), 4096);
        rig.start (ObjectType::Program, "4096", "4100");
        ASSERT_TRUE (rig.fifo().isActive());

        if (closeInstead)
            rig.dialog.reset();
        else
            rig.dialog->cancelButton().notifyListeners();
        EXPECT_FALSE (rig.fifo().isActive()) << closeInstead;
        EXPECT_EQ (rig.fifo().endReason, ObjectTransfer::EndReason::Cancelled);
        if (! closeInstead)
            EXPECT_EQ (rig.owner.cancelClicks, 1);

        // The held reply arrives after the end. It must neither be stored nor lead to a request
        // for 4097, so the count stays at 1.
        rig.objects.releaseHeld();
        pumpUntil ([] { return false; }, 30);
        EXPECT_EQ (rig.objects.requests().size(), 1u) << closeInstead;
        EXPECT_EQ (recordOf (rig.programs(), 4096), before) << closeInstead;
    }
}

TEST (TransferDialog, WhenTheInstrumentFallsSilentTheDialogSaysSoAndStaysOpen)
{
    DialogRig rig;
    // This must be at least maxAttempts, or one of the repeats would be answered and the transfer
    // would go on.
    rig.objects.faults.dropReplies = 100;
    rig.start (ObjectType::Program, "4096", "4100");
    // Each pass lets one reply timeout go by. After maxAttempts of them the transfer gives up,
    // still at the first id, and does not try 4097.
    for (int i = 0; i < ObjectTransfer::maxAttempts; ++i)
        rig.silence (ObjectTransfer::replyTimeoutMs);
    pumpUntil ([&] { return rig.dialog->statusLabel().getText().contains ("No reply"); }, 1000);
    EXPECT_FALSE (rig.fifo().isActive());
    EXPECT_EQ (rig.dialog->statusLabel().getText(), "No reply from the instrument at ID#: 4096 - transfer stopped");
    EXPECT_EQ (rig.owner.cancelClicks, 0) << "the user closes it";
}

// One range meets all four outcomes, and a failure at one id must not stop the ids after it. The
// counts on the status line add up to the 4 ids asked for, while the detail line names only those
// not stored.
TEST (TransferDialog, TheEndOfARangeGivesItsAccountAndStaysOpenWhenAnythingWasNotStored)
{
    // 8189 arrives, 8190 is refused, 8191 never arrives whole, 8192 has no place in the FX
    // chain store.
    DialogRig rig;
    // All four objects exist on the instrument, so none of them is reported as emptied. What goes
    // wrong with the last three comes from the faults below and from the store's own limit.
    for (int id = 8189; id <= 8192; ++id)
        rig.objects.put (ObjectType::FxChain, id, "Mixed " + juce::String (id), 300);
    rig.objects.faults.refusals[{ ObjectType::FxChain, 8190 }] = NackCode::ObjectBeingEdited;
    rig.objects.faults.garbled.insert ({ ObjectType::FxChain, 8191 });
    rig.start (ObjectType::FxChain, "8189", "8192");
    rig.runToEnd();
    pumpUntil ([&] { return rig.dialog->detailLabel().getText().isNotEmpty(); }, 1000);

    EXPECT_EQ (rig.dialog->statusLabel().getText(),
               "ID# 8189-8192: 1 stored, 1 refused, 1 skipped (incomplete), 1 dropped (no place here)");
    EXPECT_EQ (rig.dialog->detailLabel().getText(), "Not stored: 8190 refused; 8191 skipped; 8192 dropped");
    EXPECT_EQ (recordOf (rig.storeOf (ObjectType::FxChain), 8189), rig.objects.storedForm (ObjectType::FxChain, 8189));
    // Waits a little longer, because the account is shown first and a closing click could still
    // follow it.
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (rig.owner.cancelClicks, 0) << "the user closes it";

    // A range where everything arrives closes by itself, its account on the status line.
    DialogRig clean;
    clean.objects.put (ObjectType::Program, 4096, "Clean", 300);
    clean.start (ObjectType::Program, "4096", "4096");
    pumpUntil ([&] { return clean.owner.cancelClicks > 0; }, 1000);
    EXPECT_EQ (clean.owner.cancelClicks, 1);
    EXPECT_EQ (clean.dialog->statusLabel().getText(), "ID# 4096: 1 stored");
    EXPECT_EQ (clean.dialog->detailLabel().getText(), "");
}

TEST (TransferDialog, ARangeWhoseObjectsCouldNotBeSavedSaysSoAndStaysOpen)
{
    DialogRig rig;
    rig.objects.put (ObjectType::Program, 4096, "Unsaved", 300);
    // A folder where the program cache belongs: every object arrives, none reaches the disk.
    DataFolder::programCachePath().createDirectory();
    rig.start (ObjectType::Program, "4096", "4096");
    rig.runToEnd();
    pumpUntil ([&] { return rig.dialog->detailLabel().getText().isNotEmpty(); }, 1000);

    // "Stored" counts objects taken into the library in memory. A failed write to disk does not
    // lower the count; it is told on the detail line and keeps the dialog open.
    EXPECT_EQ (rig.dialog->statusLabel().getText(), "ID# 4096: 1 stored");
    EXPECT_TRUE (rig.dialog->detailLabel().getText().startsWith ("Received objects not saved to disk"))
        << rig.dialog->detailLabel().getText();
    EXPECT_TRUE (rig.dialog->detailLabel().getText().contains ("T_ProgramData.dat"));
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (rig.owner.cancelClicks, 0) << "the user closes it";
    // The received program stays in the library, so the failed save does not cost the user the
    // object.
    EXPECT_EQ (recordOf (rig.programs(), 4096), rig.objects.storedForm (ObjectType::Program, 4096));
}

// Each case blocks the data folder, receives a program, lifts the block and receives another. The
// first program must not be lost: it stays marked as changed in memory and goes to disk together
// with the second.
TEST (TransferDialog, ADataFolderThatCannotBeWrittenIsReportedAndTheObjectsAreSavedOnceItCan)
{
    struct Case
    {
        const char* name;
        // block runs after the folder has been created and before START; lift undoes it before the
        // second range.
        std::function<void (const juce::File&folder)> block, lift;
        const char* reason;
    };
    // ASSERT_EQ returns from the lambda alone, so a failed chmod is recorded but does not end the
    // test. Mode 0555 lets the folder be read and entered, but no file in it can be created or
    // deleted.
    auto readOnly = [] (const juce::File& folder)
    { ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0); };
    auto writable = [] (const juce::File& folder)
    { ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0); };
    const Case cases[] = {
        { "a read-only folder without a lock file yet",
          [readOnly] (const juce::File& folder)
          {
              // This must happen while the folder is still writable, because deleting an entry
              // needs write permission on the folder. The save then cannot create its lock file.
              DataFolder::FolderLock::lockFile().deleteFile();
              readOnly (folder);
          },
          writable, "Permission denied" },
        { "a read-only folder whose lock file is there",
          [readOnly] (const juce::File& folder)
          {
              // The lock file exists before the folder is closed, so the save does not have to
              // create it and meets the read-only folder at another step. The user must be given
              // the same reason.
              DataFolder::FolderLock::lockFile().replaceWithText ("");
              readOnly (folder);
          },
          writable, "Permission denied" },
        { "a file where the data folder belongs",
          [] (const juce::File& folder)
          {
              // The folder must go first, since a file cannot take the name of an existing folder.
              // Lifting this block removes only the file, so the next save has to create the
              // folder again by itself.
              folder.deleteRecursively();
              folder.replaceWithText ("not a folder");
          },
          [] (const juce::File& folder) { folder.deleteFile(); }, "cannot be created" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DialogRig rig;
        rig.objects.put (ObjectType::Program, 4096, "Blocked", 300);
        rig.objects.put (ObjectType::Program, 4097, "After", 400);
        const auto folder = DataFolder::folder();
        const auto cache = DataFolder::programCachePath();
        // The folder must exist before block runs, or there would be nothing whose mode could be
        // changed.
        folder.createDirectory();
        {
            // As the user the plug-in runs for, not as root: the folder's mode counts.
            ScopedFilePermissionChecks asAUser;
            c.block (folder);
            // If a file can be created in spite of the block, modes are not enforced here and the
            // case would prove nothing. When a file stands in the folder's place, isDirectory is
            // false and the probe is left out.
            if (folder.isDirectory() && folder.getChildFile ("probe").create())
                GTEST_SKIP() << "file modes cannot be made to apply here";

            rig.start (ObjectType::Program, "4096", "4096");
            rig.runToEnd();
            pumpUntil ([&] { return rig.dialog->detailLabel().getText().isNotEmpty(); }, 1000);
            const auto told = rig.dialog->detailLabel().getText();
            EXPECT_TRUE (told.startsWith ("Received objects not saved to disk")) << told;
            EXPECT_TRUE (told.contains ("T_ProgramData.dat")) << told;
            EXPECT_TRUE (told.contains (c.reason)) << told;
            // A folder that cannot be written must not be mistaken for one locked by a second
            // running copy.
            EXPECT_FALSE (told.contains ("another instance")) << told;
            pumpUntil ([] { return false; }, 30);
            EXPECT_EQ (rig.owner.cancelClicks, 0) << "the dialog stays open for the user to read";
            // This mark is what makes the next save write 4096 again; clearing it after a failed
            // write would leave the program in memory only.
            EXPECT_TRUE (rig.programs().changedSinceLoad());
            EXPECT_FALSE (cache.existsAsFile());

            // Once the folder can be written, the next range's end writes both objects.
            c.lift (folder);
            rig.start (ObjectType::Program, "4097", "4097");
            rig.runToEnd();
            pumpUntil ([&] { return rig.owner.cancelClicks > 0; }, 1000);
        }
        // The one click comes from the second range, as the first gave none.
        EXPECT_EQ (rig.owner.cancelClicks, 1) << "a clean range closes the dialog";
        EXPECT_EQ (rig.dialog->detailLabel().getText(), "");
        EXPECT_EQ (rig.engine().libraryWriteProblem(), "");
        EXPECT_FALSE (rig.programs().changedSinceLoad());
        juce::MemoryBlock disk;
        ASSERT_TRUE (DataFolder::readWholeFile (cache, disk));
        // The file is parsed into a separate store, so the comparison is with what reached the
        // disk and not with the library in memory.
        ObjectStore onDisk;
        onDisk.parseTaggedBank (ObjectType::Program, disk, QN6Class::maxRecordFor (ObjectType::Program));
        EXPECT_EQ (onDisk.objectBytesAt (4096), rig.objects.storedForm (ObjectType::Program, 4096));
        EXPECT_EQ (onDisk.objectBytesAt (4097), rig.objects.storedForm (ObjectType::Program, 4097));
    }
}

TEST (TransferDialog, PaintsAVeilAndADarkBedUnderTheTrackOnly)
{
    DialogRig rig;
    rig.dialog->prepareTransfer (ObjectType::Program, TransferDirection::Receive, 0);
    const int w = rig.dialog->getWidth(), h = rig.dialog->getHeight();
    // The image starts fully transparent, so the alpha read below is the dialog's own.
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        rig.dialog->paintEntireComponent (g, true);
    }
    // The top left corner is veil, not a stray dark bar.
    for (const auto p : { juce::Point<int> (150, 12), juce::Point<int> (150, 40) })
    {
        const auto veil = image.getPixelAt (p.x, p.y);
        EXPECT_NEAR (veil.getAlpha(), 0x88, 2) << p.toString();
        EXPECT_EQ (veil.getRed(), 0) << p.toString();
    }
    // The dark bed shows just outside the track.
    const auto track = rig.dialog->progressTrack().getBounds();
    EXPECT_EQ (image.getPixelAt (track.getCentreX(), track.getY() - 2), juce::Colour (0xff050606));

    // A full fill ends rounded like the track: the track's corner pixel is not the fill's blue.
    rig.dialog->setFillWidth (ProgBar::barWidth);
    {
        // This paints over the first picture, and the half-transparent veil becomes denser where
        // it is laid on twice. The veil's alpha can therefore be checked only before this point;
        // afterwards only pixels of the track are read.
        juce::Graphics g (image);
        rig.dialog->paintEntireComponent (g, true);
    }
    // getRight is one past the last column, hence the -1 for the corner pixel itself.
    const auto corner = image.getPixelAt (track.getRight() - 1, track.getY());
    EXPECT_NE (corner, juce::Colour (0xff37a6c8));
    // Twelve pixels in and at half height the rounding no longer matters, so the fill's blue shows
    // that the bar really reaches the right end.
    EXPECT_GT (image.getPixelAt (track.getRight() - 12, track.getCentreY()).getBlue(), 0xa0);
}

// With a last argument of 1 the kind's title and usual range are not applied: the ids are 1 to 1
// instead of 4096 to 8191, and the title keeps its first text.
TEST (TransferDialog, ProgressOnlyModeHidesFieldsAndButtons)
{
    DialogRig rig;
    rig.dialog->prepareTransfer (ObjectType::Program, TransferDirection::Receive, 1);
    EXPECT_FALSE (rig.dialog->fromField().isVisible());
    EXPECT_FALSE (rig.dialog->cancelButton().isVisible());
    EXPECT_FALSE (rig.dialog->startButton().isVisible());
    EXPECT_EQ (rig.dialog->firstId, 1);
    EXPECT_EQ (rig.dialog->lastId, 1);
    EXPECT_EQ (rig.dialog->titleLabel().getText(), "label text");
}

TEST (TransferDialog, TheBarFollowsTheDataNotOnlyTheIds)
{
    // A range of 100 places holding two large programs at its start, the rest empty: the bar
    // moves while the programs arrive and stands near their share of the data once they are in,
    // instead of sitting at 2 % and then racing through the empty places. The first time from
    // the sizes the instrument announces, the second time (the library holds them now) from the
    // start.
    DialogRig rig;
    rig.objects.put (ObjectType::Program, 4096, "Grand", 6000);
    rig.objects.put (ObjectType::Program, 4097, "Strings", 6000);
    for (const int pass : { 1, 2 })
    {
        SCOPED_TRACE (pass);
        // The second pass needs a dialog that remembers nothing of the first, while the library
        // keeps both programs.
        rig.dialog = std::make_unique<ProgBar> (rig.door.bridge, 1028, 666);
        // Holding every reply lets the loop release them step by step and read the bar in between.
        rig.objects.faults.holdReplies = 1000;
        rig.start (ObjectType::Program, "4096", "4195");
        // -1 means that 4098 has not been reached. If it never is, the check for more than 200
        // fails instead of passing by chance.
        int last = 0, widthInsideFirst = 0, widthAtThird = -1;
        // The second condition ends the loop when nothing is held any more, so a stalled transfer
        // fails the check below instead of hanging the test.
        while (rig.fifo().isActive() && rig.objects.releaseHeld() > 0)
        {
            pumpUntil ([] { return false; }, 3);
            const int width = rig.dialog->progressFill().getWidth();
            EXPECT_GE (width, last) << "the bar never goes back";
            last = width;
            if (rig.fifo().currentId == 4096)
                widthInsideFirst = juce::jmax (widthInsideFirst, width);
            if (rig.fifo().currentId == 4098 && widthAtThird < 0)
                widthAtThird = width;
        }
        EXPECT_FALSE (rig.fifo().isActive());
        EXPECT_GT (widthInsideFirst, 20) << "it moves as the first program's chunks arrive";
        // By ids alone the bar would stand at 2 * 384 / 99, about 7 pixels, at 4098, and at 0
        // throughout 4096. Both limits can be met only if the bar counts data.
        EXPECT_GT (widthAtThird, 200) << "two programs of 6000 bytes are most of this range's data";
        EXPECT_EQ (last, ProgBar::barWidth);
        EXPECT_EQ (recordOf (rig.programs(), 4097), rig.objects.storedForm (ObjectType::Program, 4097));
    }
}
