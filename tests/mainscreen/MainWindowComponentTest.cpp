/*
 * Tests MainWindowComponent as the main window holds it, wired to a real FileQueue and
 * ConverterController. The fixture puts the component and a recorder on one broadcaster and gives
 * the controller a second one, so the recorder sees only what travels on the first. The first test
 * checks bounds, child order, fonts, colours and painted pixels. The others send messages on the
 * bus and check how buttons, the queue and the drop area's table answer them, waiting through the
 * message loop because delivery is asynchronous.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "conversion/batch/ConverterController.h"
#include "filelist/DragDrop.h"
#include "filelist/DragDropArea.h"
#include "filelist/DragDropTableModel.h"
#include "filelist/FileQueue.h"
#include "mainscreen/FallbackTypeface.h"
#include "mainscreen/MainWindowComponent.h"
#include "mainscreen/TypefaceResolver.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

namespace
{
    // Keeps every message received, in order of arrival.
    struct MessageRecorder : public juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    };

    // The component as the main window holds it, 420 x 696. The controller
    // answers on a bus of its own, so that only this component's messages
    // travel on the bus under test.
    struct MainScreen : public ::testing::Test
    {
        MainScreen()
        {
            auto area = std::make_unique<DragDropArea> (new DragDropTableModel (&queue));
            // A raw pointer is kept before ownership of the area moves into the component, so the
            // tests can reach it afterwards.
            dropArea = area.get();
            // The list is made first so the controller can take a reference to it. Moving the
            // unique_ptr into the component leaves the object where it is, so that reference stays
            // valid.
            auto list = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
            controller = std::make_unique<ConverterController> (queue, *list, progress, controllerBus);
            component = std::make_unique<MainWindowComponent> (std::move (area), std::make_unique<juce::ProgressBar> (progress),
                                                               std::move (list), bus, *controller);
            // The component reacts to the bus, and the recorder logs everything on it, including
            // the component's own sends.
            bus.addActionListener (component.get());
            bus.addActionListener (&recorder);
            component->setSize (420, 696);
        }

        ~MainScreen() override
        {
            // Listeners go first so no late message reaches a component being destroyed. The
            // component is then destroyed before the controller it holds a reference to.
            bus.removeAllActionListeners();
            component.reset();
            controller.reset();
        }

        juce::File audioFile (const juce::String& name)
        {
            // Writes a four-byte file holding "RIFF" in the temporary folder and returns it.
            return folder.createFile (name, juce::MemoryBlock ("RIFF", 4));
        }

        TemporaryFolder folder { "orvo-main-screen" };
        FileQueue queue;
        // The value the progress bar shows and the controller writes.
        double progress = 0.0;
        juce::ActionBroadcaster bus, controllerBus;
        MessageRecorder recorder;
        DragDropArea* dropArea = nullptr;
        std::unique_ptr<ConverterController> controller;
        std::unique_ptr<MainWindowComponent> component;
    };
}

TEST_F (MainScreen, LayoutStackingAndStyles)
{
    auto& c = *component;
    EXPECT_EQ (dropArea->getBounds(), juce::Rectangle<int> (16, 100, 389, 278));
    EXPECT_EQ (c.getConvertButton().getBounds(), juce::Rectangle<int> (290, 379, 117, 38));
    EXPECT_EQ (c.getProgressBar().getBounds(), juce::Rectangle<int> (16, 440, 389, 25));
    EXPECT_EQ (c.getConvertedFilesList().getBounds(), juce::Rectangle<int> (16, 508, 383, 169));
    EXPECT_EQ (c.getProgressLabel().getBounds(), juce::Rectangle<int> (16, 470, 389, 15));
    EXPECT_EQ (c.getConvertedFilesLabel().getBounds(), juce::Rectangle<int> (16, 485, 389, 25));
    EXPECT_EQ (c.getClearAllButton().getBounds(), juce::Rectangle<int> (27, 379, 13, 13));
    EXPECT_EQ (c.getClearAllButton().getName(), "Clear All");

    // Added in this order, the last on top: the heading lies over the list.
    const juce::Array<juce::Component*> order { dropArea, &c.getConvertButton(), &c.getProgressBar(), &c.getConvertedFilesList(),
                                                &c.getConvertedFilesLabel(), &c.getProgressLabel(), &c.getClearAllButton() };
    // Children are compared in insertion order, which is also z-order: later ones paint over
    // earlier ones.
    EXPECT_EQ (juce::Array<juce::Component*> (c.getChildren().begin(), c.getChildren().size()), order);

    // Resolving the family at run time makes the check match whatever face this system provides
    // for that name.
    const auto helvetica = TypefaceResolver::resolveFamily ("Helvetica");
    auto& heading = c.getConvertedFilesLabel();
    EXPECT_EQ (heading.getText(), "CONVERTED FILES");
    EXPECT_EQ (heading.getFont().getTypefaceName(), helvetica);
    EXPECT_EQ (heading.getFont().getHeight(), 16.0f);
    EXPECT_FALSE (heading.getFont().isItalic());
    EXPECT_EQ (heading.getJustificationType(), juce::Justification (juce::Justification::centred));
    auto& caption = c.getProgressLabel();
    EXPECT_EQ (caption.getText(), "Progress");
    EXPECT_EQ (caption.getFont().getTypefaceName(), helvetica);
    EXPECT_EQ (caption.getFont().getHeight(), 11.0f);
    EXPECT_TRUE (caption.getFont().isItalic());
    EXPECT_EQ (caption.getJustificationType(), juce::Justification (juce::Justification::left));
    for (auto* label : { &heading, &caption })
    {
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff858585));
        EXPECT_FALSE (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick());
    }

    auto& list = c.getConvertedFilesList();
    EXPECT_TRUE (list.isReadOnly());
    EXPECT_TRUE (list.isMultiLine());
    EXPECT_FALSE (list.isCaretVisible());
    EXPECT_EQ (list.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00ffffff));
    EXPECT_FALSE (list.getWantsKeyboardFocus());   // passed by Tab: not a control
    // Converted names in any script: the list's font falls back to other faces.
    EXPECT_NE (nullptr, dynamic_cast<FallbackTypeface*> (list.getFont().getTypefacePtr().get()));
    // The fallback typeface carries the default font's typeface name.
    EXPECT_EQ (juce::Font().getTypefacePtr()->getName(), list.getFont().getTypefaceName());
    EXPECT_EQ (c.getProgressBar().findColour (juce::ProgressBar::backgroundColourId), juce::Colour (0xffd3d3d3));

    // Painted: the background, the list's panel and the black caption beside the X.
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), false);
    const auto panel = juce::ImageCache::getFromMemory (BinaryData::Orvo_ConvertedFilesBackground_png,
                                                        BinaryData::Orvo_ConvertedFilesBackground_pngSize);
    // The panel image is drawn unscaled from the list's origin (16, 508), so pixel (190, 160) of
    // the image lands at (206, 668).
    EXPECT_EQ (image.getPixelAt (16 + 190, 508 + 160), panel.getPixelAt (190, 160));
    int black = 0;
    // Rows 379 to 391 and columns 40 to 99, just right of the 13-pixel X at x 27 to 39, hold the
    // caption; more than 30 dark pixels show it is painted.
    for (int y = 379; y < 392; ++y)
        for (int x = 40; x < 100; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.2f)
                ++black;
    EXPECT_GT (black, 30);
    for (int y = 379; y < 392; ++y)
        EXPECT_GT (image.getPixelAt (39 + 70, y).getBrightness(), 0.5f);   // past the caption's end
}

TEST_F (MainScreen, ButtonsSendTheirMessagesAndFollowTheBatch)
{
    auto& convert = component->getConvertButton();
    auto& clearAll = component->getClearAllButton();

    // The press itself changes nothing; the message coming back does.
    convert.triggerClick();
    // Still enabled right after the click: only the "Convert" message coming back through the bus
    // disables the buttons.
    EXPECT_TRUE (convert.isEnabled());
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return recorder.messages.contains ("Convert"); }));
    EXPECT_EQ (recorder.messages, juce::StringArray ("Convert"));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! convert.isEnabled(); }));
    EXPECT_FALSE (clearAll.isEnabled());

    // Any other text, the empty one included, changes no button.
    for (auto text : { "", "convert", "Convert ", "Clear All", "Abort" })
    {
        bus.sendActionMessage (text);
        // Delivers the posted message before the button is checked.
        ASSERT_TRUE (MessageLoop::runPostedMessages());
        EXPECT_FALSE (convert.isEnabled()) << text;
    }

    bus.sendActionMessage ("Conversion Complete");
    // "Conversion Complete" enables both buttons again.
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return convert.isEnabled() && clearAll.isEnabled(); }));

    // The X sends "Clear All", which the controller (listening here) obeys.
    queue.addFile (audioFile ("a.wav"));
    ASSERT_EQ (queue.getNumEntries(), 1);
    recorder.messages.clear();
    clearAll.triggerClick();
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return queue.getNumEntries() == 0; }));
    EXPECT_EQ (recorder.messages, juce::StringArray ("Clear All"));
    EXPECT_TRUE (convert.isEnabled());
}

TEST_F (MainScreen, EveryMessageRefreshesTheTable)
{
    // The area is not the queue's listener here, so only a message refreshes it.
    queue.addFile (audioFile ("a.wav"));
    queue.addFile (audioFile ("b.wav"));
    auto& table = dropArea->getTable();
    // Column 3 of row 1 is the second file's name cell; it has no component until a refresh builds
    // the table.
    EXPECT_EQ (table.getCellComponent (3, 1), nullptr);

    bus.sendActionMessage ("something else");
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return table.getCellComponent (3, 1) != nullptr; }));
    // No third row, since the queue holds two files.
    EXPECT_EQ (table.getCellComponent (3, 2), nullptr);
}
