#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

/** The search of dropped paths for the files they hold, on a thread of its
    own, so that the thread that was given a drop (the window's message
    thread) never waits for it, however large the folders.

    Drops are searched one after the other, in the order they were given. The
    files of a drop are handed over in slices as they are found: the first
    soon, so that a table can show rows while the search goes on, each later
    one as large as all before it, so that work done once per slice over
    everything found so far (naming the whole queue) adds up to about twice
    the work for the whole drop at once.
*/
class DropSearch : private juce::Thread
{
public:
    /** A file that a drop holds. */
    struct Found
    {
        juce::File file;

        /** The dropped folder that the file was found in (its full path);
            empty for a file dropped itself. */
        juce::String droppedFolder;
    };

    /** Called on the search thread with each slice of a drop's files, in
        order; the number says which drop they belong to, and the count how
        many folders since the slice before could not be searched. */
    using SliceHandler = std::function<void (const std::vector<Found>& files, int drop, int unreadableFolders)>;

    explicit DropSearch (SliceHandler handler);

    /** Stops the search after the file it is at and waits for the thread. */
    ~DropSearch() override;

    /** Searches the paths after the drops given before; returns the drop's number. */
    int add (const juce::StringArray& paths);

    /** True from add until the last slice of every drop given so far has been
        handed over, or the drop was cancelled. */
    bool isBusy() const noexcept;

    /** Cancels every drop given so far: the search stops after the file it is
        at, and drops still waiting are never searched. Waits for nothing. */
    void cancel() noexcept;

    bool isCancelled (int drop) const noexcept   { return drop <= cancelledThrough.load(); }

    /** The files that dropped paths hold, in drop order: a file as itself, a
        folder depth first with each folder's children in natural order of
        their names ("Kick 2" before "Kick 10") and a subfolder's files where
        the subfolder stands, so that the same tree gives the same order on
        every file system. A link to a folder is not entered. Calls found for
        each file until it returns false; returns whether it went through.
        A folder that cannot be listed, and a path past the system's limit,
        go to problem (when given) with the system's reason. */
    using ProblemHandler = std::function<void (const juce::File& file, const juce::String& reason)>;
    static bool search (const juce::StringArray& paths, const std::function<bool (const Found&)>& found,
                        const ProblemHandler& problem = nullptr);

    /** Files in the first slice of a drop; a later slice holds at least this
        many, and as many as the drop's slices before it together. */
    static constexpr int firstSliceSize = 256;

    /** A slice is handed over at the latest this long after the one before,
        so that rows keep coming from a slow disk, but not before four times
        as long as handing over the one before took, so that handing over
        takes a fifth of the search's time at most however slow the disk. */
    static constexpr int sliceIntervalMs = 100;

private:
    void run() override;
    void searchDrop (int drop, const juce::StringArray& paths);

    const SliceHandler handler;
    juce::CriticalSection lock;
    std::deque<std::pair<int, juce::StringArray>> waiting;
    std::atomic<int> lastAdded { 0 }, lastDone { 0 }, cancelledThrough { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropSearch)
};
