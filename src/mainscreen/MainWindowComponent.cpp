/*
 * Builds the main window's controls from the parts passed in and from artwork, places them at
 * fixed pixel positions, and turns presses of Convert and Clear All (or a click on the words
 * beside Clear All) into messages on the broadcaster. Messages that reach actionListenerCallback
 * drive the buttons' state: "convert" disables both and notes whether Convert had the keyboard,
 * "conversionComplete" enables them again and, if so, hands the focus back through
 * takePendingFocus. Every message, whatever its kind, refreshes the drop area's table.
 */
#include "MainWindowComponent.h"

#include "app/MessageType.h"
#include "conversion/batch/ConverterController.h"
#include "filelist/DragDropArea.h"
#include "mainscreen/FallbackTypeface.h"
#include "mainscreen/TypefaceResolver.h"

// One fixed opaque grey, shared by the "CONVERTED FILES" and "Progress" captions.
const juce::Colour MainWindowComponent::labelColour (0xff858585);

MainWindowComponent::MainWindowComponent (std::unique_ptr<DragDropArea> area,
                                          std::unique_ptr<juce::ProgressBar> bar,
                                          std::unique_ptr<juce::TextEditor> list,
                                          juce::ActionBroadcaster& bus,
                                          ConverterController& converterController)
    : background ("Orvo_Background_png"),
      controller (&converterController),
      broadcaster (&bus),
      dropArea (std::move (area)),
      convertedFilesBackground ("Orvo_ConvertedFilesBackground_png"),
      convertButton ("Convert"),
      progressBar (std::move (bar)),
      convertedFilesList (std::move (list)),
      clearAllButton ("Clear All")
{
    // The three parts passed in must not be null: every method dereferences them without a check.
    jassert (dropArea != nullptr && progressBar != nullptr && convertedFilesList != nullptr);

    // The pressed image sets the Convert button's size, so that image decides the area it takes
    // clicks in.
    const Artwork convertPressed ("Orvo_ConvertButton_Pressed_png");
    convertButton.setArtwork (Artwork ("Orvo_ConvertButton_Off_png"), Artwork ("Orvo_ConvertButton_Hover_png"), convertPressed);
    convertButton.setSize (convertPressed.getWidth(), convertPressed.getHeight());
    convertButton.addListener (this);

    // Added in stacking order, the last on top.
    addAndMakeVisible (*dropArea);
    addAndMakeVisible (convertButton);
    addAndMakeVisible (*progressBar);

    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff8b0000));
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xffd3d3d3));

    // The controller, not this component, is added here, so it hears the Convert and Clear All
    // messages that buttonClicked sends.
    broadcaster->addActionListener (controller);

    // Fully transparent, so the converted-files artwork that paint draws at the list's position
    // shows through behind the text.
    const juce::Colour transparent (0x00ffffff);
    convertedFilesList->setColour (juce::TextEditor::backgroundColourId, transparent);
    convertedFilesList->setColour (juce::TextEditor::shadowColourId, transparent);
    convertedFilesList->setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    convertedFilesList->setReadOnly (true);
    convertedFilesList->setCaretVisible (false);
    convertedFilesList->setMultiLine (true, true);
    // A display, not a control: the keyboard's Tab order passes it by.
    convertedFilesList->setWantsKeyboardFocus (false);
    convertedFilesList->setFont (FallbackTypeface::wrap (convertedFilesList->getFont()));
    addAndMakeVisible (*convertedFilesList);

    convertedFilesLabel.setText ("CONVERTED FILES", juce::dontSendNotification);
    convertedFilesLabel.setEditable (false, false, false);
    convertedFilesLabel.setJustificationType (juce::Justification::centred);
    convertedFilesLabel.setFont (TypefaceResolver::getFont ("Helvetica", 16.0f, juce::Font::plain));
    convertedFilesLabel.setColour (juce::Label::textColourId, labelColour);
    addAndMakeVisible (convertedFilesLabel);

    progressLabel.setText ("Progress", juce::dontSendNotification);
    progressLabel.setEditable (false, false, false);
    progressLabel.setJustificationType (juce::Justification::left);
    progressLabel.setFont (TypefaceResolver::getFont ("Helvetica", 11.0f, juce::Font::italic));
    progressLabel.setColour (juce::Label::textColourId, labelColour);
    addAndMakeVisible (progressLabel);

    // One image for all three states: the X button shows no change on hover or press.
    const Artwork x ("Orvo_Xbutton_png");
    clearAllButton.setArtwork (x, x, x);
    clearAllButton.addListener (this);
    addAndMakeVisible (clearAllButton);
}

MainWindowComponent::~MainWindowComponent()
{
    broadcaster->removeActionListener (this);
}

void MainWindowComponent::resized()
{
    // The drop area keeps its own size, and the other rows hang off it: Convert sits 1 px under
    // its bottom at x 290, the X button on the same row 11 px in from its left, and the progress
    // bar takes its width at the fixed y of 440.
    dropArea->setBounds (16, 100, dropArea->getWidth(), dropArea->getHeight());
    convertButton.setBounds (290, dropArea->getBottom() + 1, convertButton.getWidth(), convertButton.getHeight());
    progressBar->setBounds (16, 440, dropArea->getWidth(), 25);
    // The list takes the size of its background artwork at y 508, the same position paint draws
    // that artwork at; moving one without the other puts the text off its background.
    convertedFilesList->setBounds (progressBar->getX(), 508,
                                   convertedFilesBackground.getWidth(), convertedFilesBackground.getHeight());
    progressLabel.setBounds (progressBar->getX(), progressBar->getBottom() + 5, progressBar->getWidth(), 15);
    // Placed 23 px above the list and borrowing the progress bar's height of 25, so it spans y 485
    // to 510.
    convertedFilesLabel.setBounds (16, convertedFilesList->getY() - 23, progressBar->getWidth(), progressBar->getHeight());

    const auto x = clearAllButton.getNormalImage();
    clearAllButton.setBounds (dropArea->getX() + 11, dropArea->getBottom() + 1, x.getWidth(), x.getHeight());
}

void MainWindowComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    background.draw (g, getLocalBounds().toFloat());
    convertedFilesBackground.draw (g, convertedFilesBackground.getBounds().withPosition (16, 508).toFloat());
    // Drawn in black in the default font, starting at the X button's right edge;
    // getClearAllWordsBounds measures the same words in the same font for the click area, so a
    // change to the text or font here needs the same change there.
    g.drawText ("Clear All", clearAllButton.getRight(), clearAllButton.getY(), getWidth(), clearAllButton.getHeight(),
                juce::Justification::centredLeft, false);
}

juce::Rectangle<int> MainWindowComponent::getClearAllWordsBounds() const
{
    // The font that paint draws them in: the component's default.
    const auto width = juce::roundToInt (std::ceil (juce::Font().getStringWidthFloat ("Clear All")));
    return { clearAllButton.getRight(), clearAllButton.getY(), width, clearAllButton.getHeight() };
}

void MainWindowComponent::mouseUp (const juce::MouseEvent& event)
{
    // Pressed and released on the words, as a button takes a click.
    const auto words = getClearAllWordsBounds();

    // Both the press and the release must fall on the words, so a drag that starts or ends
    // elsewhere does nothing; while a batch runs the button is disabled and the words ignore
    // clicks too.
    if (clearAllButton.isEnabled() && words.contains (event.getMouseDownPosition()) && words.contains (event.getPosition()))
        clearAllButton.triggerClick();
}

void MainWindowComponent::buttonClicked (juce::Button* button)
{
    if (button == &convertButton)
        broadcaster->sendActionMessage (getMessageString (MessageType::convert));
    else if (button == &clearAllButton)
        broadcaster->sendActionMessage (getMessageString (MessageType::clearAll));
}

void MainWindowComponent::takePendingFocus()
{
    if (! convertAwaitsFocus || ! convertButton.isShowing() || ! convertButton.isEnabled())
        return;

    // Taken only where the window has the keyboard; else on its next activation.
    convertButton.grabKeyboardFocus();
    // The flag stays set until a grab really lands, so a later call, when the window is active
    // again, tries once more.
    convertAwaitsFocus = ! convertButton.hasKeyboardFocus (false);
}

void MainWindowComponent::actionListenerCallback (const juce::String& message)
{
    if (message == getMessageString (MessageType::conversionComplete))
    {
        convertButton.setEnabled (true);
        clearAllButton.setEnabled (true);

        // A batch started from the keyboard gives the focus back to Convert.
        convertAwaitsFocus = std::exchange (convertHadFocus, false);
        takePendingFocus();
    }
    else if (message == getMessageString (MessageType::convert))
    {
        // Ored with what was noted, so a second "convert" while Convert is already disabled, and
        // so without the focus, does not erase the note from the first.
        convertHadFocus = convertHadFocus || convertButton.hasKeyboardFocus (false);
        convertButton.setEnabled (false);
        clearAllButton.setEnabled (false);
    }

    // Done for every message, including those neither branch matched.
    dropArea->refreshTable();
}
