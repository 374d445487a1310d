/*
 * Turns an otherwise unused Space key into a click on the focused button, but only for an enabled
 * button inside the window that reported the key; anything else returns false.
 */
#include "mainscreen/ButtonKeys.h"

ButtonKeys& ButtonKeys::get()
{
    static ButtonKeys instance;
    return instance;
}

bool ButtonKeys::keyPressed (const juce::KeyPress& key, juce::Component* window)
{
    if (key != juce::KeyPress::spaceKey)
        return false;

    auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());

    // A focused button in another window, or a disabled one, leaves the key for other listeners.
    if (button == nullptr || window == nullptr || ! window->isParentOf (button) || ! button->isEnabled())
        return false;

    button->triggerClick();
    return true;
}
