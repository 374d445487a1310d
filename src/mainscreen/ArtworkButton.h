#pragma once

#include "mainscreen/Artwork.h"

/** An image button drawn from artwork, sharp on scaled screens, that Return
    and Space press when it has the keyboard focus. Only the keyboard gives it
    the focus, so its focus ring (drawn by the look) shows only for keyboard
    users. The pictures keep their size in points, centred in the button. */
class ArtworkButton : public juce::ImageButton
{
public:
    explicit ArtworkButton (const juce::String& name = {});
    ~ArtworkButton() override;

    /** The pictures for the normal, hovered and pressed states. */
    void setArtwork (const Artwork& normal, const Artwork& over, const Artwork& down);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    Artwork normalArt, overArt, downArt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtworkButton)
};
