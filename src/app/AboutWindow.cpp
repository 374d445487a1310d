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
    setVisible (true);
    ApplicationIcon::applyTo (*this);
}

AboutWindow::~AboutWindow()
{
    masterReference.clear();
    clearContentComponent();
    aboutComponent.reset();
}
