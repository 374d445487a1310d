#pragma once

#include <unordered_map>
#include <juce_graphics/juce_graphics.h>

/** A typeface that draws every character its own face lacks with an
    installed face that has it.

    The framework on Linux draws a character missing from a face as that
    face's empty box. This typeface keeps its own face's metrics, glyphs and
    kerning for every character that face has, so Latin text looks exactly as
    before; for any other character it takes the installed face that
    fontconfig prefers among those that cover it (outline faces only: the
    framework cannot draw colour bitmaps, so emoji come from a monochrome
    face) and remembers the answer per character. Glyphs of other faces carry their face's number in the
    glyph number's high bits, so that the renderer's glyph cache never mixes
    them up with the own face's box for the same character.
*/
class FallbackTypeface : public juce::Typeface
{
public:
    /** The same font (family, style, height, scale, kerning, underline) with
        a typeface that falls back; a font that already falls back is
        returned as it is. Call it after every change of style: the framework
        drops a font's typeface when its style changes. */
    static juce::Font wrap (const juce::Font& font);

    explicit FallbackTypeface (juce::Typeface::Ptr ownFace);
    ~FallbackTypeface() override;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

    /** The face that draws the character: the own face, another face, or
        nullptr for a character that draws nothing (a variation selector or
        joiner that no face has). */
    juce::Typeface::Ptr getFaceFor (juce::juce_wchar character);

    /** How many times this process had fontconfig sort the installed faces,
        for the tests that show that the answers are kept. */
    static int getNumFontconfigQueries() noexcept;

    /** True if the face draws the character with a glyph of its own rather
        than its box for missing characters. */
    static bool drawsCharacter (juce::Typeface& face, juce::juce_wchar character);

private:
    /** Index of the face for a character: 0 for the own face, a face number
        (see the .cpp) for another face, or the number of the faceless. */
    int getSourceFor (juce::juce_wchar character);
    juce::Typeface* getSourceFace (int source) const;

    juce::Typeface::Ptr ownFace;
    std::unordered_map<juce::juce_wchar, int> sources;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};
