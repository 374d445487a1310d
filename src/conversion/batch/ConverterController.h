#pragma once

#include <atomic>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

#include "conversion/batch/BatchOptions.h"
#include "conversion/batch/BatchStep.h"
#include "conversion/batch/ExistingOutputPolicy.h"
#include "conversion/FileConverter.h"
#include "filelist/FileQueue.h"
#include "mainscreen/CustomLook.h"
#include "mainscreen/KeyboardClaim.h"
#include "mainscreen/PathLabel.h"

/** Runs a batch: on "Convert" it asks for an output folder and converts every
    queued file, in queue order, on its "File Convert Thread" worker. It asks
    before replacing an existing output, reports each failure in a dialog, keeps
    the batch progress value and the converted-files list up to date, and ends
    each batch with a completion dialog and "Conversion Complete". "Clear All"
    empties the queue.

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

    /** The options of the next batch (message thread, not during a batch). */
    void setBatchOptions (const BatchOptions& newOptions)   { options = newOptions; }
    const BatchOptions& getBatchOptions() const noexcept    { return options; }

    /** The converter the worker runs, for listeners to its progress. */
    FileConverter& getFileConverter() noexcept   { return fileConverter; }

    /** True from "Convert" until "Conversion Complete"; message thread only. */
    bool isConverting = false;

private:
    void startConversion();
    void convertQueue();
    void sendConversionComplete();
    void resetApplyToAll();

    /** Raises a request and waits until the message thread served it or the
        thread is told to exit; false when it should exit. */
    bool requestAndWait (std::atomic<bool>& request);

    /** Converts one file; returns false when the thread should exit. */
    bool convertEntry (const FileQueueEntry& entry);

    /** Shows a failed file's report; returns false when the thread should exit. */
    bool reportError (const juce::String& message);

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
    bool choosingFolder = false;
    bool servingRequests = false;   // a timer callback is in one of the dialogs

    // The controller may be deleted from inside one of its own modal loops
    // (the main window going away while a dialog is up).
    JUCE_DECLARE_WEAK_REFERENCEABLE (ConverterController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConverterController)
};
