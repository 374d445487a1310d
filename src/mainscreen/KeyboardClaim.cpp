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

void KeyboardClaim::removeFromDesktop (juce::Component& dialog)
{
    const bool hadFocus = dialog.hasKeyboardFocus (true);
    const auto area = dialog.isOnDesktop() ? dialog.getScreenBounds() : juce::Rectangle<int>();
    dialog.removeFromDesktop();
    repaintWindowsUnder (area);

    if (! hadFocus)
        return;

    // Where no window has the keyboard yet, the framework hands the focus on
    // itself once one gets it (the dialog is no longer in its way then).
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto& window = juce::ComponentPeer::getPeer (i)->getComponent();

        if (juce::ComponentPeer::getPeer (i)->isFocused() && ! window.isCurrentlyBlockedByAnotherModalComponent())
        {
            window.grabKeyboardFocus();
            return;
        }
    }
}

void KeyboardClaim::repaintWindowsUnder (juce::Rectangle<int> screenArea)
{
    if (screenArea.isEmpty())
        return;

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto& window = juce::ComponentPeer::getPeer (i)->getComponent();
        const auto covered = window.getLocalArea (nullptr, screenArea).getIntersection (window.getLocalBounds());

        if (! covered.isEmpty())
            window.repaint (covered);
    }
}
