#include "FileQueue.h"

#include "filelist/FileNameText.h"

#include <algorithm>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <dirent.h>
#endif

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

    bool isAccepted (const juce::File& file)
    {
        const auto fileName = FileNameText::getReadableFileName (file.getFullPathName());
        bool matches = false;

        for (auto& extension : FileQueue::getAcceptedExtensions())
            matches = matches || fileName.endsWithIgnoreCase (extension);

        return matches && file.existsAsFile() && ! isAppleDouble (file, fileName);
    }

    /** The paths of a folder's children, their names' bytes as the file system
        gives them. Not File::findChildFiles: its iterator overruns the heap
        when it decodes some names that are not UTF-8 (see FileNameText). */
    juce::StringArray listFolder (const juce::File& folder)
    {
        juce::StringArray paths;

       #if JUCE_WINDOWS
        for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            paths.add (child.getFullPathName());
       #else
        auto base = folder.getFullPathName();

        if (! base.endsWithChar ('/'))
            base += "/";

        if (auto* dir = opendir (base.toRawUTF8()))
        {
            while (auto* item = readdir (dir))
            {
                const char* name = item->d_name;

                if (std::strcmp (name, ".") != 0 && std::strcmp (name, "..") != 0)
                    paths.add (base + juce::String (juce::CharPointer_UTF8 (name),
                                                    juce::CharPointer_UTF8 (name + std::strlen (name))));
            }

            closedir (dir);
        }
       #endif

        return paths;
    }

    /** Depth first, each folder's children in natural order of their names
        ("Kick 2" before "Kick 10"), a subfolder's files where the subfolder
        stands: the same tree gives the same order on every file system, where
        Linux lists a folder in the order of a hash. A link to a folder is not
        entered, so that a link back up the tree or to a large folder elsewhere
        cannot make a drop queue the same files again and again or search the
        whole disk. */
    void collectFolder (const juce::File& folder, juce::Array<juce::File>& found)
    {
        struct Child
        {
            juce::String name, path;
        };

        std::vector<Child> children;

        for (auto& path : listFolder (folder))
            children.push_back ({ FileNameText::getReadableFileName (path), path });

        std::sort (children.begin(), children.end(), [] (const Child& a, const Child& b)
        {
            const auto order = FileNameText::compareNaturally (a.name, b.name);

            // Two byte strings can read as the same text (UTF-8 "é" and Latin-1 "é").
            return order != 0 ? order < 0 : std::strcmp (a.path.toRawUTF8(), b.path.toRawUTF8()) < 0;
        });

        for (auto& child : children)
        {
            const auto file = juce::File::createFileWithoutCheckingPath (child.path);

            if (file.isDirectory())
            {
                if (! file.isSymbolicLink())
                    collectFolder (file, found);
            }
            else
            {
                found.add (file);
            }
        }
    }
}

void FileQueue::addListener (FileQueueListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void FileQueue::removeAllListeners()
{
    const juce::ScopedLock sl (lock);
    listeners.clear();
}

void FileQueue::addFiles (const juce::StringArray& paths)
{
    juce::Array<juce::File> files;

    for (auto& path : paths)
    {
        const juce::File file (path);

        if (file.isDirectory())
            collectFolder (file, files);
        else
            files.add (file);
    }

    appendFiles (files);
}

void FileQueue::addFile (const juce::File& file)
{
    appendFiles ({ file });
}

void FileQueue::appendFiles (const juce::Array<juce::File>& files)
{
    // The files are looked at (extension, existence, content of "._" files)
    // before the lock is taken: the worker may wait for it to take an entry.
    juce::StringArray accepted;

    for (auto& file : files)
        if (isAccepted (file))
            accepted.add (file.getFullPathName());

    int notifications = 0;

    {
        // The duplicate test and the append are one step, so that two threads
        // cannot both queue the same path; the names are given once for the
        // whole drop, not once for each file.
        const juce::ScopedLock sl (lock);
        bool appended = false;

        for (auto& path : accepted)
        {
            if (pathCounts[bytesOf (path)] > 0)
            {
                ++notifications;
                continue;
            }

            appendSlot ({ path, {} }, false);
            appended = true;
            notifications += 2;   // the append itself, and once more as for a duplicate
        }

        if (appended)
            nameEntries();
    }

    while (--notifications >= 0)
        notifyListeners();
}

void FileQueue::appendSlot (const FileQueueEntry& entry, bool nameIsFixed)
{
    slots.push_back ({ entry, sourceNameOf (entry.inputPath), nameIsFixed });
    ++pathCounts[bytesOf (entry.inputPath)];
    countName (entry.outputName, 1);
}

void FileQueue::removeSlot (int index)
{
    const auto& slot = slots[(size_t) index];

    if (--pathCounts[bytesOf (slot.entry.inputPath)] == 0)
        pathCounts.erase (bytesOf (slot.entry.inputPath));

    countName (slot.entry.outputName, -1);
    slots.erase (slots.begin() + index);
}

void FileQueue::nameEntries()
{
    std::vector<OutputNameAllocator::Request> requests;
    requests.reserve (slots.size());

    for (auto& slot : slots)
        requests.push_back ({ slot.sourceName, slot.nameIsFixed ? slot.entry.outputName : juce::String() });

    const auto names = OutputNameAllocator::allocate (requests);
    nameCounts.clear();

    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i].entry.outputName = names[(int) i];
        countName (names[(int) i], 1);
    }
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
        removeSlot (0);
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
            nameEntries();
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
        slots.clear();
        slots.shrink_to_fit();
        pathCounts.clear();
        nameCounts.clear();
    }

    notifyListeners();
}

void FileQueue::notifyListeners()
{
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
