#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Sees to it that a window, once shown, ends up with the keyboard.

    A window shown while another is being brought to the front (a dialog
    opened from a menu, whose closing raises the main window) can lose the
    race for the keyboard: the window manager may leave it with the other
    window, or give the new window the keyboard while the framework's focus
    stays behind. For a keyboard user that dialog would be deaf. Unless
    another window is modal over it, this asks again, a few times at most,
    until a control of the window has the keyboard, and then leaves it be.
*/
class KeyboardClaim : private juce::Timer,
                      private juce::ComponentListener
{
public:
    /** Watches the window from now on; it must outlive this. */
    explicit KeyboardClaim (juce::Component& window);
    ~KeyboardClaim() override;

    /** Takes a closed dialog's window off the screen, has the windows under
        it painted again there, and, if the keyboard focus was in it, gives it
        back to the window that has the keyboard, or where none has it yet,
        to the one that gets it next.
        The window system may return the keyboard to the main window while
        the dialog is still modal, which the framework then passes over: the
        focus would stay on a button no longer shown, and keys go nowhere. */
    static void removeFromDesktop (juce::Component& dialog);

    /** Paints the program's windows again where they lie under a screen area
        that a dialog covered: on a busy desktop the window system's request
        to do so can be missed, and the dialog's image stays on the screen. */
    static void repaintWindowsUnder (juce::Rectangle<int> screenArea);

private:
    void componentVisibilityChanged (juce::Component&) override;
    void timerCallback() override;

    juce::Component& window;
    int requests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardClaim)
};
