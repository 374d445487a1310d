#pragma once

#include <atomic>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

#include "conversion/batch/BatchOptions.h"
#include "conversion/batch/BatchStep.h"
#include "conversion/batch/NamesMap.h"
#include "conversion/batch/ConversionHelpers.h"
#include "conversion/batch/ExistingOutputPolicy.h"
#include "conversion/FileConverter.h"
#include "filelist/FileQueue.h"
#include "mainscreen/CustomLook.h"
#include "mainscreen/KeyboardClaim.h"
#include "mainscreen/PathLabel.h"

/** Runs a batch: on "Convert" it asks for an output folder and converts every
    queued file. Its "File Convert Thread" worker takes the entries in queue
    order and decides for each; with more than one job it hands the files to
    be written to helper threads (ConversionHelpers), several at once, and
    reports their outcomes in queue order whatever order they finish in. It
    asks before replacing an existing output (in queue order, before that
    output is touched), reports each failure in a dialog (unless the user
    asked for no more of them in this batch), keeps the batch progress value
    and the converted-files list up to date, and ends each batch with a
    completion dialog, which counts what was converted, skipped and failed
    and lists the failures when there were any, and "Conversion Complete".
    A full output file system ends the batch with one dialog; the files not
    converted stay queued. "Clear All" empties the queue.

    The worker never touches a component or a dialog: it raises a request flag,
    starts the 1 ms timer and waits on the thread's event; the timer callback
    serves the request on the message thread and wakes it. Converted names are
    collected by the worker and added to the list by the timer as well, at
    most every listRefreshMs and less often as the list grows, so that the
    worker never waits for the list and a long batch costs the same per file
    at its end as at its start.

    "Convert" while a drop is still being searched waits for the drop's last
    files before it asks for the folder: the batch converts the whole drop.
*/
class ConverterController : public juce::ActionListener,
                            public juce::Button::Listener,
                            public FileConverter::ProgressListener,
                            public juce::Thread,
                            public juce::Timer
{
public:
    ConverterController (FileQueue& fileQueue, juce::TextEditor& convertedFilesList,
                         double& progress, juce::ActionBroadcaster& broadcaster);
    ~ConverterController() override;

    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button* button) override;
    void progressChanged (const double& fileProgress) override;
    void run() override;
    void timerCallback() override;

    /** Stops list updates and the worker (after the converter's current block)
        and takes any dialog off the screen; called just before deletion. */
    void prepareForShutdown();

    /** Asks for the output folder; returns it, or a File() when cancelled.
        The default shows the folder chooser; tests supply their own. */
    using FolderChoice = std::function<juce::File()>;
    void setFolderChoice (FolderChoice choice);
    const FolderChoice& getFolderChoice() const noexcept   { return folderChoice; }

    /** The options of the next batch (message thread, not during a batch). */
    void setBatchOptions (const BatchOptions& newOptions)   { options = newOptions; }
    const BatchOptions& getBatchOptions() const noexcept    { return options; }

    /** The converter the worker runs, for listeners to its progress. Its
        listeners (other than the controller) hear the helpers' converters too. */
    FileConverter& getFileConverter() noexcept   { return fileConverter; }

    /** The files converted at once by the next batches: 0 (the default) for
        one per processor core, 1 for one at a time on the worker itself. */
    void setNumJobs (int jobs) noexcept          { numJobs = juce::jmax (0, jobs); }

    /** True from "Convert" until "Conversion Complete"; message thread only. */
    bool isConverting = false;

private:
    void startConversion();

    /** Reads the names map, checks the dropped folders and the room, and makes
        the batch step; false, after a dialog that says why, when the batch
        must not start. Message thread. */
    bool prepareBatch (const juce::File& folder);

    /** The names map of the batch, when the options keep one; worker thread. */
    void recordName (const FileQueueEntry& entry, const juce::String& outcome, const juce::String& reason,
                     const SignalShaper::Outcome* shaping = nullptr);
    void writeNamesMap();
    void convertQueue();

    /** The batch with helpers converting jobs files at once; false when the
        thread should exit. */
    bool convertInParallel (int jobs);
    void sendConversionComplete();
    void resetApplyToAll();

    /** Raises a request and waits until the message thread served it or the
        thread is told to exit; false when it should exit. */
    bool requestAndWait (std::atomic<bool>& request);

    /** Asks "File Exists" about an output and keeps the answer (to all, too);
        false when the thread should exit. Worker thread. */
    bool askWhetherToWrite (const juce::File& output, bool& write);

    /** An entry whose existing output stays: counted, in the names map, and
        back at the queue's end. Worker thread. */
    void keepExistingOutput (const FileQueueEntry& entry);

    /** Converts one file; returns false when the thread should exit. */
    bool convertEntry (const FileQueueEntry& entry);

    /** Lists, counts or reports a file's outcome; false when the thread should exit. */
    bool reportOutcome (const FileQueueEntry& entry, const BatchStep::Outcome& outcome);

    /** Counts and shows a failed file's report (unless the user turned the
        reports off for this batch); false when the thread should exit. */
    bool reportFailure (const juce::String& message);

    /** Shows a failed file's report; returns false when the thread should exit. */
    bool reportError (const juce::String& message);

    /** The completion dialog's message and failure list for this batch. */
    void prepareCompletionDialog();

    /** Puts a dialog in the middle of the main window (the list's window). */
    void placeOverMainWindow (juce::AlertWindow& window);

    /** Shows a dialog modally; false if the controller was deleted meanwhile. */
    bool showDialog (juce::AlertWindow& window, int& result);
    bool showFileExistsDialog();
    bool showErrorDialog();
    bool showCompletionDialog();

    /** Gives a dialog's label the height its text needs, within a part of the
        screen that leaves the dialog's buttons on it, and lays the dialog out again. */
    static void fitLabelToText (PathLabel& label, juce::AlertWindow& window);

    /** Puts the converted files so far into the list, unless shutting down. */
    void refreshConvertedFilesList();

    /** Has the timer add the names converted so far to the list; worker only. */
    void requestListRefresh();

    /** Starts the batch once the queue's search has queued the last drop. */
    void startConversionAfterDrop();

    static constexpr int listRefreshMs = 100;
    static constexpr int dropPollMs = 20;

    // The progress value is polled by the progress bar on the message thread
    // while the worker writes it, so both sides use atomic accesses.
    void setProgress (double value) noexcept;

    /** Sets the progress value unless it is already higher: the helpers'
        reports arrive from several threads. */
    void raiseProgress (double value) noexcept;

    FileQueue* fileQueue;
    juce::TextEditor* convertedFilesList;
    double* batchProgress;
    std::atomic<bool> applyToAll { false };
    ExistingOutputPolicy existingOutputs;   // the worker's, reset with the toggle before it starts
    int fileExistsChoice = 1;
    juce::ActionBroadcaster* broadcaster;
    double progressShare = 0.0;
    std::atomic<int> currentIndex { 0 };
    int numFiles = 0;
    juce::Array<FileQueueEntry> batchEntries;

    PathLabel errorLabel, existingFileLabel;
    juce::AlertWindow completeWindow, fileExistsWindow, errorWindow;
    // Each dialog gets the keyboard once shown, whatever window was in front.
    KeyboardClaim completeClaim { completeWindow }, fileExistsClaim { fileExistsWindow }, errorClaim { errorWindow };
    CustomLook look;
    std::unique_ptr<juce::ToggleButton> applyToAllToggle;
    juce::ToggleButton hideErrorsToggle { "Don't Show Again for This Batch" };
    juce::TextEditor failureList;   // in the completion dialog after a batch with failures

    juce::String outputFolder;
    FileConverter fileConverter;
    // Made on the message thread before the worker starts, and kept until the
    // next batch starts or the controller goes, after the worker has ended.
    std::unique_ptr<BatchStep> batchStep;

    std::atomic<bool> fileExistsPending { false };
    std::atomic<bool> errorPending { false };
    std::atomic<bool> listUpdatesStopped { false };
    std::atomic<bool> completionPending { false };
    juce::String errorMessage;
    juce::String existingFilePath;

    // The batch's tally, written by the worker, read by the completion dialog
    // while the worker waits for it.
    int numConverted = 0, numSkipped = 0;
    juce::StringArray failures;          // one line each, in queue order
    std::atomic<bool> errorsHidden { false };   // the error dialog's toggle, when it was dismissed
    bool outOfSpace = false;             // the batch ended on a full output file system
    int numJobs = 0;
    std::atomic<int> numSettled { 0 };   // files skipped or refused without a helper
    std::atomic<ConversionHelpers*> activeHelpers { nullptr };   // during a batch with helpers
    juce::CriticalSection helpersLock;   // held to set or clear it, and to use it on the message thread

    // Names appended by the worker and taken by the timer callback, which adds
    // them at the list's end: the list is never rewritten as a batch grows.
    juce::CriticalSection convertedFilesLock;
    juce::StringArray newlyConverted;
    bool listClearPending = false;   // the new batch's list starts empty
    std::atomic<bool> listRefreshDue { false };
    std::atomic<int> listRefreshInterval { listRefreshMs };
    bool waitingForDrop = false;

    FolderChoice folderChoice;
    BatchOptions options;
    std::unique_ptr<NamesMap> namesMap;   // the batch's, when the options keep one
    juce::File namesMapFile;
    bool givenNamesSet = false;           // the queue holds names given by a map
    bool choosingFolder = false;
    bool servingRequests = false;   // a timer callback is in one of the dialogs

    // The controller may be deleted from inside one of its own modal loops
    // (the main window going away while a dialog is up).
    JUCE_DECLARE_WEAK_REFERENCEABLE (ConverterController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConverterController)
};
