/*
 * Searches dropped paths for their files on a background thread and hands the files to a callback
 * in slices. add numbers each drop under the lock, queues it and wakes the thread; run takes drops
 * from the front in number order and passes each to searchDrop unless it was cancelled. searchDrop
 * walks the paths through search and the recursive searchFolder, and gathers the files into slices
 * for the handler. The atomics lastAdded, lastDone and cancelledThrough are shared between the
 * threads: cancel and isCancelled compare drop numbers against cancelledThrough, and isBusy
 * compares all three.
 */
#include "filelist/DropSearch.h"

#include "filelist/FileNameText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
    /** The paths of a folder's children, their names' bytes as the file system gives them. */
    juce::StringArray listFolder (const juce::File& folder, int& error)
    {
        auto base = folder.getFullPathName();

        // The root folder already ends in a separator, so this keeps each child path to exactly
        // one separator.
        if (! base.endsWithChar (juce::File::getSeparatorChar()))
            base += juce::File::getSeparatorString();

        // Each child path is joined by string concatenation, so the bytes of its name stay exactly
        // as they were listed.
        auto paths = FileNameText::listFolder (folder, error);

        for (auto& path : paths)
            path = base + path;

        return paths;
    }

    /** Linux lists a folder in the order of a hash, so each folder's children
        are put in natural order first. */
    bool searchFolder (const juce::File& folder, const juce::String& droppedFolder,
                       const std::function<bool (const DropSearch::Found&)>& found, const DropSearch::ProblemHandler& problem)
    {
        struct Child
        {
            juce::String name, path;
        };

        std::vector<Child> children;

        int error = 0;

        for (auto& path : listFolder (folder, error))
            children.push_back ({ FileNameText::getReadableFileName (path), path });

        // A folder that cannot be listed is reported once, with an empty child list, and the
        // search goes on with its siblings.
        if (error != 0 && problem != nullptr)
            problem (folder, strerror (error));

        std::sort (children.begin(), children.end(), [] (const Child& a, const Child& b)
        {
            // Ties between names that read the same are broken by their raw bytes, so the order is
            // total and the same on every run.
            const auto order = FileNameText::compareNaturally (a.name, b.name);

            // Two byte strings can read as the same text (UTF-8 "é" and Latin-1 "é").
            return order != 0 ? order < 0 : std::strcmp (a.path.toRawUTF8(), b.path.toRawUTF8()) < 0;
        });

        for (auto& child : children)
        {
            const auto file = juce::File::createFileWithoutCheckingPath (child.path);

           #if ! JUCE_WINDOWS
            // Past the system's limit a path cannot be opened or even looked at.
            if (child.path.getNumBytesAsUTF8() >= PATH_MAX)
            {
                if (problem != nullptr)
                    problem (file, strerror (ENAMETOOLONG));

                continue;
            }
           #endif

            // isDirectory follows a link, so a link to a folder lands here and is skipped by the
            // check below; a link to a file goes to found like any other file.
            if (file.isDirectory())
            {
                // A link back up the tree or to a large folder elsewhere would
                // queue the same files again and again, or search the whole disk.
                if (! file.isSymbolicLink() && ! searchFolder (file, droppedFolder, found, problem))
                    return false;
            }
            else if (! found ({ file, droppedFolder }))
            {
                // A false from found unwinds every level of the recursion, so the whole search
                // stops.
                return false;
            }
        }

        return true;
    }
}

DropSearch::DropSearch (SliceHandler sliceHandler)
    : juce::Thread ("Drop Search Thread"),
      handler (std::move (sliceHandler))
{
}

DropSearch::~DropSearch()
{
    // The steps run in this order: cancel makes the found callback refuse the next file, the exit
    // flag and notify wake a thread blocked in wait, and stopThread waits for it with no timeout.
    cancel();
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

int DropSearch::add (const juce::StringArray& paths)
{
    const juce::ScopedLock sl (lock);
    // Drop numbers start at 1 and rise, and both steps happen under the lock, so the queue stays
    // in number order and run can use 0 to mean nothing was taken.
    const auto drop = ++lastAdded;
    waiting.emplace_back (drop, paths);

    if (! isThreadRunning())
        startThread();

    notify();
    return drop;
}

bool DropSearch::isBusy() const noexcept
{
    // Example: lastAdded 5, lastDone 3, cancelledThrough 0 gives busy; after cancel,
    // cancelledThrough is 5 and isBusy is false, even while the thread is still unwinding drop 4.
    return juce::jmax (lastDone.load(), cancelledThrough.load()) < lastAdded.load();
}

void DropSearch::cancel() noexcept
{
    // Drops added later get higher numbers, so they are not cancelled.
    cancelledThrough = lastAdded.load();
}

bool DropSearch::search (const juce::StringArray& paths, const std::function<bool (const Found&)>& found,
                         const ProblemHandler& problem)
{
    for (auto& path : paths)
    {
        const juce::File file (path);

        // Anything that is not a folder goes to found as itself, including a path that does not
        // exist.
        if (! (file.isDirectory() ? searchFolder (file, file.getFullPathName(), found, problem) : found ({ file, {} })))
            return false;
    }

    return true;
}

void DropSearch::run()
{
    while (! threadShouldExit())
    {
        int drop = 0;
        juce::StringArray paths;

        {
            const juce::ScopedLock sl (lock);

            if (! waiting.empty())
            {
                drop = waiting.front().first;
                // The paths are moved out under the lock, so add can queue new drops while this
                // one is searched.
                paths = std::move (waiting.front().second);
                waiting.pop_front();
            }
        }

        if (drop == 0)
        {
            wait (-1);
            continue;
        }

        // A cancelled drop is skipped, but lastDone still moves past it, so isBusy can fall to
        // false.
        if (! isCancelled (drop))
            searchDrop (drop, paths);

        lastDone = drop;
    }
}

void DropSearch::searchDrop (int drop, const juce::StringArray& paths)
{
    std::vector<Found> slice;
    int handedOver = 0, unreadable = 0;
    juce::uint32 sliceStart = juce::Time::getMillisecondCounter(), handOverTook = 0;

    const auto handOver = [&]
    {
        const auto started = juce::Time::getMillisecondCounter();
        handler (slice, drop, unreadable);
        unreadable = 0;
        handedOver += (int) slice.size();
        slice.clear();
        sliceStart = juce::Time::getMillisecondCounter();
        handOverTook = sliceStart - started;
    };

    const bool complete = search (paths, [&] (const Found& file)
    {
        if (threadShouldExit() || isCancelled (drop))
            return false;

        slice.push_back (file);

        // Example: the first slice goes at 256 files, bringing handedOver to 256; the next also
        // goes at 256 (512 in all), then at 512, so the totals double. If the last hand-over took
        // 50 ms, a slice waits at least 200 ms instead of 100.
        if ((int) slice.size() >= juce::jmax (firstSliceSize, handedOver)
            || juce::Time::getMillisecondCounter() - sliceStart >= juce::jmax ((juce::uint32) sliceIntervalMs, 4 * handOverTook))
            handOver();

        return true;
    }, [&] (const juce::File&, const juce::String&) { ++unreadable; });

    // A drop stopped by cancel or thread exit gets no final slice; a finished drop sends its
    // remainder, or only its unreadable count, and a drop with neither makes no last call.
    if (complete && (! slice.empty() || unreadable > 0))
        handOver();
}
