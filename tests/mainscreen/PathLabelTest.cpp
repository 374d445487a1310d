#include <gtest/gtest.h>

#include "mainscreen/CustomLook.h"
#include "mainscreen/PathLabel.h"

namespace
{
    const juce::Font font (15.0f);
    constexpr float width = 340.0f;
    const juce::String ellipsis = juce::String::charToString (0x2026);

    juce::String deepPath (int levels)
    {
        juce::String path;
        for (int i = 0; i < levels; ++i)
            path << "/" << juce::String::repeatedString ("folder", 30) << i;
        return path + "/kick drum.wav";
    }
}

TEST (PathLabel, ElidesTheMiddleOfTheLongestLineToFitItsLines)
{
    struct Case { const char* what; juce::String text; int maxLines; bool elided; };
    const Case cases[] = {
        { "a short message stays whole", "Error writing to: /tmp/out/a.wav", 3, false },
        { "a path that fits its lines stays whole", "Error: " + deepPath (1) + "\ncan not be opened", 6, false },
        { "a path of thousands of characters", "Error: " + deepPath (20) + "\ncan not be opened", 6, true },
        { "one line of path", deepPath (20), 2, true },
        { "the narrowest", "Error: " + deepPath (20) + "\ncan not be opened", 2, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto shown = PathLabel::elideMiddle (c.text, font, width, c.maxLines);
        EXPECT_LE (PathLabel::countLines (shown, font, width), c.maxLines);

        if (! c.elided)
        {
            EXPECT_EQ (c.text, shown);
            continue;
        }

        // The start of the message, the end of the path and every other
        // line are kept; only the middle of the path gives way, and no more
        // of it than needed: a few characters more would not fit.
        EXPECT_TRUE (shown.containsIgnoreCase (ellipsis));
        const auto lines = juce::StringArray::fromLines (c.text);
        const auto shownLines = juce::StringArray::fromLines (shown);
        ASSERT_EQ (lines.size(), shownLines.size());
        EXPECT_EQ (lines[0].substring (0, 20), shownLines[0].substring (0, 20));
        EXPECT_TRUE (shownLines[0].endsWith ("/kick drum.wav"));
        for (int i = 1; i < lines.size(); ++i)
            EXPECT_EQ (lines[i], shownLines[i]);

        // One character more, split the same way (the first half rounded up).
        const auto keep = shownLines[0].length() - 1 + 1;
        const auto head = (keep + 1) / 2;
        auto longer = lines;
        longer.set (0, lines[0].substring (0, head) + ellipsis + lines[0].substring (lines[0].length() - (keep - head)));
        EXPECT_GT (PathLabel::countLines (longer.joinIntoString ("\n"), font, width), c.maxLines);
    }
}

TEST (PathLabel, DrawsTheElidedTextKeepsTheWholeOneAndTakesItsHeight)
{
    CustomLook look;
    PathLabel label;
    label.setLookAndFeel (&look);
    label.setSize (350, 60);

    // Short: the standard height, drawn whole, no tooltip.
    label.setText ("Error writing to: /tmp/out/a.wav", juce::dontSendNotification);
    label.fitHeightToText (60, 8);
    EXPECT_EQ (60, label.getHeight());
    EXPECT_EQ (label.getText(), label.getDisplayedText());
    EXPECT_TRUE (label.getTooltip().isEmpty());

    // Long: at most the lines given, one spare; the text and tooltip whole.
    const auto message = "Error: " + deepPath (20) + "\ncan not be opened";
    label.setText (message, juce::dontSendNotification);
    label.fitHeightToText (60, 8);
    const auto lineHeight = look.getLabelFont (label).getHeight();
    EXPECT_LE (label.getHeight(), (int) std::ceil (9 * lineHeight) + 2);
    EXPECT_GE (label.getHeight(), (int) (9 * lineHeight));
    EXPECT_EQ (message, label.getText());
    EXPECT_EQ (message, label.getTooltip());
    EXPECT_NE (message, label.getDisplayedText());
    EXPECT_LE (PathLabel::countLines (label.getDisplayedText(), look.getLabelFont (label), 340.0f), 8);

    // What is painted is the displayed text, all of its lines.
    juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
    {
        juce::Graphics g (image);
        label.paintEntireComponent (g, false);
    }
    int inkRows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                ++inkRows;
                break;
            }
    EXPECT_GT (inkRows, (int) (6 * lineHeight * 0.5f));

    label.setLookAndFeel (nullptr);
}
