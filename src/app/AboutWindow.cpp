#include "AboutWindow.h"

#include "AboutComponent.h"
#include "ApplicationIcon.h"

AboutWindow::AboutWindow()
    : juce::ResizableWindow ({}, true),
      aboutArt ("Orvo_About_png")
{
    aboutComponent = std::make_unique<AboutComponent> (aboutArt);
    aboutComponent->setSize (aboutArt.getWidth(), aboutArt.getHeight());
    setContentNonOwned (aboutComponent.get(), true);
    setUsingNativeTitleBar (false);
    setResizable (false, false);
    centreWithSize (aboutComponent->getWidth(), aboutComponent->getHeight());
    setAlwaysOnTop (true);

    // The keyboard goes to the picture (Escape and Return close it), also
    // when the menu that opened it brings the main window to the front.
    setWantsKeyboardFocus (false);
    claim = std::make_unique<KeyboardClaim> (*this);
    setVisible (true);
    ApplicationIcon::applyTo (*this);
}

AboutWindow::~AboutWindow()
{
    masterReference.clear();
    claim.reset();
    clearContentComponent();
    aboutComponent.reset();
}
