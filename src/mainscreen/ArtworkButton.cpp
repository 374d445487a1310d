/*
 * An image button that keeps the normal-size pictures for its layout and hit test. It paints the
 * Artwork picture matching the context's pixel scale instead, and a space key press clicks it.
 */
#include "mainscreen/ArtworkButton.h"

ArtworkButton::ArtworkButton (const juce::String& name)
    : juce::ImageButton (name)
{
    // A click leaves the keyboard focus where it was, so focus on the button means the press came
    // from the keyboard, as RemoveButton checks.
    setMouseClickGrabsKeyboardFocus (false);
}

ArtworkButton::~ArtworkButton() = default;

void ArtworkButton::setArtwork (const Artwork& normal, const Artwork& over, const Artwork& down)
{
    normalArt = normal;
    overArt = over;
    downArt = down;

    // The normal-size pictures stay the image button's own, for its size and hit test.
    const juce::Colour noOverlay (0x00000000);
    setImages (false, false, true,
               normal.getNormalImage(), 1.0f, noOverlay,
               over.getNormalImage(), 1.0f, noOverlay,
               down.getNormalImage(), 1.0f, noOverlay,
               0.0f);
}

void ArtworkButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A disabled button always shows its normal picture.
    if (! isEnabled())
        shouldDrawButtonAsHighlighted = shouldDrawButtonAsDown = false;

    // A toggled-on button shows the down picture.
    const auto& art = (shouldDrawButtonAsDown || getToggleState()) ? downArt
                    : shouldDrawButtonAsHighlighted ? overArt : normalArt;
    auto image = art.getImageFor (g.getInternalContext().getPhysicalPixelScaleFactor());

    // Placed as the framework's image button places a picture of this size.
    const auto x = (getWidth() - art.getWidth()) / 2;
    const auto y = (getHeight() - art.getHeight()) / 2;
    // Drawn at the picture's size in points with no overlay, so the double-size picture is scaled
    // down into the same area as the normal one.
    getLookAndFeel().drawImageButton (g, &image, x, y, art.getWidth(), art.getHeight(),
                                      juce::Colour (0x00000000), 1.0f, *this);
}

bool ArtworkButton::keyPressed (const juce::KeyPress& key)
{
    // Only an enabled button takes the space key; other keys go to the image button.
    if (key == juce::KeyPress::spaceKey && isEnabled())
    {
        triggerClick();
        return true;
    }

    return juce::ImageButton::keyPressed (key);
}
