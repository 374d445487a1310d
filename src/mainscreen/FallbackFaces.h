#pragma once

#include <atomic>
#include <map>
#include <juce_graphics/juce_graphics.h>

/** The faces that fallback typefaces borrow characters from, found through
    fontconfig and loaded once for the whole process, each under a small
    number that stays the same until shutdown. Also keeps one fallback
    typeface per own face, so that every font of a face shares one
    character-to-face table.
*/
class FallbackFaces : private juce::DeletedAtShutdown
{
public:
    FallbackFaces();
    ~FallbackFaces() override;

    /** The fallback typeface for a face (made on first use). */
    juce::Typeface::Ptr getFallbackTypefaceFor (const juce::Typeface::Ptr& ownFace);

    /** Asks fontconfig for an installed outline face that draws the
        character, preferring faces like the given family. Returns its
        number (1 or more), or 0 when no face the framework can load has it. */
    int findFaceFor (juce::juce_wchar character, const juce::String& preferredFamily);

    /** The face of a number that findFaceFor returned; nullptr for any other. */
    juce::Typeface* getFace (int number) const;

    int getNumQueries() const noexcept   { return queries; }

    /** Numbers above this are never given out: they must fit in a glyph
        number's high bits. */
    static constexpr int maxFaces = 1000;

    JUCE_DECLARE_SINGLETON (FallbackFaces, false)

private:
    /** A face of the family and style the framework knows, or else the face
        in the file; checked to draw the character. */
    int loadFace (const juce::StringArray& families, const juce::String& style,
                  const juce::String& file, int faceIndex, juce::juce_wchar character);

    juce::CriticalSection lock;
    juce::StringArray keys;                     // face number n at index n - 1
    juce::Array<juce::Typeface::Ptr> faces;
    std::map<juce::Typeface*, juce::Typeface::Ptr> fallbackTypefaces;
    std::atomic<int> queries { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackFaces)
};
