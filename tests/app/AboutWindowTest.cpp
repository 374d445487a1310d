/*
 * Checks the about window's fixed size and frame, its version label, the two legal lines drawn on
 * its picture, and that a click, Escape or Return closes it. Each window is created with new and
 * deletes itself. A SafePointer to it turns null when that happens, and each test detects the
 * closing that way.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "app/AboutComponent.h"
#include "app/AboutWindow.h"
#include "app/ApplicationConstants.h"
#include "support/MessageLoop.h"

TEST (AboutWindow, PictureVersionAndLegalLines)
{
    auto* window = new AboutWindow();   // deletes itself when clicked
    // Becomes null once the window has deleted itself.
    juce::Component::SafePointer<AboutWindow> alive (window);
    auto& content = *window->getAboutComponent();

    EXPECT_EQ (window->getBounds().getWidth(), 420);
    EXPECT_EQ (window->getBounds().getHeight(), 255);
    // The content is inset by one pixel on each side: 420 - 2 = 418 and 255 - 2 = 253.
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (1, 1, 418, 253));
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isUsingNativeTitleBar());

    auto& label = content.getVersionLabel();
    EXPECT_EQ (label.getName(), "new label");
    EXPECT_EQ (label.getText(), "Version: " + applicationVersion);
    // The label starts at the vertical middle of the content: 253 / 2 = 126 in integer arithmetic.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 253 / 2, 418, 15));
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FALSE (label.isEditable());
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::black);   // readable on the picture

    // Two one-line notices of our own: the copyright and the licence.
    EXPECT_TRUE (AboutComponent::firstLegalLine.contains ("Copyright"));
    EXPECT_TRUE (AboutComponent::secondLegalLine.contains ("GNU General Public License v3.0"));

    // Drawn in black, centred, in the rows at 211 and 227.
    const auto image = content.createComponentSnapshot (content.getLocalBounds(), false);
    // Pixels with brightness below 0.15 in the 15 rows from each top count as the line's text;
    // left and right record the outermost such columns.
    for (int top : { 211, 227 })
    {
        int left = image.getWidth(), right = 0;
        for (int y = top; y < top + 15; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.15f)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }
        // If no dark pixel was found, left is still the image width and right 0, so this fails.
        ASSERT_LT (left, right) << top;
        // The midpoint of the dark pixels must lie within 4 pixels of the content's centre, 418 /
        // 2 = 209.
        EXPECT_NEAR ((left + right) / 2.0, image.getWidth() / 2.0, 4.0) << top;
        EXPECT_GT (left, 5) << "the line fits without an ellipsis";
    }

    // A click on the picture closes the window (the real click is in the end-to-end test).
    const auto now = juce::Time::getCurrentTime();
    // A synthetic single mouse-up at (30, 30), with the content as both event and originating
    // component.
    content.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 30.0f }, {},
                                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &content, &content, now, { 30.0f, 30.0f }, now, 1, false));
    EXPECT_EQ (alive, nullptr);
}

TEST (AboutWindow, EscapeAndReturnCloseItLikeAClick)
{
    // A new window is made for each key, because the previous one deleted itself.
    for (int key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        SCOPED_TRACE (key);
        auto* window = new AboutWindow();
        juce::Component::SafePointer<AboutWindow> alive (window);
        auto& content = *window->getAboutComponent();

        // Other keys leave it open.
        EXPECT_FALSE (content.keyPressed (juce::KeyPress ('a')));
        EXPECT_NE (alive, nullptr);

        EXPECT_TRUE (content.keyPressed (juce::KeyPress (key)));
        EXPECT_EQ (alive, nullptr);
    }
}
