/*
 * Draws the application's controls on top of the V3 look. Most overrides call the V3 drawing first
 * and then add a ring through the shared drawFocusRing, so keyboard focus looks the same on plain
 * buttons, image buttons, combo boxes and toggles. The toggle button and the progress bar are
 * drawn here from scratch. Labels get their font passed through FallbackTypeface::wrap. The ring
 * colour and bar colours are public static constants.
 */
#include "mainscreen/CustomLook.h"

#include "mainscreen/FallbackTypeface.h"

const juce::Colour CustomLook::barTop    { 0xffc51530 };
const juce::Colour CustomLook::barMiddle { 0xffcb294f };
const juce::Colour CustomLook::barBottom { 0xff9e0414 };

// Text editors draw their own focused outline, so the shared ring colour reaches them through this
// colour ID rather than through drawFocusRing.
CustomLook::CustomLook()
{
    // Text boxes of dialogs (a new folder's name, the browser's file name).
    setColour (juce::TextEditor::focusedOutlineColourId, focusRing);
}

void CustomLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                   bool isMouseOverButton, bool isButtonDown)
{
    // The font size is capped at 15 and the box is 1.1 times it: a 24-pixel toggle gives 15 and a
    // 16.5-pixel box, a 16-pixel toggle gives 12 and 13.2.
    const auto height = (float) button.getHeight();
    const auto fontSize = juce::jmin (15.0f, height * 0.75f);
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, (height - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), isMouseOverButton, isButtonDown);

    // The box is already drawn, so a disabled toggle dims only its text.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // No colour or font is set: the text keeps the black left by the tick box
    // and the context's current font.
    const auto textX = (int) tickWidth + 5;
    // With a 16.5-pixel box textX is 21. The text may wrap to 10 lines and be squeezed to 70 % of
    // its width before it is cut.
    g.drawFittedText (button.getButtonText(), textX, 0, button.getWidth() - textX - 2, button.getHeight(),
                      juce::Justification::centredLeft, 10, 0.7f);

    // Around the text only: the box keeps its place at the origin.
    if (button.hasKeyboardFocus (false))
        drawFocusRing (g, button.getLocalBounds().toFloat().withTrimmedLeft ((float) textX - 3.0f), 0.0f);
}

// A 1-pixel black outline of w by h from (0, 0). Ticked adds both diagonals, forming an X. The
// enabled, hover and press states change nothing.
void CustomLook::drawTickBox (juce::Graphics& g, juce::Component&,
                              float, float, float w, float h,
                              bool ticked, bool, bool, bool)
{
    g.setColour (juce::Colours::black);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 1.0f);

    if (ticked)
    {
        g.setColour (juce::Colours::black);
        g.drawLine (0.0f, 0.0f, w, h, 1.0f);
        g.drawLine (0.0f, h, w, 0.0f, 1.0f);
    }
}

// Used by every ring and, through the constructor, by text editors' focused outline.
const juce::Colour CustomLook::focusRing (0xff2060d0);

void CustomLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                       bool isMouseOverButton, bool isButtonDown)
{
    // The default inset of 2 used below puts the ring just inside the V3 button's own edge.
    juce::LookAndFeel_V3::drawButtonBackground (g, button, backgroundColour, isMouseOverButton, isButtonDown);

    if (button.hasKeyboardFocus (false))
        drawFocusRing (g, button.getLocalBounds().toFloat());
}

// The 2-pixel stroke is centred on the path, so a reduction of at least 1 keeps it within the
// area. Insets 0 and 1 therefore draw alike, and inset 2 leaves a 1-pixel gap.
void CustomLook::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float inset)
{
    // The stroke lies wholly inside the area even without an inset.
    g.setColour (focusRing);
    g.drawRoundedRectangle (area.reduced (juce::jmax (inset, 1.0f)), 3.0f, 2.0f);
}

void CustomLook::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                                  const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    // An inset of 0 here still becomes 1 in drawFocusRing, putting the ring at the picture
    // button's very edge.
    juce::LookAndFeel_V3::drawImageButton (g, image, imageX, imageY, imageW, imageH, overlayColour, imageOpacity, button);

    if (button.hasKeyboardFocus (false))
        drawFocusRing (g, button.getLocalBounds().toFloat(), 0.0f);
}

void CustomLook::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                               int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // Passing true counts focus held by the box's children, such as its editable text, so the ring
    // stays while the user types.
    juce::LookAndFeel_V3::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);

    if (box.hasKeyboardFocus (true))
        drawFocusRing (g, box.getLocalBounds().toFloat(), 0.0f);
}

juce::Font CustomLook::getLabelFont (juce::Label& label)
{
    // wrap returns a font that already falls back unchanged, so this never nests fallback
    // typefaces.
    return FallbackTypeface::wrap (juce::LookAndFeel_V3::getLabelFont (label));
}

void CustomLook::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar,
                                  int width, int height, double progress,
                                  const juce::String& textToShow)
{
    // The background is always filled, including for the busy value that draws no bar.
    g.fillAll (bar.findColour (juce::ProgressBar::backgroundColourId));

    // Values outside 0..1 (the framework's "busy" value) draw no bar and no animation.
    if (progress >= 0.0 && progress <= 1.0)
    {
        // The gradient runs top to bottom over the bar's full height, not its filled length.
        juce::ColourGradient gradient (barTop, 0.0f, 0.0f, barMiddle, 0.0f, (float) height, false);
        gradient.addColour (0.0, barTop);
        gradient.addColour (0.3, barMiddle);
        gradient.addColour (1.0, barBottom);
        g.setGradientFill (gradient);

        // There is a 1-pixel margin on each side: a width of 202 at progress 0.25 gives a 50-pixel
        // bar starting at x = 1.
        const double available = width - 2;
        const double wanted = available * progress;
        // Keeps the length within 0..available.
        const double length = wanted < 0.0 ? 0.0 : (wanted > available ? available : wanted);

        g.fillRect (juce::Rectangle<float> (1.0f, 1.0f, (float) length, (float) (height - 2)));
    }

    // The text is 0.6 of the bar's height, for example 12 on a 20-pixel bar, and centred over the
    // whole bar.
    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colours::black);
        g.setFont (g.getCurrentFont().withHeight ((float) height * 0.6f));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}
