#pragma once

#include "FileQueueEntry.h"
#include "OutputNameAllocator.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DropSearch;

/** The ordered list of input files waiting to be converted, each with its
    output name.

    The message thread adds, edits, removes and reads entries while the
    conversion worker takes and puts back entries and the queue's own search
    thread appends the files of a drop, so every access to the entries is
    serialised by the queue's own lock. Listeners are always called with that
    lock released, since the message thread reads the queue while painting,
    and one at a time: once removeAllListeners has returned, none is still
    being called, so a listener may go away right after it.

    The queue owns the output names, so that the window and the command line
    show and write the same ones. Whenever entries are added, removed or
    renamed, OutputNameAllocator names all of them again, in queue order: each
    name is unique among the entries ignoring case, and a file whose plain name
    no other entry shares keeps exactly that name. A name the user gave, or
    that an entry brought back with addEntry, is fixed: it stays while other
    entries come and go, and the rule names the others around it. Taking
    entries renames nothing, so a batch writes the names the table showed when
    it started.
*/
class FileQueue
{
public:
    class FileQueueListener
    {
    public:
        virtual ~FileQueueListener() = default;

        /** Called after the queue changed, on the thread that changed it. */
        virtual void fileQueueChanged (FileQueue* queue) = 0;
    };

    FileQueue();
    ~FileQueue();

    void addListener (FileQueueListener* listener);

    /** Returns once no listener is being called any more, unless called from
        inside a listener. */
    void removeAllListeners();

    /** Queues dropped files and the audio files found in dropped folders (see
        DropSearch::search for the order), leaving out files of other kinds,
        Mac "._" companions and files already queued, then names every entry
        once. Notifies once if anything was queued. */
    void addFiles (const juce::StringArray& paths);
    void addFile (const juce::File& file);

    /** Queues a drop as addFiles does, but on the queue's search thread, and
        returns at once. The files come in slices, after those of earlier
        drops; every entry is named again and the listeners are notified (on
        the search thread) once per slice, so a drop of n files costs a small
        multiple of naming n entries, not n times as much. */
    void addFilesInBackground (const juce::StringArray& paths);

    /** The files of the latest drop (and of drops that came while it was
        searched) that were left out, by reason. Files already queued and
        paths that do not exist are not counted. */
    struct LeftOut
    {
        int notAudio = 0;            // files of other kinds
        int macCompanions = 0;       // "._" files that a Mac leaves beside its own
        int unreadableFolders = 0;   // folders that could not be searched

        int total() const noexcept  { return notAudio + macCompanions + unreadableFolders; }
    };

    LeftOut getLeftOut() const;

    /** True while files given to addFilesInBackground are still being
        searched or queued. */
    bool isAddingFiles() const noexcept;

    /** Appends an entry with its name fixed (an entry that a batch skipped
        goes back under the name it had). No other entry is renamed: if
        another has that name, or it is empty, this one gets a counter. */
    void addEntry (const FileQueueEntry& entry);
    FileQueueEntry takeFirst();

    juce::Array<FileQueueEntry> getEntries() const;
    int getNumEntries() const;

    /** The input's file name as text: a name that is not UTF-8 is read as Latin-1. */
    juce::String getInputFileName (int index) const;
    juce::String getOutputName (int index) const;

    /** Gives an entry the legal form of a name as the user's own. Refuses,
        changing nothing, a name that comes out empty or reserved, or that
        another entry has ignoring case; returns whether the entry has the
        name now. The stored name itself (the table showing it) changes nothing. */
    bool setOutputName (int index, const juce::String& newName);
    void removeEntry (int index);

    /** Empties the queue; a drop still being searched is cancelled, and none
        of its files is queued after this. */
    void clear();

    /** Calls every listener, the last added first. */
    void notifyListeners();

    /** The name of an input file when no other entry shares it. */
    static juce::String makeOutputName (const juce::File& file);

    /** The name without the characters an output name may not hold, cut to 8 characters. */
    static juce::String makeLegalName (const juce::String& name);

    /** The extensions of the input formats, ".wav" and so on. */
    static const juce::StringArray& getAcceptedExtensions();

    /** The printable characters that makeLegalName removes (control characters go too). */
    static const juce::String legalNameCharacters;

    static constexpr int maxOutputNameLength = OutputNameAllocator::maxLength;

private:
    struct Slot
    {
        FileQueueEntry entry;
        juce::String sourceName;    // the readable file name without extension
        bool nameIsFixed = false;
    };

    /** drop: the DropSearch number of a background drop, 0 for a call's own. */
    void appendFiles (const juce::Array<juce::File>& files, int drop = 0, int unreadableFolders = 0);
    juce::StringArray notYetQueued (const juce::StringArray& paths) const;
    void appendSlot (const FileQueueEntry& entry, bool nameIsFixed);
    void removeSlot (int index);
    std::vector<OutputNameAllocator::Request> makeRequests() const;
    void nameEntries();
    void applyNames (const juce::StringArray& names);
    void countName (const juce::String& name, int change);
    int countOf (const juce::String& name) const;

    mutable juce::CriticalSection lock;
    juce::CriticalSection notifyLock;   // held while the listeners are called
    juce::Array<FileQueueListener*> listeners;
    std::deque<Slot> slots;   // a batch takes from the front
    juce::uint64 version = 0;   // counts every change of the slots, names included
    LeftOut leftOut;

    // Kept with the slots, so that a drop of many files or a batch that puts
    // many back never compares every entry with every other: how often each
    // input path (its bytes) and each output name (folded case) occurs.
    std::unordered_map<std::string, int> pathCounts;
    std::unordered_map<std::string, int> nameCounts;

    // Last, so that it stops before anything it appends to goes.
    std::unique_ptr<DropSearch> search;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileQueue)
};
