#include "conversion/batch/ConverterController.h"

#include <deque>
#include <optional>

#include "app/MessageType.h"
#include "mainscreen/ButtonKeys.h"
#include "mainscreen/DesktopFileChooser.h"

ConverterController::ConverterController (FileQueue& queue, juce::TextEditor& list,
                                          double& progress, juce::ActionBroadcaster& actionBroadcaster)
    : juce::Thread ("File Convert Thread"),
      fileQueue (&queue),
      convertedFilesList (&list),
      batchProgress (&progress),
      broadcaster (&actionBroadcaster),
      completeWindow ("Conversion Complete", "File conversion Complete", juce::MessageBoxIconType::NoIcon),
      fileExistsWindow ("File Exists", {}, juce::MessageBoxIconType::NoIcon),
      errorWindow ("Error Writing File", {}, juce::MessageBoxIconType::NoIcon),
      applyToAllToggle (std::make_unique<juce::ToggleButton>())
{
    // The worker converts one file at a time, so the file may use every core.
    fileConverter.setMaxThreads (BatchStep::getNumCores());
    fileConverter.addListener (this);
    broadcaster->addActionListener (&fileConverter);

    applyToAllToggle->setSize (150, 15);
    applyToAllToggle->addListener (this);
    applyToAllToggle->setButtonText ("Apply to All");

    fileExistsWindow.addButton ("Overwrite", 1);
    fileExistsWindow.addButton ("Skip", 0);

    // Return and Space press the focused button, and the focus starts on Skip:
    // a key pressed in haste never replaces a file. Escape skips too.
    for (auto* child : fileExistsWindow.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setExplicitFocusOrder (button->getButtonText() == "Skip" ? 1 : 2);
    fileExistsWindow.setEscapeKeyCancels (true);
    // The path right under the title: no message text (two blank lines) and
    // no centring in the label's height above it.
    existingFileLabel.setJustificationType (juce::Justification::topLeft);

    // Space presses the focused button of every dialog, as Return does.
    for (auto* window : { &completeWindow, &fileExistsWindow, &errorWindow })
        window->addKeyListener (&ButtonKeys::get());
    existingFileLabel.setSize (350, 60);
    fileExistsWindow.addCustomComponent (&existingFileLabel);
    fileExistsWindow.addCustomComponent (applyToAllToggle.get());
    fileExistsWindow.setLookAndFeel (&look);
    completeWindow.setLookAndFeel (&look);
    completeWindow.addButton ("OK", 1);
    errorWindow.setLookAndFeel (&look);
    errorWindow.addButton ("Continue", 0);
    errorLabel.setSize (350, 60);
    errorWindow.addCustomComponent (&errorLabel);
    // A library with many damaged files would otherwise stop the batch at each.
    hideErrorsToggle.setSize (250, 15);
    errorWindow.addCustomComponent (&hideErrorsToggle);

    // The failures of a batch, one a line, for the user to read or copy.
    failureList.setMultiLine (true, false);
    failureList.setReadOnly (true);
    failureList.setScrollbarsShown (true);
    failureList.setCaretVisible (false);
    failureList.setSize (460, 150);

    // The desktop's folder chooser, or the framework's browser with New Folder.
    folderChoice = []
    {
        return DesktopFileChooser::chooseFolder ("Choose Output Folder ",
                                                 juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    };

    setProgress (0.0);
}

ConverterController::~ConverterController()
{
    fileExistsPending = false;
    errorPending = false;
    completionPending = false;
    signalThreadShouldExit();

    // Also here, so that a conversion in progress stops after its current block
    // even when prepareForShutdown was not called.
    if (batchStep != nullptr)
        batchStep->stop();

    setProgress (0.0);
    broadcaster->removeAllActionListeners();
    fileQueue->removeAllListeners();
    stopTimer();
    stopThread (-1);

    // The look is declared after the dialogs and goes first.
    for (auto* window : { &completeWindow, &fileExistsWindow, &errorWindow })
    {
        window->setLookAndFeel (nullptr);
        window->removeKeyListener (&ButtonKeys::get());
    }
}

void ConverterController::setFolderChoice (FolderChoice choice)
{
    folderChoice = std::move (choice);
}

void ConverterController::actionListenerCallback (const juce::String& message)
{
    if (message == getMessageString (MessageType::convert))
    {
        if (isConverting)
            return;

        isConverting = true;

        if (fileQueue->isAddingFiles())
        {
            waitingForDrop = true;
            startTimer (dropPollMs);
            return;
        }

        startConversion();
    }
    else if (message == getMessageString (MessageType::clearAll))
    {
        fileQueue->clear();
    }
    else if (message == getMessageString (MessageType::conversionComplete))
    {
        isConverting = false;
    }
    else if (message == getMessageString (MessageType::abort))
    {
        // The member converter hears it itself; the helpers' converters through here.
        const juce::ScopedLock sl (helpersLock);

        if (auto* helpers = activeHelpers.load())
            helpers->abortCurrent();
    }
}

void ConverterController::buttonClicked (juce::Button* button)
{
    if (button == applyToAllToggle.get())
        applyToAll = button->getToggleState();
}

void ConverterController::progressChanged (const double& fileProgress)
{
    if (numFiles > 0)
        setProgress (currentIndex / (double) numFiles + progressShare * fileProgress);
}

void ConverterController::setProgress (double value) noexcept
{
    __atomic_store (batchProgress, &value, __ATOMIC_RELAXED);
}

void ConverterController::raiseProgress (double value) noexcept
{
    double current;
    __atomic_load (batchProgress, &current, __ATOMIC_RELAXED);

    while (value > current
           && ! __atomic_compare_exchange (batchProgress, &current, &value, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
    {
    }
}

void ConverterController::sendConversionComplete()
{
    broadcaster->sendActionMessage (getMessageString (MessageType::conversionComplete));
}

void ConverterController::resetApplyToAll()
{
    applyToAllToggle->setToggleState (false, juce::sendNotification);
    applyToAll = false;
    existingOutputs = ExistingOutputPolicy();
}

void ConverterController::startConversion()
{
    fileExistsPending = false;
    errorPending = false;
    completionPending = false;
    outputFolder = {};
    {
        const juce::ScopedLock sl (convertedFilesLock);
        newlyConverted.clearQuick();
        listClearPending = true;
    }
    errorMessage = {};
    existingFilePath = {};
    fileExistsChoice = 1;
    numConverted = numSkipped = 0;
    numSettled = 0;
    failures.clearQuick();
    outOfSpace = false;
    errorsHidden = false;
    hideErrorsToggle.setToggleState (false, juce::dontSendNotification);

    batchEntries = fileQueue->getEntries();
    setProgress (0.0);
    numFiles = batchEntries.size();

    if (numFiles == 0)
    {
        sendConversionComplete();
        return;
    }

    // A copy of the choice stays alive should the controller be deleted
    // while the chooser is up.
    const juce::WeakReference<ConverterController> self (this);
    const auto choice = folderChoice;
    choosingFolder = true;
    const auto folder = choice != nullptr ? choice() : juce::File();

    if (self == nullptr)
        return;

    choosingFolder = false;

    if (listUpdatesStopped)
        return;   // shut down while choosing: no batch, no message

    if (folder == juce::File())
    {
        sendConversionComplete();
        return;
    }

    outputFolder = folder.getFullPathName();

    // The batch handles numFiles entries, so each has that share even if the
    // queue changed while the folder chooser was up.
    progressShare = 1.0 / numFiles;

    // The toggle is a component: switched off here, on the message thread,
    // before the worker can ask anything.
    resetApplyToAll();

    // The previous batch's worker may still be returning from its last wait.
    if (isThreadRunning())
        waitForThreadToExit (-1);

    if (! prepareBatch (folder))
    {
        if (self == nullptr)
            return;   // deleted while the refusal was shown

        batchStep.reset();
        sendConversionComplete();
        return;
    }

    fileConverter.setQuality (options.quality);

    startTimer (1);

    if (! startThread (juce::Thread::Priority::highest))
    {
        stopTimer();
        sendConversionComplete();
    }
}

bool ConverterController::prepareBatch (const juce::File& folder)
{
    namesMap.reset();
    juce::String refusal;

    // Names given before, from the map in the output folder, are kept: the
    // player's kits refer to samples by file name.
    if (options.namesMapInOutputFolder)
    {
        namesMapFile = folder.getChildFile (BatchOptions::namesMapFileName);
        auto map = std::make_unique<NamesMap>();
        const auto problem = map->open (namesMapFile, fileQueue->getDroppedFolders(), fileQueue->getEntries(), folder);

        if (problem.isNotEmpty())
        {
            refusal = "Error: the names map " + namesMapFile.getFullPathName() + "\n" + problem;
        }
        else
        {
            juce::StringArray notes;
            fileQueue->setGivenNames (map->getGivenNames (notes));
            givenNamesSet = true;
            namesMap = std::move (map);
        }
    }
    else if (givenNamesSet)
    {
        fileQueue->setGivenNames ({});
        givenNamesSet = false;
    }

    batchEntries = fileQueue->getEntries();
    numFiles = batchEntries.size();
    progressShare = numFiles > 0 ? 1.0 / numFiles : 0.0;

    // A dropped folder that is the output folder, or holds it, would feed the
    // batch its own outputs.
    if (refusal.isEmpty() && options.keepFolders)
        refusal = BatchStep::getDroppedFolderRefusal (folder, fileQueue->getDroppedFolders());

    if (refusal.isEmpty())
    {
        batchStep = std::make_unique<BatchStep> (folder, batchEntries, options.getSignalOptions());
        refusal = batchStep->checkRoom (batchEntries);
    }

    if (refusal.isEmpty())
        return true;

    // Before anything is written: one dialog, and no batch.
    errorMessage = refusal;
    showErrorDialog();
    return false;
}

void ConverterController::recordName (const FileQueueEntry& entry, const juce::String& outcome, const juce::String& reason,
                                      const SignalShaper::Outcome* shaping)
{
    if (namesMap != nullptr)
        namesMap->set (entry, outcome, reason,
                       shaping != nullptr ? NamesMap::describeShaping (options.getSignalOptions(), *shaping)
                                          : NamesMap::Record::Shaping());
}

void ConverterController::writeNamesMap()
{
    juce::String problem;

    if (namesMap != nullptr && ! namesMap->write (namesMapFile, problem))
        failures.add ("Error writing to: " + namesMapFile.getFullPathName() + " (" + problem + ")");
}

void ConverterController::run()
{
    convertQueue();
}

bool ConverterController::requestAndWait (std::atomic<bool>& request)
{
    request = true;
    startTimer (1);

    while (request && ! threadShouldExit())
        wait (-1);

    return ! threadShouldExit();
}

void ConverterController::convertQueue()
{
    // resetApplyToAll and the emptying of the converted names were done by
    // startConversion on the message thread.

    const auto jobs = juce::jmin (numJobs > 0 ? numJobs : BatchStep::getNumCores(), numFiles);

    if (jobs > 1)
    {
        if (! convertInParallel (jobs))
            return;

        writeNamesMap();
        setProgress (1.0);

        if (requestAndWait (completionPending))
            stopTimer();

        return;
    }

    for (int i = 0; i < numFiles; ++i)
    {
        if (threadShouldExit())
            return;

        if (outOfSpace)
            break;   // the rest stays queued

        currentIndex = i;
        const auto entry = fileQueue->takeFirst();

        if (entry.inputPath.isEmpty())
            break;   // the queue was emptied during the batch

        const auto refusal = batchStep->getRefusal (entry);

        if (refusal.isNotEmpty())
        {
            if (! reportFailure (refusal))
                return;
        }
        else
        {
            const auto output = batchStep->getOutputFile (entry);
            const auto decision = existingOutputs.decide (output.exists());
            bool write = decision == ExistingOutputPolicy::Decision::write;

            if (decision == ExistingOutputPolicy::Decision::ask && ! askWhetherToWrite (output, write))
                return;

            if (threadShouldExit())
                return;

            if (! write)
            {
                keepExistingOutput (entry);

                if (threadShouldExit())
                    return;

                setProgress ((i + 1) / (double) numFiles);
            }
            else if (! convertEntry (entry))
            {
                return;
            }
        }

        if (threadShouldExit())
            return;

        requestListRefresh();
    }

    writeNamesMap();
    setProgress (1.0);

    if (! requestAndWait (completionPending))
        return;

    stopTimer();
}

bool ConverterController::askWhetherToWrite (const juce::File& output, bool& write)
{
    existingFilePath = output.getFullPathName();

    if (! requestAndWait (fileExistsPending))
        return false;

    write = existingOutputs.answer (fileExistsChoice != 0, applyToAll);
    return true;
}

void ConverterController::keepExistingOutput (const FileQueueEntry& entry)
{
    ++numSkipped;
    recordName (entry, "skipped", "exists");
    fileQueue->addEntry (entry);
}

bool ConverterController::convertEntry (const FileQueueEntry& entry)
{
    const auto outcome = batchStep->convert (entry, fileConverter);

    if (threadShouldExit())
        return false;

    return reportOutcome (entry, outcome);
}

bool ConverterController::convertInParallel (int jobs)
{
    // The entries taken and decided, in queue order, until their outcome is
    // reported: a file being converted, a refusal to report, or a question
    // still to ask (asked once every earlier file was reported, so that the
    // dialogs come in queue order). A file that needs no question is handed
    // to a helper at once, also behind a question still to ask: it replaces
    // nothing, and its outcome waits behind the question.
    struct Slot
    {
        FileQueueEntry entry;
        juce::String key, refusal;
        int ticket = -1;
        bool undecided = false;
    };

    std::deque<Slot> unreported;
    std::optional<FileQueueEntry> held;   // taken, waiting for an earlier file of its output
    int taken = 0;
    bool queueEmptied = false;

    // Enough files ready for the helpers while this thread reports or asks.
    const int readyFiles = 2 * jobs;
    const size_t mostUnreported = (size_t) (8 * jobs + 8);

    juce::Array<FileConverter::ProgressListener*> listeners;

    for (auto* listener : fileConverter.getListeners())
        if (listener != this)
            listeners.add (listener);

    ConversionHelpers helpers (*batchStep, jobs, juce::jmax (1, BatchStep::getNumCores() / jobs), fileConverter.getQuality(),
                               listeners,
                               [this] { notify(); },
                               [this]
                               {
                                   if (auto* h = activeHelpers.load())
                                       raiseProgress ((numSettled + h->getFilesDone()) / numFiles);
                               });
    {
        const juce::ScopedLock sl (helpersLock);
        activeHelpers = &helpers;
    }

    // Forgotten before the helpers go, so that no "Abort" reaches them then.
    struct Forget
    {
        ~Forget()
        {
            const juce::ScopedLock sl (lock);
            helpers = nullptr;
        }
        std::atomic<ConversionHelpers*>& helpers;
        juce::CriticalSection& lock;
    } forget { activeHelpers, helpersLock };

    const auto settle = [&]
    {
        ++numSettled;
        raiseProgress ((numSettled + helpers.getFilesDone()) / numFiles);
    };

    // Reports the finished files at the head, in order; false when the thread should exit.
    const auto reportFinished = [&]
    {
        while (! unreported.empty())
        {
            auto& head = unreported.front();

            if (head.undecided || (head.ticket >= 0 && ! helpers.isFinished (head.ticket)))
                return true;

            const auto slot = head;
            unreported.pop_front();

            if (threadShouldExit())
                return false;

            if (slot.ticket < 0)
            {
                if (! reportFailure (slot.refusal))
                    return false;
            }
            else
            {
                if (! reportOutcome (slot.entry, helpers.takeOutcome (slot.ticket)))
                    return false;

                requestListRefresh();
            }
        }

        return true;
    };

    // True when no earlier file of the batch may still write or decide this output.
    const auto isFree = [&] (const juce::String& key)
    {
        return std::none_of (unreported.begin(), unreported.end(), [&] (const Slot& s)
        {
            return s.key == key && (s.undecided || (s.ticket >= 0 && ! helpers.isFinished (s.ticket)));
        });
    };

    // Decides an entry whose output is free; false when the thread should exit.
    const auto decide = [&] (Slot slot, bool mayAsk)
    {
        const auto output = batchStep->getOutputFile (slot.entry);

        if (! slot.undecided)
        {
            slot.refusal = batchStep->getRefusal (slot.entry);

            if (slot.refusal.isNotEmpty())
            {
                settle();
                unreported.push_back (slot);
                return true;
            }
        }

        const auto decision = existingOutputs.decide (output.exists());
        bool write = decision == ExistingOutputPolicy::Decision::write;

        if (decision == ExistingOutputPolicy::Decision::ask)
        {
            if (! mayAsk)
            {
                slot.undecided = true;
                unreported.push_back (slot);
                return true;
            }

            if (! askWhetherToWrite (output, write))
                return false;
        }

        if (threadShouldExit())
            return false;

        if (! write)
        {
            keepExistingOutput (slot.entry);
            settle();
            return ! threadShouldExit();
        }

        slot.undecided = false;
        slot.ticket = helpers.add (slot.entry);

        if (mayAsk)
            unreported.push_front (slot);   // the question was at the head
        else
            unreported.push_back (slot);

        return true;
    };

    for (;;)
    {
        if (! reportFinished() || threadShouldExit())
            return false;

        // The helpers are given work before a question is asked, so that they
        // convert the later files that need none while the user answers.
        if (! outOfSpace && ! queueEmptied && (held.has_value() || taken < numFiles)
            && helpers.getNumUnfinished() < readyFiles && unreported.size() < mostUnreported)
        {
            if (! held.has_value())
            {
                currentIndex = taken++;
                auto entry = fileQueue->takeFirst();

                if (entry.inputPath.isEmpty())
                    queueEmptied = true;   // the queue was emptied during the batch
                else
                    held = entry;
            }

            if (held.has_value())
            {
                Slot slot;
                slot.entry = *held;
                slot.key = BatchStep::getClaimKey (batchStep->getOutputFile (slot.entry));

                // An earlier file of the same output goes first: this one then
                // finds its output as it would one file at a time.
                if (isFree (slot.key))
                {
                    held.reset();

                    if (! decide (slot, false))
                        return false;

                    continue;
                }
            }
            else
            {
                continue;
            }
        }

        // A question whose earlier files were all reported: asked now, unless
        // an answer "to all" meanwhile decided it.
        if (! unreported.empty() && unreported.front().undecided)
        {
            auto slot = unreported.front();
            unreported.pop_front();

            if (! decide (slot, true))
                return false;

            continue;
        }

        if (unreported.empty() && (queueEmptied || outOfSpace || (! held.has_value() && taken >= numFiles)))
            break;

        wait (-1);   // a helper finished a file
    }

    // Not converted because the output filled up: back in the queue.
    if (held.has_value())
        fileQueue->addEntry (*held);

    return ! threadShouldExit();
}

bool ConverterController::reportOutcome (const FileQueueEntry& entry, const BatchStep::Outcome& outcome)
{
    switch (outcome.result)
    {
        case BatchStep::Outcome::Result::converted:
        {
            ++numConverted;
            recordName (entry, "converted", {}, &outcome.shaping);
            const juce::ScopedLock sl (convertedFilesLock);
            newlyConverted.add (outcome.output.getFileName());
            return true;
        }

        // Stopped by a full output file system: not converted, so still to do.
        // (An "Abort" makes the converter return without a file: nothing to list.)
        case BatchStep::Outcome::Result::stopped:
            if (outOfSpace)
                fileQueue->addEntry (entry);

            return ! threadShouldExit();

        case BatchStep::Outcome::Result::failed:
            break;
    }

    if (outcome.outOfSpace)
    {
        // Every later file would fail alike: the batch ends here, with one
        // report, and the files not converted stay queued for another try.
        fileQueue->addEntry (entry);

        if (outOfSpace)
            return ! threadShouldExit();   // a file converted beside the first one to meet it

        outOfSpace = true;
        batchStep->stop();
        failures.add (outcome.getFullReport().replace ("\n", " "));
        errorMessage = outcome.getFullReport()
                       + "\n\nThe output folder's file system is full: the batch stops here, and the files not converted stay in the queue.";
        return requestAndWait (errorPending);
    }

    recordName (entry, "failed", outcome.getFullReport().replace ("\n", " "));

    // The dialog's text, then what the system said, as the command prints it.
    return reportFailure (outcome.getFullReport());
}

bool ConverterController::reportFailure (const juce::String& message)
{
    failures.add (message.replace ("\n", " "));

    // No more reports once the user turned them off, nor after the batch ended on a full disk.
    if (errorsHidden || outOfSpace)
        return ! threadShouldExit();

    return reportError (message);
}

bool ConverterController::reportError (const juce::String& message)
{
    errorMessage = message;
    return requestAndWait (errorPending);
}

void ConverterController::timerCallback()
{
    if (waitingForDrop)
    {
        startConversionAfterDrop();
        return;
    }

    stopTimer();
    listRefreshDue = false;   // before the names are taken: see requestListRefresh

    // The worker raises a flag before it starts the timer, so a callback may
    // already be serving that request in a modal loop further down this stack
    // when the worker's own start lands here: serving it again would show the
    // dialog twice and wake the worker twice.
    if (servingRequests)
        return;

    servingRequests = true;

    // A dialog raised right after a file was converted comes up with that
    // file already listed, the completion message above the whole batch.
    refreshConvertedFilesList();

    if (fileExistsPending)
    {
        if (! showFileExistsDialog())
            return;

        fileExistsPending = false;
        notify();
    }

    if (errorPending)
    {
        if (! showErrorDialog())
            return;

        errorPending = false;
        notify();
    }

    if (completionPending)
    {
        // Again, now that the flag was read: the worker lists its last file
        // before it raises the flag, possibly after the refresh above.
        refreshConvertedFilesList();
        setProgress (1.0);

        if (! showCompletionDialog())
            return;

        completionPending = false;

        // Taken down by a shutdown: the batch did not complete.
        if (! listUpdatesStopped)
        {
            setProgress (0.0);
            currentIndex = 0;
            progressShare = 0.0;
            sendConversionComplete();
        }

        notify();
    }

    servingRequests = false;
    refreshConvertedFilesList();
}

void ConverterController::startConversionAfterDrop()
{
    // Also while another dialog is up ("Conversion in Process", asked when the
    // window is closed meanwhile): the folder chooser comes after it.
    const bool mustWait = fileQueue->isAddingFiles() || juce::Component::getCurrentlyModalComponent() != nullptr;

    if (mustWait && ! listUpdatesStopped)
        return;   // asked again at the timer's next beat

    stopTimer();
    waitingForDrop = false;

    if (listUpdatesStopped)
        return;

    // Not from inside the timer's callback: the folder chooser's modal loop
    // would hold up every other timer of the program for a while.
    juce::MessageManager::callAsync ([self = juce::WeakReference<ConverterController> (this)]
    {
        if (self != nullptr && ! self->listUpdatesStopped)
            self->startConversion();
    });
}

void ConverterController::requestListRefresh()
{
    // The timer is started only when no refresh is due yet: starting it again
    // for every file would put the refresh off for as long as files come
    // faster than its interval. The timer callback clears the flag before it
    // takes the names, so a name added after that starts the timer anew.
    if (! listRefreshDue.exchange (true))
        startTimer (listRefreshInterval);
}

void ConverterController::refreshConvertedFilesList()
{
    if (listUpdatesStopped)
        return;

    juce::StringArray names;
    bool clear = false;
    {
        const juce::ScopedLock sl (convertedFilesLock);
        names.swapWith (newlyConverted);
        std::swap (clear, listClearPending);
    }

    if (clear)
        convertedFilesList->clear();

    if (names.isEmpty())
        return;

    const auto started = juce::Time::getMillisecondCounterHiRes();

    convertedFilesList->moveCaretToEnd();
    convertedFilesList->insertTextAtCaret (names.joinIntoString ("\n") + "\n");
    // the caret just before the last newline, so that the list shows its end
    convertedFilesList->setCaretPosition (convertedFilesList->getTotalNumChars() - 1);

    // A text editor lays out its whole text for every insertion (5 ms for
    // 20,000 names), so a longer list is refreshed less often: it takes about
    // a tenth of the message thread's time at most, and as many names per
    // refresh as came meanwhile.
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    listRefreshInterval = juce::jlimit (listRefreshMs, 1000, juce::roundToInt (10.0 * took));
}

void ConverterController::placeOverMainWindow (juce::AlertWindow& window)
{
    // Over the window that the user works in, wherever it is; centred on the
    // screen when there is none (the framework would take whichever window
    // is active, or none at all before the first).
    auto* main = convertedFilesList->getTopLevelComponent();
    const bool mainShown = main != nullptr && main != &window && main->isOnDesktop() && main->isShowing();

    if (mainShown)
        window.centreAroundComponent (main, window.getWidth(), window.getHeight());
    else
        window.centreWithSize (window.getWidth(), window.getHeight());
}

bool ConverterController::showDialog (juce::AlertWindow& window, int& result)
{
    const juce::WeakReference<ConverterController> self (this);

    placeOverMainWindow (window);
    window.addToDesktop();
    result = window.runModalLoop();

    if (self == nullptr)
        return false;

    KeyboardClaim::removeFromDesktop (window);
    return true;
}

void ConverterController::fitLabelToText (PathLabel& label, juce::AlertWindow& window)
{
    // A long path wraps onto more lines than the label's standard 60 pixels
    // hold, which would cut off its start and the end of the message; a path
    // of thousands of characters would push the buttons off the screen, so
    // the label takes at most a third of the screen's height (and ten lines),
    // and the path's middle gives way beyond that.
    constexpr int standardHeight = 60, mostLines = 10;
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    const auto screenHeight = screen != nullptr ? screen->userArea.getHeight() : 600;
    const auto lineHeight = label.getLookAndFeel().getLabelFont (label).getHeight();
    const auto lines = juce::jlimit (2, mostLines, (int) ((float) screenHeight / 3.0f / lineHeight) - 1);

    label.fitHeightToText (standardHeight, lines);
    window.sendLookAndFeelChange();   // the dialog lays itself out again
}

bool ConverterController::showFileExistsDialog()
{
    existingFileLabel.setText (existingFilePath, juce::dontSendNotification);
    fitLabelToText (existingFileLabel, fileExistsWindow);

    int result = 0;

    if (! showDialog (fileExistsWindow, result))
        return false;

    fileExistsChoice = result;
    return true;
}

bool ConverterController::showErrorDialog()
{
    errorLabel.setText (errorMessage, juce::dontSendNotification);
    // Nothing follows the report of a full disk to hide.
    hideErrorsToggle.setVisible (! outOfSpace);
    fitLabelToText (errorLabel, errorWindow);

    int result = 0;

    if (! showDialog (errorWindow, result))
        return false;

    errorsHidden = hideErrorsToggle.getToggleState();
    return true;
}

void ConverterController::prepareCompletionDialog()
{
    if (completeWindow.getNumCustomComponents() > 0)
        completeWindow.removeCustomComponent (0);

    juce::String message ("File conversion Complete");

    // A clean batch says only that; otherwise what became of the files, and
    // which failed, in a list that can be selected and copied.
    if (! failures.isEmpty() || numSkipped > 0 || outOfSpace)
    {
        message << "\n\n" << numConverted << " converted, " << numSkipped << " skipped, " << failures.size() << " failed";

        if (outOfSpace)
            message << "\nThe output folder's file system is full: the files not converted are still in the queue.";

        if (! failures.isEmpty())
        {
            message << "\n\nFailed:";
            failureList.setText (failures.joinIntoString ("\n"), false);
            failureList.moveCaretToTop (false);
            completeWindow.addCustomComponent (&failureList);
        }
    }

    completeWindow.setMessage (message);
    completeWindow.sendLookAndFeelChange();   // laid out anew, smaller too
}

bool ConverterController::showCompletionDialog()
{
    prepareCompletionDialog();

    int result = 0;
    return showDialog (completeWindow, result);
}

void ConverterController::prepareForShutdown()
{
    listUpdatesStopped = true;
    signalThreadShouldExit();

    if (batchStep != nullptr)
        batchStep->stop();

    // A dialog that is up ends its modal loop (as if dismissed) and leaves the screen.
    for (auto* window : { &fileExistsWindow, &errorWindow, &completeWindow })
    {
        if (window->isCurrentlyModal (false))
            window->exitModalState (0);

        KeyboardClaim::removeFromDesktop (*window);
    }

    // The framework's own folder browser, if it is up, is cancelled too, even
    // under its New Folder prompt.
    if (choosingFolder)
    {
        auto& modals = *juce::ModalComponentManager::getInstance();

        for (int i = modals.getNumModalComponents(); --i >= 0;)
            if (auto* browser = dynamic_cast<juce::FileChooserDialogBox*> (modals.getModalComponent (i)))
                browser->exitModalState (0);
    }

    fileExistsPending = false;
    errorPending = false;
    completionPending = false;
    waitingForDrop = false;
}
