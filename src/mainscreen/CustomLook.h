#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's drawing style: the framework's V3 look with its own
    progress bar (a red vertical gradient on the bar's background colour, black
    text) and toggle button (a plain black square, an X when on, then the text).
    Every control that has the keyboard focus shows it with one ring in one
    colour; labels draw characters their font lacks with other faces.

    Never installed process-wide: each owner keeps an instance and sets it on
    the windows it owns.
*/
class CustomLook : public juce::LookAndFeel_V3
{
public:
    CustomLook();
    ~CustomLook() override = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool isMouseOverButton, bool isButtonDown) override;

    /** Draws the box at the component's origin: x and y are ignored, so the
        box sits at the toggle's top-left corner. */
    void drawTickBox (juce::Graphics& g, juce::Component& component,
                      float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool isMouseOverButton, bool isButtonDown) override;

    /** The V3 button, with a ring inside its edge while it has the keyboard
        focus, so that the button that Return would press is plain to see. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    static const juce::Colour focusRing;

    /** The focus ring inside the area, `inset` from its edge. */
    static void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float inset = 2.0f);

    /** The picture, with a ring at the edge while the button has the focus. */
    void drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;

    /** The label's own font with fallback faces: a path in any script. */
    juce::Font getLabelFont (juce::Label& label) override;

    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar,
                          int width, int height, double progress,
                          const juce::String& textToShow) override;

    static const juce::Colour barTop;      // gradient start and its first stop
    static const juce::Colour barMiddle;   // from 30 % of the height to the bottom
    static const juce::Colour barBottom;   // the last stop

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLook)
};
