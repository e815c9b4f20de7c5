#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's data folder: "Tovira T4816" beside the user's application-data folder.
    Every file the plug-in keeps lives there.

    Several instances (plug-ins in one or more hosts, the Standalone) share the folder, and
    everything in it may have been put there by someone else: files are read only when they
    are regular files and no larger than their reader accepts, a file that cannot be used is
    moved aside rather than overwritten, and writers that merge what is on disk hold the
    folder's lock while they read, merge and write. */
namespace DataFolder
{
inline constexpr const char* folderName = "Tovira T4816";

/** The folder itself (it may not exist yet). */
juce::File folder();

/** A file of the data folder. */
juce::File file (const juce::String& fileName);

/** The object-store caches: the program, setup and FX chain stores as last written. */
juce::File programCachePath();
juce::File setupCachePath();
juce::File fxChainCachePath();

/** Writes data to target through a temporary file beside it that is flushed to the disk and
    then renamed over the old file, creating missing folders. A target that is a symbolic link
    is written through to the file it points at (the link stays). A failure leaves the previous
    file untouched, returns false and, when problem is given, says why there. A folder standing
    in the target's place is left alone. */
bool replaceFileContent (const juce::File& target, const void* data, size_t size, juce::String* problem = nullptr);
bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& data, juce::String* problem = nullptr);

/** The reason alone in a problem text of replaceFileContent ("the disk is full"), for a
    message that names the file already. */
juce::String reasonOf (const juce::String& problem);

/** replaceFileContent for a file the caller read or wrote before: nothing is written when data
    is what known holds (the bytes last read from or written to target) and target is still
    there, so an instance that changed nothing leaves the disk alone. After a write, known
    holds data. */
bool replaceFileContentIfChanged (const juce::File& target, const void* data, size_t size, juce::MemoryBlock& known);
bool replaceFileContentIfChanged (const juce::File& target, const juce::MemoryBlock& data, juce::MemoryBlock& known);

/** What reading a file gave. */
enum class ReadResult
{
    Read,       ///< the whole file is in out
    Missing,    ///< nothing there (or a folder, which is no file of ours)
    NotRegular, ///< a FIFO, a device, a socket, or a link to one: never opened for reading
    TooLarge,   ///< larger than the reader accepts
    Unreadable  ///< there, but it could not be opened or read (permissions, I/O error)
};

/** Reads a whole file when it is a regular file (a symbolic link to one counts) of at most
    maxBytes. Never blocks on a special file and never reads more than maxBytes + 1 bytes,
    whatever size the file claims. out is empty unless the result is Read. */
ReadResult readFile (const juce::File& source, juce::MemoryBlock& out, int64_t maxBytes = (int64_t) 256 << 20);

/** What a reader tells the user when a file could not be read: "the file does not exist",
    "it is too large (N bytes)"..., empty for Read. */
juce::String describe (ReadResult result, const juce::File& source);

/** readFile() == ReadResult::Read. */
bool readWholeFile (const juce::File& source, juce::MemoryBlock& out, int64_t maxBytes = (int64_t) 256 << 20);

/** A file that exists but cannot be used (damaged, unreadable, too large, a special file) is
    renamed beside itself as "<name>.<why>-<date and time>", so its bytes survive for whoever
    can recover them and nothing of ours writes over them. At most keptAsideCopies copies per
    file are kept: the oldest go. Returns the new name, or a nonexistent file when nothing was
    there or the rename failed. Folders are left alone. */
juce::File setAside (const juce::File& file, const juce::String& why);
inline constexpr int keptAsideCopies = 3;

/** Removes the temporary files that a crashed write of ours left in the folder: the
    ".NAME.tmp-PID-N" of a process that no longer runs, NAME being one of the files the
    plug-in writes there (isOwnDataFileName), and the ".STEM_tempHEX.EXT" of earlier versions
    beside such a file once they are an hour old. Everything else stays, whatever its name:
    the folder is shared with the user and other programs. */
void removeStaleTemporaryFiles();

/** True for the name of a file the plug-in writes in the data folder (the caches, the
    settings, "Lib", the rescued libraries...). */
bool isOwnDataFileName (const juce::String& fileName);

/** The library window keeps a list it could not write back, when it closes without asking,
    in "Rescued NAME DATE.t4816arrlib" in the data folder; rescueNoticesFile lists the rescues
    the user has not been told of yet. */
inline constexpr const char* rescuePrefix = "Rescued ";
juce::File rescueNoticesFile();

/** Removes our own temporary files of one target that a crash left beside it (".NAME.tmp-PID-N"
    of a process that no longer runs), wherever the target lies: a file the user picked in a
    folder of their own is cleaned by the next save of that name. Nothing else is touched. */
void removeStaleTemporaryFilesOf (const juce::File& target);

/** True for the name of one of our temporary files (left by a write that never finished). */
bool isTemporaryFileName (const juce::String& fileName);

/** The file a data file's name stands for: symbolic links followed (a few levels at most). */
juce::File resolvedTarget (const juce::File& file);

/** What identifies one version of a file on disk: a file replaced by a rename is another
    version even when its size and time are the same. exists is false for a missing file. */
struct FileStamp
{
    bool exists = false;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t inode = 0;

    static FileStamp of (const juce::File& file);
    bool operator== (const FileStamp& o) const noexcept
    {
        return exists == o.exists && size == o.size && modifiedNs == o.modifiedNs && inode == o.inode;
    }
    bool operator!= (const FileStamp& o) const noexcept { return ! operator== (o); }
};

/** The data folder's lock, held for one read-merge-write: writers of every instance in every
    process take it, so two writers never interleave. A process that dies releases it. Not
    re-entrant: take it once per write. */
class FolderLock
{
public:
    /** Waits up to timeoutMs for the lock (creating the folder and the lock file when needed). */
    explicit FolderLock (int timeoutMs = 10000);
    /** The lock for one read-merge-write of target: the data folder's for a file in it; for a
        file elsewhere, a lock on the folder the file lies in (the data folder's only where
        that folder cannot be locked), so that such a write never depends on the data folder.
        Links are followed (to the file and to the folders above it): writers that name one
        file differently take one lock. */
    FolderLock (const juce::File& target, int timeoutMs);
    ~FolderLock();

    bool isLocked() const noexcept { return fd >= 0; }
    /** Why the lock was not had: another holder kept it past the time-out, or the lock file
        could not be made or opened (a folder that cannot be written, say); empty when locked. */
    juce::String problem() const { return whyNot; }

    static juce::File lockFile();

private:
    void lockDataFolder (int timeoutMs);
    /** Takes the lock on an open handle (closed when it is not had); what names it in whyNot. */
    bool take (int handle, int timeoutMs, const juce::String& what);

    int fd = -1;
    juce::String whyNot;

    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};

/** Text of bytes read from a file: UTF-8 when they are valid UTF-8, otherwise each byte
    is taken as one character (Latin-1), so damaged files never give broken strings. */
juce::String textFromBytes (const void* data, size_t size);
} // namespace DataFolder
