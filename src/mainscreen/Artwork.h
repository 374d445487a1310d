#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One picture of the compiled-in artwork, at its own size and at twice that
    size for screens with two pixels to the point. Drawing picks the picture
    by the pixels of the context drawn into, so a scaled window shows the
    artwork sharp and an unscaled one exactly as it always was.
*/
class Artwork
{
public:
    Artwork() = default;

    /** The resource of that name in BinaryData (as "Orvo_Xbutton_png"), with
        its double-size companion ("Orvo_Xbutton_2x_png") where there is one. */
    explicit Artwork (const juce::String& resourceName);

    /** The size in points: the normal picture's size in pixels. */
    int getWidth() const noexcept   { return normal.getWidth(); }
    int getHeight() const noexcept  { return normal.getHeight(); }
    juce::Rectangle<int> getBounds() const noexcept  { return normal.getBounds(); }

    const juce::Image& getNormalImage() const noexcept   { return normal; }
    const juce::Image& getDoubleImage() const noexcept   { return doubled; }

    /** The picture for a context of that many pixels to the point: the
        double-size one above one pixel when it exists. */
    const juce::Image& getImageFor (float pixelsPerPoint) const noexcept;

    /** Draws the picture stretched into the area, in points. */
    void draw (juce::Graphics& g, juce::Rectangle<float> area) const;

private:
    juce::Image normal, doubled;
};
