#include "files/DataFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DataFolder
{
namespace
{
    // Our temporary files: "." name ".tmp-" pid "-" serial. The pid says whether the writer still
    // runs; a file whose writer is gone is left over from a crash.
    const char* const temporaryMark = ".tmp-";

    // Temporary files of earlier versions, named by juce::TemporaryFile: "." stem "_temp" hex ext.
    // Their writer is unknown: they are removed once they are older than any write could take.
    constexpr juce::int64 unknownTemporaryAgeMs = 60 * 60 * 1000;

    std::atomic<int> temporarySerial { 0 };

    /** A folder as the file system knows it: every link on its path followed. The folder itself
        when it cannot be resolved (missing, say). */
    juce::File realFolder (const juce::File& dir)
    {
        const std::unique_ptr<char, decltype (&std::free)> real (
            ::realpath (dir.getFullPathName().toRawUTF8(), nullptr), &std::free);
        return real != nullptr ? juce::File (juce::String::fromUTF8 (real.get())) : dir;
    }

    // The files the plug-in writes in the data folder.
    const char* const ownFileNames[] = {
        "T_ProgramData.dat", "T_SetupData.dat", "T_FX_Chain_Data.dat", "Lib.t4816arrlib", "preset bank.t4816arrbank",
        "preset.t4816arr",   "veltipt4816.dat", "t4816ports.dat",      ".rescue-notices",
    };

    juce::String errorText (int error)
    {
        return juce::String (std::strerror (error));
    }

    bool writeAll (int fd, const void* data, size_t size)
    {
        const auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto written = ::write (fd, bytes, size);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes += written;
            size -= (size_t) written;
        }
        return true;
    }

    void syncFolder (const juce::File& folderToSync)
    {
        // The rename itself reaches the disk only with the folder's entry.
        const int fd = ::open (folderToSync.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    bool processRuns (int pid)
    {
        if (pid <= 0)
            return false;
        return ::kill (pid, 0) == 0 || errno == EPERM;
    }

    /** Our own temporary file, named by replaceFileContent, whose writer no longer runs. */
    bool isStaleOwnTemporary (const juce::String& name)
    {
        if (! name.startsWithChar ('.') || ! name.contains (temporaryMark) ||
            name.upToLastOccurrenceOf (temporaryMark, false, false).length() < 2)
            return false;
        const auto tail = name.fromLastOccurrenceOf (temporaryMark, false, false);
        // "PID-N": two runs of digits, nothing else.
        const auto pidText = tail.upToFirstOccurrenceOf ("-", false, false);
        const auto serialText = tail.fromFirstOccurrenceOf ("-", false, false);
        if (pidText.isEmpty() || serialText.isEmpty() || ! pidText.containsOnly ("0123456789") ||
            ! serialText.containsOnly ("0123456789"))
            return false;
        const int pid = pidText.getIntValue();
        return pid != (int) ::getpid() && ! processRuns (pid);
    }

    juce::String asideStamp()
    {
        // Down to the millisecond, so that the names sort by the time the copies were made.
        const auto now = juce::Time::getCurrentTime();
        return now.formatted ("%Y%m%d-%H%M%S") + juce::String::formatted ("%03d", now.getMilliseconds());
    }
} // namespace

juce::File folder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getSiblingFile (folderName);
}

juce::File file (const juce::String& fileName)
{
    return folder().getChildFile (fileName);
}

juce::File rescueNoticesFile()
{
    return file (".rescue-notices");
}

juce::File programCachePath()
{
    return file ("T_ProgramData.dat");
}
juce::File setupCachePath()
{
    return file ("T_SetupData.dat");
}
juce::File fxChainCachePath()
{
    return file ("T_FX_Chain_Data.dat");
}

juce::File resolvedTarget (const juce::File& f)
{
    auto target = f;
    // A loop of links, or a very long chain, stops here: the write then fails on the link.
    for (int depth = 0; depth < 16 && target.isSymbolicLink(); ++depth)
    {
        const auto next = target.getLinkedTarget();
        if (next == target)
            break;
        target = next;
    }
    return target;
}

bool replaceFileContent (const juce::File& original, const void* data, size_t size, juce::String* problem)
{
    auto fail = [problem, &original] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = "Could not write \"" + original.getFileName() + "\": " + why;
        return false;
    };

    // A data file that is a link (to a file kept elsewhere, in sync with other machines...)
    // stays a link: the file it points at gets the new bytes.
    const auto target = resolvedTarget (original);
    if (target.isDirectory())
        return fail ("a folder stands in its place");
    const auto parent = target.getParentDirectory();
    if (! parent.createDirectory())
        return fail ("its folder cannot be created");

    // What a crash left of an earlier write of this name goes first: in a folder the user
    // picked nobody else would ever clean it.
    removeStaleTemporaryFilesOf (target);

    // Write beside the target, flush to the disk, then rename over it: a crash, a kill or a
    // full disk never leaves a half-written file where the old one was.
    const auto temp = parent.getChildFile ("." + target.getFileName() + temporaryMark +
                                           juce::String ((int) ::getpid()) + "-" + juce::String (++temporarySerial));
    const auto tempPath = temp.getFullPathName();
    const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail (errorText (errno));

    // The new file keeps the permissions of the one it replaces.
    struct stat old
    {
    };
    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
        ::fchmod (fd, old.st_mode & 07777);

    bool ok = size == 0 || data == nullptr || writeAll (fd, data, size);
    int error = ok ? 0 : errno;
    if (ok && ::fsync (fd) != 0)
    {
        ok = false;
        error = errno;
    }
    if (::close (fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && ::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (! ok)
    {
        ::unlink (tempPath.toRawUTF8());
        return fail (error == ENOSPC ? juce::String ("the disk is full") : errorText (error));
    }
    syncFolder (parent);
    return true;
}

juce::String reasonOf (const juce::String& problem)
{
    return problem.contains ("\": ") ? problem.fromFirstOccurrenceOf ("\": ", false, false) : problem;
}

bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& data, juce::String* problem)
{
    return replaceFileContent (target, data.getData(), data.getSize(), problem);
}

bool replaceFileContentIfChanged (const juce::File& target, const void* data, size_t size, juce::MemoryBlock& known)
{
    // The size is looked at too: a file another program cut or replaced is written again.
    if (known.matches (data, size) && target.existsAsFile() && target.getSize() == (juce::int64) size)
        return true;
    if (! replaceFileContent (target, data, size))
        return false;
    known.replaceAll (data, size);
    return true;
}

bool replaceFileContentIfChanged (const juce::File& target, const juce::MemoryBlock& data, juce::MemoryBlock& known)
{
    return replaceFileContentIfChanged (target, data.getData(), data.getSize(), known);
}

ReadResult readFile (const juce::File& source, juce::MemoryBlock& out, int64_t maxBytes)
{
    out.reset();
    const auto path = source.getFullPathName();

    // Look before opening: opening a FIFO for reading waits for a writer that never comes.
    struct stat info
    {
    };
    if (::stat (path.toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
    if (S_ISDIR (info.st_mode))
        return ReadResult::Missing;
    if (! S_ISREG (info.st_mode))
        return ReadResult::NotRegular;
    if (info.st_size > maxBytes)
        return ReadResult::TooLarge;

    // O_NONBLOCK: should the file have been swapped for a FIFO since the look, the open does
    // not wait; the second look is at what was opened.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    auto result = ReadResult::Read;
    if (::fstat (fd, &info) != 0)
        result = ReadResult::Unreadable;
    else if (! S_ISREG (info.st_mode))
        result = ReadResult::NotRegular;
    else if (info.st_size > maxBytes)
        result = ReadResult::TooLarge;
    else
    {
        // The size is a hint: the file may grow while it is read, and never past the limit.
        out.setSize ((size_t) info.st_size, false);
        size_t have = 0;
        for (;;)
        {
            if (have == out.getSize())
            {
                if ((int64_t) have > maxBytes)
                {
                    result = ReadResult::TooLarge;
                    break;
                }
                out.setSize (juce::jmin ((size_t) maxBytes + 1, have + 65536), false);
            }
            const auto got = ::read (fd, static_cast<char*> (out.getData()) + have, out.getSize() - have);
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                result = ReadResult::Unreadable;
                break;
            }
            if (got == 0)
                break;
            have += (size_t) got;
        }
        if (result == ReadResult::Read && (int64_t) have > maxBytes)
            result = ReadResult::TooLarge;
        if (result == ReadResult::Read)
            out.setSize (have, false);
    }
    ::close (fd);
    if (result != ReadResult::Read)
        out.reset();
    return result;
}

juce::String describe (ReadResult result, const juce::File& source)
{
    switch (result)
    {
    case ReadResult::Read:
        return {};
    case ReadResult::Missing:
        return source.isDirectory() ? "it is a folder" : "the file does not exist";
    case ReadResult::NotRegular:
        return "it is not a regular file";
    case ReadResult::TooLarge:
        return "the file is too large (" + juce::File::descriptionOfSizeInBytes (source.getSize()) + ")";
    case ReadResult::Unreadable:
        return "the file cannot be read (no permission, or an input/output error)";
    }
    return {};
}

bool readWholeFile (const juce::File& source, juce::MemoryBlock& out, int64_t maxBytes)
{
    return readFile (source, out, maxBytes) == ReadResult::Read;
}

juce::File setAside (const juce::File& f, const juce::String& why)
{
    // lstat: a link is moved as the link; a folder is nobody's damaged file.
    struct stat info
    {
    };
    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return {};

    const auto parent = f.getParentDirectory();
    const auto prefix = f.getFileName() + "." + why + "-";
    auto aside = parent.getChildFile (prefix + asideStamp());
    for (int n = 2; aside.exists() || aside.isSymbolicLink(); ++n)
        aside = parent.getChildFile (prefix + asideStamp() + "-" + juce::String (n));
    if (::rename (f.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        return {};

    // Bounded: the newest copies stay, the oldest go (the names sort by their time).
    juce::StringArray copies;
    for (const auto& entry : juce::RangedDirectoryIterator (
             parent, false, prefix + "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        copies.add (entry.getFile().getFileName());
    copies.sortNatural();
    for (int i = 0; i < copies.size() - keptAsideCopies; ++i)
        ::unlink (parent.getChildFile (copies[i]).getFullPathName().toRawUTF8());
    return aside;
}

void removeStaleTemporaryFilesOf (const juce::File& target)
{
    const auto parent = target.getParentDirectory();
    const auto prefix = "." + target.getFileName() + temporaryMark;
    if (! parent.isDirectory())
        return;
    for (const auto& entry : juce::RangedDirectoryIterator (parent, false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (name.startsWith (prefix) && isStaleOwnTemporary (name))
            ::unlink (entry.getFile().getFullPathName().toRawUTF8());
    }
}

bool isTemporaryFileName (const juce::String& name)
{
    if (! name.startsWithChar ('.'))
        return false;
    if (name.contains (temporaryMark))
        return name.fromLastOccurrenceOf (temporaryMark, false, false).containsOnly ("0123456789-");
    return name.contains ("_temp");
}

bool isOwnDataFileName (const juce::String& name)
{
    for (const auto* own : ownFileNames)
        if (name == own)
            return true;
    return name.startsWith (rescuePrefix) && name.endsWith (".t4816arrlib");
}

static bool isStaleDataFolderTemporary (const juce::String& name, juce::RelativeTime age)
{
    if (! name.startsWithChar ('.'))
        return false;

    // ".NAME.tmp-PID-N" of replaceFileContent, NAME one of the files the plug-in writes here.
    if (name.contains (temporaryMark))
    {
        const auto written = name.substring (1).upToLastOccurrenceOf (temporaryMark, false, false);
        return isOwnDataFileName (written) && isStaleOwnTemporary (name);
    }

    // ".STEM_tempHEX.EXT" of earlier versions (juce::TemporaryFile beside one of our files):
    // their writer is unknown, so only those older than any write could take go.
    const auto stem = name.substring (1).upToLastOccurrenceOf ("_temp", false, false);
    const auto rest = name.fromLastOccurrenceOf ("_temp", false, false);
    const auto hex = rest.upToFirstOccurrenceOf (".", false, false);
    const auto extension = rest.fromFirstOccurrenceOf (".", true, false);
    if (stem.isEmpty() || hex.isEmpty() || ! hex.containsOnly ("0123456789abcdefABCDEF") ||
        ! isOwnDataFileName (stem + extension))
        return false;
    return age.inMilliseconds() > unknownTemporaryAgeMs;
}

void removeStaleTemporaryFiles()
{
    const auto dir = folder();
    if (! dir.isDirectory())
        return;
    // Everything else in the folder may be someone else's: a user's hidden notes, another
    // program's temporary files. Only what a crashed write of ours left there goes.
    const auto now = juce::Time::getCurrentTime();
    for (const auto& entry : juce::RangedDirectoryIterator (dir, false, ".*", juce::File::findFiles))
        if (isStaleDataFolderTemporary (entry.getFile().getFileName(), now - entry.getModificationTime()))
            ::unlink (entry.getFile().getFullPathName().toRawUTF8());
}

FileStamp FileStamp::of (const juce::File& f)
{
    FileStamp stamp;
    struct stat info
    {
    };
    if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = (int64_t) info.st_size;
#if JUCE_MAC
    stamp.modifiedNs = (int64_t) info.st_mtimespec.tv_sec * 1000000000 + info.st_mtimespec.tv_nsec;
#else
    stamp.modifiedNs = (int64_t) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
#endif
    stamp.inode = (uint64_t) info.st_ino;
    return stamp;
}

juce::File FolderLock::lockFile()
{
    return file (".t4816.lock");
}

FolderLock::FolderLock (int timeoutMs)
{
    lockDataFolder (timeoutMs);
}

FolderLock::FolderLock (const juce::File& target, int timeoutMs)
{
    if (target == juce::File())
    {
        lockDataFolder (timeoutMs);
        return;
    }
    // The lock is the one of the folder where the write renames its file: a file named through
    // a link (to the file, or to a folder above it) by one writer and by its own path by
    // another is one file, and both must take one lock.
    const auto parent = realFolder (resolvedTarget (target).getParentDirectory());
    const auto dataFolder = realFolder (folder());
    if (parent == dataFolder || parent.isAChildOf (dataFolder))
    {
        lockDataFolder (timeoutMs);
        return;
    }
    // A file kept elsewhere (a library the user saved in a folder of theirs) is written
    // whatever state the data folder is in: its writers lock the folder it lies in. Where
    // that folder cannot be locked (some network file systems), the data folder's lock
    // serves, as it does for everything else.
    const int handle = ::open (parent.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0)
    {
        if (take (handle, timeoutMs, "the folder of \"" + target.getFileName() + "\""))
            return;
        if (whyNot.startsWith ("another instance"))
            return;
    }
    whyNot.clear();
    lockDataFolder (timeoutMs);
}

void FolderLock::lockDataFolder (int timeoutMs)
{
    const auto path = lockFile();
    if (! path.getParentDirectory().createDirectory())
    {
        whyNot = "the data folder cannot be created";
        return;
    }
    const int handle = ::open (path.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0)
    {
        whyNot = "the lock file \"" + path.getFileName() + "\" cannot be opened: " + errorText (errno);
        return;
    }
    take (handle, timeoutMs, "the lock file \"" + path.getFileName() + "\"");
}

bool FolderLock::take (int handle, int timeoutMs, const juce::String& what)
{
    // flock: held per open file, so two instances in one process exclude each other as two
    // processes do, and a process that dies (or is killed) lets go at once.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        if (::flock (handle, LOCK_EX | LOCK_NB) == 0)
        {
            fd = handle;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            whyNot = what + " cannot be locked: " + errorText (errno);
            break;
        }
        if ((juce::int32) (juce::Time::getMillisecondCounter() - deadline) >= 0)
        {
            whyNot = "another instance keeps " +
                     (what.startsWith ("the lock file") ? juce::String ("the data folder") : what) + " locked";
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ::close (handle);
    return false;
}

FolderLock::~FolderLock()
{
    if (fd >= 0)
    {
        ::flock (fd, LOCK_UN);
        ::close (fd);
    }
}

juce::String textFromBytes (const void* data, size_t size)
{
    const auto* chars = static_cast<const char*> (data);
    if (size == 0 || chars == nullptr)
        return {};
    if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    juce::String text;
    text.preallocateBytes (size * 2);
    for (size_t i = 0; i < size; ++i)
        text += juce::String::charToString ((juce::juce_wchar) (juce::uint8) chars[i]);
    return text;
}
} // namespace DataFolder
