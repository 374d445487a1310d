#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A dialog's label for a message that holds a path.

    It takes the height its text needs, up to a number of lines; a longer text
    is drawn with the middle of its longest line (the path) elided, keeping
    the start of the message and the end of the path, so that the dialog and
    its buttons stay on the screen. The whole text stays the label's text
    (for getText and screen readers) and shows as its tooltip.
*/
class PathLabel : public juce::Label
{
public:
    PathLabel();
    ~PathLabel() override;

    /** Gives the label, at its width, the height of its text's lines and one
        to spare: at least standardHeight, at most that of maxLines lines. */
    void fitHeightToText (int standardHeight, int maxLines);

    /** The text as the label draws it at its size. */
    juce::String getDisplayedText();

    /** The whole text when the label draws less of it, else nothing. */
    juce::String getTooltip() override;

    void paint (juce::Graphics&) override;

    /** The number of lines the text wraps onto at that width. */
    static int countLines (const juce::String& text, const juce::Font& font, float width);

    /** The text with the middle of its longest line replaced by an ellipsis,
        as little as it takes to wrap onto maxLines lines at that width; the
        text itself when it does already. */
    static juce::String elideMiddle (const juce::String& text, const juce::Font& font, float width, int maxLines);

private:
    juce::Rectangle<int> getTextArea();

    // The tooltips of the dialogs' labels need a tooltip window; one serves all.
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;

    // The elided text is worked out once per text, font and size.
    juce::String displayedFor, displayed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathLabel)
};
