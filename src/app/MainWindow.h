#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainscreen/CustomLook.h"
#include "mainscreen/KeyboardClaim.h"

class ConverterController;
class MainWindowComponent;

/** The application's one document window: 420 x 720 inside the native frame,
    the menu bar and under it the main window component. It owns the content
    and the conversion controller. Closing it quits the application; during a
    batch it first asks "Conversion in Process", where Return and Escape let
    the batch finish.

    From the keyboard, F10 opens the first menu and Alt with a menu's first
    letter opens that menu; Tab starts at the first control; the keyboard
    comes back to the control that had it when a dialog closes. */
class MainWindow : public juce::DocumentWindow,
                   private juce::FocusChangeListener,
                   private juce::ComponentListener
{
public:
    MainWindow (std::unique_ptr<MainWindowComponent> content,
                std::unique_ptr<ConverterController> controller,
                juce::ApplicationCommandManager* commandManager);
    ~MainWindow() override;

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress&) override;
    void activeWindowStatusChanged() override;
    /** The window itself got the keyboard (a dialog closed): the control
        that had it before takes it back. */
    void focusGained (FocusChangeType) override;

    MainWindowComponent* getContent() const noexcept        { return content.get(); }
    ConverterController* getController() const noexcept     { return controller.get(); }
    juce::AlertWindow& getConversionInProcessAlert() noexcept { return conversionInProcessAlert; }

    static constexpr int windowWidth = 420, windowHeight = 720;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void componentEnablementChanged (juce::Component&) override;
    void awaitEnablement (juce::Component*);

    juce::ApplicationCommandManager* commandManager;
    std::unique_ptr<ConverterController> controller;
    std::unique_ptr<MainWindowComponent> content;
    CustomLook customLook;
    juce::AlertWindow conversionInProcessAlert;
    KeyboardClaim conversionInProcessClaim { conversionInProcessAlert };
    juce::Component::SafePointer<juce::Component> lastFocusedControl, awaitingEnablement;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainWindow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
