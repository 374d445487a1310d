#include "mainscreen/KeyboardClaim.h"

namespace
{
    constexpr int intervalMs = 100, mostRequests = 50;
}

KeyboardClaim::KeyboardClaim (juce::Component& watchedWindow)
    : window (watchedWindow)
{
    window.addComponentListener (this);
}

KeyboardClaim::~KeyboardClaim()
{
    stopTimer();
    window.removeComponentListener (this);
}

void KeyboardClaim::componentVisibilityChanged (juce::Component&)
{
    requests = 0;

    if (window.isVisible())
        startTimer (intervalMs);
    else
        stopTimer();
}

void KeyboardClaim::timerCallback()
{
    auto* peer = window.getPeer();

    if (peer == nullptr || ! window.isShowing() || ++requests > mostRequests)
    {
        stopTimer();
        return;
    }

    // Another modal window on top (as a prompt over a browser) has its turn first.
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal != &window)
        return;

    if (! peer->isFocused())
        window.toFront (true);
    else if (! window.hasKeyboardFocus (true))
        window.grabKeyboardFocus();
    else
        stopTimer();
}
