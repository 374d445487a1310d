#include "conversion/batch/ConverterController.h"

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

    batchStep = std::make_unique<BatchStep> (folder, batchEntries);
    fileConverter.setQuality (options.quality);

    startTimer (1);

    if (! startThread (juce::Thread::Priority::highest))
    {
        stopTimer();
        sendConversionComplete();
    }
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

    for (int i = 0; i < numFiles; ++i)
    {
        if (threadShouldExit())
            return;

        currentIndex = i;
        const auto entry = fileQueue->takeFirst();

        if (entry.inputPath.isEmpty())
            break;   // the queue was emptied during the batch

        const auto refusal = batchStep->getRefusal (entry);

        if (refusal.isNotEmpty())
        {
            if (! reportError (refusal))
                return;
        }
        else
        {
            const auto output = batchStep->getOutputFile (entry);
            const auto decision = existingOutputs.decide (output.exists());
            bool write = decision == ExistingOutputPolicy::Decision::write;

            if (decision == ExistingOutputPolicy::Decision::ask)
            {
                existingFilePath = output.getFullPathName();

                if (! requestAndWait (fileExistsPending))
                    return;

                write = existingOutputs.answer (fileExistsChoice != 0, applyToAll);
            }

            if (threadShouldExit())
                return;

            if (! write)
            {
                fileQueue->addEntry (entry);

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

    setProgress (1.0);

    if (! requestAndWait (completionPending))
        return;

    stopTimer();
}

bool ConverterController::convertEntry (const FileQueueEntry& entry)
{
    const auto outcome = batchStep->convert (entry, fileConverter);

    if (threadShouldExit())
        return false;

    switch (outcome.result)
    {
        case BatchStep::Outcome::Result::converted:
        {
            const juce::ScopedLock sl (convertedFilesLock);
            newlyConverted.add (outcome.output.getFileName());
            return true;
        }

        // An "Abort" makes the converter return without a file: nothing to list.
        case BatchStep::Outcome::Result::stopped:
            return true;

        case BatchStep::Outcome::Result::failed:
            break;
    }

    // The dialog's text, then what the system said, as the command prints it.
    return reportError (outcome.getFullReport());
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

bool ConverterController::showDialog (juce::AlertWindow& window, int& result)
{
    const juce::WeakReference<ConverterController> self (this);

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
    fitLabelToText (errorLabel, errorWindow);

    int result = 0;
    return showDialog (errorWindow, result);
}

bool ConverterController::showCompletionDialog()
{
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
