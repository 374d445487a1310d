#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Space presses the button that has the keyboard focus, as Return already
    does in the framework. Added to a window as a key listener, it sees the
    keys that nothing in the window used. */
class ButtonKeys : public juce::KeyListener
{
public:
    /** One listener serves every window. */
    static ButtonKeys& get();

    bool keyPressed (const juce::KeyPress& key, juce::Component* window) override;

private:
    ButtonKeys() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonKeys)
};
