/*
 * Draws the picture over the whole component, then the two legal lines at fixed heights, with the
 * version label from the vertical middle down. A mouse release, Escape or Return closes the
 * enclosing AboutWindow. The window owns this component, so closing destroys it, and nothing may
 * touch members after closeWindow returns.
 */
#include "AboutComponent.h"

#include "AboutWindow.h"
#include "ApplicationConstants.h"

const juce::String AboutComponent::firstLegalLine (juce::CharPointer_UTF8 ("Copyright \xc2\xa9 2026 Quillon. All rights reserved."));
const juce::String AboutComponent::secondLegalLine ("Free software under the GNU General Public License v3.0.");

// Only a reference to the artwork is kept, so the artwork must outlive the component; AboutWindow
// declares it before the component it owns.
AboutComponent::AboutComponent (const Artwork& art)
    : picture (art)
{
    setWantsKeyboardFocus (true);

    versionLabel = std::make_unique<juce::Label> ("new label", "Version: " + applicationVersion);
    addAndMakeVisible (*versionLabel);
    versionLabel->setFont (juce::Font (15.0f, juce::Font::plain));
    versionLabel->setJustificationType (juce::Justification::centred);
    versionLabel->setEditable (false, false, false);
    versionLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    versionLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));

    // The framework's default look draws label text in white, which the
    // light picture would swallow.
    versionLabel->setColour (juce::Label::textColourId, juce::Colours::black);
}

AboutComponent::~AboutComponent() = default;

void AboutComponent::mouseUp (const juce::MouseEvent&)
{
    // The framework's mouse dispatch notices that the window went away.
    closeWindow();
}

bool AboutComponent::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so that they pass on to the parent components.
    if (key != juce::KeyPress::escapeKey && key != juce::KeyPress::returnKey)
        return false;

    closeWindow();
    return true;
}

void AboutComponent::closeWindow()
{
    // Outside an AboutWindow nothing happens; inside one, this deletes the window and with it this
    // component.
    if (auto* window = findParentComponentOfClass<AboutWindow>())
        delete window;
}

void AboutComponent::resized()
{
    // The label's top sits at half the height, leaving the lower half for the legal lines.
    versionLabel->setBounds (0, getHeight() / 2, getWidth(), textHeight);
}

void AboutComponent::paint (juce::Graphics& g)
{
    picture.draw (g, getLocalBounds().toFloat());

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (15.0f, juce::Font::plain));
    g.drawText (firstLegalLine, 0, firstLegalLineY, getWidth(), textHeight, juce::Justification::centred, true);

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (15.0f, juce::Font::plain));
    g.drawText (secondLegalLine, 0, secondLegalLineY, getWidth(), textHeight, juce::Justification::centred, true);
}
