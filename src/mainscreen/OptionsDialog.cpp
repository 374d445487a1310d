/*
 * Edits a BatchOptions in a modal dialog: the constructor copies its values into combo boxes,
 * toggles and sliders, getOptions builds a new BatchOptions from them, and show runs the dialog
 * and writes that back into the caller's options only when it closed with result 1. OK and Return
 * close with 1, Cancel and Escape with 0, both through close, which ends the modal state of the
 * window holding the dialog. The two sliders are enabled only while their toggles are on.
 */
#include "mainscreen/OptionsDialog.h"

#include "mainscreen/ButtonKeys.h"

namespace
{
    // Layout in pixels: outer margin, row height, gap under each row, width of the caption column
    // and of the slider column.
    constexpr int margin = 16, rowHeight = 24, rowGap = 8, labelWidth = 80, valueWidth = 150;

    void setUpSlider (juce::Slider& slider, double low, double high, double step, double value)
    {
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        // An editable text box 70 px wide to the left of the increment and decrement buttons.
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 70, rowHeight);
        slider.setRange (low, high, step);
        slider.setTextValueSuffix (" dB");
        // A step of 0.1 shows one decimal place and a step of 1.0 shows none.
        slider.setNumDecimalPlacesToDisplay (step < 1.0 ? 1 : 0);
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::black);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::white);
        slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::grey);
        // Set without notification, so nothing reacts to the values loaded while the dialog is
        // built.
        slider.setValue (value, juce::dontSendNotification);
    }
}

OptionsDialog::OptionsDialog (const BatchOptions& options)
{
    setLookAndFeel (&look);
    setWantsKeyboardFocus (true);

    qualityLabel.setText ("Quality", juce::dontSendNotification);
    quality.addItem ("Device: as the player converts", 1);
    quality.addItem ("High: resampled by libsoxr, dithered", 2);
    // Item 2 stands for high quality; every other quality is shown as item 1.
    quality.setSelectedId (options.quality == FileConverter::Quality::high ? 2 : 1, juce::dontSendNotification);

    keepFolders.setButtonText ("Keep the folders of dropped folders");
    keepFolders.setToggleState (options.keepFolders, juce::dontSendNotification);

    monoLabel.setText ("Mono", juce::dontSendNotification);
    mono.addItem ("Off: keep the channels", 1);
    mono.addItem ("Auto: where the channels are the same", 2);
    mono.addItem ("Mix of the channels", 3);
    mono.addItem ("Left channel", 4);
    mono.addItem ("Right channel", 5);
    // Item ids are the enum's value plus one, as a combo box uses id 0 for no selection;
    // getOptions takes the one off again, so the items must keep the enum's order.
    mono.setSelectedId ((int) options.mono + 1, juce::dontSendNotification);

    normalize.setButtonText ("Normalise to a peak of");
    normalize.setToggleState (options.normalize, juce::dontSendNotification);
    setUpSlider (normalizePeak, BatchOptions::minNormalizePeakDb, BatchOptions::maxNormalizePeakDb, 0.1, options.normalizePeakDb);

    trim.setButtonText ("Trim silence below");
    trim.setToggleState (options.trim, juce::dontSendNotification);
    setUpSlider (trimThreshold, BatchOptions::minTrimThresholdDb, BatchOptions::maxTrimThresholdDb, 1.0, options.trimThresholdDb);

    asciiNames.setButtonText ("Plain ASCII names (transliterated)");
    asciiNames.setToggleState (options.asciiNames, juce::dontSendNotification);

    namesMap.setButtonText (juce::String ("Keep a names map in the output folder (") + BatchOptions::namesMapFileName + ")");
    namesMap.setToggleState (options.namesMapInOutputFolder, juce::dontSendNotification);

    for (auto* c : std::initializer_list<juce::Component*> { &qualityLabel, &quality, &keepFolders, &monoLabel, &mono,
                                                             &normalize, &normalizePeak, &trim, &trimThreshold,
                                                             &asciiNames, &namesMap, &okButton, &cancelButton })
        addAndMakeVisible (c);

    normalize.onClick = [this] { updateEnablement(); };
    trim.onClick = [this] { updateEnablement(); };
    okButton.onClick = [this] { close (1); };
    cancelButton.onClick = [this] { close (0); };
    okButton.addKeyListener (&ButtonKeys::get());
    cancelButton.addKeyListener (&ButtonKeys::get());

    // Needed once here: setting the toggles without notification fires no onClick, so the sliders
    // would otherwise ignore the loaded toggles.
    updateEnablement();
    setSize (dialogWidth, dialogHeight);
}

OptionsDialog::~OptionsDialog()
{
    okButton.removeKeyListener (&ButtonKeys::get());
    cancelButton.removeKeyListener (&ButtonKeys::get());
    // Cleared before the look member is destroyed, so the dialog never points at a look and feel
    // that no longer exists.
    setLookAndFeel (nullptr);
}

BatchOptions OptionsDialog::getOptions() const
{
    BatchOptions options;
    // Only item 2 gives high; anything else, with no selection among it, gives device.
    options.quality = quality.getSelectedId() == 2 ? FileConverter::Quality::high : FileConverter::Quality::device;
    options.keepFolders = keepFolders.getToggleState();
    // Clamped to 0..4 before the cast: with nothing selected the id is 0, which gives -1 and is
    // clamped to 0, the value shown as item 1.
    options.mono = (BatchOptions::Mono) juce::jlimit (0, 4, mono.getSelectedId() - 1);
    options.normalize = normalize.getToggleState();
    // In the slider's steps of 0.1 dB, without the sums' rounding.
    options.normalizePeakDb = juce::roundToInt (normalizePeak.getValue() * 10.0) / 10.0;
    options.trim = trim.getToggleState();
    // Whole decibels, matching the slider's step of 1.0: a value of -40.0000001 becomes -40.
    options.trimThresholdDb = juce::roundToInt (trimThreshold.getValue());
    options.asciiNames = asciiNames.getToggleState();
    options.namesMapInOutputFolder = namesMap.getToggleState();
    return options;
}

void OptionsDialog::updateEnablement()
{
    normalizePeak.setEnabled (normalize.getToggleState());
    trimThreshold.setEnabled (trim.getToggleState());
}

void OptionsDialog::resized()
{
    auto area = getLocalBounds().reduced (margin);

    // Each call takes the next 24 px strip and drops an 8 px gap under it, so the rows start 32 px
    // apart from the top margin down.
    const auto row = [&area] { auto r = area.removeFromTop (rowHeight); area.removeFromTop (rowGap); return r; };

    auto r = row();
    qualityLabel.setBounds (r.removeFromLeft (labelWidth));
    quality.setBounds (r);

    keepFolders.setBounds (row());

    r = row();
    monoLabel.setBounds (r.removeFromLeft (labelWidth));
    mono.setBounds (r);

    r = row();
    // The slider takes the right 150 px and its toggle the rest of the row.
    normalizePeak.setBounds (r.removeFromRight (valueWidth));
    normalize.setBounds (r);

    r = row();
    trimThreshold.setBounds (r.removeFromRight (valueWidth));
    trim.setBounds (r);

    asciiNames.setBounds (row());
    namesMap.setBounds (row());

    // The buttons are placed from the bottom, apart from the rows: a 28 px strip with Cancel 90 px
    // wide at the right edge, an 8 px gap, then OK; the rows reserve no room for them, so the
    // dialog's height must.
    auto buttons = getLocalBounds().reduced (margin).removeFromBottom (rowHeight + 4);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    okButton.setBounds (buttons.removeFromRight (90));
}

void OptionsDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

// Only keys that no focused child used reach this; any key but Escape and Return returns false and
// passes on.
bool OptionsDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close (0);
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        close (1);
        return true;
    }

    return false;
}

void OptionsDialog::close (int result)
{
    // Inside the window that show opens, that window's modal state ends; a dialog that is itself
    // modal ends its own; otherwise the call does nothing.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
    else if (isCurrentlyModal())
        exitModalState (result);
}

bool OptionsDialog::show (BatchOptions& options, juce::Component* over)
{
    // Kept by this unique_ptr and given to the window as not owned, so the dialog outlives
    // runModal and getOptions can still read it afterwards.
    auto content = std::make_unique<OptionsDialog> (options);
    auto* dialog = content.get();

    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = "Options";
    launch.dialogBackgroundColour = juce::Colours::white;
    launch.content.setNonOwned (dialog);
    launch.componentToCentreAround = over;
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = true;
    launch.resizable = false;

    const auto result = launch.runModal();

    // Any result but 1, as from Cancel, Escape or the window's close button, leaves the caller's
    // options untouched.
    if (result != 1)
        return false;

    options = dialog->getOptions();
    return true;
}
