/*
 * Fits a label's text into a limited number of wrapped lines by shortening the middle of its
 * longest line. countLines measures wrapping by laying the text out as glyphs and counting
 * distinct baselines. elideMiddle uses countLines to search for how many characters of the longest
 * line can stay. getDisplayedText keeps elideMiddle's result until the text, font or text area
 * changes; paint draws that result, and getTooltip offers the whole text only when the two differ.
 * fitHeightToText counts lines at the current width, so it gives the right height only once the
 * width is set.
 */
#include "mainscreen/PathLabel.h"

#include <set>

namespace
{
    const juce::String ellipsis = juce::String::charToString (0x2026);

    // Both ends of the line with `keep` of its characters, the ellipsis between.
    juce::String keepEnds (const juce::String& line, int keep)
    {
        // The extra character goes to the head: keep 5 on "abcdefghij" gives head 3 and tail 2,
        // "abc…ij"; keep 0 gives the ellipsis alone.
        const auto head = (keep + 1) / 2;
        return line.substring (0, head) + ellipsis + line.substring (line.length() - (keep - head));
    }
}

PathLabel::PathLabel() = default;
PathLabel::~PathLabel() = default;

// An empty text lays out no glyphs and still counts as one line.
int PathLabel::countLines (const juce::String& text, const juce::Font& font, float width)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, 0.0f, 0.0f, width, juce::Justification::left);

    // Glyphs on one wrapped line share a baseline, so the number of distinct baselines is the
    // number of lines.
    std::set<float> baselines;

    for (auto& glyph : glyphs)
        baselines.insert (glyph.getBaselineY());

    return juce::jmax (1, (int) baselines.size());
}

juce::String PathLabel::elideMiddle (const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    if (countLines (text, font, width) <= maxLines)
        return text;

    // Only one line is shortened, and ties for longest go to the first such line because the
    // comparison is strict.
    auto lines = juce::StringArray::fromLines (text);
    int longest = 0;

    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].length() > lines[longest].length())
            longest = i;

    // The most characters that still fit, by halving the range: the lines
    // grow with the characters kept.
    const auto line = lines[longest];
    // Invariant: keeping `fits` characters is known to fit, and keeping `tooMany` is known not to
    // (the whole line did not fit). If no count fits, `fits` stays 0 and the line becomes the
    // ellipsis alone, even if the text still needs more lines.
    int fits = 0, tooMany = line.length();

    // For a 100-character line the trials go 50, then 25 or 75, and so on, until the two bounds
    // are adjacent: about seven layouts instead of a hundred.
    while (tooMany - fits > 1)
    {
        const auto keep = (fits + tooMany) / 2;
        lines.set (longest, keepEnds (line, keep));

        if (countLines (lines.joinIntoString ("\n"), font, width) <= maxLines)
            fits = keep;
        else
            tooMany = keep;
    }

    // The last trial may have been one that did not fit, so the line is set again from the last
    // count that did.
    lines.set (longest, keepEnds (line, fits));
    return lines.joinIntoString ("\n");
}

juce::Rectangle<int> PathLabel::getTextArea()
{
    // The text area is the local bounds less the border the look and feel gives labels.
    return getLookAndFeel().getLabelBorderSize (*this).subtractedFrom (getLocalBounds());
}

void PathLabel::fitHeightToText (int standardHeight, int maxLines)
{
    const auto font = getLookAndFeel().getLabelFont (*this);
    const auto border = getLookAndFeel().getLabelBorderSize (*this);
    const auto width = (float) (getWidth() - border.getLeftAndRight());

    // One line to spare, since drawing breaks the lines where it fits them.
    const auto lines = juce::jmin (countLines (getText(), font, width), maxLines) + 1;
    // For example, 3 measured lines with maxLines 5 give 4 lines; at a 15-pixel font that is 60,
    // plus a top and bottom border of 4 gives 64, raised to standardHeight if that is larger.
    const auto needed = (int) std::ceil ((float) lines * font.getHeight()) + border.getTopAndBottom();
    setSize (getWidth(), juce::jmax (standardHeight, needed));
}

juce::String PathLabel::getDisplayedText()
{
    const auto font = getLookAndFeel().getLabelFont (*this);
    const auto area = getTextArea();
    // The three parts are joined with newlines, so a change in any one of them elides again.
    const auto key = getText() + "\n" + font.toString() + "\n" + area.toString();

    if (key != displayedFor)
    {
        // The line that fitHeightToText keeps spare stays free.
        const auto lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()) - 1);
        displayed = elideMiddle (getText(), font, (float) area.getWidth(), lines);
        displayedFor = key;
    }

    return displayed;
}

juce::String PathLabel::getTooltip()
{
    const auto text = getText();
    // Empty when nothing was elided, so the whole text shows as a tooltip only when part of it is
    // hidden.
    return getDisplayedText() == text ? juce::String() : text;
}

void PathLabel::paint (juce::Graphics& g)
{
    // The look's label drawing, with the displayed text for the label's text.
    auto& lf = getLookAndFeel();
    g.fillAll (findColour (backgroundColourId));

    // A disabled label draws its text and its outline at half alpha.
    const auto alpha = isEnabled() ? 1.0f : 0.5f;
    const auto font = lf.getLabelFont (*this);
    const auto area = getTextArea();

    g.setColour (findColour (textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    // Drawing is allowed the spare line as well, so a text that wraps onto one more line when
    // drawn still has room for it.
    g.drawFittedText (getDisplayedText(), area, getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), getMinimumHorizontalScale());

    g.setColour (findColour (outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (getLocalBounds());
}
