/*
 * Routes each character to a source: its own face, a numbered face from FallbackFaces, or the
 * faceless source for ignorable characters that no face draws. getSourceFor decides once per
 * character and caches the answer. getGlyphPositions splits text into runs by source, lays out
 * each run with that source's face, and tags its glyph numbers with the source in bit 21 and up.
 * getOutlineForGlyph and getEdgeTableForGlyph read the tag back to pass each glyph to its face,
 * and metrics come from the own face alone.
 */
#include "mainscreen/FallbackTypeface.h"

#include "mainscreen/FallbackFaces.h"

namespace
{
    // A glyph number holds its face's number above the character's own glyph
    // number, which for the framework's faces is the character (below 2^21).
    constexpr int glyphBits = 21;
    constexpr int glyphMask = (1 << glyphBits) - 1;
    constexpr int ownSource = 0;
    // One past the largest face number, so it never collides with a real face.
    constexpr int facelessSource = FallbackFaces::maxFaces + 1;

    // Source 3 with glyph 20013 gives (3 << 21) | 20013 = 6311469, which shifts back to 3 and
    // masks back to 20013. 1001 << 21 still fits in a 32-bit int. Negative glyph numbers always
    // count as the own face's, unchanged.
    int sourceOfGlyph (int glyph)             { return glyph < 0 ? ownSource : glyph >> glyphBits; }
    int glyphInSource (int glyph)             { return glyph < 0 ? glyph : glyph & glyphMask; }
    int makeGlyph (int source, int glyph)     { return source == ownSource ? glyph : (source << glyphBits) | (glyph & glyphMask); }

    // A code point that no face maps: every face draws its missing-glyph box for it.
    constexpr juce::juce_wchar neverMapped = 0x10ffff;

    // Characters that draw nothing by themselves: variation selectors (as in
    // emoji sequences), joiners, direction marks, tags.
    bool isDefaultIgnorable (juce::juce_wchar c)
    {
        return (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064)
               || (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || (c >= 0xe0000 && c <= 0xe0fff);
    }
}

juce::Font FallbackTypeface::wrap (const juce::Font& font)
{
    auto own = font.getTypefacePtr();

    // A font without a typeface, or one that already falls back, is returned unchanged, so
    // wrapping twice never nests.
    if (own == nullptr || dynamic_cast<FallbackTypeface*> (own.get()) != nullptr)
        return font;

    // All fonts of one face share one FallbackTypeface, and with it one per-character cache.
    juce::Font result (FallbackFaces::getInstance()->getFallbackTypefaceFor (own));
    result.setHeight (font.getHeight());
    result.setHorizontalScale (font.getHorizontalScale());
    result.setExtraKerningFactor (font.getExtraKerningFactor());
    result.setUnderline (font.isUnderlined());
    return result;
}

// Takes the own face's name and style, and getSourceFor passes that name to fontconfig as the
// preferred family.
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr face)
    : juce::Typeface (face->getName(), face->getStyle()),
      ownFace (std::move (face))
{
}

FallbackTypeface::~FallbackTypeface() = default;

// All metrics come from the own face, so fallback glyphs never change line height.
float FallbackTypeface::getAscent() const                { return ownFace->getAscent(); }
float FallbackTypeface::getDescent() const               { return ownFace->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const  { return ownFace->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const                  { return ownFace->isHinted(); }

int FallbackTypeface::getNumFontconfigQueries() noexcept
{
    return FallbackFaces::getInstance()->getNumQueries();
}

bool FallbackTypeface::drawsCharacter (juce::Typeface& face, juce::juce_wchar character)
{
    auto outlineOf = [&face] (juce::juce_wchar c, juce::Path& path)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        // Only the first glyph of the character's layout is compared.
        return ! glyphs.isEmpty() && face.getOutlineForGlyph (glyphs.getFirst(), path);
    };

    juce::Path glyph, box;

    if (! outlineOf (character, glyph))
        return false;

    // A face that lacks a character returns its box for both characters, so equal paths mean it
    // does not really draw it.
    outlineOf (neverMapped, box);
    return glyph != box;
}

int FallbackTypeface::getSourceFor (juce::juce_wchar c)
{
    // Text in ASCII is always the own face's, whatever its box looks like, so
    // that Latin names keep their exact look.
    if (c < 0x80)
        return ownSource;

    const juce::ScopedLock sl (lock);

    // Cached answers include the own face's box for characters that no face covers.
    if (const auto known = sources.find (c); known != sources.end())
        return known->second;

    int source = ownSource;

    // Another face is looked for only when the own face cannot draw the character. An uncovered,
    // non-ignorable character keeps the own face's box.
    if (! drawsCharacter (*ownFace, c))
    {
        if (const auto face = FallbackFaces::getInstance()->findFaceFor (c, getName()); face > 0)
            source = face;
        else if (isDefaultIgnorable (c))
            source = facelessSource;
    }

    sources[c] = source;
    return source;
}

juce::Typeface* FallbackTypeface::getSourceFace (int source) const
{
    if (source == ownSource)
        return ownFace.get();

    if (source == facelessSource)
        return nullptr;

    return FallbackFaces::getInstance()->getFace (source);
}

juce::Typeface::Ptr FallbackTypeface::getFaceFor (juce::juce_wchar character)
{
    return getSourceFace (getSourceFor (character));
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The last offset is the right edge of the last glyph, which is the total advance.
    return offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    // Runs of characters from one face go to that face together, so that the
    // own face's kerning applies inside its runs as it always has.
    auto t = text.getCharPointer();
    // When every character is the own face's, the whole string goes to it in one piece, so kerning
    // matches plain text exactly.
    bool allOwn = true;

    for (auto p = t; ! p.isEmpty();)
        if (getSourceFor (p.getAndAdvance()) != ownSource)
            allOwn = false;

    if (allOwn)
    {
        ownFace->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // xOffsets ends up one entry longer than glyphs: the starting 0, then each glyph's right edge.
    xOffsets.add (0.0f);
    float x = 0.0f;

    while (! t.isEmpty())
    {
        const auto runStart = t;
        const auto source = getSourceFor (*t);
        int length = 0;

        // getSourceFor is cached, so this second pass costs only map lookups.
        while (! t.isEmpty() && getSourceFor (*t) == source)
        {
            ++t;
            ++length;
        }

        const juce::String run (runStart, (size_t) length);

        if (auto* face = getSourceFace (source))
        {
            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            face->getGlyphPositions (run, runGlyphs, runOffsets);

            for (int i = 0; i < runGlyphs.size(); ++i)
            {
                glyphs.add (makeGlyph (source, runGlyphs.getUnchecked (i)));
                // runOffsets[i + 1] is glyph i's right edge within the run. For a run "ab" with
                // offsets 0, 5, 10 starting at x = 20, this adds 25 and 30.
                xOffsets.add (x + runOffsets[i + 1]);
            }

            // The next run starts where this one ends.
            x += runOffsets.getLast();
        }
        else
        {
            // Drawn by no face: no ink and no advance.
            for (auto c : run)
            {
                // The character stays in the low bits, and its offset equals x, giving it zero
                // width.
                glyphs.add (makeGlyph (source, (int) c));
                xOffsets.add (x);
            }
        }
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (auto* face = getSourceFace (sourceOfGlyph (glyphNumber)))
        return face->getOutlineForGlyph (glyphInSource (glyphNumber), path);

    // An empty path with true lets a faceless glyph draw nothing without reporting a failure.
    path.clear();
    return true;
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    if (auto* face = getSourceFace (sourceOfGlyph (glyphNumber)))
        return face->getEdgeTableForGlyph (glyphInSource (glyphNumber), transform, fontHeight);

    // The faceless source has no face, so it has no edge table.
    return nullptr;
}
