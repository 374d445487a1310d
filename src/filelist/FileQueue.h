#pragma once

#include "DropSearch.h"
#include "FileQueueEntry.h"
#include "OutputNameAllocator.h"
#include "OutputPathAllocator.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>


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

    With kept folders (setKeepFolders), the outputs of a dropped folder's
    files go into a mirror of its tree and names need to be unique only
    within their own folder (OutputPathAllocator). Names given by an earlier
    run (setGivenNames) are fixed with their folders for the inputs they
    name, and taken for every other input.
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
        once. Notifies once if anything was queued. A folder that cannot be
        searched, and a path past the system's limit, go to problem when given. */
    void addFiles (const juce::StringArray& paths, const DropSearch::ProblemHandler& problem = nullptr);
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

    /** Derives the names from the file names spelled in plain ASCII (off at
        first; see OutputNameAllocator::Options). Turning it on or off names
        every entry again, except those with fixed names, and notifies. */
    void setAsciiNames (bool asciiNames);
    bool getAsciiNames() const;

    /** Mirrors each dropped folder's tree in the output folder; off by
        default, when every output goes to its top. Names the queue again. */
    void setKeepFolders (bool shouldKeepFolders);
    bool getKeepFolders() const;

    /** The outputs that earlier runs gave (input path, folder and name):
        a listed input, queued now or later, keeps its output as a fixed
        name; the others are reserved, so that no new output takes them.
        Names the queue again. */
    void setGivenNames (const juce::Array<FileQueueEntry>& given);

    /** The dropped folders that queued files were found in, each once. */
    juce::StringArray getDroppedFolders() const;

    /** Calls every listener, the last added first. */
    void notifyListeners();

    /** The name of an input file when no other entry shares it. */
    static juce::String makeOutputName (const juce::File& file);

    /** The name without the characters an output name may not hold, cut to 8 characters. */
    static juce::String makeLegalName (const juce::String& name);

    /** The extensions of the input formats, ".wav" and so on. */
    static const juce::StringArray& getAcceptedExtensions();

    /** The printable characters that makeLegalName removes (control characters
        and the characters that are not drawn go too). */
    static const juce::String legalNameCharacters;

    static constexpr int maxOutputNameLength = OutputNameAllocator::maxLength;

private:
    struct Slot
    {
        FileQueueEntry entry;
        juce::String sourceName;    // the readable file name without extension
        juce::String droppedFolder; // the dropped folder it was found in, if any
        bool nameIsFixed = false, folderIsFixed = false;
    };

    struct Found
    {
        juce::String path, droppedFolder;
    };

    /** drop: the DropSearch number of a background drop, 0 for a call's own. */
    void appendFiles (const std::vector<DropSearch::Found>& files, int drop = 0, int unreadableFolders = 0);
    std::vector<Found> notYetQueued (const std::vector<Found>& files) const;
    void appendSlot (const FileQueueEntry& entry, bool nameIsFixed, bool folderIsFixed,
                     const juce::String& droppedFolder = {});
    void appendFound (const Found& file);
    void removeSlot (int index);
    OutputPathAllocator::Request makeRequest (const juce::String& path, const juce::String& droppedFolder) const;
    std::vector<OutputPathAllocator::Request> makeRequests() const;
    /** The outputs given to inputs that are neither queued nor about to be. */
    std::vector<OutputPathAllocator::Path> getReserved (const std::unordered_set<std::string>& fresh = {}) const;
    void nameEntries();
    void applyNames (const std::vector<OutputPathAllocator::Path>& paths);
    void countName (const FileQueueEntry& entry, int change);
    int countOf (const juce::String& folder, const juce::String& name) const;

    mutable juce::CriticalSection lock;
    juce::CriticalSection notifyLock;   // held while the listeners are called
    juce::Array<FileQueueListener*> listeners;
    std::deque<Slot> slots;   // a batch takes from the front
    OutputNameAllocator::Options nameOptions;
    bool keepFolders = false;
    std::unordered_map<std::string, FileQueueEntry> givenNames;   // by input path
    juce::uint64 version = 0;   // counts every change of the slots, names included
    LeftOut leftOut;

    // Kept with the slots, so that a drop of many files or a batch that puts
    // many back never compares every entry with every other: how often each
    // input path (its bytes) and each output path (folded case) occurs.
    std::unordered_map<std::string, int> pathCounts;
    std::unordered_map<std::string, int> nameCounts;

    // Last, so that it stops before anything it appends to goes.
    std::unique_ptr<DropSearch> search;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileQueue)
};
