/*
 * Loads a named compiled-in picture through the image cache, and its double-size companion. That
 * companion's name has "_2x" put before the last "_". Drawing picks whichever matches the
 * context's physical pixel scale.
 */
#include "mainscreen/Artwork.h"

#include "BinaryData.h"

namespace
{
    juce::Image loadResource (const juce::String& name)
    {
        int size = 0;

        if (auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size))
            return juce::ImageCache::getFromMemory (data, size);

        // No resource of that name gives an invalid image.
        return {};
    }
}

Artwork::Artwork (const juce::String& resourceName)
    : normal (loadResource (resourceName)),
      doubled (loadResource (resourceName.upToLastOccurrenceOf ("_", false, false) + "_2x"
                             + resourceName.fromLastOccurrenceOf ("_", true, false)))
{
    jassert (normal.isValid());
}

const juce::Image& Artwork::getImageFor (float pixelsPerPoint) const noexcept
{
    // At one pixel per point, or without a companion, the normal picture is drawn.
    return pixelsPerPoint > 1.0f && doubled.isValid() ? doubled : normal;
}

void Artwork::draw (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.drawImage (getImageFor (g.getInternalContext().getPhysicalPixelScaleFactor()), area,
                 juce::RectanglePlacement::stretchToFit);
}
