/*
 * Keeps the conversion queue: files from drops are sorted by kind, deduplicated by input path,
 * appended as slots and given output paths by OutputPathAllocator, and every method that touches
 * the slots takes lock. Appending a drop runs in two locked phases around an unlocked naming pass,
 * and version tells whether the queue changed in between, so the computed names are either applied
 * as they are or worked out again. pathCounts and nameCounts are kept in step with the slots by
 * appendSlot, removeSlot and applyNames, so duplicate paths and taken names are found by lookup
 * rather than by scanning. Listeners are called after lock is released, under notifyLock alone.
 */
#include "FileQueue.h"

#include "filelist/DropSearch.h"
#include "filelist/FileNameText.h"

#include <algorithm>
#include <unordered_set>

const juce::String FileQueue::legalNameCharacters (OutputNameAllocator::removedCharacters);

// A function-local static is built on its first call, so the list is complete whenever it is asked
// for, even from another file's static initialiser.
const juce::StringArray& FileQueue::getAcceptedExtensions()
{
    // The extensions under which users keep audio; the converter reads each
    // file by its content, whatever its extension.
    static const juce::StringArray extensions { ".wav", ".bwf", ".w64",
                                                ".aiff", ".aif", ".aifc",
                                                ".flac",
                                                ".ogg", ".oga", ".opus",
                                                ".mp3", ".m4a", ".caf",
                                                ".wmv", ".asf", ".wm", ".wma" };
    return extensions;
}

namespace
{
    // Keys for the path and name tables are the string's UTF-8 bytes, so two keys match only when
    // the strings are equal.
    std::string bytesOf (const juce::String& s)  { return s.toRawUTF8(); }

    // Entries are named after this: the readable file name without its extension, e.g. "/in/Kick
    // 01.wav" gives "Kick 01".
    juce::String sourceNameOf (const juce::String& path)
    {
        return FileNameText::removeExtension (FileNameText::getReadableFileName (path));
    }

    /** A Mac's resource-fork companion ("._Kick.wav"), 4 KB that no decoder reads. */
    bool isAppleDouble (const juce::File& file, const juce::String& fileName)
    {
        // Only names starting with "._" are opened, so ordinary files cost no read.
        if (! fileName.startsWith ("._"))
            return false;

        juce::FileInputStream in (file);
        juce::uint8 magic[4] = {};

        // A file that cannot be opened, or is shorter than four bytes, or whose first four bytes
        // differ from this header, counts as audio rather than as a companion.
        return in.openedOk() && in.read (magic, 4) == 4
                && magic[0] == 0x00 && magic[1] == 0x05 && magic[2] == 0x16 && magic[3] == 0x07;
    }

    enum class Kind { audio, notAudio, macCompanion, missing };

    // Existence is tested first, so a path that vanished between the search and queueing is
    // dropped without being counted; a folder named like "Loops.wav" fails existsAsFile and counts
    // as not audio.
    Kind kindOf (const juce::File& file)
    {
        const auto fileName = FileNameText::getReadableFileName (file.getFullPathName());
        bool matches = false;

        for (auto& extension : FileQueue::getAcceptedExtensions())
            matches = matches || fileName.endsWithIgnoreCase (extension);

        if (! file.exists())
            return Kind::missing;

        if (! matches || ! file.existsAsFile())
            return Kind::notAudio;

        return isAppleDouble (file, fileName) ? Kind::macCompanion : Kind::audio;
    }
}

// The search thread hands each slice to appendFiles with its drop number, so that slices of a
// cleared drop can be refused there.
FileQueue::FileQueue()
    : search (std::make_unique<DropSearch> ([this] (const std::vector<DropSearch::Found>& files, int drop, int unreadableFolders)
                                            {
                                                appendFiles (files, drop, unreadableFolders);
                                            }))
{
}

FileQueue::~FileQueue()
{
    // Stopping the search here, before any member is destroyed, means no slice can reach
    // appendFiles while the queue is being torn down.
    search.reset();
}

void FileQueue::addListener (FileQueueListener* listener)
{
    const juce::ScopedLock sl (lock);
    // A listener added twice is stored once, so it is called once per notification.
    listeners.addIfNotAlreadyThere (listener);
}

void FileQueue::removeAllListeners()
{
    // notifyLock is taken before lock, in the same order as notifyListeners, so this waits for a
    // running notification to finish and the two locks are never taken in opposite orders.
    const juce::ScopedLock calls (notifyLock);
    const juce::ScopedLock sl (lock);
    listeners.clear();
}

void FileQueue::addFiles (const juce::StringArray& paths, const DropSearch::ProblemHandler& problem)
{
    std::vector<DropSearch::Found> files;
    int unreadableFolders = 0;

    // The search runs on the calling thread: each file found is kept and the search goes on (the
    // callback returns true), and each unreadable folder is counted and passed on to problem when
    // one is given.
    DropSearch::search (paths, [&files] (const DropSearch::Found& file)
    {
        files.push_back (file);
        return true;
    }, [&] (const juce::File& file, const juce::String& reason)
    {
        ++unreadableFolders;

        if (problem != nullptr)
            problem (file, reason);
    });

    {
        const juce::ScopedLock sl (lock);

        // The counts are reset only when no background drop is in progress; otherwise they keep
        // adding up for that drop instead of losing what it has counted so far.
        if (! search->isBusy())
            leftOut = {};
    }

    // Drop 0 marks a call's own files, which no cancel can refuse.
    appendFiles (files, 0, unreadableFolders);
}

void FileQueue::addFilesInBackground (const juce::StringArray& paths)
{
    // A new drop counts afresh; one that comes while another is searched adds to it.
    const juce::ScopedLock sl (lock);

    if (! search->isBusy())
        leftOut = {};

    search->add (paths);
}

FileQueue::LeftOut FileQueue::getLeftOut() const
{
    const juce::ScopedLock sl (lock);
    return leftOut;
}

bool FileQueue::isAddingFiles() const noexcept
{
    return search->isBusy();
}

void FileQueue::addFile (const juce::File& file)
{
    // A single file with no dropped folder goes through the same path as a drop of one.
    appendFiles ({ { file, {} } });
}

void FileQueue::appendFiles (const std::vector<DropSearch::Found>& files, int drop, int unreadableFolders)
{
    // The files are looked at (extension, existence, content of "._" files)
    // before the lock is taken: the worker may wait for it to take an entry.
    std::vector<Found> accepted;
    LeftOut left;
    left.unreadableFolders = unreadableFolders;

    for (auto& found : files)
    {
        switch (kindOf (found.file))
        {
            case Kind::audio:        accepted.push_back ({ found.file.getFullPathName(), found.droppedFolder }); break;
            case Kind::notAudio:     ++left.notAudio; break;
            case Kind::macCompanion: ++left.macCompanions; break;
            case Kind::missing:      break;
        }
    }

    // Naming the whole queue is the long part (a fifth of a second for 20,000
    // entries), so it runs on a copy of the requests with the lock released:
    // the message thread reading the queue meanwhile does not wait for it.
    // The names apply if nothing changed the queue in between; otherwise
    // they are given again under the lock. A cancelled drop's slice is tested
    // under the lock each time, so that none lands after the clear that
    // cancelled it.
    std::vector<OutputPathAllocator::Request> requests;
    std::vector<OutputPathAllocator::Path> reserved;
    std::vector<Found> fresh;
    OutputNameAllocator::Options options;
    juce::uint64 versionNamed = 0;
    bool folders = false;

    {
        const juce::ScopedLock sl (lock);

        // A cancelled drop is refused before its counts are added, so leftOut stays at zero after
        // clear().
        if (drop != 0 && search->isCancelled (drop))
            return;

        leftOut.notAudio += left.notAudio;
        leftOut.macCompanions += left.macCompanions;
        leftOut.unreadableFolders += left.unreadableFolders;
        // Deduplicated against the queue and within the slice, e.g. a file dropped twice in one
        // drop is queued once.
        fresh = notYetQueued (accepted);

        if (! fresh.empty())
        {
            // The requests are the current slots in queue order followed by the fresh files, so
            // the names that come back line up with the slots as they will be after appending.
            requests = makeRequests();
            options = nameOptions;

            for (auto& file : fresh)
                requests.push_back (makeRequest (file.path, file.droppedFolder));

            std::unordered_set<std::string> freshPaths;

            for (auto& file : fresh)
                freshPaths.insert (bytesOf (file.path));

            // Given names of inputs about to be queued are kept out of the reserved list, since
            // those inputs take them as fixed names.
            reserved = getReserved (freshPaths);
            folders = keepFolders;
            versionNamed = version;
        }
    }

    // Files left out change what the table says about the drop.
    if (fresh.empty())
    {
        if (left.total() > 0)
            notifyListeners();

        return;
    }

    // Existing slots carry their stored source names; only the fresh requests, at the end, get
    // theirs here, outside the lock.
    for (auto i = requests.size() - fresh.size(); i < requests.size(); ++i)
        requests[i].sourceName = sourceNameOf (requests[i].inputPath);

    // The costly step, run on the copies with no lock held.
    const auto names = OutputPathAllocator::allocate (requests, folders, reserved, options);

    {
        // The duplicate test and the append are one step, so that two threads
        // cannot both queue the same path.
        const juce::ScopedLock sl (lock);

        if (drop != 0 && search->isCancelled (drop))
            return;

        // Every slot change bumps version, so equality means the slots are exactly those that were
        // named; if takeFirst ran meanwhile, for example, the version differs and the queue is
        // named again under the lock.
        const bool unchanged = version == versionNamed;

        if (! unchanged)
            fresh = notYetQueued (accepted);

        if (fresh.empty())
            return;

        for (auto& file : fresh)
            appendFound (file);

        // applyNames needs one path per slot, in slot order, which names gives only in the
        // unchanged case.
        if (unchanged)
            applyNames (names);
        else
            nameEntries();
    }

    notifyListeners();
}

// Keeps the files in their given order, skipping those whose path is already queued and any repeat
// of a path within files.
std::vector<FileQueue::Found> FileQueue::notYetQueued (const std::vector<Found>& files) const
{
    std::vector<Found> fresh;
    std::unordered_set<std::string> seen;

    for (auto& file : files)
        if (pathCounts.count (bytesOf (file.path)) == 0 && seen.insert (bytesOf (file.path)).second)
            fresh.push_back (file);

    return fresh;
}

// The only place a slot is added, so pathCounts, nameCounts and version always change together
// with slots.
void FileQueue::appendSlot (const FileQueueEntry& entry, bool nameIsFixed, bool folderIsFixed, const juce::String& droppedFolder)
{
    slots.push_back ({ entry, sourceNameOf (entry.inputPath), droppedFolder, nameIsFixed, folderIsFixed });
    ++pathCounts[bytesOf (entry.inputPath)];
    countName (entry, 1);
    ++version;
}

void FileQueue::appendFound (const Found& file)
{
    // An input named by an earlier run gets that name and folder fixed; any other starts unnamed
    // and is named by the naming pass that follows.
    const auto given = givenNames.find (bytesOf (file.path));

    if (given != givenNames.end())
        appendSlot ({ file.path, given->second.outputName, given->second.outputFolder }, true, true, file.droppedFolder);
    else
        appendSlot ({ file.path, {} }, false, false, file.droppedFolder);
}

// The counts are updated before the erase because slot refers into the deque; a path's count is
// erased at zero, so notYetQueued sees the path as absent.
void FileQueue::removeSlot (int index)
{
    const auto& slot = slots[(size_t) index];

    if (--pathCounts[bytesOf (slot.entry.inputPath)] == 0)
        pathCounts.erase (bytesOf (slot.entry.inputPath));

    countName (slot.entry, -1);
    slots.erase (slots.begin() + index);
    ++version;
}

OutputPathAllocator::Request FileQueue::makeRequest (const juce::String& path, const juce::String& droppedFolder) const
{
    OutputPathAllocator::Request request;
    request.inputPath = path;
    request.droppedFolder = droppedFolder;
    // Same fixed-name rule as appendFound, for a file that is not yet a slot; sourceName is left
    // for the caller to fill outside the lock.
    const auto given = givenNames.find (bytesOf (path));

    if (given != givenNames.end())
    {
        request.fixedName = given->second.outputName;
        request.folderIsFixed = true;
        request.fixedFolder = given->second.outputFolder;
    }

    return request;
}

std::vector<OutputPathAllocator::Request> FileQueue::makeRequests() const
{
    std::vector<OutputPathAllocator::Request> requests;
    requests.reserve (slots.size());

    // Fixed names and folders are passed on only where the slot's flags say so; any other slot's
    // current name stays out of its request, so the allocator is free to rename it.
    for (auto& slot : slots)
        requests.push_back ({ slot.entry.inputPath, slot.droppedFolder, slot.sourceName,
                              slot.nameIsFixed ? slot.entry.outputName : juce::String(),
                              slot.folderIsFixed, slot.folderIsFixed ? slot.entry.outputFolder : juce::String() });

    return requests;
}

std::vector<OutputPathAllocator::Path> FileQueue::getReserved (const std::unordered_set<std::string>& fresh) const
{
    std::vector<OutputPathAllocator::Path> reserved;

    // Reserved are the outputs of given inputs that are neither queued nor in fresh, so no new
    // output can take them.
    for (auto& given : givenNames)
        if (pathCounts.count (given.first) == 0 && fresh.count (given.first) == 0)
            reserved.push_back ({ given.second.outputFolder, given.second.outputName });

    // In a fixed order, whatever the hash's.
    std::sort (reserved.begin(), reserved.end(), [] (const OutputPathAllocator::Path& a, const OutputPathAllocator::Path& b)
    {
        return a.folder != b.folder ? a.folder < b.folder : a.name < b.name;
    });

    return reserved;
}

void FileQueue::nameEntries()
{
    // Names the whole queue at once; every caller already holds lock.
    applyNames (OutputPathAllocator::allocate (makeRequests(), keepFolders, getReserved(), nameOptions));
}

void FileQueue::applyNames (const std::vector<OutputPathAllocator::Path>& paths)
{
    // The name counts are rebuilt from scratch because any slot may have changed name; paths must
    // hold one element per slot, in slot order.
    nameCounts.clear();

    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i].entry.outputFolder = paths[i].folder;
        slots[i].entry.outputName = paths[i].name;
        countName (slots[i].entry, 1);
    }

    ++version;
}

void FileQueue::countName (const FileQueueEntry& entry, int change)
{
    // The key is folder and name with case folded, so names that differ only in case share a
    // single count.
    const auto key = bytesOf (FileNameText::foldCase (entry.outputFolder + "/" + entry.outputName));

    // A count that reaches zero is erased, so a missing key in countOf means the name is free.
    if ((nameCounts[key] += change) <= 0)
        nameCounts.erase (key);
}

int FileQueue::countOf (const juce::String& folder, const juce::String& name) const
{
    const auto found = nameCounts.find (bytesOf (FileNameText::foldCase (folder + "/" + name)));
    return found != nameCounts.end() ? found->second : 0;
}

void FileQueue::setKeepFolders (bool shouldKeepFolders)
{
    {
        const juce::ScopedLock sl (lock);

        // An unchanged setting renames nothing and notifies no one.
        if (keepFolders == shouldKeepFolders)
            return;

        keepFolders = shouldKeepFolders;
        nameEntries();
    }

    notifyListeners();
}

bool FileQueue::getKeepFolders() const
{
    const juce::ScopedLock sl (lock);
    return keepFolders;
}

void FileQueue::setGivenNames (const juce::Array<FileQueueEntry>& given)
{
    {
        const juce::ScopedLock sl (lock);
        // The old list is replaced whole; a slot fixed by an entry that is no longer listed keeps
        // its fixed name and folder.
        givenNames.clear();

        for (auto& entry : given)
            givenNames[bytesOf (entry.inputPath)] = entry;

        for (auto& slot : slots)
        {
            const auto found = givenNames.find (bytesOf (slot.entry.inputPath));

            if (found != givenNames.end())
            {
                slot.entry.outputName = found->second.outputName;
                slot.entry.outputFolder = found->second.outputFolder;
                slot.nameIsFixed = slot.folderIsFixed = true;
            }
        }

        nameEntries();
    }

    notifyListeners();
}

juce::StringArray FileQueue::getDroppedFolders() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray folders;
    std::unordered_set<std::string> seen;

    // Kept in order of first appearance in the queue; an empty droppedFolder marks a file that was
    // dropped on its own.
    for (auto& slot : slots)
        if (slot.droppedFolder.isNotEmpty() && seen.insert (bytesOf (slot.droppedFolder)).second)
            folders.add (slot.droppedFolder);

    return folders;
}

void FileQueue::addEntry (const FileQueueEntry& entry)
{
    {
        const juce::ScopedLock sl (lock);
        auto added = entry;

        // The entry that comes back yields; the others keep their names, as
        // the batch may still be writing them.
        if (added.outputName.isEmpty() || countOf (added.outputFolder, added.outputName) > 0)
            added.outputName = OutputNameAllocator::makeCounterName (added.outputName.isNotEmpty() ? added.outputName
                                                                                                 : sourceNameOf (added.inputPath),
                                                                     [this, &added] (const juce::String& name)
                                                                     {
                                                                         return countOf (added.outputFolder, name) > 0;
                                                                     });

        // Fixed both ways, so later naming passes keep it; nameEntries is not called, so no other
        // entry is renamed.
        appendSlot (added, true, true);
    }

    notifyListeners();
}

FileQueueEntry FileQueue::takeFirst()
{
    FileQueueEntry first;

    {
        const juce::ScopedLock sl (lock);

        // An empty queue gives an entry with empty fields and notifies no one.
        if (slots.empty())
            return first;

        first = slots.front().entry;
        removeSlot (0);   // a deque's front goes in constant time
    }

    notifyListeners();
    return first;
}

juce::Array<FileQueueEntry> FileQueue::getEntries() const
{
    const juce::ScopedLock sl (lock);
    juce::Array<FileQueueEntry> entries;
    entries.ensureStorageAllocated ((int) slots.size());

    for (auto& slot : slots)
        entries.add (slot.entry);

    return entries;
}

int FileQueue::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return (int) slots.size();
}

juce::String FileQueue::getInputFileName (int index) const
{
    juce::String path;

    {
        const juce::ScopedLock sl (lock);

        // An index out of range gives empty text.
        if (! juce::isPositiveAndBelow (index, (int) slots.size()))
            return {};

        path = slots[(size_t) index].entry.inputPath;
    }

    // Made readable outside the lock, from the copied path.
    return FileNameText::getReadableFileName (path);
}

juce::String FileQueue::getOutputName (int index) const
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (index, (int) slots.size()))
        return {};

    return slots[(size_t) index].entry.outputName;
}

bool FileQueue::setOutputName (int index, const juce::String& newName)
{
    // Worked out before the lock is taken, from the text as it was typed.
    const auto legalName = makeLegalName (newName);

    {
        const juce::ScopedLock sl (lock);

        if (! juce::isPositiveAndBelow (index, (int) slots.size()))
            return false;

        auto& slot = slots[(size_t) index];

        // The table puts the stored name into its editor, which hands it back.
        if (newName == slot.entry.outputName)
            return true;

        // When the typed text reduces to the stored name, e.g. only removed characters were added,
        // nothing is renamed but the listeners still run.
        if (legalName != slot.entry.outputName)
        {
            if (legalName.isEmpty() || OutputNameAllocator::isReservedName (legalName))
                return false;

            // ownName means a change of case only, e.g. "KICK" to "Kick": the entry's own count of
            // 1 is then allowed, and any count above it belongs to another entry.
            const bool ownName = FileNameText::foldCase (legalName) == FileNameText::foldCase (slot.entry.outputName);

            if (countOf (slot.entry.outputFolder, legalName) > (ownName ? 1 : 0))
                return false;

            countName (slot.entry, -1);
            slot.entry.outputName = legalName;
            slot.nameIsFixed = true;
            countName (slot.entry, 1);
            nameEntries();   // counts as a change of the queue
        }
    }

    // Also when only removed characters were typed: the table shows the stored form again.
    notifyListeners();
    return true;
}

void FileQueue::removeEntry (int index)
{
    {
        const juce::ScopedLock sl (lock);

        // An index out of range removes nothing, but the listeners are still notified.
        if (juce::isPositiveAndBelow (index, (int) slots.size()))
        {
            removeSlot (index);
            nameEntries();
        }
    }

    notifyListeners();
}

void FileQueue::clear()
{
    {
        const juce::ScopedLock sl (lock);
        leftOut = {};
        // Cancelling happens under lock, and appendFiles tests isCancelled under the same lock
        // before touching the queue, so no slice of the cancelled drop lands after this.
        search->cancel();
        // version changes even for an empty queue, so a slice named before the clear is named
        // again.
        ++version;
        slots.clear();
        slots.shrink_to_fit();
        pathCounts.clear();
        nameCounts.clear();
    }

    notifyListeners();
}

void FileQueue::setAsciiNames (bool asciiNames)
{
    {
        const juce::ScopedLock sl (lock);

        if (nameOptions.asciiNames == asciiNames)
            return;

        // A slice of a drop named meanwhile sees the version change and is named again.
        nameOptions.asciiNames = asciiNames;
        nameEntries();
    }

    notifyListeners();
}

bool FileQueue::getAsciiNames() const
{
    const juce::ScopedLock sl (lock);
    return nameOptions.asciiNames;
}

void FileQueue::notifyListeners()
{
    const juce::ScopedLock calls (notifyLock);
    // Starts from the count at entry, so listeners added during the loop are not called this
    // round.
    int i;

    {
        const juce::ScopedLock sl (lock);
        i = listeners.size();
    }

    // The list may shrink while listeners run, so the index is clamped before
    // every call; the lock is never held during a call.
    while (--i >= 0)
    {
        FileQueueListener* listener = nullptr;

        {
            const juce::ScopedLock sl (lock);
            // Listeners removed by an earlier call shrink the list, so the index is clamped to its
            // last element, and the loop stops once the list is empty.
            i = juce::jmin (i, listeners.size() - 1);

            if (i < 0)
                break;

            listener = listeners.getUnchecked (i);
        }

        listener->fileQueueChanged (this);
    }
}

juce::String FileQueue::makeOutputName (const juce::File& file)
{
    // A file that does not exist gives an empty name.
    if (! file.exists())
        return {};

    return OutputNameAllocator::makePlainName (sourceNameOf (file.getFullPathName()));
}

juce::String FileQueue::makeLegalName (const juce::String& name)
{
    return OutputNameAllocator::makeLegalName (name);
}
