#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainscreen/Artwork.h"
#include "mainscreen/ArtworkButton.h"

class ConverterController;
class DragDropArea;

/** The whole content of the main window: the drop area with the file table,
    the Convert button, the small X button captioned "Clear All", the batch
    progress bar captioned "Progress" and the list of converted files under
    "CONVERTED FILES", over the background artwork.

    Its buttons only send "Convert" and "Clear All" on the application's
    broadcaster; they are disabled from "Convert" until "Conversion Complete"
    comes back. Every message also refreshes the file table.
*/
class MainWindowComponent : public juce::Component,
                            public juce::Button::Listener,
                            public juce::ActionListener
{
public:
    /** Takes ownership of the drop area, the progress bar and the list, and
        adds the controller to the broadcaster's listeners. */
    MainWindowComponent (std::unique_ptr<DragDropArea> dropArea,
                         std::unique_ptr<juce::ProgressBar> progressBar,
                         std::unique_ptr<juce::TextEditor> convertedFilesList,
                         juce::ActionBroadcaster& broadcaster,
                         ConverterController& controller);
    ~MainWindowComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** A click on the words "Clear All" presses their button. */
    void mouseUp (const juce::MouseEvent&) override;
    void actionListenerCallback (const juce::String& message) override;

    /** Gives Convert back the keyboard focus that a batch started from the
        keyboard took from it, once the window has the keyboard again (the
        dialogs of the batch had it). */
    void takePendingFocus();

    DragDropArea& getDropArea() noexcept                 { return *dropArea; }
    ArtworkButton& getConvertButton() noexcept           { return convertButton; }
    ArtworkButton& getClearAllButton() noexcept          { return clearAllButton; }
    juce::ProgressBar& getProgressBar() noexcept         { return *progressBar; }
    juce::TextEditor& getConvertedFilesList() noexcept   { return *convertedFilesList; }
    juce::Label& getConvertedFilesLabel() noexcept       { return convertedFilesLabel; }
    juce::Label& getProgressLabel() noexcept             { return progressLabel; }

    /** Where the words "Clear All" are drawn, beside their button. */
    juce::Rectangle<int> getClearAllWordsBounds() const;

    static const juce::Colour labelColour;

private:
    Artwork background;
    ConverterController* controller;
    juce::ActionBroadcaster* broadcaster;
    std::unique_ptr<DragDropArea> dropArea;
    Artwork convertedFilesBackground;
    ArtworkButton convertButton;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::TextEditor> convertedFilesList;
    juce::Label convertedFilesLabel;
    juce::Label progressLabel;
    ArtworkButton clearAllButton;
    bool convertHadFocus = false, convertAwaitsFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowComponent)
};
