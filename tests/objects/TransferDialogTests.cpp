// The transfer dialog: what it shows, what START and CANCEL do, and how it ends.

#include "engine/DataFolder.h"
#include "objects/QN6Class.h"
#include "objects/TransferRig.h"
#include "objects/transfer/ProgBar.h"
#include "support/FilePermissionChecks.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{
// Forwards to the simulator's own request builder, so an expected request has the same form as the
// ones the simulator records and the two can be compared directly.
Request info (int type, int id)
{
    return SimulatedT4816Objects::info (type, id);
}

/** The dialog's owner as the launcher panel is: it listens to CANCEL. */
struct Owner : stsbutListener
{
    // Kept as a count and not a flag, so the tests can tell one close from a repeated one.
    int cancelClicks = 0;
    void stsbutClicked (StsBut*, int id) override
    {
        // 999 is the id that arrives when CANCEL's listeners are notified; a click with another id
        // is ignored.
        if (id == 999)
            ++cancelClicks;
    }
};

// Adds the dialog and its owner to the transfer rig. The base class is built before these members
// and destroyed after them, so the engine handed to the dialog exists for the dialog's whole life.
struct DialogRig : TransferRig
{
    // Held by pointer so that a test can destroy the dialog in the middle of a transfer while the
    // engine and its stores live on.
    std::unique_ptr<ProgBar> dialog = std::make_unique<ProgBar> (engine(), 1028, 666);
    Owner owner;

    DialogRig() { dialog->cancelButton().addListener (&owner); }

    // Drives a receive the way a user does: prepare the dialog, type the range, press START. The
    // order matters, because prepareTransfer writes the default range of the type into both
    // fields; text typed before it would be lost.
    void start (int type, const juce::String& from, const juce::String& to)
    {
        dialog->prepareTransfer (type, TransferDirection::Receive, 0);
        dialog->fromField().setText (from, false);
        dialog->toField().setText (to, false);
        // Notifies START's listeners directly, so the dialog's own handler reads the fields,
        // limits the range and begins the transfer. No mouse event or visible window is needed.
        dialog->startButton().notifyListeners();
    }
};
} // namespace

// Each kind has its own title and default range. A type without a title of its own, here the
// arpeggiator, leaves the bare verb with its trailing space and gets the same 0 to 4096 as FX
// presets.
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
        // A new dialog for each case, because the placeholder title checked next is there only
        // until the first preparation replaces it.
        DialogRig rig;
        EXPECT_EQ (rig.dialog->titleLabel().getText(), "label text");
        rig.dialog->prepareTransfer (c.type, c.direction, 0);
        EXPECT_EQ (rig.dialog->titleLabel().getText(), c.title);
        EXPECT_EQ (rig.dialog->fromField().getText(), c.from) << c.title;
        EXPECT_EQ (rig.dialog->toField().getText(), c.to) << c.title;
        EXPECT_EQ (rig.dialog->statusLabel().getText(), "") << c.title;
        if (c.direction == TransferDirection::Receive && c.type == ObjectType::Program)
            EXPECT_EQ (rig.dialog->progressFill().getWidth(), 1) << "current id 0 lies below the range";
    }
}

// Calls showProgress with chosen values and no running transfer, to pin down the arithmetic of the
// bar and the wording of the status line.
TEST (TransferDialog, ProgressFillAndStatusFollowTheCurrentId)
{
    DialogRig rig;
    rig.dialog->prepareTransfer (ObjectType::Program, TransferDirection::Receive, 0);
    struct Case
    {
        int first, last, current, width;
    };
    // The full bar is 384 wide and the width is (current - first) * 384 / (last - first), rounded
    // down. For 6143 that is 2047 * 384 / 4095 = 191.95, so 191; for 6144 it is 192.05, so 192. An
    // id below the range gives 1 and not 0. The ranges 10 to 10 have a span of zero, which must
    // not end in a division by zero.
    const Case cases[] = {
        { 4096, 8191, 6143, 191 }, { 4096, 8191, 6144, 192 }, { 4096, 8191, 8191, 384 },
        { 4096, 8191, 4096, 0 },   { 4096, 8191, 9000, 384 }, // past the range: never wider than the bar
        { 4096, 8191, 12, 1 },     { 10, 10, 10, 0 },         { 10, 10, 9, 1 },
    };
    for (const auto& c : cases)
    {
        // The range is set directly on the dialog, since prepareTransfer would put the defaults of
        // the type in its place.
        rig.dialog->firstId = c.first;
        rig.dialog->lastId = c.last;
        rig.fifo().currentId = c.current;
        rig.dialog->showProgress (c.current);
        EXPECT_EQ (rig.dialog->progressFill().getWidth(), c.width) << c.current;
        // The value behind the bar stays inside the range as well, even for the ids 9000 and 12,
        // which lie outside it.
        EXPECT_GE (rig.dialog->progressValue, c.first);
        EXPECT_LE (rig.dialog->progressValue, c.last);
    }
    rig.fifo().currentId = 4100;
    // The name is padded to 20 characters and the status line shows it with the padding, which is
    // why the expected text ends in blanks.
    rig.dialog->objectName = juce::String ("Pad 8ch").paddedRight (' ', 20);
    rig.dialog->showProgress (4100);
    EXPECT_EQ (rig.dialog->statusLabel().getText(), "Receiving ID#: 4100 Pad 8ch             ");
    rig.dialog->objectName = {};
    // With an empty name the line says "Checking..." instead. The id shown is the fifo's current
    // one: 4102 is passed in, but the fifo still stands at 4100 and 4100 is what appears.
    rig.dialog->showProgress (4102);
    EXPECT_EQ (rig.dialog->statusLabel().getText(), "Checking...  ID#: 4100");
}

// START corrects what was typed, writes the corrected numbers back into the fields and uses the
// same numbers for the transfer, so what the user sees and what is requested cannot differ.
TEST (TransferDialog, StartClampsTheTypedRangeAndAsksForItsFirstId)
{
    struct Case
    {
        int type;
        const char* from;
        const char* to;
        int first, last;
    };
    // Zero, letters and an empty field all end up as 1. For programs 9000 is cut to 8191 at the
    // end, and the start is held one below that, at 8190; FX chains go one id higher in both.
    // "12x" counts as 12, and an end of 7 below it is raised to 12. The largest id that fits in 14
    // bits is 16383.
    const Case cases[] = {
        { ObjectType::Program, "0", "0", 1, 1 },
        { ObjectType::Program, "9000", "9000", 8190, 8191 },
        { ObjectType::FxChain, "9000", "9000", 8191, 8192 },
        { ObjectType::Setup, "abc", "", 1, 1 },
        { ObjectType::Program, "12x", "7", 12, 12 },
        { ObjectType::IntonationTable, "99999999999", "99999999999", 16383, 16383 }, // ids are 14 bits on the wire
    };
    for (const auto& c : cases)
    {
        DialogRig rig;
        rig.objects.faults.dropReplies = 1; // keep it waiting for its first answer
        rig.start (c.type, c.from, c.to);
        EXPECT_EQ (rig.dialog->fromField().getText(), juce::String (c.first)) << c.from;
        EXPECT_EQ (rig.dialog->toField().getText(), juce::String (c.last)) << c.from;
        // While a transfer runs the range cannot be edited and START is gone, so a second transfer
        // cannot be started over the first; CANCEL takes a fixed place of its own.
        EXPECT_FALSE (rig.dialog->fromField().isEnabled());
        EXPECT_FALSE (rig.dialog->startButton().isVisible());
        EXPECT_EQ (rig.dialog->cancelButton().getBounds(), juce::Rectangle<int> (690, 340, 90, 30));
        // Must hold before the next line, which takes the first element. Exactly one request also
        // shows that nothing further is asked until the first answer is in.
        ASSERT_EQ (rig.objects.requests().size(), 1u) << c.from;
        EXPECT_EQ (rig.objects.requests()[0], info (c.type, c.first)) << c.from;
        // The corrected end has to reach the fifo too, not just the text field, or the transfer
        // would run on past what the dialog shows.
        EXPECT_EQ (rig.fifo().lastId, c.last);
    }

    // In the transmit direction START sends nothing.
    DialogRig transmit;
    transmit.dialog->prepareTransfer (ObjectType::Program, TransferDirection::Transmit, 0);
    transmit.dialog->startButton().notifyListeners();
    EXPECT_TRUE (transmit.objects.requests().empty());
    EXPECT_FALSE (transmit.fifo().isActive());
}

// A range that was stored completely closes the dialog without the user. The dialog notifies
// CANCEL's listeners itself, so the owner needs only one way of closing, whether the user clicked
// or the transfer finished.
TEST (TransferDialog, AtTheEndOfTheRangeTheOwnerHearsCancelAsIfClicked)
{
    DialogRig rig;
    rig.objects.put (ObjectType::Program, 4096, "First", 100);
    rig.objects.put (ObjectType::Program, 4097, "Second", 100);
    rig.start (ObjectType::Program, "4096", "4097");
    rig.runToEnd();
    // The notice to the owner may come after the transfer itself has ended, so the message loop
    // runs until it arrives or a second has passed.
    pumpUntil ([&] { return rig.owner.cancelClicks > 0; }, 1000);
    // Exactly one: an owner that heard it twice would try to close the dialog twice.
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
    // A condition that is never true makes the loop run for the full 300 ms, which gives an
    // unwanted automatic close time to show itself before the count is checked.
    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (rig.owner.cancelClicks, 0);
    // Neighbouring ids are joined into one span, so 4097 and 4098 read as 4097-4098.
    EXPECT_EQ (rig.dialog->detailLabel().getText(), "Emptied here (not on the instrument): 4097-4098");
}

// Runs the same scene twice, once pressing CANCEL and once destroying the dialog, because both
// must stop the transfer in the fifo, which outlives the dialog.
TEST (TransferDialog, CancelAndClosingEndTheTransferSoLateRepliesChangeNothing)
{
    for (bool closeInstead : { false, true })
    {
        DialogRig rig;
        rig.objects.put (ObjectType::Program, 4096, "Late", 3000);
        // Holds back the answer to the first request, so the transfer is still waiting and a reply
        // is still on its way when the dialog ends it.
        rig.objects.faults.holdReplies = 1;
        const auto before = recordOf (rig.programs(), 4096);
        rig.start (ObjectType::Program, "4096", "4100");
        ASSERT_TRUE (rig.fifo().isActive());

        // Destroying the dialog has to cancel by itself, since no button is pressed on this path.
        // Without that the fifo would go on receiving with nobody to show it.
        if (closeInstead)
            rig.dialog.reset();
        else
            rig.dialog->cancelButton().notifyListeners();
        EXPECT_FALSE (rig.fifo().isActive()) << closeInstead;
        EXPECT_EQ (rig.fifo().endReason, ObjectTransfer::EndReason::Cancelled);
        // Only the CANCEL path is expected to tell the owner; after a reset there is no dialog
        // left to ask.
        if (! closeInstead)
            EXPECT_EQ (rig.owner.cancelClicks, 1);

        rig.objects.releaseHeld();
        pumpUntil ([] { return false; }, 30);
        // An InfoReply that was still accepted would be followed by a read request. The count
        // staying at one shows that the late answer was ignored, and the unchanged record shows
        // that nothing was stored.
        EXPECT_EQ (rig.objects.requests().size(), 1u) << closeInstead;
        EXPECT_EQ (recordOf (rig.programs(), 4096), before) << closeInstead;
    }
}

TEST (TransferDialog, WhenTheInstrumentFallsSilentTheDialogSaysSoAndStaysOpen)
{
    DialogRig rig;
    // More lost replies than the transfer makes attempts, so no request is ever answered.
    rig.objects.faults.dropReplies = 100;
    rig.start (ObjectType::Program, "4096", "4100");
    // Each silence of one full timeout uses up one attempt. The request sent by START is the
    // first, so the last round of this loop sends nothing new and ends the transfer.
    for (int i = 0; i < ObjectTransfer::maxAttempts; ++i)
        rig.silence (ObjectTransfer::replyTimeoutMs);
    pumpUntil ([&] { return rig.dialog->statusLabel().getText().contains ("No reply"); }, 1000);
    EXPECT_FALSE (rig.fifo().isActive());
    EXPECT_EQ (rig.dialog->statusLabel().getText(), "No reply from the instrument at ID#: 4096 - transfer stopped");
    EXPECT_EQ (rig.owner.cancelClicks, 0) << "the user closes it";
}

// Puts four different outcomes into one range, so the totals and the list of ids can be checked
// against each other.
TEST (TransferDialog, TheEndOfARangeGivesItsAccountAndStaysOpenWhenAnythingWasNotStored)
{
    // 8189 arrives, 8190 is refused, 8191 never arrives whole, 8192 has no place in the FX
    // chain store.
    DialogRig rig;
    for (int id = 8189; id <= 8192; ++id)
        rig.objects.put (ObjectType::FxChain, id, "Mixed " + juce::String (id), 300);
    // Faults are keyed by type and id, so 8190 is refused and 8191 is garbled while their
    // neighbours are answered normally.
    rig.objects.faults.refusals[{ ObjectType::FxChain, 8190 }] = NackCode::ObjectBeingEdited;
    rig.objects.faults.garbled.insert ({ ObjectType::FxChain, 8191 });
    rig.start (ObjectType::FxChain, "8189", "8192");
    rig.runToEnd();
    pumpUntil ([&] { return rig.dialog->detailLabel().getText().isNotEmpty(); }, 1000);

    // The four counts add up to the four ids of the range. The status line gives the totals and
    // the detail line names the ids behind the three that were not stored.
    EXPECT_EQ (rig.dialog->statusLabel().getText(),
               "ID# 8189-8192: 1 stored, 1 refused, 1 skipped (incomplete), 1 dropped (no place here)");
    EXPECT_EQ (rig.dialog->detailLabel().getText(), "Not stored: 8190 refused; 8191 skipped; 8192 dropped");
    EXPECT_EQ (recordOf (rig.storeOf (ObjectType::FxChain), 8189), rig.objects.storedForm (ObjectType::FxChain, 8189));
    // Some more time for the loop, so that a close coming after the account was shown would still
    // be counted.
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (rig.owner.cancelClicks, 0) << "the user closes it";

    // A range where everything arrives closes by itself, its account on the status line.
    DialogRig clean;
    clean.objects.put (ObjectType::Program, 4096, "Clean", 300);
    clean.start (ObjectType::Program, "4096", "4096");
    pumpUntil ([&] { return clean.owner.cancelClicks > 0; }, 1000);
    EXPECT_EQ (clean.owner.cancelClicks, 1);
    EXPECT_EQ (clean.dialog->statusLabel().getText(), "ID# 4096: 1 stored");
    // An empty detail line goes together with closing by itself: there is nothing the user would
    // have to read first.
    EXPECT_EQ (clean.dialog->detailLabel().getText(), "");
}

// Storing in memory and saving to disk are separate steps, and only the second fails here.
TEST (TransferDialog, ARangeWhoseObjectsCouldNotBeSavedSaysSoAndStaysOpen)
{
    DialogRig rig;
    rig.objects.put (ObjectType::Program, 4096, "Unsaved", 300);
    // A folder where the program cache belongs: every object arrives, none reaches the disk.
    DataFolder::programCachePath().createDirectory();
    rig.start (ObjectType::Program, "4096", "4096");
    rig.runToEnd();
    pumpUntil ([&] { return rig.dialog->detailLabel().getText().isNotEmpty(); }, 1000);

    // The object still counts as stored, because the editor's store holds it; the failed save is
    // told on the detail line alone.
    EXPECT_EQ (rig.dialog->statusLabel().getText(), "ID# 4096: 1 stored");
    EXPECT_TRUE (rig.dialog->detailLabel().getText().startsWith ("Received objects not saved to disk"))
        << rig.dialog->detailLabel().getText();
    // The message names the file concerned, so the user knows which one could not be written.
    EXPECT_TRUE (rig.dialog->detailLabel().getText().contains ("T_ProgramData.dat"));
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (rig.owner.cancelClicks, 0) << "the user closes it";
    // A failed save must not throw away what was received: the store still holds the object and a
    // later save can write it.
    EXPECT_EQ (recordOf (rig.programs(), 4096), rig.objects.storedForm (ObjectType::Program, 4096));
}

// Each case blocks the data folder, receives one object, unblocks the folder and receives another.
// The first object must survive the failed save in memory and reach the disk together with the
// second.
TEST (TransferDialog, ADataFolderThatCannotBeWrittenIsReportedAndTheObjectsAreSavedOnceItCan)
{
    struct Case
    {
        const char* name;
        // The first makes the folder unwritable, the second undoes exactly that, so the same rig
        // can go on to a save that succeeds.
        std::function<void (const juce::File&folder)> block, lift;
        // Part of the message the user must see, so that the real cause is told and not just the
        // failure.
        const char* reason;
    };
    // Mode 0555 lets the folder be listed and entered but no file be created in it. ASSERT_EQ
    // needs a function returning nothing, and when it fails it leaves only this lambda.
    auto readOnly = [] (const juce::File& folder)
    { ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0); };
    auto writable = [] (const juce::File& folder)
    { ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0); };
    // The first two cases differ in the lock file alone. A read-only folder forbids creating a
    // file but not opening one that is there, so taking the lock can fail at a different point in
    // each.
    const Case cases[] = {
        { "a read-only folder without a lock file yet",
          [readOnly] (const juce::File& folder)
          {
              DataFolder::FolderLock::lockFile().deleteFile();
              readOnly (folder);
          },
          writable, "Permission denied" },
        { "a read-only folder whose lock file is there",
          [readOnly] (const juce::File& folder)
          {
              DataFolder::FolderLock::lockFile().replaceWithText ("");
              readOnly (folder);
          },
          writable, "Permission denied" },
        { "a file where the data folder belongs",
          [] (const juce::File& folder)
          {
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
        // The folder has to exist before it is blocked, since the first two cases change its mode
        // and the second puts a lock file in it.
        folder.createDirectory();
        {
            // As the user the plug-in runs for, not as root: the folder's mode counts.
            ScopedFilePermissionChecks asAUser;
            c.block (folder);
            // If a file can be created in spite of the mode, the block has no effect and the
            // checks below would mean nothing, so the test is skipped. In the third case the path
            // is a file and no probe is made.
            if (folder.isDirectory() && folder.getChildFile ("probe").create())
                GTEST_SKIP() << "file modes cannot be made to apply here";

            rig.start (ObjectType::Program, "4096", "4096");
            rig.runToEnd();
            pumpUntil ([&] { return rig.dialog->detailLabel().getText().isNotEmpty(); }, 1000);
            const auto told = rig.dialog->detailLabel().getText();
            EXPECT_TRUE (told.startsWith ("Received objects not saved to disk")) << told;
            EXPECT_TRUE (told.contains ("T_ProgramData.dat")) << told;
            EXPECT_TRUE (told.contains (c.reason)) << told;
            // A lock that cannot be taken for lack of permission must not be reported as one held
            // by another running copy.
            EXPECT_FALSE (told.contains ("another instance")) << told;
            pumpUntil ([] { return false; }, 30);
            EXPECT_EQ (rig.owner.cancelClicks, 0) << "the dialog stays open for the user to read";
            // The store stays marked as changed after the failed save. That mark is what tells the
            // next save that 4096 is still to be written.
            EXPECT_TRUE (rig.programs().changedSinceLoad());
            EXPECT_FALSE (cache.existsAsFile());

            // Once the folder can be written, the next range's end writes both objects.
            c.lift (folder);
            // Asks for 4097 only; that 4096 is on disk afterwards is due to the mark left by the
            // failed save and not to a second reception.
            rig.start (ObjectType::Program, "4097", "4097");
            rig.runToEnd();
            pumpUntil ([&] { return rig.owner.cancelClicks > 0; }, 1000);
        }
        EXPECT_EQ (rig.owner.cancelClicks, 1) << "a clean range closes the dialog";
        EXPECT_EQ (rig.dialog->detailLabel().getText(), "");
        // The earlier failure must be forgotten once a save succeeds, or the user would go on
        // being told of a problem that is over.
        EXPECT_EQ (rig.engine().libraryWriteProblem(), "");
        EXPECT_FALSE (rig.programs().changedSinceLoad());
        juce::MemoryBlock disk;
        ASSERT_TRUE (DataFolder::readWholeFile (cache, disk));
        // The file is parsed into a store of its own, so the comparison is with what is on disk
        // and not with what the engine holds in memory.
        ObjectStore onDisk;
        onDisk.parseTaggedBank (ObjectType::Program, disk, QN6Class::maxRecordFor (ObjectType::Program));
        EXPECT_EQ (onDisk.objectBytesAt (4096), rig.objects.storedForm (ObjectType::Program, 4096));
        EXPECT_EQ (onDisk.objectBytesAt (4097), rig.objects.storedForm (ObjectType::Program, 4097));
    }
}

TEST (TransferDialog, PaintsAVeilAndTheDarkBar)
{
    DialogRig rig;
    rig.dialog->setSize (300, 50);
    // The image starts fully transparent, so the alpha read back below is what the dialog itself
    // painted.
    juce::Image image (juce::Image::ARGB, 300, 50, true);
    {
        juce::Graphics g (image);
        rig.dialog->paintEntireComponent (g, true);
    }
    // The point at height 12 lies on the bar, which is opaque; the one at height 40 lies below it,
    // where only the veil is painted.
    EXPECT_EQ (image.getPixelAt (150, 12), juce::Colour (0xff050606));
    const auto veil = image.getPixelAt (150, 40);
    // 0x88 is 136, a little over half opaque. Two steps either way leave room for rounding when
    // colours are blended.
    EXPECT_NEAR (veil.getAlpha(), 0x88, 2);
    EXPECT_EQ (veil.getRed(), 0);
}

// The last argument of prepareTransfer, 0 elsewhere, is 1 here. The dialog then takes no input:
// the range is set to the single id 1 and the title keeps its placeholder.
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
