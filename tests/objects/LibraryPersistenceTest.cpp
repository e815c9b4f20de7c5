// The object library on disk: what an instance received reaches its cache file when a range
// ends, survives a failed write, merges with what other instances wrote, and never destroys a
// file it could not read.

#include "engine/MidiCntrState.h"
#include "files/DataFolder.h"
#include "objects/FactoryBanks.h"
#include "objects/ObjectTestBanks.h"
#include "objects/TransferRig.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace ObjectTestBanks;

namespace
{
/** A received program as the transfer stores it: the 20-byte name, then the body. */
struct Received
{
    juce::String name;
    // Counts the body alone: a size of 400 is stored as 420 bytes.
    int size;

    // Blanks fill a short name and the cut drops what exceeds 20, so "From A" becomes six
    // characters and 14 blanks. The copy takes 20 bytes, which is the whole name as long as it is
    // ASCII.
    juce::MemoryBlock head() const
    {
        juce::MemoryBlock h (20);
        auto padded = name.paddedRight (' ', 20).substring (0, 20);
        std::memcpy (h.getData(), padded.toRawUTF8(), 20);
        return h;
    }
    // The bytes depend on the position and on the name, so calling this again rebuilds the same
    // body, while objects with different names can be told apart by more than their heads.
    juce::MemoryBlock body() const
    {
        juce::MemoryBlock b ((size_t) size);
        for (int i = 0; i < size; ++i)
            b[i] = (char) ((i * 13 + name.hashCode()) & 0x7F);
        return b;
    }
    juce::MemoryBlock stored() const
    {
        auto whole = head();
        // The two body() calls make two temporary blocks with equal content; both live until the
        // end of the statement, so the pointer is good for the whole append.
        whole.append (body().getData(), body().getSize());
        return whole;
    }
};

// Refers to the store inside the instance, so the reference must not outlive it.
ObjectStore& programs (MidiCntrState& e)
{
    return e.objectSet.programBank.store;
}

// Head and body go in separately and the store joins them; the result tells whether the record was
// accepted.
bool store (MidiCntrState& e, int id, const Received& object)
{
    const auto head = object.head();
    return programs (e).replaceObject (id, object.body(), head.getData(), head.getSize());
}

// An empty body without a head empties the record but leaves its slot in the bank, so it can be
// filled again.
void erase (MidiCntrState& e, int id)
{
    programs (e).replaceObject (id, {}, nullptr, 0);
}

// Matches names such as T_ProgramData.dat.damaged-..., beside the cache and not in subfolders.
// Temporary files start with a dot and therefore do not match. Sorting makes the result
// independent of the directory's order.
juce::StringArray asideCopiesOf (const juce::File& f)
{
    juce::StringArray names;
    for (const auto& entry :
         juce::RangedDirectoryIterator (f.getParentDirectory(), false, f.getFileName() + ".*-*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

// The sizes are compared first, so memcmp cannot run past the shorter of the two.
bool isLibrary (const juce::MemoryBlock& bytes, int type)
{
    const auto library = FactoryBanks::embeddedText (type);
    return bytes.getSize() == library.size && std::memcmp (bytes.getData(), library.data, library.size) == 0;
}
} // namespace

TEST (LibraryMerge, TwoInstancesKeepEachOthersObjects)
{
    const Received a { "From A", 400 }, b { "From B", 500 }, older { "Saved before", 300 };
    struct Row
    {
        const char* what;
        // Runs while both instances are open and neither has saved. The lambdas call their
        // parameters x and y because a and b are the received objects they capture.
        std::function<void (MidiCntrState& a, MidiCntrState& b)> change;
        // What programs 4096 and 4097 hold afterwards (empty: an empty record).
        juce::MemoryBlock expect4096, expect4097;
    };
    // The lambdas hold references to a, b and older, which therefore have to stand before the
    // table. The comma between two calls runs the left one first.
    const Row rows[] = {
        { "different records", [&] (MidiCntrState& x, MidiCntrState& y) { store (x, 4096, a), store (y, 4097, b); },
          a.stored(), b.stored() },
        { "the same record: the last writer's object",
          [&] (MidiCntrState& x, MidiCntrState& y) { store (x, 4096, a), store (y, 4096, b); },
          b.stored(),
          {} },
        { "one erases what the other kept",
          [&] (MidiCntrState& x, MidiCntrState& y) { erase (x, 4096), store (y, 4097, b); },
          {},
          b.stored() },
        { "one erases, the other stores the same record later",
          [&] (MidiCntrState& x, MidiCntrState& y) { erase (x, 4096), store (y, 4096, b); },
          b.stored(),
          {} },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Declared before the instances so that it is destroyed after them: closing an instance
        // writes to the data folder in this home.
        TempHome home;
        {
            // A first session left program 4096 in the cache; both instances start from it.
            MidiCntrState first;
            // There is no explicit save here. The end of the block closes the instance, and that
            // writes the cache.
            ASSERT_TRUE (store (first, 4096, older));
        }
        // Both load the cache before either changes anything, so each starts out with "Saved
        // before" in 4096. Pointers let the test choose the closing order; plain locals would
        // close in reverse, B first.
        auto instanceA = std::make_unique<MidiCntrState>();
        auto instanceB = std::make_unique<MidiCntrState>();
        row.change (*instanceA, *instanceB);
        instanceA.reset(); // A closes first, then B: B's write must not undo A's
        instanceB.reset();

        MidiCntrState reopened;
        // In the row where A erases 4096, B still holds the old object from its load. The record
        // stays empty only if B's save writes its own changes and not its whole view.
        EXPECT_EQ (programs (reopened).recordContent (4096), row.expect4096);
        EXPECT_EQ (programs (reopened).recordContent (4097), row.expect4097);
        // A merge is ordinary work, so no cache may have been set aside as damaged on the way.
        EXPECT_EQ (asideCopiesOf (DataFolder::programCachePath()).size(), 0);
    }
}

TEST (LibraryMerge, AnInstanceSeesWhatAnotherSavedOnceItSavesItself)
{
    TempHome home;
    const Received a { "From A", 400 }, b { "From B", 500 }, c { "Later A", 450 };
    // Both stay open through the whole test, so what one learns of the other comes from the file
    // and not from a fresh load.
    MidiCntrState instanceA, instanceB;
    ASSERT_TRUE (store (instanceA, 4096, a));
    ASSERT_TRUE (instanceA.saveReceivedObjects());
    ASSERT_TRUE (store (instanceB, 4097, b));
    ASSERT_TRUE (instanceB.saveReceivedObjects());
    EXPECT_EQ (programs (instanceB).recordContent (4096), a.stored()) << "B's store took A's object over";

    // A saves again: B's object stays on disk, and A does not write its 4096 a second time
    // over a newer one.
    ASSERT_TRUE (store (instanceB, 4096, c));
    ASSERT_TRUE (instanceB.saveReceivedObjects());
    ASSERT_TRUE (store (instanceA, 4098, a));
    ASSERT_TRUE (instanceA.saveReceivedObjects());
    juce::MemoryBlock disk;
    ASSERT_TRUE (DataFolder::readWholeFile (DataFolder::programCachePath(), disk));
    // A separate store filled from the file shows what is really on disk, without the memory of
    // either instance.
    ObjectStore onDisk;
    onDisk.parseTaggedBank (ObjectType::Program, disk, QN6Class::maxRecordFor (ObjectType::Program));
    EXPECT_EQ (onDisk.recordContent (4096), c.stored());
    EXPECT_EQ (onDisk.recordContent (4097), b.stored());
    EXPECT_EQ (onDisk.recordContent (4098), a.stored());
}

TEST (LibraryMerge, WritersOfTwoProcessesWaitForTheFolderLock)
{
    TempHome home;
    // No engine is opened in this test, so it makes the data folder itself.
    DataFolder::folder().createDirectory();
    // Stands outside the block because the other thread writes it after the block has ended.
    std::atomic<bool> acquired { false };
    {
        DataFolder::FolderLock held;
        ASSERT_TRUE (held.isLocked());
        // The 50 is the longest wait in milliseconds. The lock has to keep out a second holder in
        // the same process too.
        EXPECT_FALSE (DataFolder::FolderLock (50).isLocked()) << "a second writer waits and gives up";
        // Detached at the end of the block and not joined, since a join there would wait for a
        // thread that is itself waiting for held. Leaving it joinable would terminate the program
        // when the object is destroyed.
        std::thread other (
            [&]
            {
                // The wait of 5000 ms far exceeds the 100 ms for which the lock is held below, so
                // a false result would mean that the release went unnoticed.
                DataFolder::FolderLock later (5000);
                acquired = later.isLocked();
            });
        // Gives the thread time to reach the lock; without the pause, false could just mean that
        // it had not started.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_FALSE (acquired.load());
        // held goes here, and the waiting writer gets the lock
        other.detach();
    }
    pumpUntil ([&] { return acquired.load(); }, 5000);
    EXPECT_TRUE (acquired.load());
}

TEST (LibraryChanges, OnlyChangedBytesCountAndTheLibraryItselfLeavesNoCache)
{
    TempHome home;
    const Received a { "From A", 400 };
    {
        MidiCntrState engine;
        erase (engine, 4096); // already empty in the library
        // Hands the record its own content, head included, as the body. This has to come before
        // the real change, because changedSinceLoad would be true afterwards in any case.
        ASSERT_TRUE (programs (engine).replaceObject (1, programs (engine).recordContent (1), nullptr, 0));
        EXPECT_FALSE (programs (engine).changedSinceLoad()) << "the same bytes again are no change";
        ASSERT_TRUE (store (engine, 4096, a));
        EXPECT_TRUE (programs (engine).changedSinceLoad());
    }
    // The end of the block above closed the engine and wrote the changed program store. The setup
    // store had no change, so it gets no file.
    ASSERT_TRUE (DataFolder::programCachePath().existsAsFile());
    EXPECT_FALSE (DataFolder::setupCachePath().exists());
    {
        MidiCntrState engine;
        EXPECT_EQ (programs (engine).recordContent (4096), a.stored());
        erase (engine, 4096); // back to the factory state
        // Saves while the engine is open, so the removal can be checked apart from what closing
        // does. The check after the block then shows that closing does not bring the file back.
        ASSERT_TRUE (engine.saveReceivedObjects());
        EXPECT_FALSE (DataFolder::programCachePath().exists())
            << "a cache equal to the library is removed, so a newer library shows through";
        // The whole text is compared, so storing and erasing an object must leave no trace, not
        // even a shifted byte.
        EXPECT_TRUE (isLibrary (programs (engine).blobCopy(), ObjectType::Program));
    }
    EXPECT_FALSE (DataFolder::programCachePath().exists());
}

TEST (LibraryDamage, UnusableCachesAreSetAsideAndNeverOverwritten)
{
    // A good bank, used for the truncated row: its last 100 bytes are cut off there.
    const auto valid = bankText (ObjectType::Program, { { 1, plainObject (300, "Cached One") } });
    struct Row
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        const char* asideAs;
        bool sameBytesAside; // the copy set aside holds the file's bytes
    };
    // The word in the aside name tells two cases apart: "damaged" for a file that was read but is
    // no program bank, "unreadable" for one that is too large or not a regular file.
    const Row rows[] = {
        { "garbage", [] (const juce::File& f) { f.replaceWithText ("not a bank at all"); }, "damaged", true },
        { "a truncated bank", [&] (const juce::File& f) { f.replaceWithData (valid.getData(), valid.getSize() - 100); },
          "damaged", true },
        { "a setup bank",
          [] (const juce::File& f)
          {
              // A well-formed bank with the tags of another type: it parses as setups but has no
              // program in it.
              const auto setups = bankText (ObjectType::Setup, { { 5, plainObject (300, "A Setup") } });
              f.replaceWithData (setups.getData(), setups.getSize());
          },
          "damaged", true },
        { "larger than a cache can be",
          [] (const juce::File& f) {
              // truncate needs an existing file, so the comma operator creates it first. The file
              // is extended to one byte over the limit without writing its content.
              ASSERT_EQ (::truncate ((f.create(), f.getFullPathName().toRawUTF8()), LibraryCache::maxFileBytes + 1), 0);
          },
          "unreadable", true },
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); },
          "unreadable", false },
        { "a link to /dev/zero",
          [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); },
          "unreadable", false },
    };
    const Received a { "After the damage", 400 };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TempHome home;
        // Asked for after TempHome exists, since the path depends on the current home.
        const auto cache = DataFolder::programCachePath();
        cache.getParentDirectory().createDirectory();
        row.make (cache);
        juce::MemoryBlock original;
        // The limit is passed explicitly because one row's file is larger than a cache may be. The
        // FIFO and the link are left out: reading them would block or find no end.
        if (row.sameBytesAside)
            DataFolder::readWholeFile (cache, original, (int64_t) 1 << 30);

        {
            // Loading alone sets the bad file aside, before anything is stored, and the engine
            // goes on with the built-in library.
            MidiCntrState engine;
            EXPECT_TRUE (isLibrary (programs (engine).blobCopy(), ObjectType::Program)) << "the library is used";
            const auto aside = asideCopiesOf (cache);
            ASSERT_EQ (aside.size(), 1);
            EXPECT_TRUE (aside[0].startsWith (cache.getFileName() + "." + row.asideAs + "-")) << aside[0];
            ASSERT_TRUE (store (engine, 4096, a));
            // Writes a new cache at the path that became free; the copy set aside must not be
            // touched by it.
            ASSERT_TRUE (engine.saveReceivedObjects());
        }
        const auto aside = cache.getSiblingFile (asideCopiesOf (cache)[0]);
        if (row.sameBytesAside)
        {
            juce::MemoryBlock kept;
            ASSERT_TRUE (DataFolder::readWholeFile (aside, kept, (int64_t) 1 << 30));
            EXPECT_EQ (kept, original) << "the next write did not touch the copy";
        }
        else
            EXPECT_TRUE (aside.isSymbolicLink() || ! aside.existsAsFile() || aside.getSize() == 0);
        // The cache written after the damage has to be a usable one, so a new instance finds the
        // object in it.
        MidiCntrState reopened;
        EXPECT_EQ (programs (reopened).recordContent (4096), a.stored());
    }
}

TEST (LibraryDamage, OnlyAFewDamagedCopiesAreKept)
{
    TempHome home;
    const auto cache = DataFolder::programCachePath();
    cache.getParentDirectory().createDirectory();
    // Three copies are kept, so the loop runs six times, from "damaged 0" to "damaged 5", and the
    // oldest three have to go.
    for (int i = 0; i < DataFolder::keptAsideCopies + 3; ++i)
    {
        cache.replaceWithText ("damaged " + juce::String (i));
        // Opening an engine moves the file aside, which frees the path for the next round's text.
        MidiCntrState engine;
    }
    const auto copies = asideCopiesOf (cache);
    ASSERT_EQ (copies.size(), DataFolder::keptAsideCopies);
    juce::StringArray contents;
    for (auto& name : copies)
        contents.add (cache.getSiblingFile (name).loadFileAsString());
    // Sorted by content, so the comparison does not depend on how the names of the copies sort.
    contents.sort (false);
    EXPECT_EQ (contents.joinIntoString (","), "damaged 3,damaged 4,damaged 5") << copies.joinIntoString (",");
}

TEST (LibraryFiles, ALinkedCacheIsWrittenThroughItsLink)
{
    TempHome home;
    const auto elsewhere = home.home().getChildFile ("synced/programs.dat");
    elsewhere.getParentDirectory().createDirectory();
    const auto cache = DataFolder::programCachePath();
    cache.getParentDirectory().createDirectory();
    // The link's target does not exist yet, just its folder, so the first save has to create the
    // file at the far end.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), cache.getFullPathName().toRawUTF8()), 0);

    const Received a { "Through the link", 400 };
    {
        MidiCntrState engine;
        ASSERT_TRUE (store (engine, 4096, a));
    }
    // Renaming a finished temporary file onto the link itself would replace it with a plain file
    // and leave the target without the new data.
    EXPECT_TRUE (cache.isSymbolicLink());
    ASSERT_TRUE (elsewhere.existsAsFile());
    MidiCntrState reopened;
    EXPECT_EQ (programs (reopened).recordContent (4096), a.stored());
}

TEST (LibraryFiles, StaleTemporaryFilesOfOursGoAtStartAndTheNeighboursStay)
{
    TempHome home;
    const auto dir = DataFolder::folder();
    dir.createDirectory();
    // This process is running, so a temporary file that carries its id counts as a write in
    // progress.
    const juce::String alive ((int) ::getpid());
    struct Row
    {
        juce::String name;
        juce::int64 ageMs;
        bool stays;
    };
    // Two kinds of names are cleaned up. Those ending in tmp-process-serial go when the process no
    // longer runs, whatever their age. Those with _temp and hex digits name no process, so age
    // decides: two hours old goes, 60 seconds old stays. Either kind must also belong to a file
    // the program writes.
    const Row rows[] = {
        { ".T_ProgramData.dat.tmp-2147483646-1", 0, false }, // its writer no longer runs
        { ".T_SetupData.dat.tmp-" + alive + "-3", 0, true }, // a write in progress here
        { ".T_ProgramData_temp1a2b3c.dat", 2 * 3600 * 1000, false },
        { ".T_SetupData_temp4d5e6f.dat", 60 * 1000, true },
        { "T_ProgramData.dat.tmp-2147483646-1", 0, true }, // not one of ours
        { ".t4816.lock", 2 * 3600 * 1000, true },
        { ".Lib.t4816arrlib.tmp-2147483646-2", 0, false }, // the library's, crashed
        { ".Rescued Lib 2026-01-02 10.11.12.t4816arrlib.tmp-2147483646-1", 0, false },
        // Neighbours the user or other programs keep in the folder: none is ours.
        { ".notes.tmp-2024-05", 3 * 3600 * 1000, true },           // a date, not a process
        { ".my_template.txt", 3 * 3600 * 1000, true },             // "_temp" in a word
        { ".shared.fxb.tmp-", 3 * 3600 * 1000, true },             // no process at all
        { ".shared.fxb.tmp-2147483646-1", 3 * 3600 * 1000, true }, // beside no file we write
        { ".T_ProgramData.dat.tmp-2147483646", 0, true },          // no serial
        { ".T_ProgramData.dat.tmp-2147483646-1-2", 0, true },      // more than ours has
        { ".T_ProgramData.dat.tmp-x2147483646-1", 0, true },
        { ".tmp-2147483646-1", 0, true },                           // beside nothing
        { ".T_ProgramData_template.dat", 3 * 3600 * 1000, true },   // no hex
        { ".T_ProgramData_temp1a2b3c.txt", 3 * 3600 * 1000, true }, // another extension
        { ".notes_temp1a2b3c.dat", 3 * 3600 * 1000, true },         // beside no file of ours
    };
    for (const auto& row : rows)
    {
        auto f = dir.getChildFile (row.name);
        f.replaceWithText ("x");
        // Set after the write, because writing would move the time back to now.
        f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (row.ageMs));
    }
    // Opening the engine does the cleaning, so the files have to be in place before this line.
    MidiCntrState engine;
    for (const auto& row : rows)
        EXPECT_EQ (dir.getChildFile (row.name).exists(), row.stays) << row.name;
}

TEST (LibraryFiles, SpecialFilesAreNeverReadAndReadsStopAtTheLimit)
{
    TempHome home;
    const auto dir = home.home();
    const auto fifo = dir.getChildFile ("fifo"), zero = dir.getChildFile ("zero"), big = dir.getChildFile ("big"),
               plain = dir.getChildFile ("plain");
    // Opening a FIFO for reading can block until a writer comes, and /dev/zero has no end. The
    // kind of file, for a link that of its target, must therefore be settled before any reading.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    big.replaceWithText (juce::String::repeatedString ("x", 2000));
    plain.replaceWithText ("hello");
    juce::MemoryBlock out;
    EXPECT_EQ (DataFolder::readFile (fifo, out, 1000), DataFolder::ReadResult::NotRegular);
    EXPECT_EQ (DataFolder::readFile (zero, out, 1000), DataFolder::ReadResult::NotRegular);
    EXPECT_EQ (DataFolder::readFile (big, out, 1000), DataFolder::ReadResult::TooLarge);
    // A refused file leaves no partial content, here not even the first 1000 of the 2000 bytes.
    EXPECT_TRUE (out.isEmpty());
    EXPECT_EQ (DataFolder::readFile (dir.getChildFile ("none"), out, 1000), DataFolder::ReadResult::Missing);
    EXPECT_EQ (DataFolder::readFile (plain, out, 1000), DataFolder::ReadResult::Read);
    EXPECT_EQ (out.toString(), "hello");
}

// -- through the transfer ----------------------------------------------------------------------

TEST (LibraryAtRangeEnd, ReceivedObjectsAreOnDiskWhenTheRangeEndsAndAFailedWriteIsRetried)
{
    TransferRig rig;
    rig.objects.put (ObjectType::Program, 4096, "First", 3000);
    rig.objects.put (ObjectType::Program, 4097, "Second", 1000);
    // The rig brings its own home, so the path has to be asked for after the rig is made.
    const auto cache = DataFolder::programCachePath();

    // A folder in the cache's place: the write fails, the user is told, the objects stay.
    cache.createDirectory();
    rig.fifo().startRangeTransfer (ObjectType::Program, 4096, 4096);
    rig.runToEnd();
    EXPECT_TRUE (rig.engine().libraryWriteProblem().contains ("T_ProgramData.dat"))
        << rig.engine().libraryWriteProblem();
    // The failed write must leave the store marked as changed, or the next save would have nothing
    // to do and 4096 would be lost.
    EXPECT_TRUE (rig.programs().changedSinceLoad());

    // The next range's end writes both, the engine still running.
    cache.deleteRecursively();
    // This range covers 4097 alone; 4096 reaches the disk because it is still waiting from the
    // failed write.
    rig.fifo().startRangeTransfer (ObjectType::Program, 4097, 4097);
    rig.runToEnd();
    // A write that succeeds also clears the message of the earlier failure.
    EXPECT_EQ (rig.engine().libraryWriteProblem(), "");
    juce::MemoryBlock disk;
    ASSERT_TRUE (DataFolder::readWholeFile (cache, disk));
    ObjectStore onDisk;
    onDisk.parseTaggedBank (ObjectType::Program, disk, QN6Class::maxRecordFor (ObjectType::Program));
    EXPECT_EQ (onDisk.objectBytesAt (4096), rig.objects.storedForm (ObjectType::Program, 4096));
    EXPECT_EQ (onDisk.objectBytesAt (4097), rig.objects.storedForm (ObjectType::Program, 4097));
    EXPECT_FALSE (rig.programs().changedSinceLoad());
}

// The child half of the kill test: receives a range, says so, and waits to be killed.
TEST (LibraryKillChild, DISABLED_ReceiveARangeThenWait)
{
    // The loop at the end does not finish by itself, so someone who runs the disabled tests by
    // hand, without this variable, gets a skip and not a hang.
    const auto* marker = std::getenv ("VELTMORE_KILL_MARKER");
    if (marker == nullptr)
        GTEST_SKIP();
    TransferRig rig;
    rig.objects.put (ObjectType::Program, 4096, "Before the kill", 5000);
    rig.objects.put (ObjectType::Setup, 4100, "Setup before kill", 9000);
    // Covers both stores, since programs and setups are kept in separate cache files.
    for (int type : { ObjectType::Program, ObjectType::Setup })
    {
        rig.fifo().startRangeTransfer (type, type == ObjectType::Program ? 4096 : 4100,
                                       type == ObjectType::Program ? 4096 : 4100);
        rig.runToEnd();
    }
    // The rig's own HOME: the parent opens the data folder that this process left behind.
    juce::File (juce::String (marker)).replaceWithText (rig.link.home.home().getFullPathName());
    // The test does not return, so the rig's destructor cannot save anything. What the parent
    // finds was written at the end of the ranges.
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

TEST (LibraryAtRangeEnd, ObjectsSurviveAKillRightAfterTheRange)
{
    TempHome home;
    const auto marker = home.home().getChildFile ("range-ended");
    // The child inherits the environment, so the variable is set before the start and removed
    // right after it.
    setenv ("VELTMORE_KILL_MARKER", marker.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    // The test program starts itself again, with a filter that picks the child half.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(),
                                                  "--gtest_filter=LibraryKillChild.DISABLED_ReceiveARangeThenWait",
                                                  "--gtest_also_run_disabled_tests" },
                              0));
    unsetenv ("VELTMORE_KILL_MARKER");
    const auto until = juce::Time::getMillisecondCounter() + 60000;
    // Ends on the marker, on a child that has quit early, or after 60 seconds; the check below
    // tells success from the other two.
    while (! marker.existsAsFile() && child.isRunning() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (10);
    ASSERT_TRUE (marker.existsAsFile()) << "the child never finished its range";
    ASSERT_TRUE (child.kill()); // SIGKILL: no destructor, no shutdown save
    child.waitForProcessToFinish (5000);

    // The same objects the child's instrument held, read from the data folder it left.
    const juce::File childHome (marker.loadFileAsString());
    ASSERT_TRUE (childHome.isDirectory());
    // The child's instrument died with it, so a second one is given the same names and sizes to
    // get the expected bytes. These puts must be kept in step with those in the child.
    SimulatedT4816 instrument (false);
    SimulatedT4816Objects objects (instrument);
    objects.put (ObjectType::Program, 4096, "Before the kill", 5000);
    objects.put (ObjectType::Setup, 4100, "Setup before kill", 9000);
    // Copied into a String because setenv may invalidate the pointer that getenv returned.
    const juce::String ownHome (std::getenv ("HOME"));
    // The engine finds its data folder through HOME. The block below closes it while HOME still
    // points at the child's home, before the old value comes back.
    setenv ("HOME", childHome.getFullPathName().toRawUTF8(), 1);
    {
        MidiCntrState reopened;
        EXPECT_EQ (programs (reopened).objectBytesAt (4096), objects.storedForm (ObjectType::Program, 4096));
        EXPECT_EQ (reopened.objectSet.setupBank.store.objectBytesAt (4100),
                   objects.storedForm (ObjectType::Setup, 4100));
    }
    setenv ("HOME", ownHome.toRawUTF8(), 1);
    // A killed process cannot clear up its home, so the parent does.
    childHome.deleteRecursively();
}
