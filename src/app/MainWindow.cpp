#include "MainWindow.h"

#include "ApplicationConstants.h"
#include "ApplicationIcon.h"
#include "conversion/batch/ConverterController.h"
#include "mainscreen/ButtonKeys.h"
#include "mainscreen/KeyboardClaim.h"
#include "mainscreen/MainWindowComponent.h"

MainWindow::MainWindow (std::unique_ptr<MainWindowComponent> mainContent,
                        std::unique_ptr<ConverterController> converterController,
                        juce::ApplicationCommandManager* manager)
    : juce::DocumentWindow (applicationName,
                            juce::Colour::greyLevel (0.6f),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            false),
      commandManager (manager),
      controller (std::move (converterController)),
      content (std::move (mainContent)),
      conversionInProcessAlert ("Conversion in Process", {}, juce::MessageBoxIconType::NoIcon, nullptr)
{
    conversionInProcessAlert.addButton ("Close Window", 1);
    conversionInProcessAlert.addButton ("Finish Conversion", 0);
    conversionInProcessAlert.setLookAndFeel (&customLook);

    // The focus starts on Finish Conversion, so that Return (and Space, and
    // Escape anyway) never stops a batch by accident.
    for (auto* child : conversionInProcessAlert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setExplicitFocusOrder (button->getButtonText() == "Finish Conversion" ? 1 : 2);
    conversionInProcessAlert.addKeyListener (&ButtonKeys::get());

    addKeyListener (commandManager->getKeyMappings());
    juce::Desktop::getInstance().addFocusChangeListener (this);
    setUsingNativeTitleBar (true);
    setContentNonOwned (content.get(), false);
    setResizable (false, false);
    addToDesktop (getDesktopWindowStyleFlags());
    centreWithSize (windowWidth, windowHeight);
    setVisible (true);
    setLookAndFeel (&customLook);
    ApplicationIcon::applyTo (*this);
}

MainWindow::~MainWindow()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    awaitEnablement (nullptr);
    controller->prepareForShutdown();
    controller.reset();   // waits for the worker thread

    clearContentComponent();
    content.reset();

    removeKeyListener (commandManager->getKeyMappings());   // does nothing if it is not one
    conversionInProcessAlert.removeKeyListener (&ButtonKeys::get());

    setMenuBar (nullptr);
    masterReference.clear();

    // The look goes before the base class: nothing may still point at it.
    conversionInProcessAlert.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MainWindow::closeButtonPressed()
{
    if (controller->isConverting)
    {
        juce::Component::SafePointer<MainWindow> self (this);

        conversionInProcessAlert.addToDesktop (conversionInProcessAlert.getLookAndFeel().getAlertBoxWindowFlags());
        const int result = conversionInProcessAlert.runModalLoop();

        // The application may have shut the window down meanwhile.
        if (self == nullptr)
            return;

        KeyboardClaim::removeFromDesktop (conversionInProcessAlert);

        if (result != 1)
            return;
    }

    delete this;
    juce::JUCEApplication::quit();
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    auto* menuBar = dynamic_cast<juce::MenuBarComponent*> (getMenuBarComponent());

    if (menuBar != nullptr && key == juce::KeyPress (juce::KeyPress::F10Key))
    {
        menuBar->showMenu (0);
        return true;
    }

    if (menuBar != nullptr && modifiers.isAltDown() && ! modifiers.isCtrlDown() && ! modifiers.isShiftDown())
    {
        const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
        const auto names = menuBar->getModel() != nullptr ? menuBar->getModel()->getMenuBarNames() : juce::StringArray();

        for (int i = 0; i < names.size(); ++i)
        {
            if (juce::CharacterFunctions::toUpperCase (names[i][0]) == letter)
            {
                menuBar->showMenu (i);
                return true;
            }
        }
    }

    // With the focus on the window itself (or nowhere), Tab has nowhere to
    // go on from: it goes to the first control (Shift+Tab to the last).
    if (key.getKeyCode() == juce::KeyPress::tabKey
        && (hasKeyboardFocus (false) || juce::Component::getCurrentlyFocusedComponent() == nullptr))
    {
        juce::KeyboardFocusTraverser traverser;
        const auto controls = traverser.getAllComponents (this);

        if (! controls.empty())
        {
            (modifiers.isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
            return true;
        }
    }

    return juce::DocumentWindow::keyPressed (key);
}

void MainWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow() && content != nullptr)
        content->takePendingFocus();
}

void MainWindow::focusGained (FocusChangeType)
{
    // The window system hands the keyboard back to the window itself when a
    // dialog closes: a control that was promised the focus takes it, else
    // the one that had it last.
    if (content != nullptr)
        content->takePendingFocus();

    if (! hasKeyboardFocus (false) || lastFocusedControl == nullptr || ! lastFocusedControl->isShowing())
        return;

    // A control disabled for the batch (Convert) takes it once enabled again.
    if (lastFocusedControl->isEnabled())
        lastFocusedControl->grabKeyboardFocus();
    else
        awaitEnablement (lastFocusedControl);
}

void MainWindow::awaitEnablement (juce::Component* control)
{
    if (awaitingEnablement != nullptr)
        awaitingEnablement->removeComponentListener (this);

    awaitingEnablement = control;

    if (control != nullptr)
        control->addComponentListener (this);
}

void MainWindow::componentEnablementChanged (juce::Component& control)
{
    if (! control.isEnabled())
        return;

    awaitEnablement (nullptr);

    // Unless the keyboard went elsewhere meanwhile.
    if (control.isShowing() && (hasKeyboardFocus (false) || juce::Component::getCurrentlyFocusedComponent() == nullptr))
        control.grabKeyboardFocus();
}

void MainWindow::globalFocusChanged (juce::Component* focusedComponent)
{
    if (focusedComponent != nullptr && focusedComponent != this && isParentOf (focusedComponent))
        lastFocusedControl = focusedComponent;
}
