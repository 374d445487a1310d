#pragma once

#include <atomic>
#include <map>
#include <juce_graphics/juce_graphics.h>

/** The faces that fallback typefaces borrow characters from, found through
    fontconfig and loaded once for the whole process, each under a small
    number that stays the same until shutdown. Also keeps one fallback
    typeface per own face, so that every font of a face shares one
    character-to-face table.

    fontconfig sorts the installed faces once per family asked for; a
    character then takes the first of them that has it, which is the face
    fontconfig itself would choose for it (a face's coverage of the
    character outranks the family in its matching), without a sort of every
    installed face per character.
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

    /** How many times fontconfig was asked to sort the installed faces. */
    int getNumQueries() const noexcept   { return queries; }

    /** Numbers above this are never given out: they must fit in a glyph
        number's high bits. */
    static constexpr int maxFaces = 1000;

    JUCE_DECLARE_SINGLETON (FallbackFaces, false)

private:
    struct FontSetDeleter { void operator() (void* set) const; };
    using SortedFaces = std::unique_ptr<void, FontSetDeleter>;   // an FcFontSet

    /** The installed faces in fontconfig's order of preference for the family. */
    void* getSortedFaces (const juce::String& family);

    /** A face of the family and style the framework knows, or else the face
        in the file; checked to draw the character. */
    int loadFace (const juce::StringArray& families, const juce::String& style,
                  const juce::String& file, int faceIndex, juce::juce_wchar character);

    juce::CriticalSection lock;
    juce::StringArray keys;                     // face number n at index n - 1
    juce::Array<juce::Typeface::Ptr> faces;
    std::map<juce::Typeface*, juce::Typeface::Ptr> fallbackTypefaces;
    std::map<juce::String, SortedFaces> sortedFaces;
    std::atomic<int> queries { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackFaces)
};
