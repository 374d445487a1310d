/*
 * Keeps a process-wide cache behind one re-entrant lock: fontconfig's sorted font sets per family,
 * the loaded fallback faces and their numbers, and one FallbackTypeface per own face. findFaceFor
 * walks the sorted set for the preferred family and passes each usable candidate to loadFace.
 * loadFace reuses a face already loaded from the same file and index, or loads it by family
 * through the framework, or else from its file. Faces are only appended, so a number (an index
 * plus one) keeps pointing at the same face.
 */
#include "mainscreen/FallbackFaces.h"

#include <fontconfig/fontconfig.h>

#include "mainscreen/FallbackTypeface.h"

JUCE_IMPLEMENT_SINGLETON (FallbackFaces)

FallbackFaces::FallbackFaces() = default;

FallbackFaces::~FallbackFaces()
{
    // Clears the singleton's pointer, so a later getInstance makes a new object instead of
    // returning this deleted one.
    clearSingletonInstance();
}

juce::Typeface::Ptr FallbackFaces::getFallbackTypefaceFor (const juce::Typeface::Ptr& ownFace)
{
    const juce::ScopedLock sl (lock);
    // The map is keyed by raw pointer. The stored FallbackTypeface holds its own face, so that
    // face outlives the entry and its address cannot be reused by another face. operator[] adds a
    // null entry on first use.
    auto& fallback = fallbackTypefaces[ownFace.get()];

    if (fallback == nullptr)
        fallback = new FallbackTypeface (ownFace);

    return fallback;
}

juce::Typeface* FallbackFaces::getFace (int number) const
{
    const juce::ScopedLock sl (lock);
    // Out-of-range numbers such as 0 give nullptr through juce::Array's operator[].
    return faces[number - 1].get();
}

void FallbackFaces::FontSetDeleter::operator() (void* set) const
{
    FcFontSetDestroy (static_cast<FcFontSet*> (set));
}

// Called only from findFaceFor, with the lock held. If FcInit fails or the sort returns nothing,
// the entry stays empty and the next call tries again.
void* FallbackFaces::getSortedFaces (const juce::String& family)
{
    auto& sorted = sortedFaces[family];

    if (sorted == nullptr && FcInit() != FcFalse)
    {
        if (auto* pattern = FcPatternCreate())
        {
            // Counts sorts, not cache hits.
            ++queries;
            FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
            FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
            // fontconfig needs these substitutions on a pattern before FcFontSort can rank against
            // it.
            FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);

            FcResult result = FcResultNoMatch;
            // With trim set to FcFalse, fontconfig keeps every font, including those that add no
            // new coverage.
            sorted.reset (FcFontSort (nullptr, pattern, FcFalse, nullptr, &result));
            FcPatternDestroy (pattern);
        }
    }

    return sorted.get();
}

int FallbackFaces::findFaceFor (juce::juce_wchar character, const juce::String& preferredFamily)
{
    const juce::ScopedLock sl (lock);
    auto* candidates = static_cast<FcFontSet*> (getSortedFaces (preferredFamily));

    // The first face in the platform's order of preference that has the
    // character and that the framework can draw.
    for (int i = 0; candidates != nullptr && i < candidates->nfont; ++i)
    {
        auto* face = candidates->fonts[i];
        FcCharSet* coverage = nullptr;
        FcBool flag = FcFalse;

        if (FcPatternGetCharSet (face, FC_CHARSET, 0, &coverage) != FcResultMatch
            || FcCharSetHasChar (coverage, (FcChar32) character) == FcFalse)
            continue;

        // Colour (bitmap) faces and bitmap-only faces have no outlines to draw.
        if (FcPatternGetBool (face, FC_COLOR, 0, &flag) == FcResultMatch && flag == FcTrue)
            continue;

        // An FC_OUTLINE value of false marks a bitmap-only face; a face without the property is
        // still tried.
        if (FcPatternGetBool (face, FC_OUTLINE, 0, &flag) == FcResultMatch && flag == FcFalse)
            continue;

        juce::StringArray families;
        FcChar8* text = nullptr;

        // All of the family names a face lists are collected, because loadFace checks each one
        // against the framework's names.
        for (int n = 0; FcPatternGetString (face, FC_FAMILY, n, &text) == FcResultMatch; ++n)
            families.add (juce::String::fromUTF8 (reinterpret_cast<const char*> (text)));

        juce::String style, file;

        if (FcPatternGetString (face, FC_STYLE, 0, &text) == FcResultMatch)
            style = juce::String::fromUTF8 (reinterpret_cast<const char*> (text));

        if (FcPatternGetString (face, FC_FILE, 0, &text) == FcResultMatch)
            file = juce::String::fromUTF8 (reinterpret_cast<const char*> (text));

        int faceIndex = 0;
        // The index stays 0 when fontconfig gives none.
        FcPatternGetInteger (face, FC_INDEX, 0, &faceIndex);

        // A candidate that fails to load, or that draws only its box, gives way to the next one.
        if (const auto found = loadFace (families, style, file, faceIndex, character); found > 0)
            return found;
    }

    return 0;
}

int FallbackFaces::loadFace (const juce::StringArray& families, const juce::String& style,
                             const juce::String& file, int faceIndex, juce::juce_wchar character)
{
    // A face is identified by its file plus its index within a collection file, for example
    // "file\n2".
    const auto key = file + "\n" + juce::String (faceIndex);
    juce::Typeface::Ptr face;

    {
        const juce::ScopedLock sl (lock);
        const auto known = keys.indexOf (key);

        // A face loaded for an earlier character is reused, but it is still checked against this
        // character. Index n is number n + 1.
        if (known >= 0)
            return FallbackTypeface::drawsCharacter (*faces[known], character) ? known + 1 : 0;

        // Once 1000 faces are loaded, no new face is added.
        if (faces.size() >= maxFaces)
            return 0;
    }

    // The framework's own list of faces first: it loads each face of a
    // collection file by its family name.
    static const auto loadable = juce::Font::findAllTypefaceNames();

    for (auto& family : families)
    {
        if (! loadable.contains (family))
            continue;

        // The name check rejects the other face the framework may substitute when the family or
        // style is not found.
        auto candidate = juce::Font (family, style, 10.0f).getTypefacePtr();

        if (candidate != nullptr && candidate->getName() == family)
        {
            face = candidate;
            break;
        }
    }

    // A face outside the framework's font folders is read from its file; the
    // framework loads only the first face of a file.
    if (face == nullptr && faceIndex == 0 && juce::File (file).existsAsFile())
    {
        // Reading is tried only for index 0, since loading from memory gives only a file's first
        // face.
        juce::MemoryBlock data;

        if (juce::File (file).loadFileAsData (data))
            face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    if (face == nullptr)
        return 0;

    const juce::ScopedLock sl (lock);
    // The face is kept even if it cannot draw this character, so later characters from the same
    // file find it by key.
    keys.add (key);
    faces.add (face);
    // After the append, the size equals the new face's number.
    return FallbackTypeface::drawsCharacter (*face, character) ? faces.size() : 0;
}
