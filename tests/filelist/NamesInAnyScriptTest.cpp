#include <gtest/gtest.h>

#include "FileListFixture.h"
#include "mainscreen/FallbackTypeface.h"

// File names in Latin, Chinese, Cyrillic (with a letter of the extended
// block) and with an emoji, drawn in the table as the window draws them. The
// framework's default face has the Latin and the common Cyrillic letters
// only; every other glyph must come from another face instead of being the
// default face's box for missing characters.
namespace
{
    // "Kick 鼓声 БочꙊ 🎵.wav"
    const juce::String mixedName = juce::String::fromUTF8 ("Kick \xe9\xbc\x93\xe5\xa3\xb0 \xd0\x91\xd0\xbe\xd1\x87\xea\x99\x8a \xf0\x9f\x8e\xb5.wav");
    constexpr juce::juce_wchar missingEverywhere = 0x10ffff;

    // The alpha of every pixel of the area, as ink from 0 to 1.
    juce::Array<float> inkOf (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Array<float> ink;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink.add (image.getPixelAt (x, y).getFloatAlpha());

        return ink;
    }

    float total (const juce::Array<float>& ink)
    {
        float sum = 0.0f;
        for (auto v : ink)
            sum += v;
        return sum;
    }

    // How much two renderings of one area differ, relative to the larger ink.
    float difference (const juce::Array<float>& a, const juce::Array<float>& b)
    {
        float sum = 0.0f;
        for (int i = 0; i < a.size(); ++i)
            sum += std::abs (a[i] - b[i]);
        return sum / juce::jmax (0.001f, juce::jmax (total (a), total (b)));
    }

    // The line of text as the model's paintCell lays it out in column 2.
    juce::GlyphArrangement layOut (const juce::Font& font, const juce::String& text, juce::Rectangle<int> cell)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, (float) cell.getWidth() - 5.0f, false);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) cell.getX(), 0.0f, (float) cell.getWidth() - 5.0f,
                              (float) cell.getHeight(), juce::Justification::centredLeft);
        return glyphs;
    }

    juce::Image draw (juce::Rectangle<int> size, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        paint (g);
        return image;
    }

    // What the default face alone draws at the same places: the same glyph
    // where it has the character, its missing-character box where it has not.
    juce::GlyphArrangement defaultFaceAt (juce::GlyphArrangement& glyphs, const juce::Font& plain)
    {
        juce::GlyphArrangement reference;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph (i);
            juce::Array<int> numbers;
            juce::Array<float> offsets;
            plain.getGlyphPositions (juce::String::charToString (glyph.getCharacter()), numbers, offsets);
            reference.addGlyph ({ plain, glyph.getCharacter(), numbers[0], glyph.getLeft(), glyph.getBaselineY(),
                                  glyph.getRight() - glyph.getLeft(), glyph.isWhitespace() });
        }

        return reference;
    }

    bool isOwnFaceCharacter (juce::juce_wchar c)   { return c < 0x80 || (c >= 0x0400 && c <= 0x04ff); }
}

TEST (NamesInAnyScript, EveryGlyphOfARowIsDrawnAndLatinLooksAsBefore)
{
    FileListFixture f;
    f.queueFiles ({ mixedName });
    f.settle();
    ASSERT_EQ (1, f.queue.getNumEntries());

    auto* row = f.table().getComponentForRowNumber (0);
    ASSERT_NE (nullptr, row);
    const auto shown = row->createComponentSnapshot (row->getLocalBounds());
    const auto cell = f.table().getHeader().getColumnPosition (1).withHeight (row->getHeight());

    const auto& font = f.model().getNameFont();
    const juce::Font plain;   // what the rows drew with before
    auto glyphs = layOut (font, mixedName, cell);
    auto reference = defaultFaceAt (glyphs, plain);
    const auto plainDrawn = draw (shown.getBounds(), [&] (juce::Graphics& g) { reference.draw (g); });

    // Same line height, so the rows keep their height and baseline.
    EXPECT_EQ (plain.getHeight(), font.getHeight());
    EXPECT_EQ (plain.getAscent(), font.getAscent());
    EXPECT_EQ (22, f.table().getRowHeight());

    ASSERT_EQ (mixedName.length(), glyphs.getNumGlyphs());
    int checked = 0;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        const auto c = glyph.getCharacter();

        if (glyph.isWhitespace())
            continue;

        SCOPED_TRACE (juce::String::toHexString ((int) c).toStdString());
        // Inside the glyph's advance, clear of its neighbours' edges.
        const auto area = glyph.getBounds().getSmallestIntegerContainer().reduced (1, 0);
        const auto ink = inkOf (shown, area);
        EXPECT_GT (total (ink), 1.0f);

        if (FallbackTypeface::drawsCharacter (*plain.getTypefacePtr(), c))
        {
            // Pixel for pixel as the default face alone draws it.
            EXPECT_EQ (0.0f, difference (ink, inkOf (plainDrawn, area)));
        }
        else
        {
            EXPECT_GT (difference (ink, inkOf (plainDrawn, area)), 0.5f);
            ++checked;
        }
    }

    EXPECT_EQ (4, checked);   // two Chinese characters, the extended Cyrillic letter, the emoji
}

TEST (NamesInAnyScript, TheNameEditorDrawsTheNameWithOtherFaces)
{
    FileListFixture f;
    f.queueFiles ({ mixedName });
    f.settle();
    auto* cell = f.nameEditor (0);
    ASSERT_NE (nullptr, cell);
    auto& editor = cell->getTextEditor();

    // The output name keeps the Chinese letters.
    ASSERT_TRUE (editor.getText().containsChar (0x9f13)) << editor.getText();
    auto* face = dynamic_cast<FallbackTypeface*> (editor.getFont().getTypefacePtr().get());
    ASSERT_NE (nullptr, face);
    EXPECT_FALSE (FallbackTypeface::drawsCharacter (*juce::Font().getTypefacePtr(), 0x9f13));
    EXPECT_TRUE (FallbackTypeface::drawsCharacter (*face->getFaceFor (0x9f13), 0x9f13));
    EXPECT_EQ (juce::Font().getTypefacePtr(), face->getFaceFor ('K'));

    const auto withFallback = cell->createComponentSnapshot (cell->getLocalBounds());
    editor.applyFontToAllText (juce::Font (editor.getFont().getHeight()));
    const auto withoutFallback = cell->createComponentSnapshot (cell->getLocalBounds());
    EXPECT_GT (difference (inkOf (withFallback, withFallback.getBounds()), inkOf (withoutFallback, withoutFallback.getBounds())), 0.1f);
}

TEST (NamesInAnyScript, FacesAreLookedUpOncePerCharacterNotOncePerPaint)
{
    FileQueue queue;
    DragDropTableModel model (&queue);
    const juce::StringArray words { juce::String::fromUTF8 ("\xe9\xbc\x93"), juce::String::fromUTF8 ("\xe5\xa3\xb0"),
                                    juce::String::fromUTF8 ("\xea\x99\x8a"), juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"),
                                    juce::String::fromUTF8 ("\xe7\xae\xb1") };

    // Thousands of rows, each a different name made of a few rare characters.
    constexpr int rows = 3000;
    for (int i = 0; i < rows; ++i)
        queue.addEntry ({ "/samples/" + words[i % 5] + words[(i / 5) % 5] + juce::String (i) + words[(i / 25) % 5] + ".wav",
                          "n" + juce::String (i) });

    juce::Image image (juce::Image::ARGB, 164, 22, true);
    auto paintAll = [&]
    {
        for (int i = 0; i < rows; ++i)
        {
            juce::Graphics g (image);
            model.paintCell (g, i, 2, image.getWidth(), image.getHeight(), false);
        }
    };

    const auto before = FallbackTypeface::getNumFontconfigQueries();
    paintAll();
    const auto afterFirst = FallbackTypeface::getNumFontconfigQueries();
    paintAll();
    paintAll();

    // At most one sort of the installed faces for the family, however many
    // characters; none again for the paints after.
    EXPECT_LE (afterFirst - before, 1);
    EXPECT_EQ (afterFirst, FallbackTypeface::getNumFontconfigQueries());
}
