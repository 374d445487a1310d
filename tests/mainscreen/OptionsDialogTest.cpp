/*
 * Tests OptionsDialog in two ways. The first builds the dialog on a BatchOptions, sets each
 * control directly and reads getOptions back, checking ranges, layout and drawing. The second runs
 * OptionsDialog::show under a ModalDriver that changes one option and then answers by OK, Cancel
 * or Escape.
 */
#include <gtest/gtest.h>

#include "mainscreen/OptionsDialog.h"
#include "support/MessageLoop.h"
#include "support/ModalDriver.h"

TEST (OptionsDialogTest, TheControlsShowAndChangeEveryOption)
{
    BatchOptions chosen;
    chosen.quality = FileConverter::Quality::high;
    chosen.mono = BatchOptions::Mono::mix;
    chosen.trim = true;
    chosen.trimThresholdDb = -48.0;

    OptionsDialog dialog (chosen);
    // Before any change, the controls give back exactly the options passed in.
    EXPECT_TRUE (dialog.getOptions() == chosen);

    // A value is only open to change while its option is on.
    EXPECT_FALSE (dialog.normalizePeak.isEnabled());
    EXPECT_TRUE (dialog.trimThreshold.isEnabled());

    dialog.quality.setSelectedId (1, juce::sendNotificationSync);
    dialog.keepFolders.setToggleState (true, juce::sendNotificationSync);
    dialog.mono.setSelectedId (2, juce::sendNotificationSync);
    dialog.normalize.setToggleState (true, juce::sendNotificationSync);
    dialog.normalize.onClick();
    // -3.04 is stored as -3.0 because the value moves in steps of 0.1 dB.
    dialog.normalizePeak.setValue (-3.04);
    dialog.asciiNames.setToggleState (true, juce::sendNotificationSync);
    dialog.namesMap.setToggleState (true, juce::sendNotificationSync);

    const auto options = dialog.getOptions();
    EXPECT_EQ (options.quality, FileConverter::Quality::device);
    EXPECT_TRUE (options.keepFolders);
    EXPECT_EQ (options.mono, BatchOptions::Mono::automatic);
    EXPECT_TRUE (options.normalize);
    EXPECT_TRUE (dialog.normalizePeak.isEnabled());
    EXPECT_NEAR (options.normalizePeakDb, -3.0, 1e-9);   // in steps of 0.1 dB
    EXPECT_TRUE (options.trim);
    EXPECT_EQ (options.trimThresholdDb, -48.0);
    EXPECT_TRUE (options.asciiNames);
    EXPECT_TRUE (options.namesMapInOutputFolder);

    // Values beyond the range are held at its ends: a peak above full scale is never chosen.
    dialog.normalizePeak.setValue (6.0);
    EXPECT_EQ (dialog.getOptions().normalizePeakDb, BatchOptions::maxNormalizePeakDb);
    // Puts the peak back inside the range after the clamp check.
    dialog.normalizePeak.setValue (-0.3);

    // Every control is laid out inside the dialog, and the dialog can be drawn.
    dialog.resized();
    for (auto* child : dialog.getChildren())
        EXPECT_TRUE (dialog.getLocalBounds().contains (child->getBounds())) << child->getName();

    juce::Image image (juce::Image::RGB, dialog.getWidth(), dialog.getHeight(), true);
    juce::Graphics g (image);
    dialog.paintEntireComponent (g, true);

    // The picture in the user's documentation, kept beside the tests' other screenshots.
    if (auto data = juce::SystemStats::getEnvironmentVariable ("ORVO_TEST_DATA", {}); data.isNotEmpty())
    {
        const auto folder = juce::File (data).getChildFile ("screenshots");
        folder.createDirectory();
        juce::FileOutputStream out (folder.getChildFile ("options-dialog.png"));
        if (out.openedOk())
        {
            // A FileOutputStream opened on an existing file writes at its end, so rewinding and
            // truncating replace the older screenshot.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
}

TEST (OptionsDialogTest, OkKeepsTheChoiceAndCancelOrEscapeLeaveTheOptionsAsTheyWere)
{
    // Each case names the answer, how the modal is given it, and whether the change made in the
    // dialog should reach the options.
    struct Case { const char* what; std::function<void (juce::Component&)> answer; bool kept; };
    const Case cases[] = {
        { "OK", [] (juce::Component& modal) { ModalDriver::clickButton (modal, "OK"); }, true },
        { "Cancel", [] (juce::Component& modal) { ModalDriver::clickButton (modal, "Cancel"); }, false },
        { "Escape", [] (juce::Component& modal)
          {
              if (auto* content = ModalDriver::findChild<OptionsDialog> (modal))
                  content->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
          }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Called for each modal the driver finds: it turns on asciiNames as a user would, then
        // gives the case's answer.
        ModalDriver driver ([&c] (juce::Component& modal, const ModalDriver::Seen&)
        {
            if (auto* content = ModalDriver::findChild<OptionsDialog> (modal))
                content->asciiNames.setToggleState (true, juce::sendNotificationSync);

            c.answer (modal);
        });

        BatchOptions options;
        // Blocks until the dialog is answered; only OK returns true and writes the changed
        // asciiNames back.
        const auto accepted = OptionsDialog::show (options, nullptr);
        EXPECT_EQ (accepted, c.kept);
        EXPECT_EQ (options.asciiNames, c.kept);
        // Exactly one modal window was shown, titled "Options".
        ASSERT_EQ (driver.getSeen().size(), 1);
        EXPECT_EQ (driver.getSeen()[0].title, "Options");
    }
}
