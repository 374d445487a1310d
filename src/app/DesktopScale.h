#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The scale that the desktop asks programs to draw at, applied to every
    window of this one.

    Desktops say it in one of two ways: GDK_SCALE, a whole-number window
    scale, or Xft.dpi in the display's X resources, in dots per inch with 96
    as one. The framework looks at neither (only at the monitor's physical
    size and at settings daemons), so its global scale factor makes up the
    difference. At 96 dpi nothing changes.
*/
class DesktopScale
{
public:
    /** The scale the settings ask for: GDK_SCALE when it is a number of one
        or more, else Xft.dpi over 96; at least 1 (the window's smallest text
        is as small as it can be read) and at most 4. */
    static double fromSettings (const juce::String& gdkScale, const juce::String& xResources);

    /** The X resources of the display in $DISPLAY (its RESOURCE_MANAGER
        property); empty when there is no display or no resource. */
    static juce::String readXResources();

    /** The scale, at most the one given, at which the main window with a
        window manager's frame fits the work area (in the screen's pixels):
        lowered in steps of a twentieth, below 1 too on a small screen, but
        never below a half. */
    static double fitToWorkArea (double scale, juce::Rectangle<double> physicalWorkArea);

    /** Sets the framework's global scale factor so that the main display's
        scale becomes the one the desktop asks for, or, where the window
        would not fit the display's work area at that scale, the largest at
        which it does; never above what the desktop asks for or (unless the
        window would not fit) below what the framework found itself. Returns
        the factor set. Call before any window is made. */
    static float apply();

private:
    DesktopScale() = delete;
};
