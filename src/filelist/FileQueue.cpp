#include "FileQueue.h"

#include "filelist/DropSearch.h"
#include "filelist/FileNameText.h"

#include <unordered_set>

const juce::String FileQueue::legalNameCharacters (OutputNameAllocator::removedCharacters);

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
    std::string bytesOf (const juce::String& s)  { return s.toRawUTF8(); }

    juce::String sourceNameOf (const juce::String& path)
    {
        return FileNameText::removeExtension (FileNameText::getReadableFileName (path));
    }

    /** A Mac's resource-fork companion ("._Kick.wav"), 4 KB that no decoder reads. */
    bool isAppleDouble (const juce::File& file, const juce::String& fileName)
    {
        if (! fileName.startsWith ("._"))
            return false;

        juce::FileInputStream in (file);
        juce::uint8 magic[4] = {};

        return in.openedOk() && in.read (magic, 4) == 4
                && magic[0] == 0x00 && magic[1] == 0x05 && magic[2] == 0x16 && magic[3] == 0x07;
    }

    enum class Kind { audio, notAudio, macCompanion, missing };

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

FileQueue::FileQueue()
    : search (std::make_unique<DropSearch> ([this] (const juce::Array<juce::File>& files, int drop, int unreadableFolders)
                                            {
                                                appendFiles (files, drop, unreadableFolders);
                                            }))
{
}

FileQueue::~FileQueue()
{
    search.reset();
}

void FileQueue::addListener (FileQueueListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void FileQueue::removeAllListeners()
{
    const juce::ScopedLock calls (notifyLock);
    const juce::ScopedLock sl (lock);
    listeners.clear();
}

void FileQueue::addFiles (const juce::StringArray& paths)
{
    juce::Array<juce::File> files;
    int unreadableFolders = 0;

    DropSearch::search (paths, [&files] (const juce::File& file)
    {
        files.add (file);
        return true;
    }, [&unreadableFolders] (const juce::File&) { ++unreadableFolders; });

    {
        const juce::ScopedLock sl (lock);

        if (! search->isBusy())
            leftOut = {};
    }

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
    appendFiles ({ file });
}

void FileQueue::appendFiles (const juce::Array<juce::File>& files, int drop, int unreadableFolders)
{
    // The files are looked at (extension, existence, content of "._" files)
    // before the lock is taken: the worker may wait for it to take an entry.
    juce::StringArray accepted;
    LeftOut left;
    left.unreadableFolders = unreadableFolders;

    for (auto& file : files)
    {
        switch (kindOf (file))
        {
            case Kind::audio:        accepted.add (file.getFullPathName()); break;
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
    std::vector<OutputNameAllocator::Request> requests;
    juce::StringArray fresh;
    juce::uint64 versionNamed = 0;

    {
        const juce::ScopedLock sl (lock);

        if (drop != 0 && search->isCancelled (drop))
            return;

        leftOut.notAudio += left.notAudio;
        leftOut.macCompanions += left.macCompanions;
        leftOut.unreadableFolders += left.unreadableFolders;
        fresh = notYetQueued (accepted);

        if (! fresh.isEmpty())
        {
            requests = makeRequests();
            versionNamed = version;
        }
    }

    // Files left out change what the table says about the drop.
    if (fresh.isEmpty())
    {
        if (left.total() > 0)
            notifyListeners();

        return;
    }

    for (auto& path : fresh)
        requests.push_back ({ sourceNameOf (path), {} });

    const auto names = OutputNameAllocator::allocate (requests);

    {
        // The duplicate test and the append are one step, so that two threads
        // cannot both queue the same path.
        const juce::ScopedLock sl (lock);

        if (drop != 0 && search->isCancelled (drop))
            return;

        const bool unchanged = version == versionNamed;

        if (! unchanged)
            fresh = notYetQueued (accepted);

        if (fresh.isEmpty())
            return;

        for (auto& path : fresh)
            appendSlot ({ path, {} }, false);

        if (unchanged)
            applyNames (names);
        else
            nameEntries();
    }

    notifyListeners();
}

juce::StringArray FileQueue::notYetQueued (const juce::StringArray& paths) const
{
    juce::StringArray fresh;
    std::unordered_set<std::string> seen;

    for (auto& path : paths)
        if (pathCounts.count (bytesOf (path)) == 0 && seen.insert (bytesOf (path)).second)
            fresh.add (path);

    return fresh;
}

void FileQueue::appendSlot (const FileQueueEntry& entry, bool nameIsFixed)
{
    slots.push_back ({ entry, sourceNameOf (entry.inputPath), nameIsFixed });
    ++pathCounts[bytesOf (entry.inputPath)];
    countName (entry.outputName, 1);
    ++version;
}

void FileQueue::removeSlot (int index)
{
    const auto& slot = slots[(size_t) index];

    if (--pathCounts[bytesOf (slot.entry.inputPath)] == 0)
        pathCounts.erase (bytesOf (slot.entry.inputPath));

    countName (slot.entry.outputName, -1);
    slots.erase (slots.begin() + index);
    ++version;
}

std::vector<OutputNameAllocator::Request> FileQueue::makeRequests() const
{
    std::vector<OutputNameAllocator::Request> requests;
    requests.reserve (slots.size());

    for (auto& slot : slots)
        requests.push_back ({ slot.sourceName, slot.nameIsFixed ? slot.entry.outputName : juce::String() });

    return requests;
}

void FileQueue::nameEntries()
{
    applyNames (OutputNameAllocator::allocate (makeRequests()));
}

void FileQueue::applyNames (const juce::StringArray& names)
{
    nameCounts.clear();

    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i].entry.outputName = names[(int) i];
        countName (names[(int) i], 1);
    }

    ++version;
}

void FileQueue::countName (const juce::String& name, int change)
{
    const auto key = bytesOf (FileNameText::foldCase (name));

    if ((nameCounts[key] += change) <= 0)
        nameCounts.erase (key);
}

int FileQueue::countOf (const juce::String& name) const
{
    const auto found = nameCounts.find (bytesOf (FileNameText::foldCase (name)));
    return found != nameCounts.end() ? found->second : 0;
}

void FileQueue::addEntry (const FileQueueEntry& entry)
{
    {
        const juce::ScopedLock sl (lock);
        auto added = entry;

        // The entry that comes back yields; the others keep their names, as
        // the batch may still be writing them.
        if (added.outputName.isEmpty() || countOf (added.outputName) > 0)
            added.outputName = OutputNameAllocator::makeCounterName (added.outputName.isNotEmpty() ? added.outputName
                                                                                                 : sourceNameOf (added.inputPath),
                                                                     [this] (const juce::String& name) { return countOf (name) > 0; });

        appendSlot (added, true);
    }

    notifyListeners();
}

FileQueueEntry FileQueue::takeFirst()
{
    FileQueueEntry first;

    {
        const juce::ScopedLock sl (lock);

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

        if (! juce::isPositiveAndBelow (index, (int) slots.size()))
            return {};

        path = slots[(size_t) index].entry.inputPath;
    }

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
    const auto legalName = makeLegalName (newName);

    {
        const juce::ScopedLock sl (lock);

        if (! juce::isPositiveAndBelow (index, (int) slots.size()))
            return false;

        auto& slot = slots[(size_t) index];

        // The table puts the stored name into its editor, which hands it back.
        if (newName == slot.entry.outputName)
            return true;

        if (legalName != slot.entry.outputName)
        {
            if (legalName.isEmpty() || OutputNameAllocator::isReservedName (legalName))
                return false;

            const bool ownName = FileNameText::foldCase (legalName) == FileNameText::foldCase (slot.entry.outputName);

            if (countOf (legalName) > (ownName ? 1 : 0))
                return false;

            countName (slot.entry.outputName, -1);
            slot.entry.outputName = legalName;
            slot.nameIsFixed = true;
            countName (legalName, 1);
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
        search->cancel();
        ++version;
        slots.clear();
        slots.shrink_to_fit();
        pathCounts.clear();
        nameCounts.clear();
        leftOut = {};
    }

    notifyListeners();
}

void FileQueue::notifyListeners()
{
    const juce::ScopedLock calls (notifyLock);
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
    if (! file.exists())
        return {};

    return OutputNameAllocator::makePlainName (sourceNameOf (file.getFullPathName()));
}

juce::String FileQueue::makeLegalName (const juce::String& name)
{
    return OutputNameAllocator::makeLegalName (name);
}
