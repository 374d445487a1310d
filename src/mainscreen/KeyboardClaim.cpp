#include "mainscreen/KeyboardClaim.h"

namespace
{
    constexpr int intervalMs = 100, mostRequests = 50;

    // Gives the keyboard to the program's window that the window system has
    // given it to, unless a modal window stands over it.
    bool handToFocusedWindow()
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            auto& window = peer->getComponent();

            if (peer->isFocused() && ! window.isCurrentlyBlockedByAnotherModalComponent())
            {
                window.grabKeyboardFocus();
                return true;
            }
        }

        return false;
    }

    // For a dialog that left while no window had the keyboard: the window
    // that gets it next from the window system is given the focus as soon as
    // it has it. The framework does so itself on the window's focus event,
    // but misses it when it handles the window's loss of the keyboard only
    // after the keyboard has come back.
    class FocusHandOver : private juce::Timer,
                          private juce::DeletedAtShutdown
    {
    public:
        static void start()
        {
            if (instance == nullptr)
                instance = new FocusHandOver();

            instance->ticks = 0;
            instance->startTimer (intervalMs / 2);
        }

        ~FocusHandOver() override
        {
            stopTimer();
            instance = nullptr;
        }

    private:
        FocusHandOver() = default;

        void timerCallback() override
        {
            if (juce::Component::getCurrentlyFocusedComponent() != nullptr || ++ticks > 2 * mostRequests
                || handToFocusedWindow())
                stopTimer();
        }

        int ticks = 0;
        static inline FocusHandOver* instance = nullptr;
    };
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

    if (! hadFocus || handToFocusedWindow())
        return;

    // No window has the keyboard yet: the focus leaves the dialog now, so
    // that no key goes to a button no longer shown, and goes to the window
    // that gets the keyboard next.
    dialog.giveAwayKeyboardFocus();
    FocusHandOver::start();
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
